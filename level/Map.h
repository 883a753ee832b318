// The level table, the levels' tracks and the device's layer geometry.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "level/TrackPoint.h"
#include "platform/FileRead.h"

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
  std::vector<int> colorIds;
  // Carried in every record as the level table has them; neither changes how
  // special balls come (a fixed 20 s period, no cap).
  int maxSpecialNum = 8;
  int specialDelay = 10;
};

// One piece of a sampled path, as the sampler met it (for tools and tests).
struct PathPiece {
  char kind = 'L';  // 'L' straight (also the pairs after M), 'Q' curve
  double fromX = 0, fromY = 0;
  double ctrlX = 0, ctrlY = 0;  // curves only
  double toX = 0, toY = 0;
  size_t firstIndex = 0;  // index in the track of the piece's first stored point
  size_t added = 0;       // points the piece appended (before a later piece trims one)
  int steps = 0;          // curves: Bezier step count (0 when dropped)
  bool diverged = false;  // curves: dropped because the arc inversion did not converge
};

// What samplePath saw on its way: the tokens, the command letters in order and the pieces.
struct PathReport {
  std::vector<std::string> tokens;
  std::string letters;
  std::vector<PathPiece> pieces;
};

class Map {
 public:
  static constexpr double ballWidth = 50;
  static double ballWidthHalf;  // 25, worked out at start-up
  static constexpr double speed = 1;
  static double layerScale;
  static double scaleFixX;
  // Where the field's x = 0 lies in the ball layer of this device, before
  // the layer's scale. The game runs in field units on every screen; only
  // drawing (and turning a screen point into a field point) adds this.
  static double layerOffsetX;
  static std::map<std::string, TrackArrayPtr> mapPosObj;

  // The record of a level 1..25, or null.
  static const LevelRecord* getLevelMap(int level);
  // The level's track (sampled once per run, never null), with the device's
  // layer geometry set for it. A bad level file logs one line naming the file
  // and gives an empty track.
  static TrackArrayPtr levelTrack(int level);

  // Samples a path value (the level file's data attribute, line feeds as they
  // stand) with a horizontal offset. On a malformed path: *error set, empty result.
  static TrackArray samplePath(const std::string& data, double offsetX, std::string* error = nullptr);
  // The same, also reporting tokens, letters and pieces.
  static TrackArray samplePath(const std::string& data, double offsetX, PathReport& report,
                               std::string* error = nullptr);
  // The path's tokens: line feeds deleted, a space put before every Q and L,
  // split at every single space (empty tokens kept).
  static std::vector<std::string> tokenizePath(const std::string& data);
  // Longest piece accepted, in units: a path beyond it is refused rather than
  // filling memory.
  static constexpr double maxPieceLength = 100000;
  // Caps on a whole path, so that no file, however its pieces are cut, makes
  // the game allocate more than a few megabytes: the shipped tracks are about
  // 4000 units and 60 pieces long.
  static constexpr double maxTrackLength = 100000;
  static constexpr size_t maxTrackPoints = 100000;
  static constexpr size_t maxPathPieces = 10000;
  // Largest level file read, in bytes (the shipped ones are under 2 KB).
  static constexpr size_t maxLevelFileBytes = pf::maxBytes(pf::FileKind::Level);
  // Reads a level file's text and returns its data attribute; false and *error if bad.
  static bool readLevelData(const std::string& xmlText, std::string& data, std::string* error = nullptr);
  // The game area in ball-layer units (the layer drawn at layerScale).
  static double visibleWidth();
  static double visibleHeight();
  // Whether a flying ball at (x, y) in field units is still in play. One
  // bound for every screen (the widest game space's view of the field), so
  // that a shot's fate never depends on the window it is watched in.
  static bool inFlightBounds(double x, double y) {
    return x > flightLeft && x < flightRight && y > 0 && y < flightBottom;
  }
  static constexpr double flightLeft = -88, flightRight = 1048, flightBottom = 640;
  // A point of the game space (stage units) in field units, and back.
  static double fieldX(double stageX) { return stageX / layerScale - layerOffsetX; }
  static double fieldY(double stageY) { return stageY / layerScale; }
  static double stageX(double fieldX) { return (fieldX + layerOffsetX) * layerScale; }
  static double stageY(double fieldY) { return fieldY * layerScale; }
  // The horizontal track offset of the current device class.
  static double deviceTrackOffset();
  // The catalogue id of a level file.
  static std::string levelFileId(int level);
  // Why the level's cached track is empty ("" when it has points or was never sampled).
  static std::string trackRefusal(int level);
};

}  // namespace mv
