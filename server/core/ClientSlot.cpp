// The client slot's defaults, its role-state copy and its activization queue.
#include "server/core/ClientSlot.h"

#include "runtime/Allocation.h"

SClientSlot::SClientSlot()
{
    // A role data block nobody has filled yet: these words mean "none".
    m_roleDataIn.m_words[43] = -1;
    for (int i = 47; i <= 59; ++i)
        m_roleDataIn.m_words[i] = -1;
}

SClientSlot::~SClientSlot()
{
    SysFree(m_pRoleStatesSent);
}

bool SClientSlot::QueueActivization(int32_t type, int32_t argument)
{
    for (int i = 0; i < ACTIVIZATIONS; ++i)
    {
        if (m_activizationTypes[i] == ACT_NONE)
        {
            m_activizationTypes[i] = type;
            m_activizationArgs[i] = argument;
            return true;
        }
    }
    return false;
}
