// Installs an update archive into a game folder so that a failed or interrupted
// update leaves the game as it was: every entry is checked first, then extracted
// into a staging folder inside the game folder with its size and CRC checked, and
// only then moved into place under a journal that can undo every move.
//
// Journal (.patcher-journal in the game folder), written before the first move:
//   0 "THPJ" | 4 u32 version 1 | 8 u32 record count, then per record:
//   u8 kind (1 a folder the move creates, 2 a file moved into place)
//   u8 1 when a file stood at the target (moved to the backup first)
//   three texts, each u32 length and bytes: the target, the staged file, the backup,
//   relative to the game folder with '/' separators.
// A journal on the disk means the move phase did not finish: the next run puts
// every backup back, removes the files that had none, and then the folders.
#pragma once

#include "patcher/Unzipper.h"

#include <cstdint>
#include <string>
#include <vector>

class CUpdateInstaller
{
  public:
    explicit CUpdateInstaller(const char* gameFolder);

    // Undoes what an interrupted run left (its journal, its staging and backup
    // folders). False when a journal cannot be read or undone; it then stays.
    bool Recover();
    // The whole update from an open archive; false leaves the folder as it was.
    bool Install(CUnzipper& unzipper);

    // For tests: the move phase fails after this many renames (-1: never); without
    // roll-back the run ends there as a killed one would, journal and all.
    void SetMoveFault(int renames, bool rollBack)
    {
        m_moveFault = renames;
        m_rollBackFault = rollBack;
    }

    struct SJournalRecord
    {
        uint8_t kind = 0;
        uint8_t hadPrevious = 0;
        std::string target;
        std::string staged;
        std::string backup;
    };
    static constexpr uint8_t RECORD_FOLDER = 1;
    static constexpr uint8_t RECORD_FILE = 2;

  private:
    struct SPlannedEntry
    {
        std::string name; // as the archive names it, '\' separators
        bool isDirectory = false;
    };

    bool PlanEntries(CUnzipper& unzipper, std::vector<SPlannedEntry>& entries, uint64_t& bytes);
    bool TargetInside(const std::string& name) const;
    bool PlanMoves(const std::vector<SPlannedEntry>& entries, std::vector<SJournalRecord>& records);
    bool WriteJournal(const std::vector<SJournalRecord>& records);
    bool ReadJournal(std::vector<SJournalRecord>& records);
    bool Move(const std::vector<SJournalRecord>& records);
    bool RollBack(const std::vector<SJournalRecord>& records);
    bool RemoveWorkFolders();
    std::string Disk(const std::string& relative) const;
    std::string Relative(const std::string& disk) const;

    std::string m_folder; // the game folder's real path
    int m_moveFault = -1;
    bool m_rollBackFault = true;
};

// The update appended to an archive file (or a program) into the game folder.
bool InstallArchive(const char* archivePath, const char* gameFolder, PFN_UnzipProgress progress);
// The update appended to the running program, with progress to the window.
bool ExtractSelf(const char* gameFolder);
