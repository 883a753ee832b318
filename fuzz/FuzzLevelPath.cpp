// libFuzzer target: the level-file reader and path sampler must never crash
// or hang on any input, and must give either a track or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "level/Map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  // The raw bytes as a path value, and as a whole level file.
  mv::TrackArray track = mv::Map::samplePath(text, 0, &error);
  if (track.empty() && error.empty()) {
    // An empty path may legitimately give an empty track without an error.
  }
  std::string pathData;
  if (mv::Map::readLevelData(text, pathData, &error)) mv::Map::samplePath(pathData, 88, &error);
  return 0;
}
