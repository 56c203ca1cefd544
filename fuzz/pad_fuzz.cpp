// A person's .pad file from arbitrary bytes, loaded with the person's pictures and
// script beside it.
#include "FuzzPersons.h"
#include "gamedata/PersonDataContainer.h"
#include "runtime/Exception.h"
#include "tools/datatool/PersonSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testing_support::CMemoryFileSystem& folder = FuzzPersonFolder();
    static const FileMap s_person = BuildSamplePerson(SSamplePerson{});
    for (const auto& [name, bytes] : s_person)
        folder.Add(name, bytes);
    folder.Add("persons\\orc\\orc.pad", std::string(reinterpret_cast<const char*>(data), size));
    static char s_name[260];
    CPersonDataContainer persons(s_name);
    try
    {
        persons.AcquirePerson("orc", nullptr);
    }
    catch (const CException&)
    {
    }
    persons.ReleaseAll();
    return 0;
}
