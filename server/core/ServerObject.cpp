// The world-object base and its client effect helper.
#include "server/core/ServerObject.h"

#include "runtime/Script.h"
#include "server/core/ServerGlobals.h"

#include <cstring>

// Gives each level object a zeroed network state with its ids at -1, and do-nothing versions of
// the operations a kind may leave out. For level loading it walks the keys of an entry while the
// derived kind's callback reads the values, both moving the same script position.
CServerObject::CServerObject()
{
    // Has to come first, as it would wipe the -1 values set below back to 0.
    std::memset(&m_state, 0, sizeof(m_state));
    m_state.m_id = -1;
    m_state.m_hSprite = -1;
    m_state.m_extraInventoryId = -1;
    m_state.m_inventoryId = -1;
}

CServerObject::~CServerObject() = default;

void CServerObject::Save(CMemStream*) {}
void CServerObject::Load(CMemStream*, int32_t) {}
void CServerObject::UseObject(CServerObject*) {}
void CServerObject::OnLevelEntered() {}
void CServerObject::ReadFromLevel(CScript*, int32_t) {}
void CServerObject::EnterTBMode() {}
void CServerObject::EnterRTMode() {}
void CServerObject::StartTurn() {}

void CServerObject::ReadLevelEntry(CScript* script, const std::function<void(const char* key)>& readKey)
{
    m_techName = script->GetQuotedString('"');
    script->ExpectToken("{");
    char token[CScript::BUFFER_SIZE];
    for (;;)
    {
        script->GetToken(token, 0);
        // An empty token ends the loop only at the script's end; elsewhere it is passed on as a
        // key.
        if (token[0] == '}' || (script->AtEnd() && token[0] == '\0'))
            return;
        // The callback must consume the key's value, or the next pass takes that value for a key.
        readKey(token);
    }
}

void CServerObject::SendClientFx(int32_t value)
{
    if (g_pEngine == nullptr || g_pEngine->m_pfnQueueClientFX == nullptr)
        return;
    SClientFX fx;
    fx.m_flags = 6;
    fx.m_kind = 0;
    fx.m_secondValue = m_state.m_id;
    fx.m_value = value;
    fx.m_targetClient = -1;
    g_pEngine->m_pfnQueueClientFX(&fx);
}
