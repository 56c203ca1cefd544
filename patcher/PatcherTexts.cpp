// The installer's string table and window texts.
#include "patcher/PatcherTexts.h"

namespace
{
// Ids have gaps (3, 4, 7 and 11 have no row), so a row carries its own id and is found by
// comparing ids, not by index.
struct STextEntry
{
    int id;
    const char* text;
};

const STextEntry s_texts[] = {
    {TEXT_EXTRACT_FAILED, "Ошибка: Не могу распаковать архив"},
    {TEXT_CHECKING, "Проверка архива..."},
    {TEXT_EXTRACTING_FILE, "Распаковка файла %s"},
    {TEXT_EXTRACT_DONE, "Распаковка завершена."},
    {TEXT_GAME_NOT_INSTALLED, "Инсталляция Тарвенхольд 2 не найдена"},
    {TEXT_CHOOSE_FOLDER, "Выберите каталог с установленной игрой"},
    {TEXT_REGISTRY_KEY, "SOFTWARE\\Malvo Soft\\Tarvenhold\\"},
    {TEXT_REGISTRY_VALUE, "WorkingDirectory"},
    {TEXT_FOLDER_INVALID, "Выберите корректный путь к игре для установки патча"},
    {TEXT_GAME_FOUND, "Установленная игра обнаружена по следующему пути"},
    {TEXT_GAME_NOT_FOUND, "Игра не обнаружена, выберете путь для установки вручную"},
    {TEXT_PRESS_START, "Нажмите кнопку 'Старт' для старта распаковки"},
    {TEXT_ABOUT_ITEM, "О программе"},
    {TEXT_DONE_CAPTION, "Готово"},
};
} // namespace

// Scans the rows in order and returns the first match. The pointer refers to a string literal, so
// it stays valid for the whole run and must not be freed.
const char* PatcherText(int id)
{
    for (const STextEntry& entry : s_texts)
    {
        if (entry.id == id)
            return entry.text;
    }
    return "";
}

// A const at namespace scope is local to its source file unless an earlier declaration says
// extern; the header's declarations give these constants their external linkage.
const char* const PATCHER_CAPTION = "Тарвенхольд 2 корректор";
const char* const PATCHER_START_CAPTION = "Старт";
const char* const PATCHER_EXIT_CAPTION = "Выход";
const char* const PATCHER_BROWSE_CAPTION = "...";

const char* const PATCHER_ABOUT_LINES[] = {
    "О программе",
    "Тарвенхольд 2 корректор",
    "В программе использованы  следующие модули:",
    "  zlib: сжатие данных",
    "  minizip: чтение zip-архивов",
    "  CUnzipper: распаковка архива в каталог игры",
    "Malvo Soft",
};
// Taken here because the header declares the array without a bound, so sizeof cannot count its
// lines elsewhere.
const int PATCHER_ABOUT_LINE_COUNT = sizeof(PATCHER_ABOUT_LINES) / sizeof(PATCHER_ABOUT_LINES[0]);
