// The check that a level's files are there, made the way the location map reads
// them: the settings script in the folder of the kind of game, its pack, the
// pack's block file.
#include "host/LevelFiles.h"

#include "gamedata/HostLocationMap.h"
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"
#include "runtime/PathComponent.h"
#include "runtime/Script.h"
#include "runtime/Services.h"
#include "runtime/api/IFileSystem.h"

namespace
{
// Reads the pack name as the location map does: "version:" and its word first, so
// that a script without "pack:" reads on from the same place.
void ReadPack(CScript& script, char (&pack)[260])
{
    char word[260];
    script.FindToken("version:", 1, 1);
    script.GetWord(word);
    script.FindToken("pack:", 1, 1);
    script.GetDelimited(pack, '"');
}
} // namespace

bool CanOpenLevel(const char* name, std::string& error)
{
    if (name == nullptr)
        name = "";
    // The location map refuses such a name before it forms a path, and says so
    // with the name itself.
    if (!IsPlainPathComponent(name, CHostLocationMap::MAX_NAME_LENGTH))
    {
        error = FormatTemp("Can't open file '%s'", name);
        return false;
    }
    const std::string path = CHostLocationMap::LevelFolder(name) + "\\" + name + ".sef";
    CScript script;
    if (!script.LoadFile(path.c_str()))
    {
        error = FormatTemp("Can't open file '%s'", path.c_str());
        return false;
    }
    char pack[260] = "";
    try
    {
        ReadPack(script, pack);
    }
    catch (const CException& e)
    {
        script.Free();
        error = e.GetMessage();
        return false;
    }
    script.Free();
    if (!IsPlainPathComponent(pack, CHostLocationMap::MAX_PACK_LENGTH) || g_pFileSystem == nullptr ||
        g_pFileSystem->Exists(CHostLocationMap::BlockFile(pack).c_str(), 0) == 0)
    {
        error = FormatTemp("Location '%s' not found", pack);
        return false;
    }
    return true;
}
