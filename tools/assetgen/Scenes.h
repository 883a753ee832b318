// Full pictures: level backgrounds with their groove, overlays, thumbnails,
// the main menu and the stage selector.
#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/Levels.h"

namespace ag {

// Background, overlays and thumbnail of one level. Without a readable level
// file the background is drawn without a groove (and says so on stderr).
void makeLevel(int level, const std::string& mapsDir, const std::vector<OverlaySpec>& overlays);
void makeComingSoonThumb(int n);
void makeMenuBackground();
void makeSelectorBackground();

}  // namespace ag
