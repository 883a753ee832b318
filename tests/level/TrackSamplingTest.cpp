#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"
#include "platform/Log.h"
#include "utils/Bezier.h"
#include "utils/DetMath.h"

namespace mv {
namespace {

const char* const kLevel23 =
    "M115.75 732.75 115.75 119.7Q110.05 24.4 191 50.75L413.4 221.35Q483.9 276.45 547.7 221.35L766.75 "
    "53.4Q844.7 1.3 "
    "845.35 138L845.35 346.35Q855.3 423.7 773.85 416.15L665.55 416.15";

// The forms of the curve walk, narrowest first.
constexpr Bezier::WalkPath kWalkPaths[] = {Bezier::WalkPath::Plain, Bezier::WalkPath::Avx2,
                                           Bezier::WalkPath::Avx512};

// Each case starts from a clean cache and the plain device.
class Sampling : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    reset();
    Assets::setRoot(savedRoot_);
  }
  static void reset() {
    Map::mapPosObj.clear();
    DeviceProfile::device = "iPhone4";
  }
  std::string savedRoot_ = Assets::root();
};

TEST_F(Sampling, Level23HasTheNineRunsOfItsWorkedExample) {
  struct Run {
    char kind;
    size_t points;
    double x, y, rotation;
  };
  const Run runs[] = {
      {'L', 613, 115.75, 731.75, 3 * std::numbers::pi / 2},
      {'Q', 131, 115.75, 119.7, -1.630536},
      {'L', 280, 191.7934, 51.3586, 0.654347},
      {'Q', 149, 413.4, 221.35, 0.653146},
      {'L', 276, 548.4936, 220.7415, 5.629069},
      {'Q', 157, 766.75, 53.4, -0.654314},
      {'L', 208, 845.35, 139, std::numbers::pi / 2},
      {'Q', 122, 845.35, 346.35, 1.570768},
      {'L', 108, 772.85, 416.15, std::numbers::pi},
  };
  PathReport report;
  std::string error;
  const TrackArray arr = Map::samplePath(kLevel23, 0, report, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(report.pieces.size(), 9u);
  size_t expectedStart = 0;
  for (size_t i = 0; i < 9; ++i) {
    const PathPiece& piece = report.pieces[i];
    SCOPED_TRACE("piece " + std::to_string(i + 1));
    EXPECT_EQ(piece.kind, runs[i].kind);
    // A curve's last point is taken back by the straight piece after it.
    EXPECT_EQ(piece.firstIndex, expectedStart);
    if (piece.kind == 'Q') {
      EXPECT_EQ(piece.steps, static_cast<int>(runs[i].points));
    }
    const size_t kept = piece.kind == 'Q' ? runs[i].points - 1 : runs[i].points;
    expectedStart += kept;
    const TrackPoint& p = arr[piece.firstIndex];
    EXPECT_NEAR(p.x, runs[i].x, 5e-5);
    EXPECT_NEAR(p.y, runs[i].y, 5e-5);
    EXPECT_NEAR(p.rotation, runs[i].rotation, 5e-7);
  }
  ASSERT_EQ(arr.size(), 2040u);
  EXPECT_NEAR(arr.back().x, 665.85, 1e-9);
  EXPECT_NEAR(arr.back().y, 416.15, 1e-9);
  EXPECT_NEAR(arr.back().rotation, std::numbers::pi, 1e-12);
}

TEST_F(Sampling, DeviceClassesShareTheTrackAndShiftOnlyTheirLayer) {
  const TrackArrayPtr plain = Map::levelTrack(23);
  ASSERT_EQ(plain->size(), 2040u);
  struct Case {
    const char* device;
    double shift, layerScale, scaleFixX;
  };
  const Case cases[] = {{"iPhone5", 88, 1, 0},
                        {"iPad2", -54, 1.2, -86},
                        {"iPad3", -52, 2.4, -58},
                        {"iPhone3", 0, 0.5, 0},
                        {"unknow", 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Map::mapPosObj.clear();
    DeviceProfile::device = c.device;
    const TrackArrayPtr arr = Map::levelTrack(23);
    ASSERT_EQ(arr->size(), plain->size());
    // The track is the same field on every device, to the last bit: only
    // the layer it is drawn in moves.
    for (size_t i = 0; i < arr->size(); ++i) {
      EXPECT_EQ((*arr)[i].x, (*plain)[i].x);
      EXPECT_EQ((*arr)[i].y, (*plain)[i].y);
      EXPECT_EQ((*arr)[i].rotation, (*plain)[i].rotation);
    }
    EXPECT_NEAR(arr->back().x, 665.85, 1e-9);
    EXPECT_DOUBLE_EQ(Map::layerOffsetX, c.shift);
    EXPECT_DOUBLE_EQ(Map::layerScale, c.layerScale);
    EXPECT_DOUBLE_EQ(Map::scaleFixX, c.scaleFixX);
  }
}

TEST_F(Sampling, TokensKeepTheirCommandLetters) {
  const std::vector<std::string> tokens = Map::tokenizePath(kLevel23);
  ASSERT_EQ(tokens.size(), 28u);
  for (const auto& t : tokens) EXPECT_FALSE(t.empty());
  EXPECT_EQ(tokens[0], "M115.75");
  EXPECT_EQ(tokens[3], "119.7");
  EXPECT_EQ(tokens[4], "Q110.05");
  EXPECT_EQ(tokens[8], "L413.4");
  EXPECT_EQ(tokens[27], "416.15");
}

TEST_F(Sampling, LineFeedsAreDeletedNotTurnedIntoSeparators) {
  // Before a space and before a letter: the text reads as if they were absent.
  EXPECT_EQ(Map::tokenizePath("M0 0 10\n 0Q5\n0 6 7\nL1 2"), Map::tokenizePath("M0 0 10 0Q50 6 7L1 2"));
  // Level 10 ships with a line feed right before a Q.
  const std::optional<std::string> text = Assets::getText(Map::levelFileId(10));
  ASSERT_TRUE(text);
  std::string data;
  ASSERT_TRUE(Map::readLevelData(*text, data));
  ASSERT_NE(data.find("\nQ"), std::string::npos);
  std::string flat = data;
  std::erase(flat, '\n');
  EXPECT_EQ(Map::tokenizePath(data), Map::tokenizePath(flat));
  const TrackArray a = Map::samplePath(data, 0), b = Map::samplePath(flat, 0);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_DOUBLE_EQ(a.back().x, b.back().x);
}

TEST_F(Sampling, CoordinatesAreReadToTheBitAsStrtodReadsThem) {
  // Short numbers take a quicker way than strtod, long ones strtod itself.
  const char* const numbers[] = {"0",
                                 "-0",
                                 "115.75",
                                 "-0.3",
                                 "0.1",
                                 "732.7500000000001",
                                 "123456789012345",
                                 "12345678901234.5",
                                 "1234567890123456",
                                 "9007199254740993",
                                 "0.0000000000000000000001",
                                 "0.30000000000000004441",
                                 "000000000000000000000042.5"};
  for (const char* n : numbers) {
    SCOPED_TRACE(n);
    PathReport report;
    Map::samplePath(std::string("M") + n + " 1 " + n + " 1", 0, report);
    ASSERT_EQ(report.pieces.size(), 1u);
    const double want = std::strtod(n, nullptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(report.pieces[0].fromX), std::bit_cast<std::uint64_t>(want));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(report.pieces[0].toX), std::bit_cast<std::uint64_t>(want));
  }
}

TEST_F(Sampling, StraightPiecesKeepOnePointPerWholeUnitAndTrimTheirNeighbour) {
  // After "M0 0 100 0" the track holds the 99 points at 1..99; a further
  // straight piece of length d takes the 99 back and keeps ceil(d) - 1 points.
  struct Case {
    const char* tail;
    size_t total;
    double lastX;
  };
  const Case cases[] = {
      {" 105 0", 98 + 4, 104},                        // whole length: d - 1 points
      {" 105.3 0", 98 + 5, 105},                      // fractional: at 1..5
      {" 101 0", 98, 98},                             // exactly one unit: nothing, the 99 still goes
      {" 100.5 0", 98, 98},      {" 100 0", 97, 97},  // zero length removes two points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const TrackArray arr = Map::samplePath(std::string("M0 0 100 0") + c.tail, 0);
    ASSERT_EQ(arr.size(), c.total);
    EXPECT_DOUBLE_EQ(arr.back().x, c.lastX);
  }
  // A path that begins with a line starts one unit along it; rightward is 2 pi.
  const TrackArray arr = Map::samplePath("M0 0 100 0", 0);
  EXPECT_DOUBLE_EQ(arr.front().x, 1);
  EXPECT_DOUBLE_EQ(arr.front().rotation, 2 * std::numbers::pi);
}

TEST_F(Sampling, APathBeginningWithACurveStoresItsStartPoint) {
  const TrackArray arr = Map::samplePath("M10 20Q110 20 110 120", 5);
  ASSERT_FALSE(arr.empty());
  EXPECT_DOUBLE_EQ(arr[0].x, 15);  // offset included
  EXPECT_DOUBLE_EQ(arr[0].y, 20);
  EXPECT_NEAR(arr[0].rotation, 0, 1e-12);
  // The end point itself is never appended.
  EXPECT_GT(std::hypot(arr.back().x - 115, arr.back().y - 120), 0.5);
}

TEST_F(Sampling, ANearlyStraightShortCurveAddsNoPoints) {
  // Second differences -0.6 and 0 cut to 0: no steps, the track hops 18 units.
  PathReport report;
  const TrackArray arr = Map::samplePath("M0 0 100 0Q109 0.3 118 0L200 0", 0, report);
  ASSERT_EQ(report.pieces.size(), 3u);
  EXPECT_EQ(report.pieces[1].steps, 0);
  EXPECT_EQ(report.pieces[1].added, 0u);
  EXPECT_EQ(arr.size(), 98u + 81u);
  EXPECT_DOUBLE_EQ(arr[98].x, 119);
  // The shipped levels with such a hop: 11, 18, 24 and 25, one each.
  for (int level = 1; level <= 25; ++level) {
    std::string data;
    ASSERT_TRUE(Map::readLevelData(*Assets::getText(Map::levelFileId(level)), data));
    Map::samplePath(data, 0, report);
    int zero = 0;
    for (const auto& piece : report.pieces) zero += piece.kind == 'Q' && piece.steps == 0;
    const bool hops = level == 11 || level == 18 || level == 24 || level == 25;
    EXPECT_EQ(zero, hops ? 1 : 0) << "level " << level;
  }
}

TEST_F(Sampling, LaterCurvesTurnTheirFirstPointFromTheLastCurvePoint) {
  // The straight piece removes the first curve's last point, but the second
  // curve's first rotation still points away from it.
  PathReport report;
  const TrackArray arr = Map::samplePath("M0 0Q50 0 50 50L50 100Q50 150 100 150", 0, report);
  const PathPiece& first = report.pieces[0];
  const PathPiece& second = report.pieces[2];
  Bezier curve({0, 0}, {50, 0}, {50, 50}, 1);
  const std::vector<double> m = curve.getAnchorPoint(first.steps - 1);
  const TrackPoint& p = arr[second.firstIndex];
  EXPECT_NEAR(p.rotation, std::atan2(p.y - m[1], p.x - m[0]), 1e-12);
  EXPECT_EQ(first.added, static_cast<size_t>(first.steps));
}

TEST_F(Sampling, CurvePointsStartedFromTheirNeighboursMatchTheArcFractionStart) {
  // The sampler starts each inversion from the parameters of the points
  // before; on every shipped curve the points must agree with a start from the
  // arc fraction to well inside the 1e-6 stopping tolerance of the parameter.
  double worst = 0;
  for (int level = 1; level <= 25; ++level) {
    std::string data;
    ASSERT_TRUE(Map::readLevelData(*Assets::getText(Map::levelFileId(level)), data));
    PathReport report;
    const TrackArray arr = Map::samplePath(data, 0, report);
    for (size_t i = 0; i < report.pieces.size(); ++i) {
      const PathPiece& piece = report.pieces[i];
      if (piece.kind != 'Q' || piece.steps == 0) continue;
      // A straight piece after the curve (maybe past a curve of no steps)
      // takes its last point off again.
      size_t end = arr.size();
      for (size_t j = i + 1; j < report.pieces.size(); ++j) end = std::min(end, report.pieces[j].firstIndex);
      Bezier curve({piece.fromX, piece.fromY}, {piece.ctrlX, piece.ctrlY}, {piece.toX, piece.toY}, 1);
      for (size_t k = 0; piece.firstIndex + k < end; ++k) {
        double x, y, angle;
        ASSERT_TRUE(curve.anchorPoint(static_cast<double>(k), x, y, angle));
        const TrackPoint& p = arr[piece.firstIndex + k];
        worst = std::max({worst, std::fabs(p.x - x), std::fabs(p.y - y)});
        if (k > 0) worst = std::max(worst, std::fabs(p.rotation - angle));
      }
    }
  }
  EXPECT_LT(worst, 1e-6);
}

// Every bit of every shipped track, as the game samples it from the files.
// Replays, the score server's verification and the shipped replay checks rely
// on the exact points: a faster sampler must give these to the last bit. The
// figures were taken from the sampler that recorded the shipped replays.
TEST_F(Sampling, ShippedTracksKeepEveryBit) {
  struct Expected {
    size_t points;
    std::uint64_t hash;
  };
  // Levels 1 to 25 in order.
  const Expected expected[25] = {
      {3963, 0x6cda4e3efc9744d1ULL}, {3782, 0x45fc9ecff062b323ULL}, {3935, 0xf23f7bab6683ebcdULL},
      {3363, 0xb32d740b30636117ULL}, {3824, 0x5225d1cf697252a6ULL}, {3464, 0x3140944d682c568bULL},
      {3501, 0xf705c578abb12266ULL}, {3237, 0x56cc36f831c54adULL},  {3768, 0x98e4ec3331484f26ULL},
      {2884, 0xf0bad30a0830412ULL},  {2855, 0xc8506144c5fca2b3ULL}, {1955, 0x3eb3c7298abec892ULL},
      {3050, 0xfdbe9858ccba2200ULL}, {2540, 0x9c82eeaecc53c53cULL}, {2151, 0x199191f413cdd45dULL},
      {1983, 0x2acdc5cb9ffb0b79ULL}, {2608, 0x8b6b520e77e2006eULL}, {2772, 0xf9714c2ced86dd71ULL},
      {3621, 0x59cd8f5087558bd2ULL}, {2721, 0xa40438272b99e6ceULL}, {3675, 0x947065f9fe089693ULL},
      {2725, 0x93db743823cc88c6ULL}, {2040, 0x31499191cfea201fULL}, {2722, 0x5788eee80297e942ULL},
      {3537, 0xa5791f48c27f7568ULL},
  };
  // FNV-1a over the bit patterns of x, y and rotation of every point.
  auto hashOf = [](const TrackArray& arr) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const TrackPoint& p : arr) {
      for (double v : {p.x, p.y, p.rotation}) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int b = 0; b < 64; b += 8) h = (h ^ ((bits >> b) & 0xff)) * 0x100000001b3ULL;
      }
    }
    return h;
  };
  // Every form of the curve walk this processor runs gives the same bits.
  const Bezier::WalkPath widest = Bezier::walkPath();
  for (Bezier::WalkPath path : kWalkPaths) {
    if (!Bezier::hasWalkPath(path)) continue;
    Bezier::setWalkPath(path);
    Map::mapPosObj.clear();
    for (int level = 1; level <= 25; ++level) {
      const TrackArrayPtr arr = Map::levelTrack(level);
      const Expected& e = expected[level - 1];
      EXPECT_EQ(arr->size(), e.points) << "level " << level << ", walk " << static_cast<int>(path);
      EXPECT_EQ(hashOf(*arr), e.hash)
          << "level " << level << ", walk " << static_cast<int>(path) << std::hex << ": 0x" << hashOf(*arr);
    }
  }
  Bezier::setWalkPath(widest);
}

TEST(BezierSteps, LengthsRoundToTheNearestWholeStepAHalfRoundingDown) {
  struct Case {
    double length;
    int steps;
  };
  const Case cases[] = {{130.5, 130}, {130.51, 131}, {130.49, 130}, {130, 130},
                        {0.4, 0},     {0.6, 1},      {NAN, 0},      {INFINITY, 0}};
  for (const Case& c : cases) EXPECT_EQ(Bezier::stepCount(c.length, 1), c.steps) << c.length;
}

TEST(BezierSteps, DegenerateCurvesGetNoStepsAndNoPoints) {
  Bezier curve;
  // Straight (second differences cut to 0), and doubling back on itself.
  EXPECT_EQ(curve.init({0, 0}, {50, 0}, {100, 0}, 1), 0);
  EXPECT_TRUE(curve.getAnchorPoint(0).empty());
  EXPECT_EQ(curve.init({0, 0}, {100, 0}, {0, 0}, 1), 0);
  // The inversion is bounded: on such a curve it gives up instead of looping.
  curve.InvertL(0.5, 10);
  EXPECT_TRUE(curve.diverged);
  // A proper curve inverts its own lengths.
  EXPECT_GT(curve.init({0, 0}, {100, 0}, {100, 100}, 1), 0);
  EXPECT_NEAR(curve.L(curve.InvertL(0.3, 40)), 40, 1e-6);
  EXPECT_FALSE(curve.diverged);
  EXPECT_TRUE(curve.getAnchorPoint(-1).empty());
  EXPECT_TRUE(curve.getAnchorPoint(curve.step + 1).empty());
  EXPECT_EQ(curve.getAnchorPoint(curve.step).size(), 3u);
}

TEST(BezierSteps, TwoCurvesAtOnceKeepTheirOwnPoints) {
  // A gentle curve and a sharp one: the second set-up must not change what
  // the first one gives (nor the first one's lengths the second one's).
  Bezier gentle({0, 0}, {100, 0}, {100, 100}, 1);
  const std::vector<double> alone = gentle.getAnchorPoint(40);
  const double length = gentle.total_length;
  Bezier sharp({0, 0}, {400, 10}, {0, 20}, 1);
  const std::vector<double> sharpAlone = Bezier({0, 0}, {400, 10}, {0, 20}, 1).getAnchorPoint(100);
  EXPECT_EQ(gentle.getAnchorPoint(40), alone);
  EXPECT_EQ(gentle.total_length, length);
  EXPECT_EQ(sharp.getAnchorPoint(100), sharpAlone);
  EXPECT_NE(sharp.total_length, length);
}

TEST(BezierSteps, CurvesWalkedSideBySideGetTheirPointsAsWhenWalkedAlone) {
  // More curves than the walk has lanes, of very different lengths (so that
  // lanes finish and take the next at different steps), some of them without
  // steps, and sharp turns where the direction falls back on atan2.
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> coord(0, 900);
  std::vector<Bezier> curves;
  for (int i = 0; i < 37; ++i) {
    const BezierPoint p0{coord(gen), coord(gen)};
    if (i % 9 == 4) {
      curves.emplace_back(p0, p0, BezierPoint{p0.x + 0.4, p0.y}, 1);  // no steps
    } else {
      const double reach = i % 3 == 0 ? 20 : 1;
      curves.emplace_back(p0, BezierPoint{coord(gen), coord(gen)},
                          BezierPoint{p0.x + coord(gen) / reach, p0.y + coord(gen) / reach}, 1);
    }
  }
  // Alone on the plain walk, together on every form this processor runs.
  auto walk = [&](std::vector<Bezier> cs, bool together) {
    std::vector<std::vector<Bezier::Sample>> out(cs.size());
    std::vector<Bezier*> ptrs;
    std::vector<Bezier::Sample*> dst;
    for (size_t i = 0; i < cs.size(); ++i) {
      out[i].resize(static_cast<size_t>(cs[i].step));
      ptrs.push_back(&cs[i]);
      dst.push_back(out[i].data());
    }
    if (together) {
      Bezier::walkCurves(ptrs.data(), dst.data(), ptrs.size());
    } else {
      for (size_t i = 0; i < ptrs.size(); ++i) Bezier::walkCurves(&ptrs[i], &dst[i], 1);
    }
    return out;
  };
  const Bezier::WalkPath widest = Bezier::walkPath();
  Bezier::setWalkPath(Bezier::WalkPath::Plain);
  const auto alone = walk(curves, false);
  for (Bezier::WalkPath path : kWalkPaths) {
    if (!Bezier::hasWalkPath(path)) continue;
    SCOPED_TRACE("walk " + std::to_string(static_cast<int>(path)));
    Bezier::setWalkPath(path);
    const auto together = walk(curves, true);
    for (size_t i = 0; i < curves.size(); ++i) {
      ASSERT_EQ(together[i].size(), alone[i].size());
      for (size_t k = 0; k < together[i].size(); ++k) {
        EXPECT_EQ(det::bitsOf(together[i][k].x), det::bitsOf(alone[i][k].x))
            << "curve " << i << " point " << k;
        EXPECT_EQ(det::bitsOf(together[i][k].y), det::bitsOf(alone[i][k].y))
            << "curve " << i << " point " << k;
        EXPECT_EQ(det::bitsOf(together[i][k].angle), det::bitsOf(alone[i][k].angle))
            << "curve " << i << " point " << k;
      }
    }
  }
  Bezier::setWalkPath(widest);
}

// The set-up's terms near the 32-bit limit: just inside, the curve is set up
// as usual; one past, it is refused (never wrapped).
TEST(BezierSteps, SetUpTermsBeyond32BitsAreRefusedNotWrapped) {
  struct Case {
    BezierPoint p0, p1, p2;
    bool overflow;
  };
  // C = bx^2 + by^2 with bx = 2 * p1.x: 46340^2 < 2^31 - 1 < 46341^2.
  const Case cases[] = {
      {{0, 0}, {23170, 10}, {46340, 0}, false},
      {{0, 0}, {23170.5, 0}, {46341, 0}, true},
      {{0, 0}, {0, 0}, {1e12, 0}, true},  // a = p2 alone
      {{-3e9, 0}, {0, 0}, {0, 0}, true},  // a difference beyond 32 bits
      {{115.75, 119.7}, {110.05, 24.4}, {191, 50.75}, false},
  };
  for (const Case& c : cases) {
    Bezier curve;
    const int n = curve.init(c.p0, c.p1, c.p2, 1);
    EXPECT_EQ(curve.overflow, c.overflow) << c.p1.x << " " << c.p2.x;
    if (c.overflow) {
      EXPECT_EQ(n, 0);
    } else {
      EXPECT_GT(n, 0);
    }
  }
}

TEST_F(Sampling, TracksAreCachedPerLevel) {
  const TrackArrayPtr five = Map::levelTrack(5);
  EXPECT_EQ(Map::levelTrack(5), five);
  EXPECT_EQ(Map::mapPosObj.at("level5"), five);

  const TrackArrayPtr one = Map::levelTrack(1);
  EXPECT_NE(Map::levelTrack(2), one);
  EXPECT_EQ(Map::levelTrack(1), one) << "another level's track between does not evict it";
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(Sampling, BadLevelFilesGiveAnEmptyTrackAndOneLogLine) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  auto file = [&](const std::string& data) {
    return decl + "<info\n  level=\"1\"\n  data=\"" + data + "\"\n/>\n";
  };
  struct Case {
    int level;
    std::string text;  // empty: no file at all
    std::string says;
  };
  const Case cases[] = {
      {1, "", "missing"},
      {2, decl + "<info\n  level=\"1\"\n/>\n", "no data attribute"},
      {3, decl + "<info data=\"M0 0", "not well-formed"},
      {4, file("M0 0 100 0C5 5 6 6"), "unknown command letter 'C'"},
      {5, file("M0 0 100 0 1e5 0"), "\"1e5\" is not a number"},
      {6, file("M0 0 100 0Q5 5 6"), "needs 4 numbers"},
      {7, file("M0 0 1" + std::string(400, '0') + " 0"), "not a finite coordinate"},
      {8, file(""), "empty"},
      {9, file("M0 0 100 0  5 5"), "is not a number"},
      {10, file("M0 0 1000000 0"), "longer than"},
      // Caps on the whole path: each piece is within its own cap here.
      {11, file("M0 0" + repeat(" 99999 0 0 0", 1000)), "longer than 100000 units (the cap)"},
      {12, file("M0 0" + repeat(" 1 0 0 0", 6000)), "more than 10000 pieces (the cap)"},
      {13, decl + "<info data=\"M0 0 10 0\" pad=\"" + std::string(Map::maxLevelFileBytes, 'x') + "\"/>\n",
       "larger than the cap of 1048576"},
      // Curves whose 32-bit set-up terms would overflow.
      {14, file("M0 0Q100000000 0 5 5"), "too large for the curve set-up"},
      {15, file("M0 0Q5 5 3000000000 0"), "too large for the curve set-up"},
      {16, file("M0 0 100 0Q1500000000 -1500000000 -1500000000 1500000000"),
       "too large for the curve set-up"},
      // Nothing left once every piece is sampled.
      {17, file("M0 0 0.5 0"), "gives no track points"},
  };
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "mv-bad-levels";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "assets/maps");
  for (const Case& c : cases) {
    if (!c.text.empty())
      std::ofstream(root / "assets/maps" / ("level-" + std::to_string(c.level) + ".xml")) << c.text;
  }
  Assets::setRoot(root.string());
  Assets::clearCache();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    pf::clearLogHistory();
    const TrackArrayPtr track = Map::levelTrack(c.level);
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->empty());
    const std::string logged = pf::logHistory();
    EXPECT_NE(logged.find("assets/maps/level-" + std::to_string(c.level) + ".xml"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find(c.says), std::string::npos) << logged;
    size_t lines = 0;
    for (size_t at = logged.find("the level has no track"); at != std::string::npos;
         at = logged.find("the level has no track", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 1u) << logged;
    // Cached like any track: the second start says nothing more, but the
    // reason stays at hand for the play screen's refusal.
    pf::clearLogHistory();
    EXPECT_TRUE(Map::levelTrack(c.level)->empty());
    EXPECT_EQ(pf::logHistory(), "");
    EXPECT_NE(Map::trackRefusal(c.level).find(c.says), std::string::npos) << Map::trackRefusal(c.level);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace mv
