// Our writer of .sdb string tables, for the demo game's data and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SSdbRecord
{
    uint32_t id;
    std::string text; // Windows-1251 bytes
};

// Records in the order given; with the magic the texts are plain, without it
// they are scrambled with the system's key.
std::string BuildSdb(const std::vector<SSdbRecord>& records, bool withMagic);

// Records from a listing, one a line: the id, a tab, the text ("\n" and "\\" are
// escapes). Blank lines and lines beginning with '#' are skipped. False, with the
// line in *error, on a malformed line.
bool ParseSdbListing(const std::string& listing, std::vector<SSdbRecord>& records, std::string* error);
