// The installer's texts: its string table and the captions of its windows, as
// Windows-1251 bytes.
#pragma once

enum EPatcherText
{
    TEXT_EXTRACT_FAILED = 1,
    TEXT_CHECKING = 2,
    TEXT_EXTRACTING_FILE = 5,
    TEXT_EXTRACT_DONE = 6,
    TEXT_GAME_NOT_INSTALLED = 8,
    TEXT_CHOOSE_FOLDER = 9,
    TEXT_REGISTRY_KEY = 10,
    TEXT_REGISTRY_VALUE = 12,
    TEXT_FOLDER_INVALID = 13,
    TEXT_GAME_FOUND = 14,
    TEXT_GAME_NOT_FOUND = 15,
    TEXT_PRESS_START = 16,
    TEXT_ABOUT_ITEM = 17,
    TEXT_DONE_CAPTION = 18,
};

// The text of an id of the string table; empty for an id it does not hold.
const char* PatcherText(int id);

extern const char* const PATCHER_CAPTION;
extern const char* const PATCHER_START_CAPTION;
extern const char* const PATCHER_EXIT_CAPTION;
extern const char* const PATCHER_BROWSE_CAPTION;
// The about box, line by line: caption, title, the modules line, the credits and
// the maker.
extern const char* const PATCHER_ABOUT_LINES[];
extern const int PATCHER_ABOUT_LINE_COUNT;
