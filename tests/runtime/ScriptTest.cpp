// CScript over texts in memory: tokens, words, lines, delimited strings, numbers,
// searches, and the bounds of every buffer it fills.
#include "runtime/Script.h"
#include "runtime/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// A script over a text of its own (the text must outlive the reads).
struct SScriptOver
{
    // The script is given a pointer into the member string, so text must not be changed or moved
    // while the script is in use.
    explicit SScriptOver(std::string source) : text(std::move(source))
    {
        script.SetMemory(text.c_str(), static_cast<uint32_t>(text.size()));
    }
    // The buffer holds 259 characters and the zero; a longer token arrives cut to that length.
    std::string Token(int delimiters = 0)
    {
        char out[260];
        script.GetToken(out, delimiters);
        return out;
    }
    std::string text;
    CScript script;
};

// Only CException is turned into text; another exception type passes through and fails the test.
// The marker string stands for an action that threw nothing.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CException& e)
    {
        return e.GetMessage();
    }
    return "<no exception>";
}
} // namespace

TEST(ScriptTest, TokensWithAndWithoutDelimiters)
{
    SScriptOver with("a,b\n");
    EXPECT_EQ(with.Token(1), "a");
    EXPECT_EQ(with.Token(1), "b");
    // After b the line feed is still unread, so the end is not reached yet. The next call finds
    // nothing but that line feed, returns an empty token and only then sets AtEnd().
    EXPECT_EQ(with.script.AtEnd(), 0);
    EXPECT_EQ(with.Token(1), "");
    EXPECT_EQ(with.script.AtEnd(), 1);
    EXPECT_EQ(with.Token(1), "");              // and so on at the end
    EXPECT_EQ(with.script.GetLineNumber(), 1); // the pushed-back line feed counted once

    // With 0 the comma is an ordinary character of the token.
    SScriptOver without("a,b\n");
    EXPECT_EQ(without.Token(0), "a,b");

    SScriptOver comments("x // note\n//whole line\ny //tail");
    EXPECT_EQ(comments.Token(), "x");
    EXPECT_EQ(comments.Token(), "y");
    EXPECT_EQ(comments.Token(), "");
    EXPECT_EQ(comments.script.AtEnd(), 1);
    // Two slashes start a comment only where a token could begin; inside a token they belong to
    // it.
    SScriptOver inside("a//b c");
    EXPECT_EQ(inside.Token(), "a//b");

    // Letters 128..255 are blanks for tokens; quoted strings keep them.
    SScriptOver cyrillic("\xcf\xf0\xe8\xe2\xe5\xf2");
    EXPECT_EQ(cyrillic.Token(), "");
    EXPECT_EQ(cyrillic.script.AtEnd(), 1);
    SScriptOver quoted("  \"\xcf\xf0\xe8\xe2\xe5\xf2\"");
    SText260 text = quoted.script.GetQuotedString('"');
    EXPECT_STREQ(text.c_str(), "\xcf\xf0\xe8\xe2\xe5\xf2");
    EXPECT_EQ(text.m_length, 6u);
}

TEST(ScriptTest, LinesWordsAndNumbers)
{
    SScriptOver lines("key\nsecond line\r\nthird");
    EXPECT_EQ(lines.Token(), "key");
    char line[64];
    lines.script.GetLine(line, sizeof(line));
    EXPECT_STREQ(line, ""); // the line feed that ended the token
    lines.script.GetLine(line, sizeof(line));
    EXPECT_STREQ(line, "second line");
    lines.script.GetLine(line, sizeof(line));
    EXPECT_STREQ(line, ""); // the line feed after the carriage return
    // Size 4 leaves room for three characters and the zero. GetLine resumes with the rest on the
    // next call, unlike GetToken and GetWord, which drop what did not fit.
    lines.script.GetLine(line, 4);
    EXPECT_STREQ(line, "thi"); // cut; the rest stays
    lines.script.GetLine(line, sizeof(line));
    EXPECT_STREQ(line, "rd");

    // GetInt skips to the next number and takes digits, dots and minus signs as one run, of which
    // the leading integer counts: 1.5 gives 1 and 12-4 gives 12, with neither 5 nor -4 coming up
    // afterwards. A lone dot gives 0, quotes are skipped, and so is "end", which leaves 0 at the
    // end of the text.
    SScriptOver numbers("x = -12; 1.5 12-4 . \"7\" end");
    EXPECT_EQ(numbers.script.GetInt(), -12);
    EXPECT_EQ(numbers.text[numbers.script.GetPosition()], ';');
    EXPECT_EQ(numbers.script.GetInt(), 1);
    EXPECT_EQ(numbers.script.GetInt(), 12);
    EXPECT_EQ(numbers.script.GetInt(), 0);
    EXPECT_EQ(numbers.script.GetInt(), 7);
    EXPECT_EQ(numbers.script.GetInt(), 0);
    EXPECT_EQ(numbers.script.AtEnd(), 1);
    SScriptOver huge("99999999999");
    // Too large a number wraps to its low 32 bits, here 1215752191.
    EXPECT_EQ(huge.script.GetInt(), static_cast<int32_t>(99999999999LL & 0xFFFFFFFF));

    SScriptOver entries("count 5 point 3,-4 word\tnext");
    EXPECT_EQ(entries.script.GetIntAfter("count"), 5);
    entries.script.ExpectToken("point");
    SPoint point;
    // The comma ends the first number, so the minus after it belongs to the second.
    entries.script.GetPoint(point);
    EXPECT_EQ(point.m_x, 3);
    EXPECT_EQ(point.m_y, -4);
    char word[16];
    entries.script.GetWord(word);
    EXPECT_STREQ(word, "word");
    entries.script.GetWord(word);
    EXPECT_STREQ(word, "next");
}

TEST(ScriptTest, SearchesRestoreTheirPlaceWhenTheyFail)
{
    SScriptOver text("the legend begins here");
    // With these flags a match inside a word is enough: "end" is found at the tail of "legend".
    EXPECT_EQ(text.script.FindToken("end", 0, 0), 1);
    EXPECT_EQ(text.Token(), "begins"); // the rest of the word was consumed
    int32_t before = text.script.GetPosition();
    EXPECT_EQ(text.script.FindToken("nowhere", 1, 1), 0);
    EXPECT_EQ(text.script.GetPosition(), before);
    EXPECT_EQ(text.script.FindToken("nowhere", 0, 0), 0);
    EXPECT_EQ(text.script.GetPosition(), before);
    EXPECT_EQ(text.script.FindToken("here", 0, 1), 1); // the last token counts
    // The search before had reached the last word, and "the" stands only at the beginning, so this
    // one must start over from there.
    EXPECT_EQ(text.script.FindToken("the", 1, 1), 1);
    EXPECT_EQ(text.Token(), "legend");
}

TEST(ScriptTest, DelimitedStringsAndErrors)
{
    // Whatever stands before the opening quote is skipped, the single slash as well as the
    // comment.
    SScriptOver strings("/ // comment\n 'single' \"double\" \"open");
    char buffer[260];
    strings.script.GetDelimited(buffer, '\'');
    EXPECT_STREQ(buffer, "single");
    strings.script.GetDelimited(buffer, '"');
    EXPECT_STREQ(buffer, "double");
    strings.script.GetDelimited(buffer, '"');
    EXPECT_STREQ(buffer, "open"); // the end of the text ends the string

    const std::string memoryText = "alpha beta";
    SScriptOver wrong(memoryText);
    EXPECT_EQ(ErrorOf([&] { wrong.script.ExpectToken("gamma"); }),
              "CScript::ErrorAt : Expecting token : gamma : in line 0, memory script :\n " + memoryText);
    EXPECT_EQ(ErrorOf([&] { wrong.script.GetDelimited(buffer, '\''); }),
              "CScript::ErrorAt : Expecting token : \" : in line 0, memory script :\n " + memoryText);
    // A missing opening quote is an error, whereas a missing closing one is not.
    SScriptOver ended("");
    EXPECT_NE(ErrorOf([&] { ended.script.GetDelimited(buffer, '"'); }), "<no exception>");

    SScriptOver longText(std::string(2000, 'w'));
    // The message quotes the script's text, so a long script would overrun it; it is cut at 1023
    // characters.
    EXPECT_EQ(ErrorOf([&] { longText.script.ExpectToken("x"); }).size(), 1023u);
}

TEST(ScriptTest, ReadersNeverWritePastTheBuffer)
{
    const std::string run(300, 'r');
    SScriptOver token(run + " after");
    // The 41 characters that do not fit are consumed all the same, otherwise the next token would
    // be the tail of this run.
    EXPECT_EQ(token.Token(), std::string(259, 'r'));
    EXPECT_EQ(token.Token(), "after");
    SScriptOver small("abcdefghij next");
    char eight[8];
    small.script.GetToken(eight, sizeof(eight), 0);
    EXPECT_STREQ(eight, "abcdefg");
    small.script.GetWord(eight, sizeof(eight));
    EXPECT_STREQ(eight, "next");

    SScriptOver word(run + " after");
    char out[260];
    word.script.GetWord(out);
    EXPECT_EQ(std::string(out), std::string(259, 'r'));
    word.script.GetWord(out);
    EXPECT_STREQ(out, "after");

    SScriptOver delimited("\"" + run + "\" \"after\"");
    // The scan goes on to the closing quote although only 259 characters are kept. If it stopped
    // at the full buffer, that closing quote would be taken for the opening of the next string.
    SText260 first = delimited.script.GetQuotedString('"');
    EXPECT_EQ(first.m_length, 259u);
    EXPECT_STREQ(delimited.script.GetQuotedString('"').c_str(), "after");
    char four[4];
    SScriptOver shortBuffer("'abcdef' 'x'");
    shortBuffer.script.GetDelimited(four, sizeof(four), '\'');
    EXPECT_STREQ(four, "abc");
    shortBuffer.script.GetDelimited(four, sizeof(four), '\'');
    EXPECT_STREQ(four, "x");

    SScriptOver numbers(std::string(400, '1'));
    numbers.script.GetInt(); // a 400-digit run into a 260-byte buffer
    EXPECT_EQ(numbers.script.AtEnd(), 1);

    SScriptOver range("0123456789");
    // The range 2 to 8 has six characters, of which three fit beside the zero. The position still
    // moves to the range's end, 8, not to where the copy stopped.
    EXPECT_EQ(range.script.CopyRange(four, sizeof(four), 2, 8), 3u);
    EXPECT_STREQ(four, "234");
    EXPECT_EQ(range.script.GetPosition(), 8);
    // An end beyond the 10 characters, or a start behind the end, copies nothing and leaves the
    // position alone.
    EXPECT_EQ(range.script.CopyRange(four, sizeof(four), 5, 11), 0u);
    EXPECT_EQ(range.script.CopyRange(four, sizeof(four), 6, 5), 0u);
    EXPECT_EQ(range.script.GetPosition(), 8);

    SScriptOver readEnd("abc");
    char bytes[8] = "zzzzzzz";
    // Read returns 1 even when fewer bytes are left than asked for, so the result does not reveal
    // a short read. At the end of the text the buffer starts with a zero.
    EXPECT_EQ(readEnd.script.Read(bytes, 5), 1);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(readEnd.script.Read(bytes, 2), 1);
    EXPECT_EQ(bytes[0], '\0');
}
