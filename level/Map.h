// The level table, the current level's track and the device's layer geometry.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "level/TrackPoint.h"

namespace mv {

struct TopImg {
  std::string img;  // short image name, "top-<level>-<k>.png"
  double x = 0;     // top-left corner in background pixel coordinates
  double y = 0;
};

struct LevelRecord {
  std::string aceTime;  // par time "01:10"
  double colorJL = 0.2;
  std::vector<TopImg> topImg;
  int rollTo = 0;
  int totalNum = 130;
  double shooterX = 0, shooterY = 0;  // shooterPos
  std::vector<int> colorArr;
  int maxSpecialNum = 8;
  int specialDelay = 10;
};

class Map {
 public:
  static constexpr double ballWidth = 50;
  static double ballWidthHalf;  // 25, worked out at start-up
  static constexpr double speed = 1;
  static double layerScale;
  static double scaleFixX;
  static int currentLevel;
  static int currentTotalBallNum;
  static double currentRollToPos;
  static TrackArrayPtr currentPosArr;  // never null after the first setMapPosArr (may be empty)
  static std::map<std::string, TrackArrayPtr> mapPosObj;

  // The record of a level 1..25, or null.
  static const LevelRecord* getLevelMap(int level);
  // Makes the level's track current (sampled once per run) and returns it.
  // A bad level file logs one line naming the file and gives an empty track.
  static TrackArrayPtr setMapPosArr(int level);

  // Samples a path value (the level file's data attribute, line feeds as they
  // stand) with a horizontal offset. On a malformed path: *error set, empty result.
  static TrackArray samplePath(const std::string& data, double offsetX, std::string* error = nullptr);
  // Reads a level file's text and returns its data attribute; false and *error if bad.
  static bool readLevelData(const std::string& xmlText, std::string& data, std::string* error = nullptr);
  // The horizontal track offset of the current device class.
  static double deviceTrackOffset();
  // The catalogue id of a level file.
  static std::string levelFileId(int level);
};

}  // namespace mv
