// The update's checks, staging, journalled move and roll-back.
#include "patcher/UpdateInstaller.h"

#include "patcher/EntryName.h"

#include "platform/File.h"
#include "platform/Path.h"
#include "runtime/ByteReader.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace
{
// ReadJournal refuses any other number, so a change to the record layout needs a new one.
constexpr uint32_t JOURNAL_VERSION = 1;
// 64 MiB; ReadWholeFile gives up on a larger file instead of filling memory.
constexpr std::size_t MAX_JOURNAL_BYTES = 64u << 20;
// Longest text ReadText accepts, in bytes.
constexpr uint32_t MAX_JOURNAL_TEXT = 4096;

// "/g/data" gives "/g", "/g" gives "/", and a name without a slash gives ".", so climbing never
// produces an empty path.
std::string ParentOf(const std::string& disk)
{
    std::size_t slash = disk.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : disk.substr(0, slash);
}

// Both paths must be resolved already, since this only compares text. The slash added to the
// folder keeps "/game2" from passing as part of "/game".
bool IsInside(const std::string& realPath, const std::string& realFolder)
{
    if (realPath.empty() || realFolder.empty())
        return false;
    if (realPath == realFolder)
        return true;
    std::string prefix = realFolder.back() == '/' ? realFolder : realFolder + '/';
    return realPath.compare(0, prefix.size(), prefix) == 0;
}

// A path the journal may name: relative, below the game folder, no step upwards.
bool IsJournalPath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    // Runs one step past the last character so that the last part is checked like the others.
    // "data//a" and "data/" both fail on an empty part, while "..a" is an ordinary name.
    for (std::size_t i = 0; i <= path.size(); ++i)
    {
        if (i < path.size() && path[i] != '/')
        {
            if (path[i] == '\0')
                return false;
            continue;
        }
        std::string part = path.substr(start, i - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = i + 1;
    }
    return true;
}

// "data/a.pak" gives "data" and "a.pak". Even an empty text gives one empty part, so PlanMoves may
// use back() and size() - 1 without a check.
std::vector<std::string> SplitName(const std::string& translated)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= translated.size())
    {
        std::size_t end = translated.find('/', start);
        if (end == std::string::npos)
            end = translated.size();
        parts.push_back(translated.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[4];
    StoreU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Length first, then the bytes without a terminator: "data" takes 8 bytes, an empty text 4.
void AppendText(std::vector<uint8_t>& out, const std::string& text)
{
    AppendU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool ReadText(CByteReader& reader, std::string& text)
{
    uint32_t length = 0;
    // The length is checked against what is left before any byte is taken, so a damaged length
    // cannot read past the buffer.
    if (!reader.ReadU32(length) || length > MAX_JOURNAL_TEXT || length > reader.Remaining())
        return false;
    text.assign(reinterpret_cast<const char*>(reader.Current()), length);
    return reader.Skip(length);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    bool ok = true;
    for (;;)
    {
        std::size_t n = std::fread(chunk, 1, sizeof(chunk), file);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > MAX_JOURNAL_BYTES)
        {
            ok = false;
            break;
        }
        // A short read is either the end of the file or an error, and only ferror tells them
        // apart. A size that is an exact multiple of the chunk takes one more read, which returns
        // 0.
        if (n < sizeof(chunk))
        {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return ok;
}
} // namespace

// The folder is kept as its real path because the containment checks compare real paths. It stays
// empty for anything but a directory, and Recover and Install then refuse to run.
CUpdateInstaller::CUpdateInstaller(const char* gameFolder)
{
    if (gameFolder != nullptr && plat::IsDirectory(gameFolder))
        m_folder = plat::GetRealPath(gameFolder);
}

std::string CUpdateInstaller::Disk(const std::string& relative) const
{
    return m_folder + "/" + relative;
}

// The reverse of Disk. An empty result means the path is not below the game folder, which
// PlanMoves treats as a failure.
std::string CUpdateInstaller::Relative(const std::string& disk) const
{
    std::string prefix = m_folder + "/";
    if (disk.compare(0, prefix.size(), prefix) != 0)
        return std::string();
    return disk.substr(prefix.size());
}

// A journal on disk means that a move was not committed, so its records are undone. Without one,
// at most the work folders are left over and only they are removed.
bool CUpdateInstaller::Recover()
{
    if (m_folder.empty())
        return false;
    plat::ForgetFolderListings();
    std::string journal = Disk(PATCHER_JOURNAL_FILE);
    if (plat::GetEntryKind(journal.c_str()) != plat::ENTRY_MISSING)
    {
        std::vector<SJournalRecord> records;
        // The journal goes only after a complete roll-back; if that fails, journal and backups
        // stay for another try. The work folders must outlast this step, since the old files come
        // back from there.
        if (!ReadJournal(records) || !RollBack(records) || !plat::RemoveFile(journal.c_str()))
            return false;
    }
    bool ok = RemoveWorkFolders();
    plat::SyncFileSystem(m_folder.c_str());
    return ok;
}

bool CUpdateInstaller::RemoveWorkFolders()
{
    // Both removals run whatever the first returns; joining the calls with && would leave the
    // backup folder behind.
    bool staging = plat::RemoveTree(Disk(PATCHER_STAGING_FOLDER).c_str());
    bool backup = plat::RemoveTree(Disk(PATCHER_BACKUP_FOLDER).c_str());
    plat::ForgetFolderListings();
    return staging && backup;
}

// Climbs from the target's folder to the first one that exists, but not above the game folder. For
// "data\\new\\a.pak" with only "data" present, the real path of "data" decides, so a link that
// leads out of the game folder is refused.
bool CUpdateInstaller::TargetInside(const std::string& name) const
{
    // The nearest folder of the target that exists decides where it lands.
    std::string path = plat::ResolveOutputPath(Disk(plat::TranslatePath(name.c_str())).c_str());
    path = ParentOf(path);
    while (plat::GetEntryKind(path.c_str()) == plat::ENTRY_MISSING && path.size() > m_folder.size())
        path = ParentOf(path);
    return IsInside(plat::GetRealPath(path.c_str()), m_folder);
}

// Walks the whole archive without writing, so a bad entry anywhere refuses the update before a
// file is touched. Also sums the declared sizes for the free-space check in Install.
bool CUpdateInstaller::PlanEntries(CUnzipper& unzipper, std::vector<SPlannedEntry>& entries, uint64_t& bytes)
{
    entries.clear();
    bytes = 0;
    if (unzipper.GetFileCount() == 0 || !unzipper.GotoFirstFile(nullptr))
        return false;
    std::set<std::string> seen;
    for (;;)
    {
        SUnzipFileInfo info;
        if (!unzipper.GetFileInfo(info))
            return false;
        std::size_t length = std::strlen(info.name);
        if (!IsSafeEntryName(info.name, length) || IsUnixLinkEntry(info.version, info.externalAttributes))
            return false;
        // Two names that differ only in case would land on one file.
        if (!seen.insert(FoldEntryName(info.name)).second)
            return false;
        if (!info.isDirectory)
        {
            // A wrapped sum would look small and pass the free-space check.
            if (info.uncompressedSize > UINT64_MAX - bytes)
                return false;
            bytes += info.uncompressedSize;
        }
        // TargetInside looks at the folder above the name it gets; the extra part makes it look at
        // the directory entry itself.
        if (!TargetInside(info.isDirectory ? std::string(info.name) + "\\x" : std::string(info.name)))
            return false;
        entries.push_back(SPlannedEntry{info.name, info.isDirectory});
        if (!unzipper.GotoNextFile(nullptr))
            break;
    }
    // GotoNextFile returns false for the end and for an error alike; the count shows whether the
    // walk really got through.
    return entries.size() == unzipper.GetFileCount();
}

// Turns the entries into an ordered list of steps and changes nothing on disk. It needs the staged
// files in place. Folder records come before the files inside them, which Move depends on. With
// "DATA" on disk, "data\\new\\a.pak" gives a folder record "DATA/new" and a file record
// "DATA/new/a.pak".
bool CUpdateInstaller::PlanMoves(const std::vector<SPlannedEntry>& entries,
                                 std::vector<SJournalRecord>& records)
{
    records.clear();
    // Folders this move creates, by their folded relative path, so that later
    // entries spelt in another case go into the same one.
    std::map<std::string, std::string> planned;
    int backups = 0;
    for (const SPlannedEntry& entry : entries)
    {
        std::vector<std::string> parts = SplitName(plat::TranslatePath(entry.name.c_str()));
        // In a file entry the last part is the file itself; in a directory entry every part is a
        // folder.
        std::size_t folders = entry.isDirectory ? parts.size() : parts.size() - 1;
        std::string relative;
        for (std::size_t i = 0; i < folders; ++i)
        {
            std::string candidate = relative.empty() ? parts[i] : relative + "/" + parts[i];
            std::string folded = FoldEntryName(candidate.c_str());
            auto known = planned.find(folded);
            // A planned folder is not on disk yet, so only this map knows it. It also keeps a
            // second entry from recording the same folder twice.
            if (known != planned.end())
            {
                relative = known->second;
                continue;
            }
            plat::EPathKind kind = plat::PATH_MISSING;
            std::string existing = plat::ResolveExistingPath(Disk(candidate).c_str(), &kind);
            if (kind == plat::PATH_FILE)
                return false;
            if (kind == plat::PATH_FOLDER)
            {
                // Takes the spelling found on disk, so later parts are looked up below the folder
                // that really exists.
                relative = Relative(existing);
                if (relative.empty())
                    return false;
                continue;
            }
            relative = candidate;
            planned.emplace(folded, relative);
            SJournalRecord record;
            record.kind = RECORD_FOLDER;
            record.target = relative;
            records.push_back(record);
        }
        if (entry.isDirectory)
            continue;

        SJournalRecord record;
        record.kind = RECORD_FILE;
        std::string wanted = relative.empty() ? parts.back() : relative + "/" + parts.back();
        plat::EPathKind kind = plat::PATH_MISSING;
        std::string existing = plat::ResolveExistingPath(Disk(wanted).c_str(), &kind);
        if (kind == plat::PATH_FOLDER)
            return false;
        // An existing file keeps its own spelling, so the rename replaces it instead of adding a
        // second file that differs only in case.
        record.target = kind == plat::PATH_FILE ? Relative(existing) : wanted;
        // A dangling link is replaced like a file.
        record.hadPrevious = plat::GetEntryKind(Disk(record.target).c_str()) != plat::ENTRY_MISSING ? 1 : 0;
        // Staging mirrors the full entry names. It is searched as well, because two entries may
        // spell a shared folder differently and the first one made it.
        std::string staged = plat::ResolveExistingPath(
            (Disk(PATCHER_STAGING_FOLDER) + "/" + plat::TranslatePath(entry.name.c_str())).c_str());
        if (staged.empty() || plat::GetEntryKind(staged.c_str()) != plat::ENTRY_FILE)
            return false;
        record.staged = Relative(staged);
        // Plain numbers need no subfolders and cannot clash. A file without a predecessor gets one
        // too, because ReadJournal demands a valid backup path in every file record.
        record.backup = std::string(PATCHER_BACKUP_FOLDER) + "/" + std::to_string(backups++);
        if (record.target.empty() || record.staged.empty() || !TargetInside(entry.name))
            return false;
        records.push_back(record);
    }
    return true;
}

// A 12-byte header of mark, version and count precedes the records. A folder record for "new"
// takes 17 bytes: two single bytes, 4 + 3 for the target and 4 for each of the two empty texts.
// ReadJournal must be changed together with this layout.
bool CUpdateInstaller::WriteJournal(const std::vector<SJournalRecord>& records)
{
    std::vector<uint8_t> bytes = {'T', 'H', 'P', 'J'};
    AppendU32(bytes, JOURNAL_VERSION);
    AppendU32(bytes, static_cast<uint32_t>(records.size()));
    for (const SJournalRecord& record : records)
    {
        bytes.push_back(record.kind);
        bytes.push_back(record.hadPrevious);
        AppendText(bytes, record.target);
        AppendText(bytes, record.staged);
        AppendText(bytes, record.backup);
    }
    return plat::ReplaceFileContents(Disk(PATCHER_JOURNAL_FILE).c_str(), bytes.data(), bytes.size());
}

// Takes the journal whole or not at all, since RollBack renames and removes whatever it names.
// Each path has to pass IsJournalPath, and the staged and backup paths of a folder record are not
// checked because they are not used. A count larger than the records present ends at the first
// failed read.
bool CUpdateInstaller::ReadJournal(std::vector<SJournalRecord>& records)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(Disk(PATCHER_JOURNAL_FILE), bytes))
        return false;
    CByteReader reader(bytes.data(), bytes.size());
    uint8_t magic[4];
    uint32_t version = 0;
    uint32_t count = 0;
    if (!reader.ReadBytes(magic, 4) || std::memcmp(magic, "THPJ", 4) != 0 || !reader.ReadU32(version) ||
        version != JOURNAL_VERSION || !reader.ReadU32(count))
        return false;
    records.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        SJournalRecord record;
        if (!reader.ReadU8(record.kind) || !reader.ReadU8(record.hadPrevious) || record.hadPrevious > 1 ||
            !ReadText(reader, record.target) || !ReadText(reader, record.staged) ||
            !ReadText(reader, record.backup) || !IsJournalPath(record.target))
            return false;
        if (record.kind == RECORD_FILE)
        {
            if (!IsJournalPath(record.staged) || !IsJournalPath(record.backup))
                return false;
        }
        else if (record.kind != RECORD_FOLDER)
            return false;
        records.push_back(record);
    }
    // Bytes after the last record mean that the count and the content disagree.
    return reader.AtEnd();
}

// Carries out the records in order and stops at the first failure without undoing anything; that
// is left to RollBack. A replaced file takes two renames, old to backup and then staged to target.
bool CUpdateInstaller::Move(const std::vector<SJournalRecord>& records)
{
    if (!plat::MakeFolder(Disk(PATCHER_BACKUP_FOLDER).c_str()))
        return false;
    int renames = 0;
    // Breaks the move off on purpose after a given number of renames: a negative m_moveFault never
    // does, 0 reports failure after the first rename, 2 after the third. The rename itself has
    // been done by then.
    auto renamed = [&]() { return m_moveFault < 0 || ++renames < m_moveFault + 1; };
    for (const SJournalRecord& record : records)
    {
        std::string target = Disk(record.target);
        if (record.kind == RECORD_FOLDER)
        {
            // A folder that exists by now is as good as one made here.
            if (!plat::MakeFolder(target.c_str()) && plat::GetEntryKind(target.c_str()) != plat::ENTRY_FOLDER)
                return false;
            continue;
        }
        std::string staged = Disk(record.staged);
        if (record.hadPrevious)
        {
            // The new file keeps the mode of the one it replaces.
            unsigned mode = 0;
            if (plat::GetEntryKind(target.c_str()) == plat::ENTRY_FILE &&
                plat::GetPathMode(target.c_str(), &mode))
                plat::SetPathMode(staged.c_str(), mode);
            // Until the next rename the target is absent; the backup then tells RollBack to bring
            // the old file back.
            if (!plat::RenamePath(target.c_str(), Disk(record.backup).c_str()) || !renamed())
                return false;
        }
        if (!plat::RenamePath(staged.c_str(), target.c_str()) || !renamed())
            return false;
    }
    return true;
}

// Works out from the disk how far each record got, so it can follow a move broken off anywhere and
// can be run again after a partial roll-back. A file whose backup exists is put back, one without
// a backup was never moved away, and a new file is removed only if its staged copy is gone.
bool CUpdateInstaller::RollBack(const std::vector<SJournalRecord>& records)
{
    bool ok = true;
    for (auto record = records.rbegin(); record != records.rend(); ++record)
    {
        if (record->kind != RECORD_FILE)
            continue;
        std::string target = Disk(record->target);
        std::string staged = Disk(record->staged);
        std::string backup = Disk(record->backup);
        if (record->hadPrevious)
        {
            // Each rename is whole: the old file is either at its place or in the
            // backup folder.
            if (plat::GetEntryKind(backup.c_str()) != plat::ENTRY_MISSING)
                ok = plat::RenamePath(backup.c_str(), target.c_str()) && ok;
        }
        else if (plat::GetEntryKind(staged.c_str()) == plat::ENTRY_MISSING &&
                 plat::GetEntryKind(target.c_str()) != plat::ENTRY_MISSING)
            ok = plat::RemoveFile(target.c_str()) && ok;
    }
    // Folders follow once the files are out of them, and in reverse order, so that "new/sub" goes
    // before "new".
    for (auto record = records.rbegin(); record != records.rend(); ++record)
    {
        std::string target = Disk(record->target);
        if (record->kind == RECORD_FOLDER && plat::GetEntryKind(target.c_str()) == plat::ENTRY_FOLDER)
            ok = plat::RemoveFolder(target.c_str()) && ok;
    }
    plat::ForgetFolderListings();
    return ok;
}

// Cleans up after an earlier run, checks the archive, unpacks it into staging, plans and journals
// the moves, and then renames. Until Move starts, the game's own files are unchanged.
bool CUpdateInstaller::Install(CUnzipper& unzipper)
{
    if (m_folder.empty() || !Recover())
        return false;
    std::vector<SPlannedEntry> entries;
    uint64_t bytes = 0;
    uint64_t free = 0;
    // Only the staged copies need new space, since the moves are renames inside the game folder.
    if (!PlanEntries(unzipper, entries, bytes) || !plat::GetFreeBytes(m_folder.c_str(), &free) ||
        bytes > free)
        return false;
    std::string staging = Disk(PATCHER_STAGING_FOLDER);
    if (!plat::MakeFolder(staging.c_str()))
        return false;
    std::vector<SJournalRecord> records;
    if (!unzipper.UnzipTo(staging.c_str(), false) || !PlanMoves(entries, records) || !WriteJournal(records))
    {
        // Nothing has been moved yet, so dropping the journal and the work folders is all the
        // undoing needed.
        plat::RemoveFile(Disk(PATCHER_JOURNAL_FILE).c_str());
        RemoveWorkFolders();
        return false;
    }
    // One flush for every staged file and the journal before anything moves.
    plat::SyncFileSystem(m_folder.c_str());
    bool moved = Move(records);
    if (!moved)
    {
        // With the flag off, journal, staging and backups stay as they are, and the next Recover
        // does the roll-back.
        if (!m_rollBackFault)
            return false;
        // If the roll-back fails, the journal and the backups are kept so that a later Recover can
        // finish it.
        if (RollBack(records))
        {
            plat::RemoveFile(Disk(PATCHER_JOURNAL_FILE).c_str());
            RemoveWorkFolders();
        }
        plat::SyncFileSystem(m_folder.c_str());
        return false;
    }
    // The renames are flushed before the journal goes; otherwise a crash could lose some of them
    // with no record left to undo the rest.
    plat::SyncFileSystem(m_folder.c_str());
    // Removing the journal commits the update.
    bool committed = plat::RemoveFile(Disk(PATCHER_JOURNAL_FILE).c_str());
    RemoveWorkFolders();
    return committed;
}

// Install runs Recover once more, which then finds no journal and has little to do.
bool InstallArchive(const char* archivePath, const char* gameFolder, PFN_UnzipProgress progress)
{
    CUpdateInstaller installer(gameFolder);
    // What an interrupted run left is undone even when this archive is bad.
    if (!installer.Recover())
        return false;
    CUnzipper unzipper;
    unzipper.SetProgressSink(std::move(progress));
    if (!unzipper.OpenZip(archivePath))
        return false;
    return installer.Install(unzipper);
}

// The running executable is its own archive: OpenZip finds the zip data behind the program's code.
bool ExtractSelf(const char* gameFolder)
{
    std::string self = plat::GetExecutablePath();
    if (self.empty())
        return false;
    return InstallArchive(self.c_str(), gameFolder, OnUnzipProgress);
}
