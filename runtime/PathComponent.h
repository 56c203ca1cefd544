// Whether a name taken from outside (a peer, a data file) may stand as one part of
// a resource path: it then can neither climb out of its folder nor reach another.
#pragma once

#include <cstddef>

// Not empty, at most maxLength characters, no '\', '/' or ':', and not "." or "..".
bool IsPlainPathComponent(const char* name, std::size_t maxLength);
