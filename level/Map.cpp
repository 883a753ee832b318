#include "level/Map.h"

#include <memory>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "platform/Log.h"

namespace mv {

double Map::ballWidthHalf = Map::ballWidth / 2;
double Map::layerScale = 1;
double Map::scaleFixX = 0;
double Map::layerOffsetX = 0;
std::map<std::string, TrackArrayPtr> Map::mapPosObj;

namespace {
// Why a cached empty track is empty, by level key, for the play screen's refusal.
std::map<std::string, std::string>& refusals() {
  static std::map<std::string, std::string> r;
  return r;
}
}  // namespace

namespace {

struct DeviceGeometry {
  double trackOffset;
  double layerScale;
  double scaleFixX;
};

DeviceGeometry geometryOf(const std::string& device) {
  // The iPad classes shift the track by 32 + scaleFixX (doubled on the
  // double-size iPad) so the 960-wide field sits in the wider, scaled layer.
  if (device == "iPad2") return {32 - 86, 1.2, -86};
  if (device == "iPad3") return {(32 - 58) * 2, 2.4, -58};
  if (device == "iPhone5") return {88, 1, 0};
  // The 480x320 screen shows the 960x640 field at half size, balls included.
  if (device == "iPhone3") return {0, 0.5, 0};
  return {0, 1, 0};
}

}  // namespace

double Map::visibleWidth() { return DeviceProfile::gameWidth / (layerScale > 0 ? layerScale : 1); }

double Map::visibleHeight() { return DeviceProfile::gameHeight / (layerScale > 0 ? layerScale : 1); }

double Map::deviceTrackOffset() { return geometryOf(DeviceProfile::device).trackOffset; }

std::string Map::levelFileId(int level) { return "assets/maps/level-" + std::to_string(level) + ".xml"; }

std::string Map::trackRefusal(int level) {
  auto it = refusals().find("level" + std::to_string(level));
  return it == refusals().end() ? std::string() : it->second;
}

TrackArrayPtr Map::levelTrack(int level) {
  const LevelRecord* record = getLevelMap(level);
  const DeviceGeometry geo = geometryOf(DeviceProfile::device);
  layerScale = geo.layerScale;
  scaleFixX = geo.scaleFixX;
  layerOffsetX = geo.trackOffset;

  const std::string key = "level" + std::to_string(level);
  if (auto it = mapPosObj.find(key); it != mapPosObj.end()) return it->second;

  // A bad file yields an empty track, cached like a good one so it is
  // reported once per run; the play screen refuses to start on it.
  TrackArray arr;
  const std::string file = levelFileId(level);
  std::string error;
  std::optional<std::string> text;
  if (!record) {
    error = "no such level";
    pf::log("level " + std::to_string(level) + ": no such level; the level has no track");
  } else if (std::string why; !(text = Assets::getText(file, &why))) {
    error = "level file " + file + ": " + why;
    pf::log(error + "; the level has no track");
  } else {
    std::string data;
    if (!readLevelData(*text, data, &error)) {
      pf::log("level file " + file + ": " + error + "; the level has no track");
    } else {
      arr = samplePath(data, 0, &error);  // field units; the layer is shifted instead
      if (!error.empty()) pf::log("level file " + file + ": " + error + "; the level has no track");
    }
    if (!error.empty()) error = "level file " + file + ": " + error;
  }
  if (arr.empty()) refusals()[key] = error;
  auto ptr = std::make_shared<const TrackArray>(std::move(arr));
  mapPosObj[key] = ptr;
  return ptr;
}

}  // namespace mv
