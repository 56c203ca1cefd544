// The window system's quit message and processor faults, as Linux delivers them:
// SIGINT and SIGTERM post the quit message; SIGSEGV, SIGBUS, SIGFPE and SIGILL
// are faults, handed to a crash hook while one is armed.
#pragma once

namespace plat
{
void InstallQuitSignals();
void PostQuitMessage();
// Removes a posted quit message: true when there was one.
bool TakeQuitMessage();

// Called from the fault handler with the signal number; it may only use
// async-signal-safe services. After it returns the fault ends the program.
using CrashHook = void (*)(int signal);
void ArmCrashHook(CrashHook hook);
void DisarmCrashHook();
} // namespace plat
