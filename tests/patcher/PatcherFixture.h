// Pieces of the installer's tests: a small game folder, its listing with
// contents, archives written beside it and Info-ZIP archives made from a tree.
#pragma once

#include "TestSupport.h"
#include "ZipWriter.h"

#include <map>
#include <string>

namespace patcher_test
{
// Every file, folder and link below the folder by relative path: kind, mode and
// contents (a link's target), the installer's own folders included.
std::map<std::string, std::string> Listing(const std::string& folder);

// A game folder with a few files: one read-only, one executable.
void FillGameFolder(const testing_support::CTempDir& dir, const std::string& game);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// "zip -q <options> archive <names>" run in the folder; true when zip succeeded.
bool RunZip(const std::string& folder, const std::string& archive, const std::string& options,
            const std::string& names);

// The mtime and atime of a file in seconds.
bool FileTimes(const std::string& path, long long* modified, long long* accessed);
} // namespace patcher_test
