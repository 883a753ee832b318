// One frame's look-up of its --script events in a script of 400,000 lines:
// through the cursor, and by the pass over every line it replaced.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/ScriptCursor.h"

namespace {

std::vector<pf::ScriptEvent> longScript() {
  std::vector<pf::ScriptEvent> s(400000);
  for (size_t i = 0; i < s.size(); ++i) s[i].frame = i / 2 + 1;  // two events a frame
  return s;
}

void BM_ScriptFrameByCursor(benchmark::State& state) {
  const auto script = longScript();
  pf::ScriptCursor cursor;
  std::uint64_t frame = 0;
  for (auto _ : state) benchmark::DoNotOptimize(cursor.at(script, ++frame % 200000 + 1).size());
}

void BM_ScriptFrameByFullPass(benchmark::State& state) {
  const auto script = longScript();
  std::uint64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    size_t n = 0;
    for (const pf::ScriptEvent& e : script) n += e.frame == frame % 200000 + 1;
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(BM_ScriptFrameByCursor);
BENCHMARK(BM_ScriptFrameByFullPass)->Unit(benchmark::kMicrosecond);

}  // namespace
