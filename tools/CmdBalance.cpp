// balance --seeds K [--levels A-B] [--jobs J] [--frames F] [--first-seed S]
//         [--aim DEG] [--wait FRAMES] [--out FILE] [--trace-dir DIR] [--command TEXT]
//
// Plays every level with the autoplay bot on K seeds and reports, per level,
// how often the bot wins, how long a win takes, what it scores and how much
// of the time the chain is in danger (crisis 2 or more).
//
// Each run is one forked child that boots the game exactly as
// `marble-vortex --headless --fast --no-ads --seed S --level N --autoplay`
// does, but steps frames without drawing them (drawing is nearly all of a
// headless run's time) and reads the chain's danger level every frame. A run
// ends at the first result window, before the bot presses next or replay.
//
// The bot plays like a decent human here (--aim, --wait; see
// AutoPlay::Skill): the sharp default bot wins nearly every level.
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Assets.h"
#include "app/Game.h"
#include "balls/Manager.h"
#include "level/Map.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Trace.h"
#include "bot/AutoPlay.h"
#include "play/InGame.h"
#include "tools/ToolCommand.h"
#include "ui/PopWin.h"

namespace mv::tool {

namespace {

namespace fs = std::filesystem;

// The human the balance is tuned for: the aim off by 1.5 degrees (an eighth
// to a quarter of a ball at the chain's usual distance) and about a fifth of
// a second between being able to shoot and shooting.
constexpr double kHumanAim = 1.5;
constexpr int kHumanWait = 12;

enum class Outcome { Won, Lost, Timeout, Failed };

struct RunResult {
  int level = 0;
  std::uint64_t seed = 0;
  Outcome outcome = Outcome::Failed;
  long frames = 0;        // from the level's start to its window
  long dangerFrames = 0;  // of those, frames with the chain at crisis 2 or more
  int score = 0;          // the level's score with its bonus, when won
};

struct Settings {
  int seeds = 0;
  std::uint64_t firstSeed = 1;
  int firstLevel = 1, lastLevel = 25;
  int jobs = 0;
  long frames = 30000;
  AutoPlay::Skill skill{kHumanAim, kHumanWait};
  std::string out;
  std::string traceDir;
  std::string command;
};

bool parseLong(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return end && !*end && end != s;
}

int usage() {
  std::fprintf(stderr,
               "usage: marble-vortex-tool balance --seeds K [--levels A-B] [--jobs J] [--frames F]\n"
               "       [--first-seed S] [--aim DEG] [--wait FRAMES] [--out FILE] [--trace-dir DIR]\n"
               "       [--command TEXT]\n");
  return 2;
}

bool parseArgs(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    long v = 0;
    if (a == "--seeds" && hasValue && parseLong(argv[i + 1], v) && v > 0) {
      s.seeds = static_cast<int>(v);
    } else if (a == "--first-seed" && hasValue && parseLong(argv[i + 1], v) && v >= 0) {
      s.firstSeed = static_cast<std::uint64_t>(v);
    } else if (a == "--jobs" && hasValue && parseLong(argv[i + 1], v) && v > 0) {
      s.jobs = static_cast<int>(v);
    } else if (a == "--frames" && hasValue && parseLong(argv[i + 1], v) && v > 0) {
      s.frames = v;
    } else if (a == "--aim" && hasValue) {
      char* end = nullptr;
      const double d = std::strtod(argv[i + 1], &end);
      if (!end || *end || end == argv[i + 1] || !(d >= 0 && d <= 90)) {
        std::fprintf(stderr, "balance: --aim wants degrees from 0 to 90, not \"%s\"\n", argv[i + 1]);
        return false;
      }
      s.skill.aimErrorDeg = d;
    } else if (a == "--wait" && hasValue && parseLong(argv[i + 1], v) && v >= 0) {
      s.skill.reactionFrames = static_cast<int>(v);
    } else if (a == "--levels" && hasValue) {
      const std::string r = argv[i + 1];
      const size_t dash = r.find('-');
      long lo = 0, hi = 0;
      const bool ok = dash == std::string::npos
                          ? parseLong(r.c_str(), lo) && (hi = lo, true)
                          : parseLong(r.substr(0, dash).c_str(), lo) && parseLong(r.substr(dash + 1).c_str(), hi);
      if (!ok || lo < 1 || hi > 25 || lo > hi) {
        std::fprintf(stderr, "balance: --levels wants A-B within 1-25, not \"%s\"\n", r.c_str());
        return false;
      }
      s.firstLevel = static_cast<int>(lo);
      s.lastLevel = static_cast<int>(hi);
    } else if (a == "--out" && hasValue) {
      s.out = argv[i + 1];
    } else if (a == "--trace-dir" && hasValue) {
      s.traceDir = argv[i + 1];
    } else if (a == "--command" && hasValue) {
      s.command = argv[i + 1];
    } else {
      std::fprintf(stderr, "balance: bad or incomplete option \"%s\"\n", a.c_str());
      return false;
    }
    ++i;
  }
  if (s.seeds <= 0) {
    std::fprintf(stderr, "balance: --seeds K is required\n");
    return false;
  }
  if (s.jobs <= 0) s.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return true;
}

// ---- One run, inside the forked child --------------------------------------

RunResult playOne(int level, std::uint64_t seed, long maxFrames, const AutoPlay::Skill& skill,
                  const std::string& storeDir, const std::string& traceFile) {
  RunResult r;
  r.level = level;
  r.seed = seed;

  pf::Options& o = pf::options();
  o.headless = true;
  o.fast = true;
  o.noAds = true;
  o.seed = seed;
  o.level = level;
  o.autoplay = true;
  o.storeDir = storeDir;
  o.traceFile = traceFile;
  AutoPlay::setSkill(skill);
  AutoPlay::registerWithGame();
  // The tool's main has already started the services; the trace is ours.
  pf::initHeadlessServices();
  pf::setTraceFile(traceFile);
  Assets::setRoot(pf::dataPath());

  // The module's root as the shell would hang it on the stage.
  auto root = std::make_shared<pf::Node>();
  pf::stage().addChild(root);
  std::shared_ptr<Game> game = Game::main(root.get());

  long start = -1;
  for (long f = 0; f < maxFrames + 600; ++f) {
    pf::stepFrame();
    InGame* ig = game->inGame.get();
    if (!ig || !ig->visible) continue;
    if (start < 0) start = f;
    if (f - start >= maxFrames) {
      r.outcome = Outcome::Timeout;
      break;
    }
    if (ig->mgr && ig->mgr->crisis >= 2) ++r.dangerFrames;
    PopWin* w = ig->popWin.get();
    if (w && w->visible) {
      if (w->titleStageComplete && w->titleStageComplete->visible) {
        r.outcome = Outcome::Won;
        r.score = ig->scoreThisLevel;
      } else if (w->titleGameOver && w->titleGameOver->visible) {
        r.outcome = Outcome::Lost;
      } else {
        continue;  // paused: nothing of the bot's, but not an end either
      }
      r.frames = f - start;
      break;
    }
  }
  if (start < 0) r.outcome = Outcome::Failed;
  if (r.outcome == Outcome::Timeout) r.frames = maxFrames;
  pf::flushTrace();
  return r;
}

std::string encode(const RunResult& r) {
  std::ostringstream s;
  s << r.level << ' ' << r.seed << ' ' << static_cast<int>(r.outcome) << ' ' << r.frames << ' ' << r.dangerFrames
    << ' ' << r.score << '\n';
  return s.str();
}

bool decode(const std::string& text, RunResult& r) {
  std::istringstream s(text);
  int outcome = 0;
  if (!(s >> r.level >> r.seed >> outcome >> r.frames >> r.dangerFrames >> r.score)) return false;
  if (outcome < 0 || outcome > 3) return false;
  r.outcome = static_cast<Outcome>(outcome);
  return true;
}

// ---- The parent: a pool of forked runs --------------------------------------

struct Job {
  int level;
  std::uint64_t seed;
};

struct Running {
  Job job;
  fs::path resultFile;
};

std::vector<RunResult> runAll(const Settings& s, const fs::path& work) {
  std::vector<Job> jobs;
  for (int level = s.firstLevel; level <= s.lastLevel; ++level)
    for (int k = 0; k < s.seeds; ++k) jobs.push_back({level, s.firstSeed + static_cast<std::uint64_t>(k)});

  std::vector<RunResult> results;
  std::map<pid_t, Running> running;
  size_t next = 0;
  const bool progress = isatty(STDERR_FILENO) != 0;
  std::fflush(nullptr);  // nothing buffered may be written twice by the children
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && static_cast<int>(running.size()) < s.jobs) {
      const Job j = jobs[next++];
      const std::string tag = "l" + std::to_string(j.level) + "-s" + std::to_string(j.seed);
      const fs::path store = work / tag;
      std::error_code ec;
      fs::create_directories(store, ec);
      const fs::path resultFile = work / (tag + ".result");
      const std::string traceFile =
          s.traceDir.empty() ? std::string() : (fs::path(s.traceDir) / (tag + ".jsonl")).string();
      const pid_t pid = fork();
      if (pid < 0) {
        std::perror("balance: fork");
        RunResult failed;
        failed.level = j.level;
        failed.seed = j.seed;
        results.push_back(failed);
        continue;
      }
      if (pid == 0) {
        // The game's log would drown the table; the trace keeps what matters.
        if (std::FILE* devnull = std::freopen("/dev/null", "w", stderr)) (void)devnull;
        if (std::FILE* devnull = std::freopen("/dev/null", "w", stdout)) (void)devnull;
        const RunResult r = playOne(j.level, j.seed, s.frames, s.skill, store.string(), traceFile);
        std::ofstream(resultFile) << encode(r);
        std::_Exit(0);  // no static destructors of a half-torn game
      }
      running[pid] = {j, resultFile};
    }
    int status = 0;
    const pid_t done = waitpid(-1, &status, 0);
    if (done < 0) break;
    auto it = running.find(done);
    if (it == running.end()) continue;
    RunResult r;
    r.level = it->second.job.level;
    r.seed = it->second.job.seed;
    std::ifstream in(it->second.resultFile);
    std::stringstream text;
    text << in.rdbuf();
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && decode(text.str(), r))) {
      r.outcome = Outcome::Failed;
      std::fprintf(stderr, "balance: level %d seed %llu did not finish cleanly\n", r.level,
                   static_cast<unsigned long long>(r.seed));
    }
    results.push_back(r);
    running.erase(it);
    if (progress) std::fprintf(stderr, "\r%zu/%zu runs", results.size(), jobs.size());
  }
  if (progress) std::fprintf(stderr, "\n");
  return results;
}

// ---- The table ---------------------------------------------------------------

template <class T>
double median(std::vector<T> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? static_cast<double>(v[n / 2]) : (static_cast<double>(v[n / 2 - 1]) + static_cast<double>(v[n / 2])) / 2;
}

struct LevelRow {
  int level = 0;
  size_t trackPoints = 0;
  int runs = 0, won = 0, lost = 0, other = 0;
  double medianWinFrames = 0, medianScore = 0, danger = 0;
};

std::vector<LevelRow> summarise(const Settings& s, const std::vector<RunResult>& results) {
  std::vector<LevelRow> rows;
  for (int level = s.firstLevel; level <= s.lastLevel; ++level) {
    LevelRow row;
    row.level = level;
    if (auto arr = Map::setMapPosArr(level)) row.trackPoints = arr->size();
    std::vector<long> winFrames;
    std::vector<int> scores;
    long played = 0, danger = 0;
    for (const RunResult& r : results) {
      if (r.level != level) continue;
      ++row.runs;
      if (r.outcome == Outcome::Won) {
        ++row.won;
        winFrames.push_back(r.frames);
        scores.push_back(r.score);
      } else if (r.outcome == Outcome::Lost) {
        ++row.lost;
      } else {
        ++row.other;
      }
      if (r.outcome != Outcome::Failed) {
        played += r.frames;
        danger += r.dangerFrames;
      }
    }
    row.medianWinFrames = median(winFrames);
    row.medianScore = median(scores);
    row.danger = played ? static_cast<double>(danger) / static_cast<double>(played) : 0;
    rows.push_back(row);
  }
  return rows;
}

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string table(const std::vector<LevelRow>& rows) {
  std::ostringstream t;
  t << "| level | track points | runs | won | lost | win rate | median frames to win | median score | danger share |\n";
  t << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const LevelRow& r : rows) {
    t << "| " << r.level << " | " << r.trackPoints << " | " << r.runs << " | " << r.won << " | " << r.lost;
    if (r.other) t << " (+" << r.other << " unfinished)";
    t << " | " << fmt("%.0f%%", r.runs ? 100.0 * r.won / r.runs : 0) << " | "
      << (r.won ? fmt("%.0f", r.medianWinFrames) : "-") << " | " << (r.won ? fmt("%.0f", r.medianScore) : "-")
      << " | " << fmt("%.1f%%", 100.0 * r.danger) << " |\n";
  }
  return t.str();
}

std::string firstLineOf(const char* path, const char* key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string v = line.substr(colon + 1);
        v.erase(0, v.find_first_not_of(" \t"));
        return v;
      }
    }
  return {};
}

std::string machine() {
  std::string m;
  utsname u{};
  if (uname(&u) == 0) m = std::string(u.sysname) + " " + u.release + " " + u.machine;
  const std::string cpu = firstLineOf("/proc/cpuinfo", "model name");
  if (!cpu.empty()) m += ", " + cpu;
  m += ", " + std::to_string(std::thread::hardware_concurrency()) + " hardware threads";
  return m;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&now));
  return buf;
}

std::string defaultCommand(int argc, char** argv) {
  std::string c = "marble-vortex-tool";
  for (int i = 0; i < argc; ++i) c += std::string(" ") + argv[i];
  return c;
}

// Replaces the generated block of the report, keeping the hand-written text
// around it; a report without the markers is written whole.
bool writeReport(const std::string& path, const std::string& block) {
  static const std::string begin = "<!-- balance table: begin -->";
  static const std::string end = "<!-- balance table: end -->";
  std::string text;
  {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  const size_t b = text.find(begin);
  const size_t e = text.find(end);
  std::string outText;
  if (b != std::string::npos && e != std::string::npos && e > b)
    outText = text.substr(0, b) + begin + "\n" + block + end + text.substr(e + end.size());
  else
    outText = "# Balance\n\n" + begin + "\n" + block + end + "\n";
  std::ofstream out(path);
  out << outText;
  return static_cast<bool>(out);
}

int run(int argc, char** argv) {
  Settings s;
  if (!parseArgs(argc, argv, s)) return usage();
  if (s.command.empty()) s.command = defaultCommand(argc, argv);
  if (!s.traceDir.empty()) {
    std::error_code ec;
    fs::create_directories(s.traceDir, ec);
  }

  char tmpl[] = "/tmp/mv-balance-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    std::perror("balance: temporary folder");
    return 1;
  }
  const fs::path work = dir;
  const std::vector<RunResult> results = runAll(s, work);
  std::error_code ec;
  fs::remove_all(work, ec);

  // Track lengths for the table, read in the parent after the children ran.
  Assets::setRoot(pf::dataPath());
  const std::vector<LevelRow> rows = summarise(s, results);
  const std::string t = table(rows);
  std::fputs(t.c_str(), stdout);

  if (!s.out.empty()) {
    std::ostringstream block;
    block << "Generated on " << today() << " by `" << s.command << "`  \n";
    block << "Machine: " << machine() << "  \n";
    block << "Seeds " << s.firstSeed << " to " << s.firstSeed + static_cast<std::uint64_t>(s.seeds) - 1
          << ", at most " << s.frames << " frames a run; the bot's aim error " << fmt("%.1f", s.skill.aimErrorDeg)
          << " degrees, its wait " << s.skill.reactionFrames << " frames.\n\n";
    block << t;
    if (!writeReport(s.out, block.str())) {
      std::fprintf(stderr, "balance: cannot write %s\n", s.out.c_str());
      return 1;
    }
  }
  bool failed = false;
  for (const RunResult& r : results) failed |= r.outcome == Outcome::Failed;
  return failed ? 1 : 0;
}

const Registrar reg({"balance",
                     "--seeds K [--levels A-B] [--jobs J] [--frames F] [--aim DEG] [--wait FRAMES] [--out FILE]: the bot's win rate, "
                     "time to win, score and danger per level",
                     &run});

}  // namespace

}  // namespace mv::tool
