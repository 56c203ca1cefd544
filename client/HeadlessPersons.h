// The headless client's own views of the host's person data: a composed hero drawn
// on the headless screen and a person's animations, footprint and sounds.
#pragma once

struct SEngineApi;

// "headless_hero <weapon> <armor> <shield> <helmet> <elbarms>" and
// "headless_person <name>".
void RegisterHeadlessPersonCommands(SEngineApi* engine);
