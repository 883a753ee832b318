// What a save costs the frame it runs in: with the folder's lock free, and
// with another process holding it (then the save only notes that it waits;
// it must never cost a frame the seconds a held lock used to).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/Store.h"

namespace {

std::string freshDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "mv-bench-store-XXXXXX").string();
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

void saveOnce(benchmark::State& state, bool held) {
  const std::string dir = freshDir();
  auto store = pf::Store::openIn(dir, "s");
  int ready[2], release[2];
  pid_t child = -1;
  if (held) {
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return state.SkipWithError("no pipe");
    child = ::fork();
    if (child == 0) {
      const int fd = ::open((dir + "/marble-vortex.lock").c_str(), O_RDONLY | O_CREAT, 0644);
      ::flock(fd, LOCK_EX);
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);
  }
  std::int64_t n = 0;
  for (auto _ : state) {
    store->set("levelClearedNum", ++n % 30);
    benchmark::DoNotOptimize(store->flush());
  }
  state.counters["pending"] = store->pending() ? 1 : 0;
  if (held) {
    char c = 1;
    (void)!::write(release[1], &c, 1);
    ::waitpid(child, nullptr, 0);
  }
  std::filesystem::remove_all(dir);
}

void BM_SaveWithTheLockFree(benchmark::State& state) { saveOnce(state, false); }
void BM_SaveWhileAnotherProcessHoldsTheLock(benchmark::State& state) { saveOnce(state, true); }

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The worst repetition is what a frame would feel: reported beside the mean.
BENCHMARK(BM_SaveWithTheLockFree)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", worst);
BENCHMARK(BM_SaveWhileAnotherProcessHoldsTheLock)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", worst);

}  // namespace
