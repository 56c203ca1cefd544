// The headless client's own commands for looking at the host's item and magic data
// ("headless_item", "headless_magic"): they reach the data through the engine table
// only, as the real client library does.
#pragma once

struct SEngineApi;

void RegisterHeadlessDataCommands(SEngineApi* engine);
