// The level table: one constant record per level, built before anything
// else of the game runs.
#include <array>

#include "level/Map.h"

namespace mv {

namespace {

// What differs from level to level; makeRecord gives the other fields the same constants for each
// level. The braced rows below rely on this field order.
struct Row {
  int rollTo;
  double sx, sy;
  std::vector<int> colors;
  std::vector<std::pair<double, double>> tops;
};

LevelRecord makeRecord(int level, const Row& row) {
  LevelRecord r;
  r.aceTime = "01:10";
  r.colorJL = 0.2;
  r.totalNum = 130;
  r.maxSpecialNum = 8;
  r.specialDelay = 10;
  r.rollTo = row.rollTo;
  r.shooterX = row.sx;
  r.shooterY = row.sy;
  r.colorIds = row.colors;
  // Raised before use, so image names count from 1: level 6, with three entries, gets top-6-1.png
  // to top-6-3.png.
  int k = 0;
  for (const auto& [x, y] : row.tops) {
    r.topImg.push_back(TopImg{"top-" + std::to_string(level) + "-" + std::to_string(++k) + ".png", x, y});
  }
  return r;
}

const std::array<LevelRecord, 25>& table() {
  // Built on the first call, so a static initialiser in another file can use the table before this
  // file's own statics are ready.
  static const std::array<LevelRecord, 25> records = [] {
    const std::vector<int> c4{1, 2, 3, 4}, c5{1, 2, 3, 4, 5}, c6{1, 2, 3, 4, 5, 6};
    // A row's place is its level: index i becomes level i + 1, so moving a row renumbers the level
    // and its image names. The array sizes, the loop and the bound in getLevelMap all say 25 and
    // must change together.
    const Row rows[25] = {
        {900, 480, 280, c4, {}},
        {700, 479, 330, c4, {{0, 127}}},
        {600, 565, 341, c4, {}},
        {500, 502, 322, c4, {}},
        {550, 513, 218, c4, {{934.2, 0}}},
        {550, 443, 341, c4, {{-183.9, 31.95}, {325.9, 589.8}, {1079.6, 411.85}}},
        {120, 486, 360, c4, {}},
        {120, 505, 320, c4, {{0, -12}, {907.65, -20}}},
        {120, 480, 380, c5, {}},
        {120, 486, 322, c5, {{0, 349.85}}},
        {120, 503, 275, c5, {{0, 0}, {957.65, 527.8}}},
        {120, 418, 390, c4, {{-2, 75.95}, {969.65, -4}}},
        {120, 402, 220, c5, {{0, 0}, {299.9, 563}, {991.6, 0}}},
        {120, 482, 505, c5, {{0, 0}, {951.65, 0}}},
        {120, 420, 323, c5, {{0, 0}, {297.9, 567.75}, {1057.6, 425.8}}},
        {120, 510, 410, c4, {{115.95, 189.95}, {959.65, 411.85}}},
        {120, 486, 280, c5, {{109, 143}, {167, 609}, {977, 569}}},
        {120, 770, 240, c5, {{-40, 114}, {924, 464}, {1023, -52}}},
        {120, 346, 249, c6, {{331.85, 557.8}, {1119.6, 104}}},
        {120, 447, 327, c6, {{1127.55, 147.9}}},
        {120, 556, 525, c6, {{0, 0}, {1125.55, 0}}},
        {120, 536, 362, c6, {{1005, 398}}},
        {120, 375, 443, c6, {{0, 0}, {993.6, 213.9}}},
        {120, 550, 475, c6, {{0, 0}, {1003, 96}}},
        {120, 192, 475, c6, {{0, 60}}},
    };
    std::array<LevelRecord, 25> out;
    for (int i = 0; i < 25; ++i) out[static_cast<size_t>(i)] = makeRecord(i + 1, rows[i]);
    return out;
  }();
  return records;
}

// Built at start-up like the rest of the game's static data.
[[maybe_unused]] const auto& kTableAtStartup = table();

}  // namespace

const LevelRecord* Map::getLevelMap(int level) {
  // Level 25 reads index 24, while 0 and 26 give null, which levelTrack turns into a logged
  // refusal.
  if (level < 1 || level > 25) return nullptr;
  return &table()[static_cast<size_t>(level - 1)];
}

}  // namespace mv
