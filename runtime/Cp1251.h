// Texts are Windows-1251 bytes everywhere inside the system; this turns them into
// UTF-8 where they reach a terminal.
#pragma once

#include <string>

std::string Cp1251ToUtf8(const char* text);
// The reverse, for lines typed at a UTF-8 terminal; characters outside the code
// page become '?'.
std::string Utf8ToCp1251(const char* text);

// The lower-case letter of a Windows-1251 byte: A to Z and the Cyrillic capitals
// (Ё, Ђ, Є and the others of 0x80 to 0xBF among them); any other byte as it is.
char Cp1251ToLower(char c);
