// "headless_objects": the world objects the headless client has received, one line
// each, with the person data's name of a person's resource.
#pragma once

struct SEngineApi;

void RegisterHeadlessObjectCommands(SEngineApi* engine);
