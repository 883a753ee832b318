// Packing atlas frames into one picture with its SubTexture description.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/Paint.h"

namespace ag {

struct Frame {
  std::string name;
  std::shared_ptr<Canvas> img;
};

// Packs the frames in order on shelves of the given width and writes the
// picture and its XML under the two ids (relative to the data folder).
void writeAtlas(const std::vector<Frame>& frames, int width, const std::string& pngId,
                const std::string& xmlId);
// "name" + the index in four digits.
std::string frameName(const std::string& name, int i);

// The six ball colours, in colour id order (1 red .. 6 white).
extern const char* const kColourNames[6];
Rgb ballColour(int index);

// One ball of a colour index (0 red .. 5 white) turned by phi about its
// rolling axis, on a square canvas of size pixels (the atlas uses 54).
std::shared_ptr<Canvas> renderBall(int colour, double phi, int size = 54);
// The vortex of the ball atlas, drawn into a size by size square at the origin.
void paintVortex(cairo_t* cr, double size);

void makeBallAtlas();
void makeGlowAtlas();

}  // namespace ag
