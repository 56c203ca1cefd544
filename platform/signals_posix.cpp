// Quit and fault signals: the quit message flag and the fault handler that hands
// the crash hook what the processor reported.
#include "platform/Signals.h"

#include <signal.h>
#include <string.h>
#include <ucontext.h>

#include <initializer_list>

namespace plat
{
namespace
{
volatile sig_atomic_t s_quitPosted = 0;
volatile CrashHook s_crashHook = nullptr;
bool s_faultHandlersInstalled = false;
// The crash report runs here, with a few path-sized buffers on the way.
char s_altStack[256 * 1024];

void OnQuitSignal(int)
{
    s_quitPosted = 1;
}

EFaultKind KindOf(int signal, int code, bool raised)
{
    switch (signal)
    {
    case SIGBUS:
        return raised && code == BUS_ADRALN ? FAULT_MISALIGNED : FAULT_BUS;
    case SIGFPE:
        if (!raised)
            return FAULT_FLOAT_OTHER;
        switch (code)
        {
        case FPE_INTDIV:
            return FAULT_INT_DIVIDE;
        case FPE_INTOVF:
            return FAULT_INT_OVERFLOW;
        case FPE_FLTDIV:
            return FAULT_FLOAT_DIVIDE;
        case FPE_FLTOVF:
            return FAULT_FLOAT_OVERFLOW;
        case FPE_FLTUND:
            return FAULT_FLOAT_UNDERFLOW;
        case FPE_FLTRES:
            return FAULT_FLOAT_INEXACT;
        case FPE_FLTINV:
            return FAULT_FLOAT_INVALID;
        case FPE_FLTSUB:
            return FAULT_FLOAT_SUBSCRIPT;
        default:
            return FAULT_FLOAT_OTHER;
        }
    case SIGILL:
        return raised && (code == ILL_PRVOPC || code == ILL_PRVREG) ? FAULT_PRIVILEGED : FAULT_ILLEGAL;
    default:
        return FAULT_ACCESS;
    }
}

void FillRecord(int signal, const siginfo_t* info, const void* context, SFaultRecord* record)
{
    memset(record, 0, sizeof(*record));
    record->m_signal = signal;
    // Codes above 0 come from the kernel on behalf of the processor; SI_USER,
    // SI_QUEUE and SI_TKILL (0 and below) mean some process sent the signal.
    const bool raised = info != nullptr && info->si_code > 0;
    record->m_bRaised = raised ? 1 : 0;
    record->m_code = info != nullptr ? info->si_code : 0;
    record->m_kind = KindOf(signal, record->m_code, raised);
    if (info != nullptr && !raised)
        record->m_senderPid = static_cast<int32_t>(info->si_pid);
    if (raised)
        record->m_address = reinterpret_cast<uintptr_t>(info->si_addr);
#if defined(__x86_64__)
    if (context == nullptr)
        return;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    const greg_t* g = uc->uc_mcontext.gregs;
    auto reg = [g](int index) { return static_cast<uint64_t>(g[index]); };
    record->m_errorCode = reg(REG_ERR);
    record->m_rax = reg(REG_RAX);
    record->m_rbx = reg(REG_RBX);
    record->m_rcx = reg(REG_RCX);
    record->m_rdx = reg(REG_RDX);
    record->m_rsi = reg(REG_RSI);
    record->m_rdi = reg(REG_RDI);
    record->m_rbp = reg(REG_RBP);
    record->m_rsp = reg(REG_RSP);
    record->m_rip = reg(REG_RIP);
    record->m_r8 = reg(REG_R8);
    record->m_r9 = reg(REG_R9);
    record->m_r10 = reg(REG_R10);
    record->m_r11 = reg(REG_R11);
    record->m_r12 = reg(REG_R12);
    record->m_r13 = reg(REG_R13);
    record->m_r14 = reg(REG_R14);
    record->m_r15 = reg(REG_R15);
    record->m_eflags = reg(REG_EFL);
    // One word holds CS, GS and FS, and SS above them when the kernel says it
    // saved it; DS and ES are not in the context.
    const uint64_t segments = reg(REG_CSGSFS);
    record->m_cs = static_cast<uint16_t>(segments);
    record->m_gs = static_cast<uint16_t>(segments >> 16);
    record->m_fs = static_cast<uint16_t>(segments >> 32);
    constexpr unsigned long SAVED_SS = 0x2;
    if ((uc->uc_flags & SAVED_SS) != 0)
        record->m_ss = static_cast<uint16_t>(segments >> 48);
#else
    (void)context;
#endif
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    CrashHook hook = s_crashHook;
    s_crashHook = nullptr;
    if (hook != nullptr)
    {
        SFaultRecord record;
        FillRecord(signal, info, context, &record);
        hook(record);
    }
    // Back to the default action, and the signal once more: it stays pending until
    // the handler returns and then ends the program, for a fault the processor
    // raised as for a signal some process sent.
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}
} // namespace

void InstallQuitSignals()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void PostQuitMessage()
{
    s_quitPosted = 1;
}

bool TakeQuitMessage()
{
    if (!s_quitPosted)
        return false;
    s_quitPosted = 0;
    return true;
}

void ArmCrashHook(CrashHook hook)
{
    if (!s_faultHandlersInstalled)
    {
        // A stack overflow must still reach the hook.
        stack_t stack;
        memset(&stack, 0, sizeof(stack));
        stack.ss_sp = s_altStack;
        stack.ss_size = sizeof(s_altStack);
        sigaltstack(&stack, nullptr);
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_ONSTACK | SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            sigaction(signal, &action, nullptr);
        s_faultHandlersInstalled = true;
    }
    s_crashHook = hook;
}

void DisarmCrashHook()
{
    s_crashHook = nullptr;
}
} // namespace plat
