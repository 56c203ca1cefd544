// The level object of the server's tests and fuzz targets: it reads
// `name: "N" { value V x X }` from a settings script and keeps the name, the value
// and x as its record; it notes its release and its return to real time.
#pragma once

#include "runtime/MemStream.h"
#include "runtime/Script.h"
#include "server/core/ServerObject.h"

#include <cstring>
#include <functional>
#include <string>

class CLevelObject final : public CServerObject
{
  public:
    void ReadFromLevel(CScript* script, int32_t) override
    {
        const auto readKey = [&](const char* key)
        {
            if (std::strcmp(key, "value") == 0)
                m_state.m_values[0] = script->GetInt();
            else if (std::strcmp(key, "x") == 0)
                m_state.m_x = script->GetInt();
        };
        ReadLevelEntry(script, readKey);
    }
    void Save(CMemStream* stream) override
    {
        stream->WriteString(m_techName.c_str());
        stream->WriteLong(m_state.m_values[0]);
        stream->WriteLong(m_state.m_x);
    }
    void Load(CMemStream* stream, int32_t) override
    {
        char name[260];
        stream->ReadString(name, sizeof(name));
        m_techName.Assign(name);
        m_state.m_values[0] = stream->ReadLong(-1);
        m_state.m_x = stream->ReadLong(-1);
    }
    void Update() override {}
    void Release() override { Note("release"); }
    void EnterRTMode() override { Note("rt"); }

    // Where the notes go; none by default.
    static std::function<void(const std::string&)>& Notes()
    {
        static std::function<void(const std::string&)> notes;
        return notes;
    }

  private:
    void Note(const char* what)
    {
        if (Notes())
            Notes()(std::string(what) + " " + m_techName.c_str());
    }
};
