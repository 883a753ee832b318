// Sampling the tracks: paid once per level and run, at level start.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"
#include "utils/Bezier.h"

namespace {

// All 25 levels from their files: read, parse, tokenise and sample.
void BM_SampleAllLevelsFromFiles(benchmark::State& state) {
  mv::DeviceProfile::device = "iPhone4";
  size_t points = 0;
  for (auto _ : state) {
    // Dropped on each pass so tracks kept from the pass before can't stand in for the file work
    // being timed.
    mv::Map::mapPosObj.clear();
    // Reset per pass, so the counter shows one pass's total however many iterations run.
    points = 0;
    for (int level = 1; level <= 25; ++level) points += mv::Map::levelTrack(level)->size();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
  if (points == 0) state.SkipWithError("no level files found beside the benchmark (data/assets/maps)");
}
BENCHMARK(BM_SampleAllLevelsFromFiles)->Unit(benchmark::kMillisecond);

// The sampling alone, from paths already read.
void BM_SamplePathsOnly(benchmark::State& state) {
  // Filled before the timed loop, which keeps file reading out of the measurement.
  std::vector<std::string> paths;
  for (int level = 1; level <= 25; ++level) {
    std::string data;
    // A level whose text is missing or doesn't parse is left out, so paths may hold fewer than 25
    // entries.
    if (auto text = mv::Assets::getText(mv::Map::levelFileId(level));
        text && mv::Map::readLevelData(*text, data)) {
      paths.push_back(data);
    }
  }
  for (auto _ : state) {
    for (const auto& p : paths) benchmark::DoNotOptimize(mv::Map::samplePath(p, 0));
  }
  if (paths.empty()) state.SkipWithError("no level files found");
}
BENCHMARK(BM_SamplePathsOnly)->Unit(benchmark::kMillisecond);

// The curve walk alone, over every curve of the 25 levels, each level's
// curves side by side as the sampler walks them.
void BM_CurveWalk(benchmark::State& state) {
  std::vector<std::vector<mv::Bezier>> levels;
  size_t points = 0;
  for (int level = 1; level <= 25; ++level) {
    std::string data;
    mv::PathReport report;
    if (auto text = mv::Assets::getText(mv::Map::levelFileId(level));
        !text || !mv::Map::readLevelData(*text, data))
      continue;
    // Run for its report alone; the pieces listed there supply the curve end and control points
    // below.
    mv::Map::samplePath(data, 0, report);
    // Added even when the level turns out to have no curves, so an empty levels means that no file
    // could be read.
    std::vector<mv::Bezier>& curves = levels.emplace_back();
    for (const mv::PathPiece& p : report.pieces) {
      if (p.kind != 'Q') continue;
      curves.emplace_back(mv::BezierPoint{p.fromX, p.fromY}, mv::BezierPoint{p.ctrlX, p.ctrlY},
                          mv::BezierPoint{p.toX, p.toY}, mv::Map::speed);
      points += static_cast<size_t>(curves.back().step);
    }
  }
  // One buffer for all levels, allocated outside the timing and overwritten from the start on each
  // pass.
  std::vector<mv::Bezier::Sample> samples(points);
  for (auto _ : state) {
    mv::Bezier::Sample* next = samples.data();
    for (std::vector<mv::Bezier>& curves : levels) {
      std::vector<mv::Bezier*> walked;
      std::vector<mv::Bezier::Sample*> out;
      for (mv::Bezier& c : curves) {
        walked.push_back(&c);
        out.push_back(next);
        // Each curve gets its own run of step samples: steps of 10, 20 and 5 start at offsets 0,
        // 10 and 30 and fill 35. The steps must still add up to points, or the runs would pass the
        // end of samples.
        next += c.step;
      }
      mv::Bezier::walkCurves(walked.data(), out.data(), walked.size());
    }
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["points"] = static_cast<double>(points);
  if (levels.empty()) state.SkipWithError("no level files found");
}
BENCHMARK(BM_CurveWalk)->Unit(benchmark::kMillisecond);

// Placing along the track during play: one clamped array lookup.
void BM_TrackLookup(benchmark::State& state) {
  mv::DeviceProfile::device = "iPhone4";
  const mv::TrackArrayPtr arr = mv::Map::levelTrack(1);
  double pos = 0;
  for (auto _ : state) {
    // The fractional stride makes the cast below truncate: the first indices are 37, 75, 112 and
    // 150.
    pos += 37.5;
    if (pos >= static_cast<double>(arr->size())) pos = 0;
    const size_t i = std::min(static_cast<size_t>(pos), arr->size() - 1);
    benchmark::DoNotOptimize((*arr)[i].x);
  }
}
BENCHMARK(BM_TrackLookup);

}  // namespace
