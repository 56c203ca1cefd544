// The demo game's allies the console's add_ally makes: a warrior, a mage and a
// sheep, each a person folder and a person script under its technical name.
#pragma once

#include "PersonSamples.h"

// Adds their files to the map, by game path.
void AddDemoAllies(FileMap& files);
