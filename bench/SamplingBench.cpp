// Sampling the tracks: paid once per level and run, at level start.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"

namespace {

// All 25 levels from their files: read, parse, tokenise and sample.
void BM_SampleAllLevelsFromFiles(benchmark::State& state) {
  mv::DeviceProfile::device = "iPhone4";
  size_t points = 0;
  for (auto _ : state) {
    mv::Map::mapPosObj.clear();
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
  std::vector<std::string> paths;
  for (int level = 1; level <= 25; ++level) {
    std::string data;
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

// Placing along the track during play: one clamped array lookup.
void BM_TrackLookup(benchmark::State& state) {
  mv::DeviceProfile::device = "iPhone4";
  const mv::TrackArrayPtr arr = mv::Map::levelTrack(1);
  double pos = 0;
  for (auto _ : state) {
    pos += 37.5;
    if (pos >= static_cast<double>(arr->size())) pos = 0;
    const size_t i = std::min(static_cast<size_t>(pos), arr->size() - 1);
    benchmark::DoNotOptimize((*arr)[i].x);
  }
}
BENCHMARK(BM_TrackLookup);

}  // namespace
