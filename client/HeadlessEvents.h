// "headless_events [prefix]": the calls the host made on the headless client since
// the command last ran, those that begin with the prefix.
#pragma once

struct SEngineApi;

void RegisterHeadlessEventCommands(SEngineApi* engine);
