// Whole runs of the game and the performance report. Times start-up (process
// start to the first frame of the main menu, and of level 1) over repeated
// headless runs, reads the peak memory of a long autoplayed level from the
// child's resource usage, reads the JSON results of the in-process
// benchmarks, and writes the report in Markdown with every figure against
// its aim.
//
// With --window (a display in DISPLAY, e.g. Xvfb) it also runs the game in a
// real window with each renderer, on the static menu and in level 1 played
// by the bot, and the LÖVE peer scene (bench/love) beside it. With
// --large-display (a second display with a 2560x1440 screen and a window
// manager) it also plays level 1 in desktop fullscreen there; with
// --large-window (no window manager, so no fullscreen) in a 2560x1440 window.
//
// With --floor it times a bare SDL2 start-up (bench_floor_start) in turns
// with the game's, so the start-up figure is also a ratio to this machine's
// floor. --figures writes every figure as JSON; --compare reads such a file
// of an earlier run and prints each figure against it, flagging those more
// than 20% worse (every figure is a cost: lower is better). --page reads the
// page's figures written by web/bench.mjs; --no-page WHY says in the report
// why there are none. The shell's check of the module's digest is also
// timed on its own, as a part of the start-up, and --stripped names a copy of
// the game without debug information (as a package installs it) whose
// start-up runs in turns with the others.
//
//   bench_run --game build/bin/marble-vortex --out docs/performance.md
//             [--runs N] [--rss-frames N] [--json FILE]... [--command TEXT] [--commit TEXT]
//             [--pinned CORE] [--window] [--love DIR] [--assets DIR]
//             [--floor PROGRAM --data DIR] [--large-display DISPLAY [--large-window]]
//             [--figures FILE.json] [--compare OLD.json] [--page FILE.json | --no-page WHY]
//             [--stripped PROGRAM]
//   bench_run --compare OLD.json --against NEW.json   (no runs: the comparison only)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

#include "platform/ModuleDigest.h"

namespace {

namespace fs = std::filesystem;

// ---- A small JSON reader, enough for Google Benchmark's output ------------

struct Json;
using JsonObject = std::map<std::string, Json>;
using JsonArray = std::vector<Json>;
// One parsed JSON value, whose type is the alternative that v holds; a default-made Json is null.
// The three accessors answer a wrong type with nothing instead of throwing, so a reader can ask
// for a field without first checking what kind of value it has.
struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> v;
  // Gives nullptr both when the value is not an object and when the key is missing. The pointer
  // leads into this object's own map, so it stays good only while the parsed tree lives and is not
  // changed.
  const Json* get(const std::string& key) const {
    const auto* o = std::get_if<JsonObject>(&v);
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
  }
  // There is no conversion: a number written as a string, or a bool, gives nullopt. readResults
  // relies on this to tell counters from other extra fields.
  std::optional<double> number() const {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
  }
  // A missing string and an empty one look the same to the caller, since anything but a string
  // gives an empty result. That is why readResults skips entries whose name comes back empty.
  std::string string() const {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
  }
};

// A recursive descent reader over one text, with a single position i_ that moves forward as parts
// are recognised. A failure at any depth comes back up as nullopt through each caller, so there is
// no partial tree. Nesting in the text becomes recursion of value().
class JsonReader {
 public:
  // Keeps a reference and no copy, so the text must outlive the reader. Both callers hold the text
  // in a local variable for this reason. The tree that comes back owns its strings and may outlive
  // the text.
  explicit JsonReader(const std::string& text) : s_(text) {}
  // The text must be exactly one value with nothing but white space round it: "{} x" is refused,
  // because after the object i_ stops at the x, short of the end.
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
  // Skips white space, then takes c if it is next. On a mismatch the character is left in place,
  // so a caller may try another: value() tries ',' and, when that fails, the closing bracket at
  // the same position.
  bool eat(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Reads a quoted string and leaves i_ just after the closing quote. It fails if the next
  // character after white space is not a quote, which is also how value() finds an object key that
  // is missing.
  std::optional<std::string> str() {
    if (!eat('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      // A backslash takes the character after it along, so an escaped quote does not end the loop.
      // A backslash as the very last character of the text is added as it is, and the check after
      // the loop then refuses the string as unclosed.
      if (c == '\\' && i_ < s_.size()) {
        char e = s_[i_++];
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case 'u':
            out += '?';
            i_ = std::min(s_.size(), i_ + 4);
            break;
          // The character itself is the right result for an escaped quote, backslash or slash.
          default:
            out += e;
        }
      } else {
        out += c;
      }
    }
    // The loop also ends when the text runs out, so this tells an unclosed string from one that
    // ended at its quote.
    if (i_ >= s_.size()) return std::nullopt;
    ++i_;
    return out;
  }
  // Picks the form from the first character: an object, an array, a string, one of three words, or
  // else a number. Each branch leaves i_ just past what it read, which lets the loops below go
  // straight on to a comma or a closing bracket.
  std::optional<Json> value() {
    skip();
    if (i_ >= s_.size()) return std::nullopt;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      JsonObject o;
      // The empty object needs its own exit, since the loop below demands a key at once. The empty
      // array has the same exit further down.
      if (eat('}')) return Json{o};
      // A comma promises another member, so "{\"a\":1,}" fails: after the comma str() meets the
      // brace and gives nullopt.
      do {
        auto k = str();
        if (!k || !eat(':')) return std::nullopt;
        auto v = value();
        if (!v) return std::nullopt;
        // emplace leaves an existing key alone, so of two members with the same name the first one
        // counts.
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
      // compare cuts the range at the end of the text, so a text that ends in "tru" is a plain
      // mismatch and does not throw.
      if (s_.compare(i_, n, word) == 0) {
        i_ += n;
        // The first letter is enough to tell the three words apart once one of them has matched in
        // full: n is null, t is true, and what remains is false.
        if (word[0] == 'n') return Json{nullptr};
        return Json{word[0] == 't'};
      }
    }
    char* end = nullptr;
    // strtod can run on the buffer in place because c_str() ends in a zero byte, and it stops at
    // the first character that cannot belong to a number. It takes more than strict JSON does,
    // such as inf and nan.
    const double d = std::strtod(s_.c_str() + i_, &end);
    // No character was used, so what stands here is no value of any kind. Without this check a
    // stray character would be read as 0.
    if (end == s_.c_str() + i_) return std::nullopt;
    i_ = static_cast<size_t>(end - s_.c_str());
    return Json{d};
  }
  const std::string& s_;
  // The one piece of state: the index of the next unread character, at most the size of the text.
  size_t i_ = 0;
};

// ---- Benchmark results ----------------------------------------------------

// One benchmark entry: times in microseconds and its counters.
struct Result {
  // Microseconds, except for entries that are coefficients of variation: there the two time fields
  // hold the bare ratio, which spread() reads back from this field.
  double realUs = 0;
  double cpuUs = 0;
  // The numeric fields of the entry that are not part of the library's own set, for example
  // "step", "drawCalls" or "nsPerPixel", in whatever unit the benchmark gave them.
  std::map<std::string, double> counters;
  std::string label;
};

// Entries by name ("BM_X/20"; aggregates keep their suffix, "BM_X/20_median").
std::map<std::string, Result> results;
std::string benchmarkContext;  // from the first file: the library's view of the machine

// Brings a time to microseconds: 3400 ns becomes 3.4 and 2 ms becomes 2000. A unit that is none of
// the three, "us" among them, leaves the value as it is.
double toMicro(double v, const std::string& unit) {
  if (unit == "ns") return v / 1000;
  if (unit == "ms") return v * 1000;
  if (unit == "s") return v * 1e6;
  return v;
}

// Adds one file's entries to the global results, so several files build up one table. It gives
// false when the file cannot be read, is not JSON or has no "benchmarks" array. main goes on
// regardless, and the figures that are then absent show up in the report as "not measured".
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
  // The first file that yields a context describes the machine and later ones leave it alone. Each
  // part is added only if the field is there, so the text can be shorter or stay empty, and then
  // the report leaves its line out.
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
  // The fields that the benchmark library writes for an entry itself. Whatever number is found
  // outside this list is taken as a counter, so a field missing here, such as "iterations", would
  // turn up among the counters.
  static const char* known[] = {"name",
                                "family_index",
                                "per_family_instance_index",
                                "run_name",
                                "run_type",
                                "repetitions",
                                "repetition_index",
                                "threads",
                                "iterations",
                                "real_time",
                                "cpu_time",
                                "time_unit",
                                "aggregate_name",
                                "aggregate_unit",
                                "label",
                                "error_occurred",
                                "error_message"};
  for (const Json& b : *arr) {
    const auto* o = std::get_if<JsonObject>(&b.v);
    if (!o) continue;
    const std::string name = b.get("name") ? b.get("name")->string() : "";
    if (name.empty()) continue;
    // A benchmark that reported an error is named on stderr and gets no entry. find() then gives
    // nullptr for it, and its row says "not measured" instead of showing a time from a broken run.
    if (const Json* err = b.get("error_occurred");
        err && std::get_if<bool>(&err->v) && std::get<bool>(err->v)) {
      std::cerr << "bench_run: " << name
                << " failed: " << (b.get("error_message") ? b.get("error_message")->string() : "") << "\n";
      continue;
    }
    // Coefficients of variation are ratios, not times.
    const bool ratio = b.get("aggregate_unit") && b.get("aggregate_unit")->string() == "percentage";
    const std::string unit = b.get("time_unit") ? b.get("time_unit")->string() : "ns";
    Result r;
    // A ratio must not go through toMicro: a coefficient of 0.03 in an entry whose unit is "ns"
    // would be divided by 1000 and show as a spread of 0%.
    r.realUs = ratio ? b.get("real_time")->number().value_or(0)
                     : toMicro(b.get("real_time")->number().value_or(0), unit);
    r.cpuUs = ratio ? b.get("cpu_time")->number().value_or(0)
                    : toMicro(b.get("cpu_time")->number().value_or(0), unit);
    if (b.get("label")) r.label = b.get("label")->string();
    for (const auto& [k, v] : *o) {
      const std::string& key = k;  // clang 14 cannot capture a structured binding
      if (std::find_if(std::begin(known), std::end(known), [&](const char* n) { return key == n; }) !=
          std::end(known))
        continue;
      if (auto d = v.number()) r.counters[k] = *d;
    }
    // Plain assignment, so when a name comes twice, in one file or across files, the later entry
    // replaces the earlier one whole, counters included.
    results[name] = r;
  }
  return true;
}

// The median of repetitions if there were any, else the single run.
const Result* find(const std::string& name) {
  // Asked for "BM_X/20", it looks for "BM_X/20_median" and then for "BM_X/20" itself. The pointer
  // leads into the global map, whose entries stay where they are when others are added; main has
  // read all its files before the first lookup.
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
  // The field's name says microseconds, but for a "_cv" entry readResults stored the bare ratio:
  // 0.03 means 3%.
  return it->second.realUs;
}

// ---- Whole runs -----------------------------------------------------------

struct RunResult {
  // True only for a normal exit with status 0. The other fields are filled for any child that was
  // reaped, so a caller has to look here before it uses a time.
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;  // user + system of the child and all its threads
  // In kilobytes, as Linux gives ru_maxrss, so a division by 1024 gives the MB of the report.
  long maxRssKb = 0;
  // The exit status, or -1 if the child could not be started or reaped or was ended by a signal.
  // 127 is what the child gives when the program could not be executed.
  int status = -1;
};

// Runs the program with args, output to /dev/null (or stdout to outFile); the
// wall time from fork to reaping, the child's CPU time and peak resident set.
RunResult runChild(const std::vector<std::string>& args, const std::string& outFile = {}) {
  RunResult r;
  // execv wants an array of pointers to non-const characters closed by a null pointer. The
  // pointers lead into the strings of args, which live until this function returns and so outlast
  // the fork.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    // From here on this is the child. Both outputs go to /dev/null first, and a wanted file then
    // takes over stdout alone. In the other order /dev/null would replace the file again.
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    if (!outFile.empty()) {
      const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, 1);
    }
    // execv does not search PATH, so the first argument must be a path to the program. On success
    // it does not return.
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit ends the child without running the exit handlers or
    // flushing the stream buffers it copied from the parent, which could otherwise print the
    // parent's pending output a second time.
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  // wait4 gives the resource usage of this one child. A total over all children would mix in the
  // earlier runs, and its peak memory would be the largest run so far instead of this one.
  if (wait4(pid, &status, 0, &ru) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKb = ru.ru_maxrss;
  // Seconds and microseconds are summed apart and joined at the end: 1 s and 700000 µs of user
  // time with 0 s and 500000 µs of system time give 1 + 1.2 = 2.2 s. With several busy threads
  // this can exceed the wall time.
  r.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.ok = r.status == 0;
  return r;
}

// Works on its own copy, so the caller's order survives the sort. An empty list gives 0, which the
// start-up code uses to mean that a program was not run. {4, 1, 3} gives 3 and {4, 1, 3, 2} gives
// 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Formats with a set number of decimals, rounded: fixed(3.14159, 2) is "3.14". The size given to
// snprintf limits the text to 63 characters.
std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// Frame of the first trace line holding every one of the parts, or 0.
long firstFrameWith(const std::string& traceFile, const std::vector<std::string>& parts) {
  // A plain text search, not a parse: each part must stand in the line exactly as the game writes
  // it, down to the absence of spaces after the colon. The parts may come in any order but must
  // share one line.
  std::ifstream in(traceFile);
  std::string line;
  while (std::getline(in, line)) {
    bool all = std::all_of(parts.begin(), parts.end(),
                           [&](const std::string& p) { return line.find(p) != std::string::npos; });
    if (!all) continue;
    // The 8 is the length of "\"frame\":", so the number is read from just behind the colon: a
    // line with "frame":37 gives 37.
    const auto at = line.find("\"frame\":");
    if (at == std::string::npos) return 0;
    return std::strtol(line.c_str() + at + 8, nullptr, 10);
  }
  return 0;
}

// The result of timing one start-up, used for the headless runs and, filled in by main, for those
// in a window. The game's times are whole runs from fork to reaping, so they include the exit.
struct StartUp {
  long frame = 0;       // the frame the screen first shows
  double medianMs = 0;  // whole runs of that many frames
  double minMs = 0, maxMs = 0;
  int runs = 0;
  // The largest peak over the timed runs of the game, not a median.
  long rssKb = 0;
  double floorMedianMs = 0;  // the floor program, run in turns with the game (0: not run)
  // Filled only by the windowed runs in main; timeStartUp leaves it at 0, which the report takes
  // as no figure.
  long floorRssKb = 0;
  double strippedMedianMs = 0;  // the stripped copy of the game, in turns as well (0: not run)
};

// The common options of a headless run with its own fresh store.
std::vector<std::string> baseArgs(const std::string& game, const fs::path& work, int n) {
  // The store is wiped and made anew, so no run starts with what an earlier one saved. The number
  // n keeps the folders of different runs apart; a number used twice costs nothing but the old
  // folder.
  const fs::path store = work / ("store-" + std::to_string(n));
  fs::remove_all(store);
  fs::create_directories(store);
  // The seed is the same for each run, which lets a frame number found by one run be used by the
  // next.
  return {game, "--headless", "--fast", "--no-ads", "--seed", "1", "--store", store.string()};
}

// Finds the frame at which the wanted screen shows with one traced run, then times whole runs that
// end at that frame. The result is nullopt if the probe fails, if the marker does not show, or if
// any timed run of the game fails. A failed floor or stripped run is dropped and the rest go on.
std::optional<StartUp> timeStartUp(const std::string& game, const fs::path& work,
                                   const std::vector<std::string>& extra,
                                   const std::vector<std::string>& marker, int runs,
                                   const std::vector<std::string>& floor = {},
                                   const std::string& stripped = {}) {
  // Static, so the numbering of the stores goes on from one call to the next and the menu's and
  // level 1's runs do not share folders.
  static int counter = 0;
  StartUp s;
  // A probe run with a trace finds the frame the screen first shows.
  const fs::path trace = work / "probe.trace";
  auto args = baseArgs(game, work, counter++);
  args.insert(args.end(), extra.begin(), extra.end());
  // The probe may run for 120 frames, so a screen that first shows later than that counts as not
  // found.
  for (const char* a : {"--frames", "120", "--trace"}) args.push_back(a);
  args.push_back(trace.string());
  if (!runChild(args).ok) return std::nullopt;
  s.frame = firstFrameWith(trace.string(), marker);
  // firstFrameWith gives 0 when nothing matched, and a frame limit taken from that would time no
  // start-up at all.
  if (s.frame <= 0) return std::nullopt;
  std::vector<double> ms, floorMs, strippedMs;
  // One timed run of the given program, the game or its stripped copy. It takes the same extra
  // arguments as the probe, since the frame number holds only for the same path through the game,
  // and it leaves out the trace, so writing that file is not timed.
  auto start = [&](const std::string& program) {
    auto a = baseArgs(program, work, counter++);
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back("--frames");
    a.push_back(std::to_string(s.frame));
    return runChild(a);
  };
  for (int i = 0; i < runs; ++i) {
    // In turns, so that all meet the same load on a shared machine.
    if (!floor.empty()) {
      const RunResult f = runChild(floor);
      if (f.ok) floorMs.push_back(f.seconds * 1000);
    }
    if (!stripped.empty()) {
      const RunResult c = start(stripped);
      if (c.ok) strippedMs.push_back(c.seconds * 1000);
    }
    const RunResult r = start(game);
    // One failed run of the game discards the whole measurement, so a median given in the report
    // covers as many runs as were asked for.
    if (!r.ok) return std::nullopt;
    ms.push_back(r.seconds * 1000);
    s.rssKb = std::max(s.rssKb, r.maxRssKb);
  }
  s.runs = runs;
  // Both lists may be empty, because the program was not given or failed each time. The median is
  // then 0, and the report leaves out the rows that need it.
  s.floorMedianMs = median(floorMs);
  s.strippedMedianMs = median(strippedMs);
  s.medianMs = median(ms);
  // The list cannot be empty here: main asks for at least one run, and a failed one has already
  // returned. Dereferencing the smallest element depends on that.
  s.minMs = *std::min_element(ms.begin(), ms.end());
  s.maxMs = *std::max_element(ms.begin(), ms.end());
  return s;
}

// The shell's check of the game module's digest, timed on its own: the
// module beside the game that has a ".sha256" digest.
struct ModuleCheck {
  // mb is the size of the module in units of 1048576 bytes, and medianMs the time of one check of
  // it.
  double mb = 0, medianMs = 0;
  int runs = 0;
};

// Looks in the game's own folder for a file ending in ".so.sha256" and times the check of the
// module it belongs to. The first such file the folder gives is the one used. With no such file,
// or when the check fails, there is no result and the report has no row for it.
std::optional<ModuleCheck> timeModuleCheck(const std::string& game, int runs) {
  const std::string suffix = ".so.sha256";
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
  // an exception, and so ends in nullopt.
  for (const auto& e : fs::directory_iterator(fs::path(game).parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    // The size test comes first because the subtraction after it would wrap round for a name
    // shorter than the suffix. A name that is nothing but the suffix is passed over too.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // Cuts off ".sha256" and keeps ".so": "game.so.sha256" leads to "game.so" in the same folder.
    const fs::path module = e.path().parent_path() / name.substr(0, name.size() - std::strlen(".sha256"));
    ModuleCheck m;
    m.mb = static_cast<double>(fs::file_size(module, ec)) / 1048576.0;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      std::string why;
      // The check runs in this process, so no program start is in the time. The reason for a
      // failure is asked for and dropped; the caller learns only that there is no figure.
      if (!pf::checkModuleDigest(module.string(), &why)) return std::nullopt;
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    m.runs = runs;
    m.medianMs = median(ms);
    return m;
  }
  return std::nullopt;
}

// ---- The page's figures (web/bench.mjs) ---------------------------------------

struct PageFigures {
  // The medians come ready-made from the page's own file, while the per-load lists are kept beside
  // them so that the report can show their range.
  int loads = 0;
  double downloadBytes = 0, firstMenuMs = 0, longestTaskMs = 0, wasmBytes = 0, fps = 0;
  std::vector<double> firstMenuEach, longestTaskEach;
  double longTasksMedian = 0;  // tasks over 50 ms after the first frame, a load
  std::vector<std::string> problems;
  std::map<std::string, double> responses;  // bytes by path, of the first load
  // Each load's longest task after the menu: its length and what came just before it.
  std::vector<std::string> longestWhen;
};

// The file web/bench.mjs wrote, or nullopt with *why set.
std::optional<PageFigures> readPage(const std::string& file, std::string* why) {
  // A file that does not open leaves the stream in a failed state, and doc is then empty without
  // an attempt to parse. main passes the text behind its "not measured" row as why, so the reason
  // given here lands in the report.
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  auto doc = in ? JsonReader(text).document() : std::nullopt;
  // Looks up a number and takes a null object as well, so a missing parent, a missing key and a
  // value of another type all give nullopt.
  auto number = [&](const Json* j, const char* key) {
    const Json* v = j ? j->get(key) : nullptr;
    return v ? v->number() : std::nullopt;
  };
  const auto* runs = doc && doc->get("runs") ? std::get_if<JsonArray>(&doc->get("runs")->v) : nullptr;
  // The test of doc must come first, since the later ones dereference it. A file passes with at
  // least one load, the first menu time and the download size; the figures read below are 0 when
  // the file lacks them.
  if (!doc || !runs || runs->empty() || !number(&*doc, "firstMenuMs") || !number(&*doc, "downloadBytes")) {
    *why = "no page figures in " + file;
    return std::nullopt;
  }
  PageFigures p;
  p.loads = static_cast<int>(runs->size());
  p.downloadBytes = number(&*doc, "downloadBytes").value_or(0);
  p.firstMenuMs = number(&*doc, "firstMenuMs").value_or(0);
  p.longestTaskMs = number(&*doc, "longestTaskAfterMenuMs").value_or(0);
  p.wasmBytes = number(&*doc, "wasmBytesInPlay").value_or(0);
  p.fps = number(&*doc, "fps").value_or(0);
  std::vector<double> counts;
  // The per-load lists get an entry for each load, with 0 for an absent value, so their length
  // equals the number of loads and their smallest and largest values exist.
  for (const Json& r : *runs) {
    p.firstMenuEach.push_back(number(&r, "firstMenuMs").value_or(0));
    p.longestTaskEach.push_back(number(&r, "longestTaskAfterMenuMs").value_or(0));
    const Json* late = r.get("longTasksAfterMenu");
    const auto* list = late ? std::get_if<JsonArray>(&late->v) : nullptr;
    // A load without the list counts as one with no long task, so it still takes part in the
    // median.
    counts.push_back(list ? static_cast<double>(list->size()) : 0);
    if (const Json* probs = r.get("problems"))
      if (const auto* a = std::get_if<JsonArray>(&probs->v))
        for (const Json& t : *a) p.problems.push_back(t.string());
    // The sizes are taken from the first load that lists any, and later loads are passed over, so
    // the sizes of different loads do not get mixed.
    if (const auto* o = r.get("responses") ? std::get_if<JsonObject>(&r.get("responses")->v) : nullptr;
        o && p.responses.empty())
      for (const auto& [path, bytes] : *o) p.responses[path] = bytes.number().value_or(0);
    // The click or key the longest task came after (in ms after the menu's trace line).
    const Json* longest = nullptr;
    if (!list) continue;
    // Finds the longest task of the load. The comparison is between optionals, where an absent
    // number is less than any present one, so a task without a length cannot replace one that has
    // it.
    for (const Json& t : *list)
      if (!longest || number(&t, "ms") > number(longest, "ms")) longest = &t;
    if (!longest) continue;
    const double at = number(longest, "atMs").value_or(0);
    std::string after = "the menu's first frame";
    // The menu's first frame is time zero, so until a click is found closer to the task, the
    // distance is the task's own start time.
    double since = at;
    // The keys are the names in the load's "clicksAfterMenuMs" object, and the texts complete the
    // phrase "ms after" in the report.
    static const std::pair<const char*, const char*> clicks[] = {
        {"play", "the click on Play"},
        {"normal", "Return on the difficulty question"},
        {"level1", "the click on level 1"}};
    for (const auto& [key, what] : clicks) {
      const auto t = number(r.get("clicksAfterMenuMs"), key);
      // Keeps the latest click that is not after the task. For a task at 5000 ms with clicks at
      // 900, 2000 and 4700 ms the distances are 4100, 3000 and 300, so the task is put down to the
      // third.
      if (t && *t <= at && at - *t < since) {
        since = at - *t;
        after = what;
      }
    }
    // Gives a text such as "84 ms, 12 ms after the click on Play". Loads without a long task add
    // nothing, and the report compares this list's length with the number of loads to say so.
    p.longestWhen.push_back(fixed(number(longest, "ms").value_or(0), 0) + " ms, " + fixed(since, 0) +
                            " ms after " + after);
  }
  p.longTasksMedian = median(counts);
  return p;
}

// ---- Runs in a real window ---------------------------------------------------

// A number that follows `key` on the last line of a file that holds it ("Presented 812 frames").
long numberAfter(const fs::path& file, const std::string& key) {
  // Reads to the end and keeps the last match, where firstFrameWith stops at its first. A missing
  // file or key gives -1.
  std::ifstream in(file);
  std::string line;
  long n = -1;
  while (std::getline(in, line)) {
    const auto at = line.find(key);
    if (at != std::string::npos) n = std::strtol(line.c_str() + at + key.size(), nullptr, 10);
  }
  return n;
}

// What a steady stretch of a windowed run costs: two runs of different
// lengths, so that start-up and exit cancel out in the difference.
struct Steady {
  // Set at the very end, once both runs have succeeded and the longer one took more time. Until
  // then some fields, such as the peak memory, may already be filled and must not be used.
  bool ok = false;
  // 1 is one core kept fully busy. Since the CPU time covers all the game's threads, it can go
  // above 1; noise between the two runs can also push it slightly below 0.
  double cpuShare = 0;        // of one core
  double presentsPerSec = 0;  // frames shown
  // Stays 0 if the longer run presented no more frames than the shorter, as can happen on a screen
  // that stands still.
  double cpuMsPerPresent = 0;
  long maxRssKb = 0;
  std::string drawing;  // the game's log line naming its renderer
};

// The rest of the first line that holds the key, from just behind it. numberAfter takes the last
// such line instead, because the game logs its renderer early and its count of frames at the exit.
std::string lineWith(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.find(key) != std::string::npos) return line.substr(line.find(key) + key.size());
  return {};
}

// Runs the game for two lengths and divides the differences. For 300 and 1200 frames with walls of
// 6 and 21 s, CPU times of 2 and 5 s and 300 and 1200 presents, the share is 3 / 15 = 0.2 of a
// core, the rate 900 / 15 = 60 a second and the cost 3000 / 900 = 3.33 ms a present.
Steady steadyWindow(const std::string& game, const fs::path& work, const std::vector<std::string>& extra,
                    long shortFrames, long longFrames) {
  static int counter = 0;
  Steady st;
  double cpu[2] = {0, 0}, wall[2] = {0, 0};
  long presents[2] = {0, 0};
  const long frames[2] = {shortFrames, longFrames};
  for (int i = 0; i < 2; ++i) {
    const fs::path store = work / ("wstore-" + std::to_string(counter));
    const fs::path log = work / ("wlog-" + std::to_string(counter++) + ".txt");
    fs::remove_all(store);
    fs::create_directories(store);
    // Neither --headless nor --fast is given here, so the run opens its window and keeps its
    // normal pace. The log is what carries the number of presents back to this program.
    std::vector<std::string> args = {game,      "--no-ads",     "--seed", "1",
                                     "--store", store.string(), "--log",  log.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--frames");
    args.push_back(std::to_string(frames[i]));
    const RunResult r = runChild(args);
    if (!r.ok) return st;
    cpu[i] = r.cpuSeconds;
    wall[i] = r.seconds;
    // If the log holds no such line, both entries are -1 and their difference is 0, so no presents
    // are reported.
    presents[i] = numberAfter(log, "Presented ");
    st.maxRssKb = std::max(st.maxRssKb, r.maxRssKb);
    if (st.drawing.empty()) st.drawing = lineWith(log, "Drawing: ");
  }
  const double dw = wall[1] - wall[0];
  // The shares below divide by this difference. If the longer run was not slower, the two cannot
  // be compared, and the result stays not ok.
  if (!(dw > 0)) return st;
  st.cpuShare = (cpu[1] - cpu[0]) / dw;
  st.presentsPerSec = static_cast<double>(presents[1] - presents[0]) / dw;
  // On the static menu both runs may present the same few frames, and the division would then be
  // by zero.
  if (presents[1] > presents[0])
    st.cpuMsPerPresent = (cpu[1] - cpu[0]) * 1000 / static_cast<double>(presents[1] - presents[0]);
  st.ok = true;
  return st;
}

// The LÖVE peer: CPU per frame from two runs of different lengths.
struct Peer {
  // False if LÖVE or its scene is not there, or if either run fails or stops short; the report
  // then says that LÖVE did not run.
  bool ok = false;
  double cpuMsPerFrame = 0;
  double framesPerSec = 0;
};

// The same method of two lengths as steadyWindow, but the cost is per frame asked for. With 120
// and 720 frames and CPU times of 1 and 4 s it is 3000 / 600 = 5 ms a frame.
Peer runPeer(const std::string& loveDir, const std::string& assets, const fs::path& work) {
  Peer p;
  const std::string love = "/usr/bin/love";
  if (access(love.c_str(), X_OK) != 0 || loveDir.empty()) return p;
  const long frames[2] = {120, 720};
  double cpu[2] = {0, 0}, wall[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const fs::path out = work / ("peer-" + std::to_string(i) + ".txt");
    // The scene gets its folder, the atlas picture and its description, the background, the number
    // of balls and the number of frames. Its stdout goes into a file, because the scene prints
    // there how many frames it drew.
    const RunResult r = runChild(
        {love, loveDir, assets + "/spritesheets/VidevOroz-hd.png", assets + "/spritesheets/VidevOroz-hd.xml",
         assets + "/images/x2/stage0001.jpg", "90", std::to_string(frames[i])},
        out.string());
    // An exit status of 0 is not enough: a scene that ended early would make the difference of the
    // frame counts wrong, so the printed count must equal the one asked for.
    if (!r.ok || numberAfter(out, "frames ") != frames[i]) return p;
    cpu[i] = r.cpuSeconds;
    wall[i] = r.seconds;
  }
  const double df = static_cast<double>(frames[1] - frames[0]);
  p.cpuMsPerFrame = (cpu[1] - cpu[0]) * 1000 / df;
  p.framesPerSec = wall[1] > wall[0] ? df / (wall[1] - wall[0]) : 0;
  p.ok = true;
  return p;
}

// ---- The report -------------------------------------------------------------

// Which of the game's vector forms this processor runs: hosts differ between
// runs, and the figures with them.
std::string vectorForms() {
#if defined(__x86_64__) || defined(__i386__)
  // Asks the processor this program runs on and puts the answer in words for the report; it does
  // not look at what the game chose. With AVX2 but no AVX-512F the text names the AVX2 form for
  // the spans and four lanes for the curves. It opens with "; " because it continues the line with
  // the number of cores.
  const bool avx2 = __builtin_cpu_supports("avx2"), avx512 = __builtin_cpu_supports("avx512f");
  return std::string(avx512 ? "; AVX-512F and AVX2"
                     : avx2 ? "; AVX2, no AVX-512F"
                            : "; no AVX2") +
         ": the span code draws on its " + (avx2 ? "AVX2" : "SSE2") + " form and the curve walk takes " +
         (avx512 ? "eight"
          : avx2 ? "four"
                 : "two") +
         " lanes an instruction";
#else
  return "";
#endif
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests whether the line begins with the text. The first core's line is
    // taken for the whole machine. A system whose /proc/cpuinfo has no such line gives "unknown".
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "unknown";
}

// 0.03 becomes " ±3%". With no repetitions the text is empty, so it can be put behind a time
// without a check.
std::string spreadText(const std::string& name) {
  auto cv = spread(name);
  return cv ? " ±" + fixed(*cv * 100, 0) + "%" : "";
}

// One line of the report's main table. A figure that begins with two spaces is a detail of the row
// above it; the table shows it so, and needsNote relies on it to tie the detail to its parent.
struct Row {
  std::string figure;
  std::string measured;
  std::string aim;
  std::optional<bool> met;   // none: no aim
  // Worked out from the measured value alone, so it can also be true for a missed aim. verdict()
  // and needsNote look at met first. For an aim under 5 it starts at 4.5.
  bool near = false;         // met, but within a tenth of the aim
  std::string verdict = {};  // instead of the usual words, e.g. "(not measured)"
};

// The order decides: a text of its own wins, then the lack of an aim, then a miss, and only a met
// aim is looked at for being narrow.
std::string verdict(const Row& r) {
  if (!r.verdict.empty()) return r.verdict;
  if (!r.met) return "(no aim)";
  if (!*r.met) return "**missed**";
  return r.near ? "met, narrowly" : "met";
}

}  // namespace

// Every figure of a run by name, each a cost (lower is better), for --figures and --compare.
std::vector<std::pair<std::string, double>> figures;

void figure(const std::string& name, double value) {
  // Infinity and NaN have no form in JSON, so such a value is dropped. The vector keeps the order
  // of the calls, which is also the order in the file and in the comparison.
  if (std::isfinite(value)) figures.emplace_back(name, value);
}

// Covers the quote and the backslash, the two characters that would break the quoting. A line
// break passes through, so names must not hold one: readFigures takes one figure a line.
std::string jsonEscape(const std::string& t) {
  std::string o;
  for (char c : t) {
    if (c == '"' || c == '\\') o += '\\';
    o += c;
  }
  return o;
}

// One figure a line, so that reading it back needs no JSON library.
bool writeFigures(const std::string& file, const std::string& commit) {
  std::ofstream f(file);
  if (!f) return false;
  f << "{\n  \"commit\": \"" << jsonEscape(commit) << "\",\n  \"figures\": {\n";
  // The last figure goes without a comma, as JSON asks. Values are written with the stream's
  // default six significant digits, so 1234.5678 becomes 1234.57, which is plenty for a threshold
  // of 20%.
  for (size_t i = 0; i < figures.size(); ++i)
    f << "    \"" << jsonEscape(figures[i].first) << "\": " << figures[i].second
      << (i + 1 < figures.size() ? ",\n" : "\n");
  f << "  }\n}\n";
  return static_cast<bool>(f);
}

// The figures of a file written by writeFigures, in order; *commit set from it.
std::vector<std::pair<std::string, double>> readFigures(const std::string& file, std::string* commit) {
  // Depends on the layout that writeFigures gives the file: the commit on a line of its own, then
  // the "figures" line, then one name and value a line. The same JSON in a single line would not
  // be read. An unreadable file gives an empty list, which the callers report.
  std::vector<std::pair<std::string, double>> out;
  std::ifstream in(file);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // The first quote of a line opens its key. Lines without one, the braces, hold nothing to
    // read.
    const auto q1 = line.find('"');
    if (q1 == std::string::npos) continue;
    std::string key;
    size_t at = q1 + 1;
    // Undoes jsonEscape: a backslash is dropped and the character behind it is taken as it is, so
    // an escaped quote does not end the name.
    for (; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      key += line[at];
    }
    // The search starts at the closing quote, so a colon inside a name does no harm.
    const auto colon = line.find(':', at);
    if (colon == std::string::npos) continue;
    const std::string rest = line.substr(colon + 1);
    // This line opens the object and has no value of its own; the keys after it are figures, while
    // those before it are looked at for the commit only.
    if (key == "figures") {
      inside = true;
      continue;
    }
    if (!inside) {
      if (key == "commit" && commit) {
        const auto a = rest.find('"'), b = rest.rfind('"');
        if (a != std::string::npos && b > a) *commit = rest.substr(a + 1, b - a - 1);
      }
      continue;
    }
    char* end = nullptr;
    // strtod stops at the comma that ends the line. The closing lines do not come this far, since
    // they have no quote.
    const double v = std::strtod(rest.c_str(), &end);
    if (end != rest.c_str()) out.emplace_back(key, v);
  }
  return out;
}

// Prints each figure of now against then; the number of figures over 20% worse.
int compareFigures(const std::vector<std::pair<std::string, double>>& then, const std::string& thenCommit,
                   const std::vector<std::pair<std::string, double>>& now, std::ostream& os) {
  // The earlier figures are looked up by name, so the two runs may list theirs in different
  // orders. If a name came twice in the earlier run, its first value counts.
  std::map<std::string, double> old(then.begin(), then.end());
  int worse = 0;
  os << "Against " << (thenCommit.empty() ? std::string("the earlier run") : thenCommit)
     << " (now / then):\n";
  for (const auto& [name, v] : now) {
    auto it = old.find(name);
    if (it == old.end()) {
      os << "  " << name << ": " << fixed(v, 3) << " (new)\n";
      continue;
    }
    // An earlier value of 0 or less cannot serve as a divisor: a cost that has appeared since then
    // counts as infinitely worse, and one that is still 0 as unchanged.
    const double ratio = it->second > 0 ? v / it->second : (v > 0 ? INFINITY : 1);
    // Exactly 1.2 still passes. From 3.4 to 4.2 the ratio is 1.24 and is flagged; from 3.4 to 4.0
    // it is 1.18 and is not.
    const bool flag = ratio > 1.2;
    worse += flag ? 1 : 0;
    os << (flag ? "! " : "  ") << name << ": " << fixed(v, 3) << " / " << fixed(it->second, 3) << " = "
       << fixed(ratio, 2) << (flag ? "  over 20% worse" : "") << "\n";
    // Matched figures are taken out, so what is left after the loop are those of the earlier run
    // that this one did not measure.
    old.erase(it);
  }
  for (const auto& [name, v] : old) os << "  " << name << ": not measured now (was " << fixed(v, 3) << ")\n";
  os << (worse ? std::to_string(worse) + " figure(s) over 20% worse\n" : "No figure over 20% worse\n");
  return worse;
}

// Runs the whole job in a fixed order: options, the comparison-only form, reading the benchmark
// files, the headless runs, the windowed runs, the rows with their aims, and last the report, the
// figures and the comparison. It returns 2 for bad arguments, 1 when a result cannot be written,
// and 0 otherwise, even when aims are missed or runs fail.
int main(int argc, char** argv) {
  std::string game, out, command = "./scripts/bench", commit;
  std::vector<std::string> jsonFiles;
  // An odd number, so the median is the time of a real run and not the mean of two.
  int runs = 11;
  int rssFrames = 5000;
  std::string pinnedCore, loveDir, assets;
  std::string floorProgram, dataDir, figuresOut, compareWith, against, largeDisplay;
  std::string pageFile, noPage, strippedGame;
  bool window = false, largeWindow = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the value of the current option and moves i onto it, so the loop does not read the
    // value as an option. It ends the program if the arguments run out.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "bench_run: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--game")
      game = next();
    else if (a == "--out")
      out = next();
    else if (a == "--json")
      jsonFiles.push_back(next());
    else if (a == "--runs")
      runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--rss-frames")
      rssFrames = std::max(1, std::atoi(next().c_str()));
    else if (a == "--command")
      command = next();
    else if (a == "--commit")
      commit = next();
    else if (a == "--pinned")
      pinnedCore = next();
    else if (a == "--window")
      window = true;
    else if (a == "--love")
      loveDir = next();
    else if (a == "--assets")
      assets = next();
    else if (a == "--floor")
      floorProgram = next();
    else if (a == "--data")
      dataDir = next();
    else if (a == "--large-display")
      largeDisplay = next();
    else if (a == "--large-window")
      largeWindow = true;
    else if (a == "--stripped")
      strippedGame = next();
    else if (a == "--page")
      pageFile = next();
    else if (a == "--no-page")
      noPage = next();
    else if (a == "--figures")
      figuresOut = next();
    else if (a == "--compare")
      compareWith = next();
    else if (a == "--against")
      against = next();
    else {
      std::cerr << "bench_run: unknown option " << a << "\n";
      return 2;
    }
  }
  // This form needs neither a game nor an output file, so it must come before the check for those
  // two. It prints to stdout, which carries no report here.
  if (!compareWith.empty() && !against.empty()) {
    std::string thenCommit, nowCommit;
    auto then = readFigures(compareWith, &thenCommit);
    auto now = readFigures(against, &nowCommit);
    if (then.empty() || now.empty()) {
      std::cerr << "bench_run: no figures in " << (then.empty() ? compareWith : against) << "\n";
      return 2;
    }
    compareFigures(then, thenCommit, now, std::cout);
    return 0;
  }
  if (game.empty() || out.empty()) {
    std::cerr << "usage: bench_run --game PROGRAM --out FILE.md [--json FILE]... [--runs N] [--rss-frames N] "
                 "[--command TEXT] [--commit TEXT]\n";
    return 2;
  }
  for (const auto& f : jsonFiles) readResults(f);

  // The process id in the name keeps two runs at the same time out of each other's stores, logs
  // and traces.
  const fs::path work = fs::temp_directory_path() / ("mv-bench-run-" + std::to_string(::getpid()));
  fs::create_directories(work);

  // Progress goes to stderr throughout, because stdout carries the report.
  std::cerr << "bench_run: start-up to the main menu, " << runs << " runs\n";
  std::vector<std::string> floor;
  // The command line of the floor program: its path and the data folder, by default "data" beside
  // the game. Left empty, it switches the floor off in both start-up measurements.
  if (!floorProgram.empty())
    floor = {floorProgram, dataDir.empty() ? (fs::path(game).parent_path() / "data").string() : dataDir};
  auto menu = timeStartUp(game, work, {}, {"\"event\":\"screen\"", "\"name\":\"menu\"", "\"visible\":true"},
                          runs, floor, strippedGame);
  std::cerr << "bench_run: start-up to level 1, " << runs << " runs\n";
  // Neither the floor nor the stripped copy is passed, so their medians stay 0 and level 1 gets no
  // comparison with them.
  auto level = timeStartUp(game, work, {"--level", "1"},
                           {"\"event\":\"screen\"", "\"name\":\"play\"", "\"visible\":true"}, runs);
  std::cerr << "bench_run: the module's digest check on its own\n";
  const auto moduleCheck = timeModuleCheck(game, runs);
  std::cerr << "bench_run: level 1 played by the bot for " << rssFrames << " frames\n";
  // A number far above those the counter reaches in a usual run, so this store stays apart from
  // the start-up ones.
  auto rssArgs = baseArgs(game, work, 9999);
  for (const std::string& a : {std::string("--level"), std::string("1"), std::string("--autoplay"),
                               std::string("--frames"), std::to_string(rssFrames)})
    rssArgs.push_back(a);
  const RunResult play = runChild(rssArgs);

  // In a real window: the static menu and level 1 with the bot, each renderer.
  Steady menuSoft, menuGpu, levelSoft, levelGpu, levelTexture, levelLarge;
  Peer peer;
  std::optional<StartUp> windowStart;
  if (window) {
    const std::vector<std::string> bot = {"--level", "1", "--autoplay"};
    // Takes the list by value and gives back the longer copy, so bot can serve as the base for
    // each renderer.
    auto with = [](std::vector<std::string> a, const std::string& renderer) {
      a.push_back("--renderer");
      a.push_back(renderer);
      return a;
    };
    std::cerr << "bench_run: the static menu in a window, both renderers\n";
    // The difference is 1200 frames, 20 s at 60 steps a second, over which the few frames drawn at
    // the start no longer count. For level 1 below it is 900 frames, or 15 s.
    menuSoft = steadyWindow(game, work, with({}, "software"), 240, 1440);
    menuGpu = steadyWindow(game, work, with({}, "gpu"), 240, 1440);
    std::cerr << "bench_run: level 1 with the bot in a window, both renderers\n";
    levelSoft = steadyWindow(game, work, with(bot, "software"), 300, 1200);
    levelGpu = steadyWindow(game, work, with(bot, "gpu"), 300, 1200);
    std::vector<std::string> texture = with(bot, "software");
    texture.push_back("--present");
    texture.push_back("texture");
    levelTexture = steadyWindow(game, work, texture, 300, 1200);
    if (!largeDisplay.empty()) {
      // Desktop fullscreen takes the screen's size: the large display's 2560x1440.
      std::cerr << "bench_run: level 1 with the bot at 2560x1440\n";
      // The old value is copied into a string before the variable is set, because the pointer from
      // getenv need not outlive the change. The child takes over this process's environment, so
      // changing it here moves the game to the large display; it is set back before the peer and
      // the start-up runs.
      const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
      ::setenv("DISPLAY", largeDisplay.c_str(), 1);
      std::vector<std::string> large = with(bot, "software");
      if (largeWindow) {
        large.push_back("--screen");
        large.push_back("2560x1440");
      } else {
        large.push_back("--fullscreen");
      }
      levelLarge = steadyWindow(game, work, large, 300, 1200);
      ::setenv("DISPLAY", display.c_str(), 1);
    }
    std::cerr << "bench_run: the LÖVE peer scene\n";
    peer = runPeer(loveDir, assets, work);
    // The number of frames comes from the headless probe, so without that result there is nothing
    // to time here and the report says that the run failed.
    if (menu) {
      std::cerr << "bench_run: start-up to the menu in a window\n";
      std::vector<double> ms, floorMs, strippedMs;
      StartUp w;
      w.frame = menu->frame;
      auto start = [&](const std::string& program, const std::string& name) {
        // The work folder is new for this process and the names carry the round, so each store
        // starts empty without being wiped first.
        const fs::path store = work / name;
        fs::create_directories(store);
        return runChild({program, "--no-ads", "--seed", "1", "--store", store.string(), "--frames",
                         std::to_string(menu->frame)});
      };
      // About half as many rounds as headless, but at least three: with 11 runs it is 5.
      for (int i = 0; i < std::max(3, runs / 2); ++i) {
        // The floor's window form in turns, as the headless floor.
        if (!floor.empty()) {
          const RunResult f = runChild({floor[0], "--window", floor[1]});
          if (f.ok) {
            floorMs.push_back(f.seconds * 1000);
            w.floorRssKb = std::max(w.floorRssKb, f.maxRssKb);
          }
        }
        if (!strippedGame.empty()) {
          const RunResult c = start(strippedGame, "wstripped-" + std::to_string(i));
          if (c.ok) strippedMs.push_back(c.seconds * 1000);
        }
        const RunResult r = start(game, "wstart-" + std::to_string(i));
        // A failure ends the rounds but keeps those already done, unlike timeStartUp, which then
        // gives up. The number of runs is therefore taken from the list below and not from the
        // loop's limit.
        if (!r.ok) break;
        ms.push_back(r.seconds * 1000);
        w.rssKb = std::max(w.rssKb, r.maxRssKb);
      }
      if (!ms.empty()) {
        w.runs = static_cast<int>(ms.size());
        w.floorMedianMs = median(floorMs);
        w.strippedMedianMs = median(strippedMs);
        w.medianMs = median(ms);
        w.minMs = *std::min_element(ms.begin(), ms.end());
        w.maxMs = *std::max_element(ms.begin(), ms.end());
        windowStart = w;
      }
    }
  }
  // Only now are the runs over that write into this folder, and their logs and traces have been
  // read.
  fs::remove_all(work);

  // ---- Figures against their aims ----
  std::vector<Row> rows;
  // A start-up of the copy without debug information against the floor above it, run in turns.
  auto strippedRow = [&](const StartUp& st, const std::string& name) {
    // A median of 0 means that the program was not run or did not succeed. Without both there is
    // no ratio, and no row is added.
    if (st.floorMedianMs <= 0 || st.strippedMedianMs <= 0) return;
    const double ratio = st.strippedMedianMs / st.floorMedianMs;
    rows.push_back(
        {"  for comparison: the same start-up from a copy of the game with its debug information "
         "stripped (as a package installs it), run in turns, against the same floor",
         fixed(st.strippedMedianMs, 0) + " / " + fixed(st.floorMedianMs, 0) + " ms = " + fixed(ratio, 2), "",
         std::nullopt});
    figure(name, ratio);
  };
  // The benchmark reports the counter in seconds for each step: 3.4e-6 becomes 3.4 µs. A missing
  // benchmark and a missing counter both give nullopt.
  auto perStep = [](const std::string& name) -> std::optional<double> {
    const Result* r = find(name);
    if (!r) return std::nullopt;
    auto it = r->counters.find("step");
    if (it == r->counters.end()) return std::nullopt;
    return it->second * 1e6;  // seconds per step
  };
  auto stepRow = [&](const std::string& figure, const std::string& name) {
    // The narrow mark starts at 4.5, a tenth below the aim of 5. When there is no figure the row
    // is entered as missed, so a benchmark that did not run stands out and also brings up the note
    // on its subject.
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
  // Below zero means that none of the frame benchmarks gave a count, so the row can say "not
  // measured" instead of 0.
  double worstDrawCalls = -1;
  for (const FrameCase& f : frames) {
    const Result* r = find(f.name);
    if (!r) {
      rows.push_back({f.figure, "not measured", "< 2 ms", false});
      continue;
    }
    const double ms = r->realUs / 1000;
    // The share is of one frame at 60 a second, 1000 / 60 = 16.67 ms: a time of 0.83 ms gives
    // 5.0%.
    std::string m = fixed(ms, 2) + " ms" + spreadText(f.name) + " = " + fixed(ms / (1000.0 / 60) * 100, 1) +
                    "% of the 16.7 ms frame";
    // A counter that is not there gives -1, which no real count or time can be. It therefore loses
    // to any real value in the max below, whichever of the two draw-call counters a benchmark has.
    auto c = [&](const char* k) {
      auto it = r->counters.find(k);
      return it == r->counters.end() ? -1.0 : it->second;
    };
    if (c("drawUs") >= 0)
      m += " (drawing " + fixed(c("drawUs") / 1000, 2) + " ms, the rest " + fixed(c("frameUs"), 0) + " µs)";
    rows.push_back({f.figure, m, "< 2 ms", ms < 2});
    worstDrawCalls = std::max({worstDrawCalls, c("drawCalls"), c("maxDrawCalls")});
  }
  if (const Result* r = find("BM_Frame130Balls")) {
    const double ms = r->realUs / 1000;
    rows.push_back({"Whole frame drawn headless, all 130 balls of the chain on the screen with their shadows",
                    fixed(ms, 2) + " ms" + spreadText("BM_Frame130Balls"), "< 2 ms", ms < 2, ms >= 1.8});
  } else {
    rows.push_back({"Whole frame drawn headless, 130 balls on the screen", "not measured", "< 2 ms", false});
  }
  if (const Result* r = find("BM_Frame130Balls")) {
    for (const auto& [arg, what] : {std::pair<const char*, const char*>{"0", "SSE2"}, {"1", "AVX2"}}) {
      const Result* f = find(std::string("BM_BlendFloor130Balls/") + arg);
      // The two floors are looked up one by one, so a machine on which one of them did not run
      // still gets the other's row.
      if (!f || f->realUs <= 0) continue;
      const double ratio = r->realUs / f->realUs;
      rows.push_back(
          {std::string("  against the floor: a plain ") + what +
               " source-over blend of the same pixels (and a copy of those it copies)",
           fixed(r->realUs / 1000, 2) + " / " + fixed(f->realUs / 1000, 2) + " ms = " + fixed(ratio, 1),
           "<= 2", ratio <= 2, ratio >= 1.8});
      figure(std::string("130-ball frame / ") + what + " blend floor", ratio);
    }
  }
  {
    // The background fitted to the window, per pixel: the largest window against the game's own size.
    auto perPixel = [](const std::string& name) -> double {
      const Result* r = find(name);
      if (!r) return -1;
      auto it = r->counters.find("nsPerPixel");
      return it == r->counters.end() ? -1 : it->second;
    };
    for (const auto& [arg, what] : {std::pair<const char*, const char*>{"0", "the game's path"},
                                    {"1", "resampled every present (the old way)"}}) {
      const double small = perPixel(std::string("BM_BackgroundAtWindowSize/1136/640/") + arg);
      const double large = perPixel(std::string("BM_BackgroundAtWindowSize/2560/1440/") + arg);
      if (small <= 0 || large <= 0) continue;
      const double ratio = large / small;
      // Only the game's own path has an aim and goes into the figures. The other is there to be
      // compared with, so its row has no aim and cannot call for a note.
      const bool ours = arg[0] == '0';
      rows.push_back(
          {std::string("Background fitted to the window, cost a pixel at 2560x1440 / at 1136x640, ") + what,
           fixed(large, 3) + " / " + fixed(small, 3) + " ns = " + fixed(ratio, 2), ours ? "<= 1.15" : "",
           ours ? std::optional<bool>(ratio <= 1.15) : std::nullopt, ours && ratio >= 1.1});
      if (ours) figure("background a pixel 2560x1440 / 1136x640", ratio);
    }
  }
  if (const Result* r = find("BM_FrameLevel1SdlOnly/20"))
    rows.push_back({"  for comparison: 20 s on, drawn by SDL's software renderer alone (the old way)",
                    fixed(r->realUs / 1000, 2) + " ms" + spreadText("BM_FrameLevel1SdlOnly/20"), "",
                    std::nullopt});
  if (worstDrawCalls >= 0)
    rows.push_back(
        {"Draw calls per frame (most in any frame)", fixed(worstDrawCalls, 0), "< 20", worstDrawCalls < 20});
  else
    rows.push_back({"Draw calls per frame", "not measured", "< 20", false});

  if (const Result* r = find("BM_SampleAllLevelsFromFiles")) {
    const double ms = r->realUs / 1000;
    rows.push_back({"Track sampling of all 25 levels (files read, parsed, sampled)",
                    fixed(ms, 2) + " ms" + spreadText("BM_SampleAllLevelsFromFiles"), "<= 2 ms", ms <= 2,
                    ms >= 1.8});
  } else {
    rows.push_back({"Track sampling of all 25 levels", "not measured", "<= 2 ms", false});
  }
  if (const Result* r = find("BM_SamplePathsOnly"))
    rows.push_back({"  of which the sampling alone (paths already read)", fixed(r->realUs / 1000, 2) + " ms",
                    "", std::nullopt});

  if (menu)
    rows.push_back(
        {"Start-up to the first frame of the main menu (frame " + std::to_string(menu->frame) + ")",
         fixed(menu->medianMs, 0) + " ms (median of " + std::to_string(menu->runs) + ", " +
             fixed(menu->minMs, 0) + "–" + fixed(menu->maxMs, 0) + ")",
         "< 250 ms", menu->medianMs < 250, menu->medianMs >= 225});
  else
    rows.push_back({"Start-up to the main menu", "run failed", "< 250 ms", false});
  if (menu && menu->floorMedianMs > 0) {
    // Both times were taken in turns under the same load, so their ratio moves less from machine
    // to machine than the milliseconds do. 300 ms against a floor of 200 ms is 1.5, which just
    // meets the aim.
    const double ratio = menu->medianMs / menu->floorMedianMs;
    rows.push_back(
        {"  against the floor: a bare SDL2 program that decodes the ball atlas, opens the menu music "
         "for streaming and draws once (bench_floor_start), run in turns",
         fixed(menu->medianMs, 0) + " / " + fixed(menu->floorMedianMs, 0) + " ms = " + fixed(ratio, 2),
         "<= 1.5", ratio <= 1.5, ratio >= 1.35});
    figure("start-up to the menu / floor", ratio);
    figure("start-up floor ms", menu->floorMedianMs);
  }
  if (moduleCheck) {
    rows.push_back(
        {"  of which the shell's check of the game module's SHA-256 (a " + fixed(moduleCheck->mb, 1) +
             " MB module in this build), timed on its own",
         fixed(moduleCheck->medianMs, 0) + " ms (median of " + std::to_string(moduleCheck->runs) + ")", "",
         std::nullopt});
    figure("module digest check ms", moduleCheck->medianMs);
  }
  // Must come before the row for level 1. It adds an indented row, and needsNote counts such a row
  // to the last one that is not indented, which has to be the start-up to the menu.
  if (menu) strippedRow(*menu, "stripped start-up to the menu / floor");
  if (menu) {
    figure("start-up to the menu ms", menu->medianMs);
    figure("peak RSS of a start-up to the menu MB", menu->rssKb / 1024.0);
  }
  if (level) figure("start-up to level 1 ms", level->medianMs);
  if (play.ok) figure("peak RSS level 1 5000 frames MB", play.maxRssKb / 1024.0);
  if (level)
    rows.push_back({"Start-up to the first frame of level 1 (frame " + std::to_string(level->frame) + ")",
                    fixed(level->medianMs, 0) + " ms (median of " + std::to_string(level->runs) + ", " +
                        fixed(level->minMs, 0) + "–" + fixed(level->maxMs, 0) + ")",
                    "", std::nullopt});
  else
    rows.push_back({"Start-up to level 1", "run failed", "", std::nullopt});
  if (play.ok)
    rows.push_back(
        {"Peak memory (RSS), level 1 played by the bot for " + std::to_string(rssFrames) + " frames",
         fixed(play.maxRssKb / 1024.0, 1) + " MB", "<= 80 MB", play.maxRssKb / 1024.0 <= 80,
         play.maxRssKb / 1024.0 >= 72});
  else
    rows.push_back(
        {"Peak memory (RSS)", "run failed (status " + std::to_string(play.status) + ")", "<= 80 MB", false});
  if (menu)
    rows.push_back({"  for comparison: peak RSS of a start-up to the menu",
                    fixed(menu->rssKb / 1024.0, 1) + " MB", "", std::nullopt});

  if (window) {
    // Both values are differences between two runs, so a nearly idle screen can come out slightly
    // below zero. They are held at 0 for display, while the test against the aim uses the raw
    // value.
    auto share = [](const Steady& st) {
      return fixed(std::max(0.0, st.cpuShare) * 100, 1) + "% of a core, " +
             fixed(std::max(0.0, st.presentsPerSec), 1) + " presents a second";
    };
    auto menuRow = [&](const std::string& what, const Steady& st) {
      if (st.ok)
        rows.push_back({"Window, static main menu, " + what, share(st), "< 3% of a core", st.cpuShare < 0.03,
                        st.cpuShare >= 0.027});
      else
        rows.push_back({"Window, static main menu, " + what, "run failed", "< 3% of a core", false});
    };
    menuRow("game's own drawing (software)", menuSoft);
    menuRow("GPU renderer (here llvmpipe)", menuGpu);
    if (levelSoft.ok) {
      // The rate is asked to reach 59 and not the full 60, so small errors in the timing of two
      // runs do not fail it. The narrow mark looks at the CPU share alone, from 0.36, and only
      // when both parts are met.
      const bool met = levelSoft.presentsPerSec >= 59 && levelSoft.cpuShare < 0.40;
      rows.push_back({"Window, level 1 played by the bot, game's own drawing (software)",
                      share(levelSoft) + ", " + fixed(levelSoft.cpuMsPerPresent, 2) + " ms of CPU a frame",
                      "60 presents a second, < 40% of a core", met, met && levelSoft.cpuShare >= 0.36});
    } else {
      rows.push_back(
          {"Window, level 1 played by the bot, software", "run failed", "60 a second, < 40%", false});
    }
    if (levelTexture.ok)
      rows.push_back(
          {"  for comparison: the same, shown through one streaming texture (`--present texture`)",
           share(levelTexture) + ", " + fixed(levelTexture.cpuMsPerPresent, 2) + " ms of CPU a frame", "",
           std::nullopt});
    if (levelGpu.ok)
      rows.push_back({"  for comparison: the same with the GPU renderer (here llvmpipe)",
                      share(levelGpu) + ", " + fixed(levelGpu.cpuMsPerPresent, 2) + " ms of CPU a frame", "",
                      std::nullopt});
    if (peer.ok && levelSoft.ok && peer.cpuMsPerFrame > 0) {
      const double ratio = levelSoft.cpuMsPerPresent / peer.cpuMsPerFrame;
      rows.push_back(
          {"Peer: CPU per frame, ours (level 1, bot, software) / LÖVE 11's (the same scene, 90 balls)",
           fixed(levelSoft.cpuMsPerPresent, 2) + " / " + fixed(peer.cpuMsPerFrame, 2) + " ms = " +
               fixed(ratio, 2) + " (LÖVE drew " + fixed(peer.framesPerSec, 0) + " frames a second)",
           "<= 0.5", ratio <= 0.5, ratio > 0.45});
    } else {
      // This branch is reached when either side is missing, so the text says which: if the peer
      // ran, the fault lies with our own run.
      rows.push_back({"Peer: CPU per frame against LÖVE 11", peer.ok ? "our run failed" : "LÖVE did not run",
                      "<= 0.5", false});
    }
    if (windowStart)
      rows.push_back({"Window, start-up to the first frame of the main menu (frame " +
                          std::to_string(windowStart->frame) + ")",
                      fixed(windowStart->medianMs, 0) + " ms (median of " +
                          std::to_string(windowStart->runs) + ", " + fixed(windowStart->minMs, 0) + "–" +
                          fixed(windowStart->maxMs, 0) + ")",
                      "< 400 ms", windowStart->medianMs < 400, windowStart->medianMs >= 360});
    else
      rows.push_back({"Window, start-up to the main menu", "run failed", "< 400 ms", false});
    if (windowStart && windowStart->floorMedianMs > 0) {
      const double ratio = windowStart->medianMs / windowStart->floorMedianMs;
      rows.push_back(
          {"  against the floor's window form: the same bare SDL2 program with an SDL window, "
           "drawing into its window surface and presenting once (bench_floor_start --window), "
           "run in turns",
           fixed(windowStart->medianMs, 0) + " / " + fixed(windowStart->floorMedianMs, 0) +
               " ms = " + fixed(ratio, 2),
           "<= 1.5", ratio <= 1.5, ratio >= 1.35});
    }
    if (windowStart) strippedRow(*windowStart, "window stripped start-up to the menu / window floor");
    auto rssRow = [&](const std::string& what, const Steady& st) {
      // A failed run adds no row here, as the row for its frames already says so.
      if (!st.ok) return;
      const double mb = st.maxRssKb / 1024.0;
      rows.push_back({"Window, peak RSS, level 1 played by the bot, " + what, fixed(mb, 1) + " MB",
                      "< 150 MB", mb < 150, mb >= 135});
    };
    rssRow("game's own drawing", levelSoft);
    if (levelSoft.ok && windowStart && windowStart->floorRssKb > 0) {
      const double ratio =
          static_cast<double>(levelSoft.maxRssKb) / static_cast<double>(windowStart->floorRssKb);
      rows.push_back({"  against the floor's window form (bench_floor_start --window)",
                      fixed(levelSoft.maxRssKb / 1024.0, 1) + " / " +
                          fixed(windowStart->floorRssKb / 1024.0, 1) + " MB = " + fixed(ratio, 2),
                      "<= 1.3", ratio <= 1.3, ratio >= 1.2});
    }
    rssRow("GPU renderer (llvmpipe)", levelGpu);
    if (!largeDisplay.empty()) {
      const std::string what =
          "Window, level 1 played by the bot, game's own drawing (software), " +
          std::string(largeWindow ? "a 2560x1440 window (no window manager here, so no fullscreen)"
                                  : "2560x1440 desktop fullscreen") +
          " (a second Xvfb with a 2560x1440 screen)";
      if (levelLarge.ok) {
        const bool met = levelLarge.presentsPerSec >= 59 && levelLarge.cpuShare < 0.50;
        rows.push_back(
            {what, share(levelLarge) + ", " + fixed(levelLarge.cpuMsPerPresent, 2) + " ms of CPU a frame",
             "60 presents a second, < 50% of a core", met, met && levelLarge.cpuShare >= 0.45});
        // The whole present's cost a window pixel, large against the game's own 1136x640 window:
        // what a player's CPU pays, where the background row above isolates the copy alone.
        if (levelSoft.ok && levelSoft.cpuMsPerPresent > 0) {
          // Milliseconds times 1e6 are nanoseconds, shared among 3686400 pixels here and 727040
          // below. At 8.3 ms large and 2 ms small that is 2.25 and 2.75 ns, a ratio of 0.82.
          const double large = levelLarge.cpuMsPerPresent * 1e6 / (2560.0 * 1440.0);
          const double small = levelSoft.cpuMsPerPresent * 1e6 / (1136.0 * 640.0);
          const double ratio = large / small;
          rows.push_back(
              {"  CPU a present a window pixel, at 2560x1440 / in the 1136x640 window (the "
               "two runs above)",
               fixed(large, 2) + " / " + fixed(small, 2) + " ns = " + fixed(ratio, 2), "<= 1.15",
               ratio <= 1.15, ratio >= 1.1});
          figure("window CPU a present a pixel 2560x1440 / 1136x640", ratio);
        }
      } else {
        rows.push_back({what, "run failed", "60 presents a second, < 50% of a core", false});
      }
    }
  }

  // The page (web/bench.mjs, run by scripts/bench where the page is built).
  std::optional<PageFigures> page;
  // Without --page the reason comes from --no-page or, failing that, from the default. With it
  // readPage replaces noPage if the file is of no use, so the row below has its reason in each
  // case.
  if (!pageFile.empty()) {
    page = readPage(pageFile, &noPage);
  } else if (noPage.empty()) {
    noPage = "no --page figures given";
  }
  constexpr double kMB = 1048576.0;
  if (page) {
    const double mb = page->downloadBytes / kMB, s = page->firstMenuMs / 1000;
    const double taskMs = page->longestTaskMs, wasmMb = page->wasmBytes / kMB;
    // Gives the smallest and largest value as text: {910, 1040, 980} with scale 0.001 and two
    // digits is "0.91–1.04". The list must not be empty, which readPage sees to by refusing a file
    // without loads.
    auto range = [](const std::vector<double>& v, double scale, int digits) {
      const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      return fixed(*lo * scale, digits) + "–" + fixed(*hi * scale, digits);
    };
    const std::string loads = std::to_string(page->loads);
    rows.push_back({"The page: download, every response of a load through to level 1 in play",
                    fixed(mb, 1) + " MB (" + fixed(page->downloadBytes, 0) + " bytes)", "<= 12 MB", mb <= 12,
                    mb >= 10.8});
    rows.push_back(
        {"The page: first menu frame in headless Chromium (WebGL, SwiftShader), from the request",
         fixed(s, 2) + " s (median of " + loads + " loads, " + range(page->firstMenuEach, 0.001, 2) + ")",
         "<= 1.2 s", s <= 1.2, s >= 1.08});
    // Chromium reports the tasks over 50 ms only: 0 is none.
    rows.push_back(
        {"The page: longest main-thread task after the first menu frame (Play, the stage "
         "selector, level 1, a shot, 3 s of play)",
         (taskMs > 0 ? fixed(taskMs, 0) + " ms" : std::string("none over 50 ms")) + " (median of " + loads +
             " loads, " + range(page->longestTaskEach, 1, 0) + " ms; " + fixed(page->longTasksMedian, 0) +
             (page->longTasksMedian == 1 ? " task" : " tasks") + " over 50 ms a load)",
         "no task over 50 ms", taskMs <= 50});
    rows.push_back({"The page: wasm memory in play", fixed(wasmMb, 0) + " MB", "<= 100 MB", wasmMb <= 100,
                    wasmMb >= 90});
    if (page->fps > 0)
      rows.push_back(
          {"  for comparison: the page's frames a second in level 1", fixed(page->fps, 1), "", std::nullopt});
    figure("page download MB", mb);
    figure("page first menu frame ms", page->firstMenuMs);
    figure("page longest task after the menu ms", taskMs);
    figure("page wasm memory in play MB", wasmMb);
  } else {
    // The row has no met value but a verdict of its own, so the table says "not measured" without
    // counting it as a miss, and needsNote does not ask for a note. The page can be absent by
    // choice, unlike the benchmarks above.
    rows.push_back(
        {"The page: download, first menu frame, longest main-thread task after it, wasm memory in play",
         "not measured: " + noPage, "<= 12 MB, <= 1.2 s, no task over 50 ms, <= 100 MB", std::nullopt, false,
         "**not measured**"});
  }

  if (window) {
    for (const auto& [name, st] : {std::pair<const char*, const Steady*>{"window menu software", &menuSoft},
                                   {"window menu gpu", &menuGpu},
                                   {"window level 1 software", &levelSoft},
                                   {"window level 1 gpu", &levelGpu},
                                   {"window level 1 texture", &levelTexture},
                                   {"window level 1 software 2560x1440", &levelLarge}}) {
      // A run that failed or was not asked for leaves its figures out altogether. A comparison
      // then lists them as not measured, where zeros would look like a gain.
      if (!st->ok) continue;
      figure(std::string(name) + " CPU share", st->cpuShare);
      // On the static menu hardly any frame separates the two runs, and a cost divided by one or
      // two presents would jump from run to run.
      if (st->presentsPerSec > 1) figure(std::string(name) + " CPU ms a present", st->cpuMsPerPresent);
      figure(std::string(name) + " peak RSS MB", st->maxRssKb / 1024.0);
    }
    if (windowStart) figure("window start-up to the menu ms", windowStart->medianMs);
    if (windowStart && windowStart->floorMedianMs > 0) {
      figure("window start-up to the menu / window floor",
             windowStart->medianMs / windowStart->floorMedianMs);
      figure("window start-up floor ms", windowStart->floorMedianMs);
    }
    if (levelSoft.ok && windowStart && windowStart->floorRssKb > 0) {
      figure("window floor peak RSS MB", windowStart->floorRssKb / 1024.0);
      figure("window level 1 software peak RSS / window floor",
             static_cast<double>(levelSoft.maxRssKb) / static_cast<double>(windowStart->floorRssKb));
    }
  }
  // Every in-process benchmark, by its median.
  for (const auto& [name, r] : results) {
    // Means, deviations and spreads are left out, while medians and plain runs stay under their
    // own names. The test looks anywhere in the name, so a benchmark whose own name held one of
    // these endings would be dropped too.
    const bool aggregate = name.find("_mean") != std::string::npos ||
                           name.find("_stddev") != std::string::npos || name.find("_cv") != std::string::npos;
    if (aggregate) continue;
    figure("bench " + name + " µs", r.realUs);
  }

  // ---- Write ----
  std::ostringstream md;
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
  md << "# Performance\n\n";
  md << "Written by `" << command << "` on " << date << (commit.empty() ? "" : " at commit " + commit)
     << ". Every figure below comes from that one run.\n\n";
  md << "## Machine\n\n";
  md << "- CPU: " << cpuModel() << ", " << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores online (nproc)"
     << vectorForms() << "\n";
  if (!benchmarkContext.empty()) md << "- Google Benchmark saw: " << benchmarkContext << "\n";
  double load[3] = {0, 0, 0};
  // Only the first of the three averages is printed, the one over the last minute. The line is
  // left out unless the system gave all three.
  if (getloadavg(load, 3) == 3)
    md << "- Load average at the end of the run: " << fixed(load[0], 1)
       << " (other work shares the machine; the in-process figures are medians of repetitions, run "
          "interleaved at random across each program's benchmarks, ± is their spread)\n";
  md << "- The game's work runs on one thread; the in-process benchmarks ran "
     << (pinnedCore.empty() ? std::string("unpinned (`MV_BENCH_CORE=N` pins them with `taskset`)")
                            : "pinned to core " + pinnedCore)
     << ". Headless frames are drawn by the game's span blitter (and SDL's software renderer for shapes) "
        "into a 1136x640 surface, no GPU.\n";
  if (window) {
    md << "- Windowed runs: Xvfb (1280x800, 24 bits), where the only GL driver is Mesa's llvmpipe, as on a "
          "machine "
          "without a GPU. The game logged: auto picks \""
       << levelSoft.drawing << "\"; `--renderer gpu` gives \"" << levelGpu.drawing
       << "\". CPU time is the game process's own (all its threads, llvmpipe's included), "
          "not the X server's.\n";
  }
  md << "\n";
  md << "## Figures against their aims\n\n";
  md << "| Figure | Measured | Aim | |\n|---|---|---|---|\n";
  // The texts go into the table as they are, so no row may hold a vertical bar, which would start
  // a new column.
  for (const Row& r : rows)
    md << "| " << r.figure << " | " << r.measured << " | " << r.aim << " | " << verdict(r) << " |\n";

  md << "\n## How each is measured\n\n";
  md << "- Chain step: `bench_chain` `BM_ChainStepInPlay`, 130 balls with four gaps (two closing by "
        "magnetism), 64 steps a round.\n";
  md << "- Flying-ball step: `bench_frame` `BM_FlightStep`, the play screen built headless on the iPhone5 "
        "profile (1136x640), level 1 rolled in, five shots held in the air at the free spots closest to the "
        "chain, so each step tests every chain ball and none is caught.\n";
  md << "- Whole frame: `bench_frame` `BM_FrameLevel1`, one `pf::stepFrame()` (timers, tweens, the frame "
        "loop with both sprite layers gathered) and the drawing of the whole stage (background, both layers, "
        "overlays, shooter, bar, buttons) through `pf::Node::render` with `SDL_CreateSoftwareRenderer` and "
        "`RenderContext::softwareTarget` set to its surface, as the headless app draws; draw calls from "
        "`RenderContext::drawCalls`.\n";
  md << "- Track sampling: `bench_sampling` `BM_SampleAllLevelsFromFiles`, all 25 level files read, parsed "
        "and sampled from scratch.\n";
  md << "- Start-up: `bench_run` starts `marble-vortex --headless --fast --no-ads` once with `--trace` to "
        "find the frame of the first `screen` trace line of the menu (or of the play screen with `--level "
        "1`), then times whole runs with `--frames` that many (process start to exit, so the exit is "
        "included), each with a fresh store, and takes the median.\n";
  md << "- Peak RSS: `ru_maxrss` of the child from `wait4`, for `--level 1 --autoplay --frames " << rssFrames
     << "`.\n";
  md << "- 130-ball frame: `bench_frame` `BM_Frame130Balls`, level 1 rolled in, all 130 chain balls spread "
        "evenly over "
        "the whole track (about 31 units apart, so they overlap a little), both layers gathered once, then "
        "only "
        "the drawing of the whole stage timed. Its floor, `BM_BlendFloor130Balls`, blends as many pixels as "
        "the frame's sprites cover (those it blends and those it leaves out under a later ball's opaque "
        "middle) with a bare SSE2 (or AVX2) source-over and copies as many as it copies.\n"
     << "- Background at window size: `bench_frame` `BM_BackgroundAtWindowSize`, the 1136x640 opaque "
        "background fitted to a w x h target as the window's drawing fits the stage, through the game's path "
        "(a kept resample copied) or resampled every present; the cost a pixel at each size.\n"
     << "- Start-up floor: `bench_floor_start` starts SDL as the headless game does, decodes the ball atlas, "
        "opens the menu music for streaming, draws one frame into a surface and exits; run in turns with the "
        "game's start-up runs. The module's digest check: `pf::checkModuleDigest` on the game module beside "
        "`marble-vortex`, called by `bench_run` itself, as many times as the start-up runs. The stripped "
        "copy: `scripts/bench` "
        "copies the program, its platform library and the module, strips their debug information (`strip "
        "--strip-debug`) and writes the module's digest anew, as an install does.\n";
  // The frame counts in this text repeat the arguments given to steadyWindow above, and those of
  // the peer below repeat the ones in runPeer. They are not taken from there, so a change in one
  // place needs the same change in the other.
  if (window) {
    md << "- Windowed figures: each is the difference of two whole runs of the game in the window, 240 and "
          "1440 "
          "frames for the menu, 300 and 1200 frames of level 1 with `--autoplay`, so start-up and exit "
          "cancel "
          "out: CPU time (`ru_utime` + `ru_stime` from `wait4`) over wall time is the share of one core, and "
          "the "
          "frames the game says it presented at its exit (\"Presented N frames\" in its log) over wall time "
          "are "
          "the presents a second. CPU per frame is CPU time over presents.\n";
    md << "- Peer: `love bench/love` (LÖVE 11, our own small Lua program) draws the level-1 background, 90 "
          "rolling "
          "balls from the game's generated ball atlas with their shadows along a loop, one "
          "`love.graphics.draw` a "
          "sprite (LÖVE batches them itself), vsync asked for; 120 and 720 frames, CPU per frame from the "
          "difference. The row gives our CPU per frame (level 1, bot, the game's own drawing) over the "
          "peer's.\n";
    md << "- Windowed start-up: whole runs of `marble-vortex --no-ads --frames N` in the window (N the "
          "menu's first "
          "frame, found headless), process start to exit, median. In turns with them, "
          "`bench_floor_start --window`: the same floor in an SDL window of the game's size, drawn into its "
          "window surface and presented once; its peak RSS is the floor of the windowed memory.\n";
    if (!largeDisplay.empty())
      md << "- 2560x1440: a second Xvfb with a 2560x1440 screen, "
         << (largeWindow ? "no window manager, so `--screen 2560x1440` (a window of the screen's size)"
                         : "openbox as its window manager, so `--fullscreen` fills it")
         << "; level 1 played by the bot, `--renderer software`, the difference of two runs as above. "
            "Its CPU a present over the screen's pixels, against the same for the run in the game's own "
            "1136x640 window, is the cost a pixel of the whole present at the two sizes.\n";
  }
  if (page) {
    md << "- The page: `node web/bench.mjs build-web/` serves the page as `scripts/web` last built it on the "
          "loopback "
          "address and opens it in Debian's headless Chromium (WebGL through SwiftShader, a 1136x640 "
          "viewport): one load to the menu first, not counted (the browser's own start), then "
       << page->loads
       << " loads, each in a fresh browser context (no cache, no saved progress): the first menu frame is "
          "the time from the request to the menu's `screen` trace line; then Play, normal on the "
          "difficulty question, level 1, one shot once the chain has rolled in and 3 s of play, as a "
          "player clicks, with 0.7 s before each click. The download is the body bytes of every response "
          "of the load (MB of 1048576 bytes), the long tasks are Chromium's (main-thread tasks over 50 ms) "
          "that started after the menu's trace line, the wasm memory is the heap's size in play. Each "
          "figure is the median of the loads.";
    // Only the first error is quoted; the others are in the list but not in the report.
    if (!page->problems.empty()) md << " The page logged errors: " << page->problems.front() << ".";
    md << "\n";
  }
  md << "- To profile frames (callgrind counts instructions, steady on a busy machine): `cd build/bin && "
        "valgrind "
        "--tool=callgrind --toggle-collect='*profileFrames*' ./bench_frame --profile 20 60` (60 frames from "
        "20 s "
        "into level 1; add `--bot` for the bot).\n";

  // Renderer paths, measured in the same run: the ground for the notes.
  const char* quadNames[] = {"BM_SoftwareQuads/0", "BM_SoftwareQuads/1", "BM_SoftwareQuads/2",
                             "BM_SoftwareQuads/3", "BM_SoftwareQuads/4", "BM_SoftwareQuads/5",
                             "BM_SoftwareQuads/6"};
  bool anyQuad = false;
  // One case with a result is enough for the section to appear. The table below then skips the
  // cases that have none, and takes each row's text from the label that the benchmark gave itself.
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
     << "- Drawing on a surface of our own (headless, or a window whose only renderer is a software one): "
        "pictures and both sprite layers are drawn by the game's span blitter, `pf::softwareBlit` "
        "(platform/SoftwareBlit.cpp): per quad the inverse affine map, per row one span clipped to the "
        "picture's rectangle and to the octagon around its non-clear texels, 16.16 texel steps, bilinear or "
        "nearest sampling, SDL's blend rule in 16-bit lanes with one multiply a lerp and one a blend, "
        "four pixels a step with SSE2 (the x86-64 baseline) or eight with AVX2, which is chosen where the "
        "CPU has it (a run-time check; not built on Windows, nor in the page); every form draws the plain "
        "one-pixel form's exact pixels. Within a sprite layer, each quad leaves out the pixels that a later "
        "quad drawn at full alpha will set alone: those whose centre samples the later frame's opaque core "
        "(a disk, per atlas frame, where every bilinear tap is opaque), so the frame keeps its pixels "
        "(on the SSE2 and plain forms; AVX2's spans cost less than the subtraction). "
        "A picture at one texel a pixel on whole-pixel offsets is sampled "
        "nearest, and an opaque one at full alpha is copied. The target's clear waits for the first "
        "drawing and is left out when that is an opaque copy covering the whole target (the background).\n"
     << "- A big opaque picture drawn upright at another scale than its own (the background in a window "
        "larger than 1136x640) is resampled once into a kept copy of the target's size and then copied "
        "row by row on every present (platform/ScaledCopy.cpp, two such copies kept; around the picture "
        "the copy holds the clear's black, so a frame that starts with it is cleared in the same pass); "
        "turned, translucent, small or moving pictures are drawn as above.\n"
     << "- The window (platform/Present.cpp): the GPU renderer is asked for with vsync; when it reports "
        "itself as software (SDL's own, or a GL driver named llvmpipe, softpipe or swrast) the game draws "
        "its frame with the span blitter straight into the pixels of SDL's window surface (X11 shared "
        "memory), in their byte order (blue first), so no copy is made on a present; pictures are made in "
        "that order when decoded (red and blue swapped in place once). A window surface of another format "
        "gets a converted copy of an RGBA32 frame; headless frames stay RGBA32. This measured cheaper than "
        "one streaming texture under llvmpipe. `--renderer gpu|software` forces the choice and "
        "`--present surface|texture` the hand-over; the choice is logged.\n"
     << "- Pacing: the loop runs the fixed 60 Hz steps (platform/FrameStepper) and sleeps until the next "
        "one is due; a frame is drawn and presented only after a step and only when the display tree's "
        "signature changed (every visible node's transform, alpha, content and order, a sprite layer's "
        "gathered sprites), or the window was exposed, resized or refocused; a minimised window draws "
        "nothing. The static menu so presents a handful of frames and then none.\n"
     << "- Start-up: the shell checks the game module's SHA-256 against the digest beside it, reading the "
        "whole file (with the CPU's SHA instructions where it has them), and then loads it. The stage "
        "selector's thumbnails are read and decoded on a lane beside the game's thread and the thirteen "
        "effects, in the order loaded, on another (platform/Aside.cpp; the lanes share one malloc arena, "
        "and big blocks live in mappings of their own that go back to the system when freed); the game "
        "thread takes each result when it first needs it, so everything the game logic sees still "
        "happens on its one thread. The menu's other pictures are decoded on the game thread as the menu "
        "is built. A chosen level starts three frames after the choice in every build, its background and "
        "overlays decoding meanwhile; at the first level the two atlases decode then too, on two lanes, "
        "after the menu has let go of its pictures (on the page, which has no threads, the atlases decode "
        "before the menu shows, the lanes' jobs run a few milliseconds a frame from the frame loop, and the "
        "atlases' textures are made in spare frame time). A hidden screen (the menu with the selector and "
        "panels during a level, the play screen in the menus) lets go of the pixels of the pictures only "
        "it shows, keeping their sizes, and decodes them again aside when it shows; a picture drawn before "
        "its decode is back waits for it, never drawn blank (the page keeps its pictures). The two screen "
        "pieces of music (the menu's and the play music) are streamed (`Mix_LoadMUS`, one at a time) from "
        "their files as they play, never decoded whole nor held as bytes; an effect keeps its compressed "
        "bytes beside its samples, so that it decodes again if the audio device reopens. Screens share one "
        "decode of a picture while it is held (no copy per lookup), a picture decoded aside is read from "
        "its file as it decodes (its bytes and its pixels never held at once), and every text field "
        "shares one font.\n"
     << "- Track sampling: each curve point's Newton iteration starts from the parameter "
        "extrapolated from the three points before it, which mostly meets the 1e-6 stopping "
        "tolerance in one round, and its direction is the last one turned by the small angle "
        "between the two tangents (a short series instead of `atan2`). A level's curves are "
        "walked eight side by side in the lanes of one vector, which fills the wait of each point "
        "on the one before: one instruction takes all eight lanes with AVX-512F, or four with "
        "AVX2, where the processor has them (a run-time check; not on Windows nor in the page), "
        "two with SSE2 otherwise. Each lane does a lone walk's arithmetic in every form, so every "
        "point keeps its bits, which a test holds against a hash of all 25 shipped tracks on "
        "every form the processor runs (and level 23's table still holds to its printed digits). "
        "Short coordinates are read without strtod, to the same bit.\n"
     << "- The page (`scripts/web`, Debian's emscripten): built without threads, so a lane's job runs on "
        "the main thread where it is asked for; its own data set (`mv-assetgen --web`: the music at about "
        "64 kbit/s, JPEG quality 75) packed into one file beside the wasm, which compiles while the data "
        "arrives; a 64 MB first heap that grows when needed; WebGL drawing (the game's own blitter into a "
        "2D canvas with `?renderer=2d`).\n";

  // ---- What holds a figure back ----
  // Some figure under that name (a row starting with it, or a row indented
  // under one) missed its aim or met it narrowly.
  auto needsNote = [&](const std::string& prefix) {
    std::string parent;
    for (const Row& r : rows) {
      // Remembers the last row that is not indented, so a detail row is judged under its parent's
      // name. If the start-up to the menu is met but the indented ratio to the floor is missed,
      // the note on start-up is still written.
      if (r.figure.rfind("  ", 0) != 0) parent = r.figure;
      // The prefix must match the beginning of the figure's text as entered above, so rewording a
      // row can silence its note. Rows without an aim are passed over.
      if (parent.rfind(prefix, 0) == 0 && r.met && (!*r.met || r.near)) return true;
    }
    return false;
  };
  // The notes are gathered apart from the report, so their heading can be left out if none is
  // needed.
  std::ostringstream notes;
  if (needsNote("Whole frame") || needsNote("Draw calls")) {
    notes << "### Whole frame headless\n\n";
    const Result* full = find("BM_Frame130Balls");
    const Result* mine = find("BM_FrameLevel1/20");
    const Result* sdl = find("BM_FrameLevel1SdlOnly/20");
    // The comparison needs both times, so it is left out when either benchmark is missing; the
    // general text after it does not depend on this run and is written anyway.
    if (mine && sdl && mine->realUs > 0)
      notes << "In this run the level-1 frame 20 s on took " << fixed(mine->realUs / 1000, 2) << " ms, "
            << fixed(sdl->realUs / 1000, 2) << " ms drawn by SDL alone"
            << (full ? ", and the 130-ball frame " + fixed(full->realUs / 1000, 2) + " ms" : std::string())
            << ". The chain step, whose code no drawing touches, is the gauge of the machine's speed in the "
               "same run: where it is well over its usual 3.4 µs, the machine was busy (or its processor a "
               "slower one, see Machine) and every figure here is slower by about as much.\n\n";
    notes
        << "Nearly all of a frame is drawing, and most of that is the bilinear blended spans of the turned "
           "balls: in an instruction count of the 130-ball frame they are about half of it, and each quad's "
           "set-up (its rows clipped to the picture and the hull, in double precision) about a tenth more. "
           "A turned bilinear pixel loads four texels and weighs them in two rounded steps before the "
           "blend, where the floor loads one; those loads and the offsets that feed them are the hottest "
           "instructions. The frame therefore stays several times its floor, a bare blend of the same "
           "pixels already in the cache. The pixels under a later ball's opaque middle (most of each "
           "shadow and the overlaps of neighbouring balls: 47% of the 130-ball frame's sprite pixels) are "
           "left out, which takes a seventh of the SSE2 frame's instructions and two fifths of the plain "
           "one's; with AVX2 a span's pixels are so cheap that the per-row work of subtracting the covers "
           "(and of working them out) cost more than it saved (the level-1 frame about 5% more "
           "instructions), so that form draws every pixel. Draw calls count every "
           "picture, text and shape node drawn (a sprite layer is one); on this path a call costs a quad's "
           "set-up, not a hand-over to a GPU.";
    // The same frame drawn with each form by force. This sentence appears only when the results
    // hold both, which a processor without AVX2 may not give.
    const Result* sse2 = find("BM_Frame130BallsOnPath/1");
    const Result* avx2 = find("BM_Frame130BallsOnPath/2");
    if (sse2 && avx2)
      notes << " In this run the 130-ball frame took " << fixed(avx2->realUs / 1000, 2)
            << " ms on the AVX2 form, " << fixed(sse2->realUs / 1000, 2)
            << " ms on SSE2 (`BM_Frame130BallsOnPath`).";
    notes << "\n\n";
  }
  if (needsNote("Background fitted")) {
    notes << "### Background at window size\n\n"
          << "The game's path copies the kept resample, so its cost a pixel is a copy's: at 2560x1440 a "
             "frame's copy reads and writes 14 MB, at 1136x640 3 MB, which stays in the caches far more. A "
             "plain `memcpy` of the same bytes measured 1.3–1.6 times slower a pixel at the larger size on "
             "this machine: what is left of the ratio is the memory's, not the drawing's. Streaming "
             "(non-temporal) stores for the large copy, which spare the reading of the target's old lines, "
             "measured no faster here, in this benchmark or in the game at 2560x1440: the copy's source, "
             "14 MB, does not stay in the cache either. The whole present in the game's window is what "
             "a player pays for, and its cost a pixel (the row under 2560x1440) falls as the window "
             "grows, since the sprites, the game's step and the present's own work do not grow with "
             "the pixels.\n\n";
  }
  if (needsNote("Flying-ball step")) {
    notes << "### Flying-ball step\n\n"
          << "`InGame::updateFlyingBalls` (play/InGameShooting.cpp) tests 5 x 130 pairs a step: per pair two "
             "loads through the chain ball's view, the inline box test and, for the nearest, a distance. "
             "What is left would be a flat array of chain positions kept by the chain manager.\n\n";
  }
  if (needsNote("Track sampling")) {
    notes << "### Track sampling\n\n"
          << "The larger part left is the fresh memory of the 25 track arrays: 1.8 MB that the "
             "benchmark frees before each round and the C library hands back to the system, so that "
             "every round takes about 450 page faults again, which cost about as much as the whole "
             "curve walk on this virtual machine (compare the sampling alone). The game's own level "
             "start pays them only at the first level of a run: later levels take memory the "
             "process already holds. Then the walk itself: one Newton round a point (an arc length "
             "with a `log` and a `sqrt`, three divisions) and a second one for about one point in "
             "five, which all the lanes then take in most steps; each round waits on the one "
             "before. A closed form for the inverse arc length does not exist; fewer rounds would "
             "need a looser tolerance than the one the points are defined by.\n\n";
  }
  // The first prefix fits the measured headless row but not the one for a failed run, which is
  // worded differently. The second fits the windowed row in both wordings.
  if (needsNote("Start-up to the first frame of the main menu") || needsNote("Window, start-up")) {
    notes << "### Start-up\n\n"
          << "Beyond what the floor does (start SDL, decode the ball atlas, open the menu music, draw once), "
             "the game thread ";
    // A middle piece of one sentence: the text before it ends in "the game thread" and the text
    // after it begins with "loads the module". It therefore closes with "Then it", and the whole
    // reads on with or without it.
    if (moduleCheck)
      notes << "first hashes the whole game module to check its digest: here " << fixed(moduleCheck->mb, 1)
            << " MB, " << fixed(moduleCheck->medianMs, 0)
            << " ms on its own (the row above; this RelWithDebInfo build carries its debug information in "
               "the module, which a package strips to a small part of that). Then it ";
    notes << "loads the module and its libraries, starts the mixer and opens the font, and builds the menu, "
             "decoding the menu's own pictures (its background, buttons and the panels built with it) on "
             "the game thread. The thumbnails, atlases and effects decode beside it; on a busy machine "
             "those lanes queue for cores like everything else.";
    // The 1.5 in this text is the aim of the row against the floor. A stripped copy within it
    // shows that the debug information makes the difference; otherwise the sentence simply ends.
    if (menu && menu->strippedMedianMs > 0 && menu->floorMedianMs > 0)
      notes
          << " The copy without debug information, as a package installs it, started in "
          << fixed(menu->strippedMedianMs, 0) << " ms in the same turns, "
          << fixed(menu->strippedMedianMs / menu->floorMedianMs, 2) << " times the floor"
          << (menu->strippedMedianMs <= 1.5 * menu->floorMedianMs
                  ? ": what misses the aim here is the size of this build's module, not the game's own work."
                  : ".");
    if (windowStart && windowStart->strippedMedianMs > 0 && windowStart->floorMedianMs > 0)
      notes << " In a window it took " << fixed(windowStart->strippedMedianMs, 0) << " ms, "
            << fixed(windowStart->strippedMedianMs / windowStart->floorMedianMs, 2)
            << " times the floor's window form.";
    notes << "\n\n";
  }
  if (needsNote("Peak memory") || needsNote("Window, peak RSS")) {
    notes << "### Memory\n\n"
          << "A heap profile of level 1 played headless (`valgrind --tool=massif ./marble-vortex --headless "
             "--fast --level 1 --autoplay --frames 900`) peaks at about 38 MB, as the first level starts: "
             "both atlases' pixels (18.4 MB, the floor holds the larger alone), the level's background and "
             "the drawing surface (2.9 MB each), the decoded effects (2.7 MB), the play screen's and its "
             "window's pictures and the font (about 4 MB) and the text fields' pictures; the menu's and the "
             "selector's pictures have gone by then. Of the RSS besides, loading the score client's HTTP "
             "library alone costs about 4 MB (OpenSSL's libcrypto 3 MB, resident as soon as it is loaded, "
             "although no server is named by default), the text libraries (FreeType, HarfBuzz) about 2 MB "
             "and the rest is the libraries the floor loads too (SDL and its mixer's decoders, X11) and the "
             "threads. With the GPU "
             "renderer under llvmpipe the driver adds its own copy of every texture and its threads, and the "
             "game keeps its own copy of each picture besides, as the hit tests, the opaque hulls and the "
             "software path read it.\n\n";
  }
  if (needsNote("Window, level 1") || needsNote("Window, static") || needsNote("Peer")) {
    notes << "### Windowed frames\n\n"
          << "With the GPU renderer under llvmpipe most of the CPU is llvmpipe's own generated code; the "
             "game's own drawing avoids it. Xvfb's own work on each present is not counted in the game's "
             "CPU.";
    // The limit of 500 / 60 = 8.33 ms is half of a 60 Hz frame's 16.67 ms, which is what an aim of
    // half a core leaves for each present. The ending of the text depends on which side of it this
    // run fell.
    if (levelLarge.ok && levelSoft.ok && levelSoft.cpuMsPerPresent > 0)
      notes << " At 2560x1440 a frame has 5.1 times the pixels of 1136x640: the background copy (which "
               "also clears the two-pixel bars) and the balls and shadows at 2.25 times their size, all "
               "drawn straight into the window's pixels. Its CPU a frame, "
            << fixed(levelLarge.cpuMsPerPresent, 2) << " ms against " << fixed(levelSoft.cpuMsPerPresent, 2)
            << " ms at the game's size, grows less than the pixels; 60 presents a second under half a core "
            << (levelLarge.cpuMsPerPresent > 500.0 / 60 ? "allow only 8.3 ms."
                                                        : "allow 8.3 ms, so little is to spare.");
    notes << "\n\n";
  }
  // needsNote says that some figure of the page missed or was close; the conditions inside pick
  // the paragraphs. They repeat the limits of the rows above (12 MB, 1200 ms, 50 ms, 100 MB), so a
  // figure that is met narrowly gives the heading without its own explanation.
  if (page && needsNote("The page")) {
    notes << "### The page\n\n";
    if (page->downloadBytes > 12 * kMB) {
      std::vector<std::pair<double, std::string>> bySize;
      for (const auto& [path, bytes] : page->responses) bySize.emplace_back(bytes, path);
      // The size stands first in each pair, so sorting orders by size, and the reverse iterators
      // put the largest in front. The loop below names up to three.
      std::sort(bySize.rbegin(), bySize.rend());
      notes << "The download is what the server sends, uncompressed:";
      for (size_t i = 0; i < bySize.size() && i < 3; ++i)
        notes << (i ? ", " : " ") << "`" << bySize[i].second << "` " << fixed(bySize[i].first / kMB, 1)
              << " MB";
      notes << ". The data file is the web set's pictures (PNG, JPEG at quality 75), music and font, "
               "packed as they are; the pictures are most of it.";
    }
    if (page->firstMenuMs > 1200)
      notes << " Before the first frame the page downloads all of its data and the game decodes the "
               "atlases and the menu's pictures on the main thread.";
    if (page->longestTaskMs > 50 && !page->longestWhen.empty()) {
      notes << " With no threads in the page, a lane's job runs where it is asked for, so a screen built on "
               "a click decodes its pictures inside that click's task. Each load's longest task after the "
               "menu:";
      for (size_t i = 0; i < page->longestWhen.size(); ++i) notes << (i ? "; " : " ") << page->longestWhen[i];
      // A load adds an entry to longestWhen only if it had a long task, so a shorter list means
      // that the remaining loads had none.
      if (static_cast<int>(page->longestWhen.size()) < page->loads)
        notes << "; in the others none over 50 ms";
      notes << ".";
    }
    if (page->wasmBytes > 100 * kMB)
      notes << " The wasm heap only grows: its size in play is the most it ever needed so far.";
    notes << "\n\n";
  }
  if (!notes.str().empty()) md << "\n## What holds the missed (or narrow) figures back\n\n" << notes.str();
  md << "\n";
  std::ofstream f(out);
  if (!f) {
    std::cerr << "bench_run: cannot write " << out << "\n";
    return 1;
  }
  // The same text goes to the file and to stdout, so a run can be read in the terminal without
  // opening the report.
  f << md.str();
  std::cout << md.str();
  // The figures are stored before the comparison, so they are kept whatever the earlier file turns
  // out to hold.
  if (!figuresOut.empty() && !writeFigures(figuresOut, commit)) {
    std::cerr << "bench_run: cannot write " << figuresOut << "\n";
    return 1;
  }
  // This comparison goes to stderr, because stdout has just carried the report. An earlier file
  // without figures gives a message only: the report is already written, so the program still ends
  // with 0.
  if (!compareWith.empty()) {
    std::string thenCommit;
    auto then = readFigures(compareWith, &thenCommit);
    if (then.empty())
      std::cerr << "bench_run: no figures in " << compareWith << "\n";
    else
      compareFigures(then, thenCommit, figures, std::cerr);
  }
  return 0;
}
