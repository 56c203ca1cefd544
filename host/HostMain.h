// The spine of the host: the restart loop, start-up, the main loop and shut-down.
#pragma once

#include <string>
#include <vector>

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showState);

// One pass of the restart loop, steps through shut-down; crashes are rethrown
// after the log has been moved.
void RunHostPass(int memoryFlag);
int MemoryTest();
// The rule of the memory test: more than 180,000,000 bytes of physical memory and
// more than 600,000,000 bytes of page file.
int MemoryFlagFor(unsigned long long totalPhysical, unsigned long long totalPageFile);
void HostStartup();
void HostShutdown();
// The registry values under the host's key as console lines ("name value"), in order.
std::vector<std::string> ReadRegistrySettingLines();
void LoadRegistrySettings();
int PumpMessages();
void RunMainLoopPass();
const char* GetVersionText();
