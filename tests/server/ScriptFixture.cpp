// The script tests' fixture.
#include "ScriptFixture.h"

#include <bit>

namespace scripttest
{
void CMessageSink::OnCompileError(int32_t line, const char* message)
{
    m_errors.push_back(std::to_string(line) + ": " + message);
}

void CMessageSink::OnUnknownBuiltin(int32_t, const char* name)
{
    m_unknown.emplace_back(name);
}

// The script is opened on the copy kept in SOpened, so its buffer does not depend on the caller's
// string.
std::unique_ptr<SOpened> Open(const std::string& bytes, CVarTable* vars)
{
    auto opened = std::make_unique<SOpened>();
    opened->m_bytes = bytes;
    opened->m_script.Open(opened->m_bytes.data(), static_cast<uint32_t>(opened->m_bytes.size()), vars);
    return opened;
}

// Serialize with null only returns the size; the second call fills the buffer made from it.
std::string ImageOf(CDialogScript& script)
{
    CScriptProgram* program = script.GetProgram();
    if (program == nullptr)
        return "";
    std::string image(program->Serialize(nullptr), '\0');
    program->Serialize(reinterpret_cast<uint8_t*>(image.data()));
    return image;
}

// The low byte goes first: 0x12345678 is stored as 78 56 34 12.
CImageBuilder& CImageBuilder::U32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_records += static_cast<char>(value >> (8 * i));
    return *this;
}

CImageBuilder& CImageBuilder::F64(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    U32(static_cast<uint32_t>(bits));
    return U32(static_cast<uint32_t>(bits >> 32));
}

CImageBuilder& CImageBuilder::Text(const std::string& text)
{
    m_records += text;
    m_records += '\0';
    return *this;
}

// The leading size counts its own four bytes: 12 bytes of records give 16.
std::string CImageBuilder::Build() const
{
    const uint32_t size = static_cast<uint32_t>(m_records.size() + 4);
    std::string image;
    for (int i = 0; i < 4; ++i)
        image += static_cast<char>(size >> (8 * i));
    return image + m_records;
}

void ScriptTest::SetUp()
{
    ServerTest::SetUp();
    SetScriptCompileSink(&m_sink);
}

void ScriptTest::TearDown()
{
    // The sink is a member of this fixture, so it is detached before the fixture goes away.
    SetScriptCompileSink(nullptr);
    ServerTest::TearDown();
}

// A negative id asks for a free one. Until Register succeeds the person belongs to this function,
// which deletes it on refusal and returns null.
CPerson* ScriptTest::AddPerson(int32_t id)
{
    if (id < 0)
        id = Server().Objects().AllocId();
    auto* person = new CPerson;
    person->m_state.m_id = id;
    person->m_hp = 10;
    person->m_pResource = &m_resource.data;
    person->BindResource(id, 1);
    if (!Server().Objects().Register(id, person))
    {
        delete person;
        return nullptr;
    }
    return person;
}

// Declarations enter the table while compiling, so both steps get the same one; it keeps the
// results after the script is gone.
void ScriptTest::Run(const std::string& source)
{
    auto opened = Open(source, g_pScriptVars);
    opened->m_script.Run(g_pScriptVars);
}

bool ScriptTest::HasError(const std::string& message) const
{
    for (const std::string& error : m_sink.m_errors)
    {
        // Only the end is compared, which skips the line prefix. The size check keeps the
        // subtraction from wrapping.
        if (error.size() >= message.size() &&
            error.compare(error.size() - message.size(), message.size(), message) == 0)
            return true;
    }
    return false;
}
} // namespace scripttest
