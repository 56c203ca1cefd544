// Texts are Windows-1251 bytes everywhere inside the system; this turns them into
// UTF-8 where they reach a terminal.
#pragma once

#include <string>

std::string Cp1251ToUtf8(const char* text);
// The reverse, for lines typed at a UTF-8 terminal; characters outside the code
// page become '?'.
std::string Utf8ToCp1251(const char* text);
