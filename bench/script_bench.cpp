// The script language's speed. A goto loop of 100,000 iterations of
// "s = s + i % 7; i = i + 1;" against a plain C++ loop with the same truncations,
// timed in the same run: goal within 30 times (x_plain_loop). Compiling and
// writing the image of a generated 1 MiB source against the text parser reading
// the same text's tokens: goal within 20 times (x_text_parser), and four times
// the source in at most five times the time (x_four_times).
#include "ClientStandIns.h"
#include "runtime/Services.h"
#include "runtime/TextParser.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptBuiltins.h"
#include "server/script/ScriptProgram.h"
#include "server/script/ScriptValues.h"
#include "server/script/ScriptVariables.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr int ITERATIONS = 100000;

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct SScriptSetup
{
    SScriptSetup()
    {
        g_pMemoryManager = &heap;
        ScriptRegisterBuiltins();
        vars = new CScriptVariables;
    }
    ~SScriptSetup()
    {
        delete vars;
        ScriptFreeBuiltins();
        g_pMemoryManager = nullptr;
    }
    CHeapManager heap;
    CScriptVariables* vars = nullptr;
};

// The script's loop in C++: the same integer truncations on every assignment.
int32_t PlainLoop()
{
    int32_t s = 0;
    int32_t i = 0;
    do
    {
        benchmark::DoNotOptimize(i);
        const int32_t divisor = 7;
        s = ScriptToInt(static_cast<double>(s) + static_cast<double>(ScriptToInt(i) % divisor));
        i = ScriptToInt(static_cast<double>(i) + 1.0);
    } while (static_cast<double>(i) < ITERATIONS);
    return s;
}

void BM_ScriptLoopAgainstPlainLoop(benchmark::State& state)
{
    SScriptSetup setup;
    std::string source = "int s, i;\r\ntop: s = s + i % 7; i = i + 1; if (i < " + std::to_string(ITERATIONS) +
                         ") { goto top; }\r\n";
    CDialogScript script;
    script.Open(source.data(), static_cast<uint32_t>(source.size()), setup.vars);
    std::chrono::steady_clock::duration scripted{};
    std::chrono::steady_clock::duration plain{};
    int64_t runs = 0;
    for (auto _ : state)
    {
        setup.vars->SetNumber("s", 0);
        setup.vars->SetNumber("i", 0);
        auto start = std::chrono::steady_clock::now();
        script.Run(setup.vars);
        auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainLoop());
        auto end = std::chrono::steady_clock::now();
        scripted += middle - start;
        plain += end - middle;
        ++runs;
    }
    if (setup.vars->GetNumber("s") != PlainLoop())
        state.SkipWithError("the script's sum differs from the plain loop's");
    state.counters["script_ms"] = Milliseconds(scripted) / static_cast<double>(runs);
    state.counters["plain_ms"] = Milliseconds(plain) / static_cast<double>(runs);
    state.counters["x_plain_loop"] = Milliseconds(scripted) / Milliseconds(plain);
}
BENCHMARK(BM_ScriptLoopAgainstPlainLoop)->Unit(benchmark::kMillisecond);

// A dialog-like source of about the given size: branches, calls, arithmetic
// and comments, without labels (a script holds at most 63).
std::string GeneratedSource(std::size_t bytes)
{
    std::string source = "int a, b, c, r;\r\nDWORD LastAnswer;\r\n";
    for (int n = 0; source.size() < bytes; ++n)
    {
        const std::string k = std::to_string(n % 97);
        source += "// step " + std::to_string(n) + "\r\n";
        source += "if (LastAnswer == " + k + " && a < " + k + ") { r = D_Say(" + k + "); r = D_Answer(" + k +
                  "); b = b + a * 2 - (c % 5); } else { c = c + 1; }\r\n";
        source += "a = (a + " + k + ") % 13; b = b >> 1 | a << 2;\r\n";
    }
    return source;
}

double CompileAndWrite(const std::string& source, CVarTable* vars)
{
    std::string text = source;
    const auto start = std::chrono::steady_clock::now();
    CDialogScript script;
    script.Open(text.data(), static_cast<uint32_t>(text.size()), vars);
    std::vector<uint8_t> image(script.GetProgram()->Serialize(nullptr));
    script.GetProgram()->Serialize(image.data());
    const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
    benchmark::DoNotOptimize(image.data());
    return ms;
}

double ReadTokens(const std::string& source)
{
    const auto start = std::chrono::steady_clock::now();
    CTextParser parser;
    parser.OpenMemory(source.c_str());
    char token[CTextParser::MAX_TOKEN + 1];
    int64_t tokens = 0;
    while (parser.GetToken(token, sizeof(token)) == 0)
        ++tokens;
    benchmark::DoNotOptimize(tokens);
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

void BM_CompileAgainstTextParser(benchmark::State& state)
{
    SScriptSetup setup;
    const std::string one = GeneratedSource(1 << 20);
    const std::string four = GeneratedSource(4 << 20);
    double compiled = 0;
    double parsed = 0;
    double compiledFour = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        compiled += CompileAndWrite(one, setup.vars);
        parsed += ReadTokens(one);
        compiledFour += CompileAndWrite(four, setup.vars);
        ++runs;
    }
    state.counters["compile_ms"] = compiled / static_cast<double>(runs);
    state.counters["parser_ms"] = parsed / static_cast<double>(runs);
    state.counters["compile_4MiB_ms"] = compiledFour / static_cast<double>(runs);
    state.counters["x_text_parser"] = compiled / parsed;
    state.counters["x_four_times"] = compiledFour / compiled;
}
BENCHMARK(BM_CompileAgainstTextParser)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
