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

void makeBallAtlas();
void makeGlowAtlas();

}  // namespace ag
