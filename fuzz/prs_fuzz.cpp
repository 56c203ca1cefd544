// A person's .prs script from arbitrary bytes: its top level when the record is
// built, then its sound shader.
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
    folder.Add("scripts\\persons_res\\orc.prs", std::string(reinterpret_cast<const char*>(data), size));
    static char s_name[260];
    CPersonDataContainer persons(s_name);
    try
    {
        if (SPersonData* orc = persons.AcquirePerson("orc", nullptr))
        {
            persons.MarkAllForReload();
            persons.LoadSoundShader(orc);
        }
    }
    catch (const CException&)
    {
    }
    persons.ReleaseAll();
    return 0;
}
