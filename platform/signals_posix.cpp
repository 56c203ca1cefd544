#include "platform/Signals.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

namespace plat
{
namespace
{
volatile sig_atomic_t s_quitPosted = 0;
volatile CrashHook s_crashHook = nullptr;
bool s_faultHandlersInstalled = false;
char s_altStack[64 * 1024];

void OnQuitSignal(int)
{
    s_quitPosted = 1;
}

void OnFault(int signal)
{
    CrashHook hook = s_crashHook;
    s_crashHook = nullptr;
    if (hook != nullptr)
        hook(signal);
    // Back to the default action: returning re-runs the faulting instruction, which
    // now ends the program with the same signal.
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    if (signal == SIGFPE || signal == SIGILL)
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
        action.sa_handler = OnFault;
        action.sa_flags = SA_ONSTACK;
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
