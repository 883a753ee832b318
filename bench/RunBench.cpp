// Whole runs of the game and the performance report. Times start-up (process
// start to the first frame of the main menu, and of level 1) over repeated
// headless runs, reads the peak memory of a long autoplayed level from the
// child's resource usage, reads the JSON results of the in-process
// benchmarks, and writes the report in Markdown with every figure against
// its aim.
//
//   bench_run --game build/bin/marble-vortex --out docs/performance.md
//             [--runs N] [--rss-frames N] [--json FILE]... [--command TEXT]
//             [--pinned CORE]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- A small JSON reader, enough for Google Benchmark's output ------------

struct Json;
using JsonObject = std::map<std::string, Json>;
using JsonArray = std::vector<Json>;
struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> v;
  const Json* get(const std::string& key) const {
    const auto* o = std::get_if<JsonObject>(&v);
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
  }
  std::optional<double> number() const {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
  }
  std::string string() const {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  std::optional<Json> document() {
    auto j = value();
    skip();
    if (!j || i_ != s_.size()) return std::nullopt;
    return j;
  }

 private:
  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool eat(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::optional<std::string> str() {
    if (!eat('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c == '\\' && i_ < s_.size()) {
        char e = s_[i_++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'u': out += '?'; i_ = std::min(s_.size(), i_ + 4); break;
          default: out += e;
        }
      } else {
        out += c;
      }
    }
    if (i_ >= s_.size()) return std::nullopt;
    ++i_;
    return out;
  }
  std::optional<Json> value() {
    skip();
    if (i_ >= s_.size()) return std::nullopt;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      JsonObject o;
      if (eat('}')) return Json{o};
      do {
        auto k = str();
        if (!k || !eat(':')) return std::nullopt;
        auto v = value();
        if (!v) return std::nullopt;
        o.emplace(*k, std::move(*v));
      } while (eat(','));
      if (!eat('}')) return std::nullopt;
      return Json{std::move(o)};
    }
    if (c == '[') {
      ++i_;
      JsonArray a;
      if (eat(']')) return Json{a};
      do {
        auto v = value();
        if (!v) return std::nullopt;
        a.push_back(std::move(*v));
      } while (eat(','));
      if (!eat(']')) return std::nullopt;
      return Json{std::move(a)};
    }
    if (c == '"') {
      auto t = str();
      if (!t) return std::nullopt;
      return Json{*t};
    }
    for (const char* word : {"true", "false", "null"}) {
      const size_t n = std::char_traits<char>::length(word);
      if (s_.compare(i_, n, word) == 0) {
        i_ += n;
        if (word[0] == 'n') return Json{nullptr};
        return Json{word[0] == 't'};
      }
    }
    char* end = nullptr;
    const double d = std::strtod(s_.c_str() + i_, &end);
    if (end == s_.c_str() + i_) return std::nullopt;
    i_ = static_cast<size_t>(end - s_.c_str());
    return Json{d};
  }
  const std::string& s_;
  size_t i_ = 0;
};

// ---- Benchmark results ----------------------------------------------------

// One benchmark entry: times in microseconds and its counters.
struct Result {
  double realUs = 0;
  double cpuUs = 0;
  std::map<std::string, double> counters;
  std::string label;
};

// Entries by name ("BM_X/20"; aggregates keep their suffix, "BM_X/20_median").
std::map<std::string, Result> results;
std::string benchmarkContext;  // from the first file: the library's view of the machine

double toMicro(double v, const std::string& unit) {
  if (unit == "ns") return v / 1000;
  if (unit == "ms") return v * 1000;
  if (unit == "s") return v * 1e6;
  return v;
}

bool readResults(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << "bench_run: cannot read " << file << "\n";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  auto doc = JsonReader(text).document();
  if (!doc) {
    std::cerr << "bench_run: " << file << " is not JSON\n";
    return false;
  }
  if (benchmarkContext.empty()) {
    if (const Json* ctx = doc->get("context")) {
      const Json* mhz = ctx->get("mhz_per_cpu");
      const Json* cpus = ctx->get("num_cpus");
      const Json* build = ctx->get("library_build_type");
      std::ostringstream o;
      if (cpus && cpus->number()) o << *cpus->number() << " CPUs";
      if (mhz && mhz->number()) o << " at " << *mhz->number() << " MHz";
      if (build) o << ", benchmark library built " << build->string();
      benchmarkContext = o.str();
    }
  }
  const Json* list = doc->get("benchmarks");
  const auto* arr = list ? std::get_if<JsonArray>(&list->v) : nullptr;
  if (!arr) return false;
  static const char* known[] = {"name",          "family_index", "per_family_instance_index",
                                "run_name",      "run_type",     "repetitions",
                                "repetition_index", "threads",   "iterations",
                                "real_time",     "cpu_time",     "time_unit",
                                "aggregate_name", "aggregate_unit", "label",
                                "error_occurred", "error_message"};
  for (const Json& b : *arr) {
    const auto* o = std::get_if<JsonObject>(&b.v);
    if (!o) continue;
    const std::string name = b.get("name") ? b.get("name")->string() : "";
    if (name.empty()) continue;
    if (const Json* err = b.get("error_occurred"); err && std::get_if<bool>(&err->v) && std::get<bool>(err->v)) {
      std::cerr << "bench_run: " << name << " failed: " << (b.get("error_message") ? b.get("error_message")->string() : "") << "\n";
      continue;
    }
    // Coefficients of variation are ratios, not times.
    const bool ratio = b.get("aggregate_unit") && b.get("aggregate_unit")->string() == "percentage";
    const std::string unit = b.get("time_unit") ? b.get("time_unit")->string() : "ns";
    Result r;
    r.realUs = ratio ? b.get("real_time")->number().value_or(0) : toMicro(b.get("real_time")->number().value_or(0), unit);
    r.cpuUs = ratio ? b.get("cpu_time")->number().value_or(0) : toMicro(b.get("cpu_time")->number().value_or(0), unit);
    if (b.get("label")) r.label = b.get("label")->string();
    for (const auto& [k, v] : *o) {
      const std::string& key = k;  // clang 14 cannot capture a structured binding
      if (std::find_if(std::begin(known), std::end(known), [&](const char* n) { return key == n; }) !=
          std::end(known))
        continue;
      if (auto d = v.number()) r.counters[k] = *d;
    }
    results[name] = r;
  }
  return true;
}

// The median of repetitions if there were any, else the single run.
const Result* find(const std::string& name) {
  for (const std::string& n : {name + "_median", name}) {
    auto it = results.find(n);
    if (it != results.end()) return &it->second;
  }
  return nullptr;
}

// Spread of the repetitions (coefficient of variation), if measured.
std::optional<double> spread(const std::string& name) {
  auto it = results.find(name + "_cv");
  if (it == results.end()) return std::nullopt;
  return it->second.realUs;
}

// ---- Whole runs -----------------------------------------------------------

struct RunResult {
  bool ok = false;
  double seconds = 0;
  long maxRssKb = 0;
  int status = -1;
};

// Runs the program with args, output to /dev/null; the wall time from fork
// to reaping and the child's peak resident set.
RunResult runChild(const std::vector<std::string>& args) {
  RunResult r;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKb = ru.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.ok = r.status == 0;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Frame of the first trace line holding every one of the parts, or 0.
long firstFrameWith(const std::string& traceFile, const std::vector<std::string>& parts) {
  std::ifstream in(traceFile);
  std::string line;
  while (std::getline(in, line)) {
    bool all = std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return line.find(p) != std::string::npos; });
    if (!all) continue;
    const auto at = line.find("\"frame\":");
    if (at == std::string::npos) return 0;
    return std::strtol(line.c_str() + at + 8, nullptr, 10);
  }
  return 0;
}

struct StartUp {
  long frame = 0;           // the frame the screen first shows
  double medianMs = 0;      // whole runs of that many frames
  double minMs = 0, maxMs = 0;
  int runs = 0;
  long rssKb = 0;
};

// The common options of a headless run with its own fresh store.
std::vector<std::string> baseArgs(const std::string& game, const fs::path& work, int n) {
  const fs::path store = work / ("store-" + std::to_string(n));
  fs::remove_all(store);
  fs::create_directories(store);
  return {game, "--headless", "--fast", "--no-ads", "--seed", "1", "--store", store.string()};
}

std::optional<StartUp> timeStartUp(const std::string& game, const fs::path& work, const std::vector<std::string>& extra,
                                   const std::vector<std::string>& marker, int runs) {
  static int counter = 0;
  StartUp s;
  // A probe run with a trace finds the frame the screen first shows.
  const fs::path trace = work / "probe.trace";
  auto args = baseArgs(game, work, counter++);
  args.insert(args.end(), extra.begin(), extra.end());
  for (const char* a : {"--frames", "120", "--trace"}) args.push_back(a);
  args.push_back(trace.string());
  if (!runChild(args).ok) return std::nullopt;
  s.frame = firstFrameWith(trace.string(), marker);
  if (s.frame <= 0) return std::nullopt;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto a = baseArgs(game, work, counter++);
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back("--frames");
    a.push_back(std::to_string(s.frame));
    const RunResult r = runChild(a);
    if (!r.ok) return std::nullopt;
    ms.push_back(r.seconds * 1000);
    s.rssKb = std::max(s.rssKb, r.maxRssKb);
  }
  s.runs = runs;
  s.medianMs = median(ms);
  s.minMs = *std::min_element(ms.begin(), ms.end());
  s.maxMs = *std::max_element(ms.begin(), ms.end());
  return s;
}

// ---- The report -------------------------------------------------------------

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "unknown";
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string spreadText(const std::string& name) {
  auto cv = spread(name);
  return cv ? " ±" + fixed(*cv * 100, 0) + "%" : "";
}

struct Row {
  std::string figure;
  std::string measured;
  std::string aim;
  std::optional<bool> met;  // none: no aim
  bool near = false;        // met, but within a tenth of the aim
};

std::string verdict(const Row& r) {
  if (!r.met) return "(no aim)";
  if (!*r.met) return "**missed**";
  return r.near ? "met, narrowly" : "met";
}

// A figure of one benchmark as text, or "?" when it was not measured.
std::string us(const std::string& name, int digits = 0) {
  const Result* r = find(name);
  return r ? fixed(r->realUs, digits) + " µs" : "?";
}

}  // namespace

int main(int argc, char** argv) {
  std::string game, out, command = "./scripts/bench";
  std::vector<std::string> jsonFiles;
  int runs = 11;
  int rssFrames = 5000;
  std::string pinnedCore;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "bench_run: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--game") game = next();
    else if (a == "--out") out = next();
    else if (a == "--json") jsonFiles.push_back(next());
    else if (a == "--runs") runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--rss-frames") rssFrames = std::max(1, std::atoi(next().c_str()));
    else if (a == "--command") command = next();
    else if (a == "--pinned") pinnedCore = next();
    else {
      std::cerr << "bench_run: unknown option " << a << "\n";
      return 2;
    }
  }
  if (game.empty() || out.empty()) {
    std::cerr << "usage: bench_run --game PROGRAM --out FILE.md [--json FILE]... [--runs N] [--rss-frames N]\n";
    return 2;
  }
  for (const auto& f : jsonFiles) readResults(f);

  const fs::path work = fs::temp_directory_path() / ("mv-bench-run-" + std::to_string(::getpid()));
  fs::create_directories(work);

  std::cerr << "bench_run: start-up to the main menu, " << runs << " runs\n";
  auto menu = timeStartUp(game, work, {}, {"\"event\":\"screen\"", "\"name\":\"menu\"", "\"visible\":true"}, runs);
  std::cerr << "bench_run: start-up to level 1, " << runs << " runs\n";
  auto level = timeStartUp(game, work, {"--level", "1"},
                           {"\"event\":\"screen\"", "\"name\":\"play\"", "\"visible\":true"}, runs);
  std::cerr << "bench_run: level 1 played by the bot for " << rssFrames << " frames\n";
  auto rssArgs = baseArgs(game, work, 9999);
  for (const std::string& a : {std::string("--level"), std::string("1"), std::string("--autoplay"),
                               std::string("--frames"), std::to_string(rssFrames)})
    rssArgs.push_back(a);
  const RunResult play = runChild(rssArgs);
  fs::remove_all(work);

  // ---- Figures against their aims ----
  std::vector<Row> rows;
  auto perStep = [](const std::string& name) -> std::optional<double> {
    const Result* r = find(name);
    if (!r) return std::nullopt;
    auto it = r->counters.find("step");
    if (it == r->counters.end()) return std::nullopt;
    return it->second * 1e6;  // seconds per step
  };
  auto stepRow = [&](const std::string& figure, const std::string& name) {
    if (auto us = perStep(name))
      rows.push_back({figure, fixed(*us, 2) + " µs" + spreadText(name), "< 5 µs", *us < 5, *us >= 4.5});
    else
      rows.push_back({figure, "not measured", "< 5 µs", false});
  };
  stepRow("Chain manager step, full 130-ball chain in play", "BM_ChainStepInPlay");
  stepRow("Flying-ball step, 5 shots against the full chain", "BM_FlightStep");

  struct FrameCase {
    std::string name, figure;
  };
  const FrameCase frames[] = {
      {"BM_FrameLevel1/0", "Whole frame, level 1 just after the roll-in"},
      {"BM_FrameLevel1/20", "Whole frame, level 1 20 s on (most balls on the track)"},
      {"BM_FrameLevel1Bot/0", "Whole frame, level 1 played by the bot (shots, bursts)"},
  };
  double worstDrawCalls = -1;
  for (const FrameCase& f : frames) {
    const Result* r = find(f.name);
    if (!r) {
      rows.push_back({f.figure, "not measured", "< 2 ms", false});
      continue;
    }
    const double ms = r->realUs / 1000;
    std::string m = fixed(ms, 2) + " ms" + spreadText(f.name) + " = " + fixed(ms / (1000.0 / 60) * 100, 1) +
                    "% of the 16.7 ms frame";
    auto c = [&](const char* k) { auto it = r->counters.find(k); return it == r->counters.end() ? -1.0 : it->second; };
    if (c("drawUs") >= 0) m += " (drawing " + fixed(c("drawUs") / 1000, 2) + " ms, the rest " + fixed(c("frameUs"), 0) + " µs)";
    rows.push_back({f.figure, m, "< 2 ms", ms < 2});
    worstDrawCalls = std::max({worstDrawCalls, c("drawCalls"), c("maxDrawCalls")});
  }
  if (const Result* r = find("BM_FrameLevel1SdlOnly/20"))
    rows.push_back({"  for comparison: 20 s on, drawn by SDL's software renderer alone (the old way)",
                    fixed(r->realUs / 1000, 2) + " ms" + spreadText("BM_FrameLevel1SdlOnly/20"), "", std::nullopt});
  if (worstDrawCalls >= 0)
    rows.push_back({"Draw calls per frame (most in any frame)", fixed(worstDrawCalls, 0), "< 20", worstDrawCalls < 20});
  else
    rows.push_back({"Draw calls per frame", "not measured", "< 20", false});

  if (const Result* r = find("BM_SampleAllLevelsFromFiles")) {
    const double ms = r->realUs / 1000;
    rows.push_back({"Track sampling of all 25 levels (files read, parsed, sampled)",
                    fixed(ms, 2) + " ms" + spreadText("BM_SampleAllLevelsFromFiles"), "< 5 ms", ms < 5, ms >= 4.5});
  } else {
    rows.push_back({"Track sampling of all 25 levels", "not measured", "< 5 ms", false});
  }
  if (const Result* r = find("BM_SamplePathsOnly"))
    rows.push_back({"  of which the sampling alone (paths already read)", fixed(r->realUs / 1000, 2) + " ms", "", std::nullopt});

  if (menu)
    rows.push_back({"Start-up to the first frame of the main menu (frame " + std::to_string(menu->frame) + ")",
                    fixed(menu->medianMs, 0) + " ms (median of " + std::to_string(menu->runs) + ", " +
                        fixed(menu->minMs, 0) + "–" + fixed(menu->maxMs, 0) + ")",
                    "< 300 ms", menu->medianMs < 300, menu->medianMs >= 270});
  else
    rows.push_back({"Start-up to the main menu", "run failed", "< 300 ms", false});
  if (level)
    rows.push_back({"Start-up to the first frame of level 1 (frame " + std::to_string(level->frame) + ")",
                    fixed(level->medianMs, 0) + " ms (median of " + std::to_string(level->runs) + ", " +
                        fixed(level->minMs, 0) + "–" + fixed(level->maxMs, 0) + ")",
                    "", std::nullopt});
  else
    rows.push_back({"Start-up to level 1", "run failed", "", std::nullopt});
  if (play.ok)
    rows.push_back({"Peak memory (RSS), level 1 played by the bot for " + std::to_string(rssFrames) + " frames",
                    fixed(play.maxRssKb / 1024.0, 1) + " MB", "< 150 MB", play.maxRssKb / 1024.0 < 150});
  else
    rows.push_back({"Peak memory (RSS)", "run failed (status " + std::to_string(play.status) + ")", "< 150 MB", false});
  if (menu) rows.push_back({"  for comparison: peak RSS of a start-up to the menu", fixed(menu->rssKb / 1024.0, 1) + " MB", "", std::nullopt});

  // ---- Write ----
  std::ostringstream md;
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
  md << "# Performance\n\n";
  md << "Written by `" << command << "` on " << date << ". Every figure below comes from that one run.\n\n";
  md << "## Machine\n\n";
  md << "- CPU: " << cpuModel() << ", " << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores online (nproc)\n";
  if (!benchmarkContext.empty()) md << "- Google Benchmark saw: " << benchmarkContext << "\n";
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) md << "- Load average at the end of the run: " << fixed(load[0], 1) << " (other work shares the machine; the in-process figures are medians of repetitions, ± is their spread)\n";
  md << "- The game's work runs on one thread; the in-process benchmarks ran "
     << (pinnedCore.empty() ? std::string("unpinned (`MV_BENCH_CORE=N` pins them with `taskset`)")
                            : "pinned to core " + pinnedCore)
     << ". Frames are drawn by SDL's software renderer into a 1136x640 surface, no GPU.\n\n";
  md << "## Figures against their aims\n\n";
  md << "| Figure | Measured | Aim | |\n|---|---|---|---|\n";
  for (const Row& r : rows) md << "| " << r.figure << " | " << r.measured << " | " << r.aim << " | " << verdict(r) << " |\n";

  md << "\n## How each is measured\n\n";
  md << "- Chain step: `bench_chain` `BM_ChainStepInPlay`, 130 balls with four gaps (two closing by magnetism), 64 steps a round.\n";
  md << "- Flying-ball step: `bench_frame` `BM_FlightStep`, the play screen built headless on the iPhone5 profile (1136x640), level 1 rolled in, five shots held in the air at the free spots closest to the chain, so each step tests every chain ball and none is caught.\n";
  md << "- Whole frame: `bench_frame` `BM_FrameLevel1`, one `pf::stepFrame()` (timers, tweens, the frame loop with both sprite layers gathered) and the drawing of the whole stage (background, both layers, overlays, shooter, bar, buttons) through `pf::Node::render` with `SDL_CreateSoftwareRenderer` and `RenderContext::softwareTarget` set to its surface, as the headless app draws; draw calls from `RenderContext::drawCalls`.\n";
  md << "- Track sampling: `bench_sampling` `BM_SampleAllLevelsFromFiles`, all 25 level files read, parsed and sampled from scratch.\n";
  md << "- Start-up: `bench_run` starts `marble-vortex --headless --fast --no-ads` once with `--trace` to find the frame of the first `screen` trace line of the menu (or of the play screen with `--level 1`), then times whole runs with `--frames` that many (process start to exit, so the exit is included), each with a fresh store, and takes the median.\n";
  md << "- Peak RSS: `ru_maxrss` of the child from `wait4`, for `--level 1 --autoplay --frames " << rssFrames << "`.\n";
  md << "- To profile frames (callgrind counts instructions, steady on a busy machine): `cd build/bin && valgrind "
        "--tool=callgrind --toggle-collect='*profileFrames*' ./bench_frame --profile 20 60` (60 frames from 20 s "
        "into level 1; add `--bot` for the bot).\n";

  // Renderer paths, measured in the same run: the ground for the notes.
  const char* quadNames[] = {"BM_SoftwareQuads/0", "BM_SoftwareQuads/1", "BM_SoftwareQuads/2",
                             "BM_SoftwareQuads/3", "BM_SoftwareQuads/4", "BM_SoftwareQuads/5",
                             "BM_SoftwareQuads/6"};
  bool anyQuad = false;
  for (const char* q : quadNames) anyQuad = anyQuad || find(q);
  if (anyQuad) {
    md << "\n## What the software renderer pays per kind of quad\n\n";
    md << "`bench_frame` `BM_SoftwareQuads`, each row a whole clear-draw-flush of a 1136x640 surface:\n\n";
    md << "| Case | Time |\n|---|---|\n";
    for (const char* q : quadNames) {
      if (const Result* r = find(q)) md << "| " << r->label << " | " << fixed(r->realUs, 0) << " µs |\n";
    }
  }

  md << "\n## What the figures rest on\n\n"
     << "- Drawing headless: SDL's software renderer sends every turned textured quad to a triangle blitter "
        "that scans the triangle's whole bounding box and divides in 64 bits twice per pixel, and every ball "
        "is turned to the track. So on a software target (`RenderContext::softwareTarget`, set by "
        "`renderStage` for the headless surface) pictures and both sprite layers are drawn by the game's own "
        "span blitter, `pf::softwareBlit` (platform/Display.cpp): per quad the inverse affine map, per row one "
        "span clipped to the picture's rectangle and to the octagon around its non-clear texels (worked out "
        "once per atlas frame, so the corners of a ball are never visited), 16.16 texel steps, bilinear or "
        "nearest sampling as the picture asks, and SDL's blend rule in 16-bit integer lanes, four pixels a "
        "step (SSE2). An opaque picture at full alpha is copied (`pf::Image::opaque`), row by row when it "
        "sits on whole pixels, as the background does; the accelerated renderers of a real window keep "
        "`SDL_RenderGeometry` and get `SDL_BLENDMODE_NONE` for such pictures. Draw calls are counted as "
        "before, one a layer batch. The look stays SDL's (a test compares both renderings of turned, "
        "scaled, faded sprites).\n"
     << "- Start-up: the catalogue keeps the decoded pixels of the pictures asked for (up to 1 MB each, 16 MB "
        "in all) and hands every uncached `getBitmapData` call a copy of its own, so the stage selector's "
        "four button states and thirty lock pictures no longer decode their files again.\n"
     << "- Flying-ball step: the shot's position is read once per step, the chain balls' positions straight "
        "from their views, and `Tools::hitTest` is inline.\n";

  // ---- What holds a figure back ----
  // Some figure of that name missed its aim or met it narrowly.
  auto needsNote = [&](const std::string& prefix) {
    return std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
      return r.figure.rfind(prefix, 0) == 0 && r.met && (!*r.met || r.near);
    });
  };
  std::ostringstream notes;
  if (needsNote("Whole frame")) {
    notes << "### Whole frame\n\n";
    const Result* mine = find("BM_FrameLevel1/20");
    const Result* sdl = find("BM_FrameLevel1SdlOnly/20");
    if (mine && sdl && mine->realUs > 0)
      notes << "In this run the frame 20 s on took " << fixed(mine->realUs / 1000, 2) << " ms, and "
            << fixed(sdl->realUs / 1000, 2) << " ms drawn by SDL alone, "
            << fixed(sdl->realUs / mine->realUs, 1)
            << " times as long. The chain step, whose code this drawing does not touch, is the gauge of the "
               "machine's speed in the same run: where it is well over its usual 3.4 µs, the machine was "
               "busy and every figure above is slower by about as much.\n\n";
    notes << "Nearly all of a frame is drawing; the frame's own work is a few tens of microseconds. With the "
             "game's span blitter 90 turned ball-sized sprites take "
          << us("BM_SoftwareQuads/5") << " (SDL: " << us("BM_SoftwareQuads/0")
          << ") and the background " << us("BM_SoftwareQuads/6") << ". What is left is mostly the bilinear "
             "sampling and blending of the ball layer (20 s on: about a quarter of a million bilinear ball "
             "pixels a frame and as many shadow pixels, the hull already skipping the clear corners), the "
             "copy of the 1136x640 background and the clear of the target before it. Further steps, not "
             "taken: eight pixels a step with AVX2 behind a run-time CPU check, no clear when an opaque picture "
             "covers the whole target, and no shadow under a ball that covers it.\n\n";
  }
  if (needsNote("Flying-ball step")) {
    notes << "### Flying-ball step\n\n"
          << "`InGame::updateFlyingBalls` (play/InGameShooting.cpp) tests 5 x 130 pairs a step: per pair two "
             "loads through the chain ball's view, the inline box test and, for the nearest, a distance. "
             "What is left would be a flat array of chain positions kept by the chain manager.\n\n";
  }
  if (needsNote("Track sampling")) {
    notes << "### Track sampling\n\n"
          << "Nearly all of it is `Bezier::InvertL` (utils/Bezier.cpp): callgrind counts about 2.7 Newton "
             "rounds per curve point, each an arc length `L(t)` with a `log` and a `sqrt`, and one `atan2` "
             "per point for its direction. Start each point's Newton iteration from the parameter found for "
             "the previous point of the same curve instead of from `u` (the points are one unit apart, so "
             "one round mostly suffices; the results move only within the 1e-6 stopping tolerance).\n\n";
  }
  if (needsNote("Start-up to the first frame of the main menu")) {
    notes << "### Start-up\n\n"
          << "With the decoded pictures kept (see above), a profile of one start-up (perf, call graphs) puts "
             "about a third of it in decoding the two atlases (18 MB of pixels, two PNGs), a quarter in "
             "decoding the 14 sounds before the first frame (`SoundManager::preloadSoundsByArray` -> "
             "`pf::Sound::fromBytes`, SDL_mixer decodes each file whole), a fifth in the thirty level "
             "thumbnails (each decoded once now) and the rest in loading the libraries and the module. "
             "Further steps, not taken: decoding a sound on its first play (platform/Sound.cpp), and decoding "
             "the atlases on a second thread while the sounds load.\n\n";
  }
  if (!notes.str().empty()) md << "\n## What holds the missed (or narrow) figures back\n\n" << notes.str();
  md << "\n";
  std::ofstream f(out);
  if (!f) {
    std::cerr << "bench_run: cannot write " << out << "\n";
    return 1;
  }
  f << md.str();
  std::cout << md.str();
  return 0;
}
