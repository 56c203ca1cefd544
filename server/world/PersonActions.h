// A person's queue of orders: players, the computer's decisions and scripts push
// short sequences of states and commands, each with the condition that must hold
// before the next one starts; the person's update runs at most one entry a frame.
#pragma once

#include <cstdint>

class CPerson;

// What must hold, once an entry has started, before the next entry may start.
enum EActionCondition : int32_t
{
    AC_NONE = 0,
    AC_ANIM_DONE = 1,   // the current animation ended
    AC_END_POINT = 2,   // a walk reached its goal
    AC_ROTATE = 3,      // a turn is complete
    AC_GOTO_PERSON = 4, // the person walked to is reached, or within reach
};

// Commands beyond the person states 0 to 16.
enum EPersonCommand : int32_t
{
    PERSON_COMMAND_TALK = 17,           // begin talking or trading with the partner
    PERSON_COMMAND_OPEN_DIALOG = 18,    // arg1: the speaker
    PERSON_COMMAND_OPEN_CONTAINER = 19, // arg1: client index, arg2: object id
    PERSON_COMMAND_USE_DOOR = 20,       // arg1: door id
};

struct SPersonAction
{
    int32_t m_condition = AC_NONE;
    int32_t m_command = 0; // an EPersonState or an EPersonCommand
    int32_t m_arg1 = 0;
    int32_t m_arg2 = 0;
};

class CPersonActions
{
  public:
    static constexpr uint32_t CAPACITY = 32;

    // The owner; its four action conditions are cleared.
    void Bind(CPerson* owner);
    // False, and nothing written, when 32 entries wait already.
    bool Push(int32_t condition, int32_t command, int32_t arg1, int32_t arg2);
    // Every waiting entry goes; the current condition becomes AC_NONE.
    void Clear();
    bool IsEmpty() const { return m_read == m_write; }
    // Entries pushed and not started yet.
    uint32_t Waiting() const { return m_write - m_read; }
    int32_t IsConditionMet() const;
    // Starts the next entry when the current condition holds; a state the owner
    // refuses stays at the head and is tried again next frame.
    void Process();

    const SPersonAction& Current() const { return m_current; }
    // The i-th waiting entry (0 is the next to start); i must be below Waiting().
    const SPersonAction& Peek(uint32_t i) const { return m_entries[(m_read + i) & (CAPACITY - 1)]; }

  private:
    // Each returns true when the entry is done.
    bool RunTalk();
    bool RunOpenDialog();
    void RunUseDoor();
    bool RunOpenContainer();

    SPersonAction m_entries[CAPACITY];
    // Free-running counts of entries started and pushed; the slot is the low five
    // bits, and the counts are compared by their difference.
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    SPersonAction m_current;
    CPerson* m_pOwner = nullptr;
};

// "PERSON_STATE_RT_STAY" ... for the states; "Unknown state!" for 5 and any other.
const char* GetPersonStateName(int32_t state);
// "AC_NONE" ... "AC_GOTO_PERSON"; "Unknown condition!" otherwise.
const char* GetActionConditionName(int32_t condition);
