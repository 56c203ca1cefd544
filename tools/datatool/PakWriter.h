// Our writer of .pak archives: the data tool packs the demo game's data with it,
// and the tests make their archives with it (damaged ones by editing the bytes).
#pragma once

#include <string>
#include <vector>

struct SPakMember
{
    std::string name; // as stored: lower case, "\" between folders
    std::string data;
    bool packed = true;
};

// The archive: header, directory in member order, then each member's data.
std::string BuildPak(const std::vector<SPakMember>& members, int zlibLevel = 9);

// A resource name as archives store it: A-Z lowered, '/' turned into '\'.
std::string PakMemberName(const std::string& name);

bool WriteBinaryFile(const std::string& path, const std::string& bytes);
bool ReadBinaryFile(const std::string& path, std::string& bytes);
