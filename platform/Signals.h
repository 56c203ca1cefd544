// The window system's quit message and processor faults, as Linux delivers them:
// SIGINT and SIGTERM post the quit message; SIGSEGV, SIGBUS, SIGFPE and SIGILL
// are faults, handed to a crash hook while one is armed.
#pragma once

#include <cstdint>

namespace plat
{
void InstallQuitSignals();
void PostQuitMessage();
// Removes a posted quit message: true when there was one.
bool TakeQuitMessage();

// What kind of fault a signal reports, from its number and its code.
enum EFaultKind : int32_t
{
    FAULT_ACCESS = 0,     // a page that is not there or may not be touched so
    FAULT_MISALIGNED = 1, // a bus error on a misaligned access
    FAULT_BUS = 2,        // another bus error (a mapped file's page could not be read)
    FAULT_INT_DIVIDE = 3,
    FAULT_INT_OVERFLOW = 4,
    FAULT_FLOAT_DIVIDE = 5,
    FAULT_FLOAT_OVERFLOW = 6,
    FAULT_FLOAT_UNDERFLOW = 7,
    FAULT_FLOAT_INEXACT = 8,
    FAULT_FLOAT_INVALID = 9,
    FAULT_FLOAT_SUBSCRIPT = 10,
    FAULT_FLOAT_OTHER = 11, // an arithmetic signal without a code, as a sender gives it
    FAULT_ILLEGAL = 12,     // an opcode or operand the processor does not know
    FAULT_PRIVILEGED = 13,  // a privileged opcode or register
};

// The processor's state at a fault (x86-64; zero elsewhere). Segment registers
// that the signal context does not hold read 0.
struct SFaultRecord
{
    int32_t m_signal;
    int32_t m_code; // the signal's own code (si_code)
    EFaultKind m_kind;
    // 1 when the processor raised it; 0 when another process (or this one) sent the
    // signal, whose sender is then m_senderPid.
    int32_t m_bRaised;
    int32_t m_senderPid;
    uint64_t m_address;   // the faulting address, for a raised fault
    uint64_t m_errorCode; // the page fault's error code: bit 1 set for a write
    uint64_t m_rax, m_rbx, m_rcx, m_rdx, m_rsi, m_rdi, m_rbp, m_rsp, m_rip;
    uint64_t m_r8, m_r9, m_r10, m_r11, m_r12, m_r13, m_r14, m_r15;
    uint64_t m_eflags;
    uint16_t m_cs, m_ss, m_ds, m_es, m_fs, m_gs;
};

// Called from the fault handler; it may only use async-signal-safe services.
// After it returns the program ends by the same signal, sent or raised.
using CrashHook = void (*)(const SFaultRecord& record);
void ArmCrashHook(CrashHook hook);
void DisarmCrashHook();
} // namespace plat
