// The script tests' fixture: a bound server (the world's variables, the dialog
// server and the built-ins exist), a sink that keeps every compile message, and
// builders of sources' programs and of compiled images byte by byte.
#pragma once

#include "PersonFakes.h"
#include "ServerFixture.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptInterpreter.h"
#include "server/script/ScriptProgram.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"

#include <memory>
#include <string>
#include <vector>

namespace scripttest
{
class CMessageSink final : public IScriptCompileSink
{
  public:
    void OnCompileError(int32_t line, const char* message) override;
    void OnUnknownBuiltin(int32_t line, const char* name) override;

    std::vector<std::string> m_errors; // "<line>: <message>"
    std::vector<std::string> m_unknown;
};

// A script opened on a copy of a source (compiling writes to it) or an image.
struct SOpened
{
    std::string m_bytes;
    CDialogScript m_script;
};
std::unique_ptr<SOpened> Open(const std::string& bytes, CVarTable* vars);
// The image of an open script.
std::string ImageOf(CDialogScript& script);

// Compiled images made by hand: records appended one by one, the size word
// written by Build.
class CImageBuilder
{
  public:
    CImageBuilder& U32(uint32_t value);
    CImageBuilder& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    CImageBuilder& F64(double value);
    CImageBuilder& Text(const std::string& text); // with its 0 byte
    CImageBuilder& Bytes(const std::string& bytes)
    {
        m_records += bytes;
        return *this;
    }
    CImageBuilder& Jump(int32_t nonZero, int32_t zero) { return U32(SN_JUMP).I32(nonZero).I32(zero); }
    CImageBuilder& Operator(int32_t kind, int32_t left, int32_t right, int32_t nonZero, int32_t zero)
    {
        return U32(static_cast<uint32_t>(kind)).I32(left).I32(right).I32(nonZero).I32(zero);
    }
    std::string Build() const;

  private:
    std::string m_records;
};

class ScriptTest : public servertest::ServerTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A person with life left registered under the given id (or a fresh one).
    CPerson* AddPerson(int32_t id = -1);
    // Compiles and runs a source once against the world's variables.
    void Run(const std::string& source);
    double Number(const char* name) { return g_pScriptVars->GetNumber(name); }
    bool HasError(const std::string& message) const;
    // What the server printed on the client console.
    const std::vector<std::string>& Printed() const { return m_fake.m_printed; }

    CMessageSink m_sink;
    // The body of every person AddPerson makes.
    persontest::SResource m_resource;
};
} // namespace scripttest
