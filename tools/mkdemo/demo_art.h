// The demo's HUD art: the images the stand-in game's HUD names, as TGA
// members of War3.mpq.
#pragma once

#include <vector>

#include "tools/mapfiles/map_archive.h"

std::vector<gvn_map::Member> DemoHudArt();
