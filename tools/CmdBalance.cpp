// balance --seeds K [--levels A-B] [--models LIST | --aim DEG --wait FRAMES]
//         [--jobs J] [--frames F] [--first-seed S] [--out FILE] [--plot FILE.png]
//         [--trace-dir DIR] [--command TEXT]
//
// Plays every level with the autoplay bot on K seeds for each player model
// and reports, per level and model, how often the bot wins, how long a win
// takes, what it scores and how much of the time the chain is in danger
// (crisis 2 or more); checks the win rates against the curve the levels are
// tuned for and can draw them as a plot.
//
// Each run is one forked child that boots the game exactly as
// `marble-vortex --headless --fast --no-ads --seed S --level N --autoplay`
// does, but steps frames without drawing them (drawing is nearly all of a
// headless run's time) and reads the chain's danger level every frame. A run
// ends at the first result window, before the bot presses next or replay.
//
// Three player models (AutoPlay::Skill): the sharp default bot, a skilled
// human and a casual one. --aim and --wait run one model of one's own.
#include <cairo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

#include "app/Game.h"
#include "balls/Manager.h"
#include "bot/AutoPlay.h"
#include "core/Assets.h"
#include "core/Difficulty.h"
#include "level/Map.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Trace.h"
#include "play/InGame.h"
#include "tools/ToolCommand.h"
#include "ui/ResultWindow.h"

namespace mv::tool {

namespace {

namespace fs = std::filesystem;

struct Model {
  std::string name;
  AutoPlay::Skill skill;
};

// The players the curve is tuned for. Skilled: the aim off by 1.5 degrees
// (an eighth to a quarter of a ball at the chain's usual distance) and about
// a fifth of a second between being able to shoot and shooting. Casual:
// twice the aim error and two thirds of a second's thought per shot.
const Model kModels[] = {
    {"sharp", {0, 0}},
    {"skilled", {1.5, 12}},
    {"casual", {3, 40}},
};

// The curve the tracks are tuned for: a model's lowest win rate over a range
// of levels, and for the casual player no level easier than the one before
// it by more than kMaxRise points (levels unlock one after another, so a
// player stuck on a level never sees an easier one behind it).
struct Target {
  const char* model;
  int firstLevel, lastLevel;
  double minRate;  // percent
};
struct DifficultyTargets {
  std::vector<Target> floors;
  std::vector<Target> ceilings;  // the highest win rate over a range (hard's sharp player)
  std::vector<int> fallExempt;   // levels whose fall from the one before is the design's
};
const DifficultyTargets& targetsFor(Difficulty d) {
  static const DifficultyTargets relaxed{{{"casual", 1, 5, 85}, {"casual", 1, 25, 60}}, {}, {}};
  // Level 23's track is the design's worked example and keeps its speed: its
  // casual rate and the falls on either side of it are left as they are.
  static const DifficultyTargets normal{
      {{"casual", 1, 5, 80}, {"casual", 1, 25, 15}, {"skilled", 1, 25, 50}, {"sharp", 1, 25, 90}},
      {},
      {22, 23, 24}};
  static const DifficultyTargets hard{
      {{"sharp", 1, 25, 10}, {"sharp", 13, 25, 30}}, {{"sharp", 13, 25, 90}}, {}};
  switch (d) {
    case Difficulty::Relaxed:
      return relaxed;
    case Difficulty::Hard:
      return hard;
    case Difficulty::Normal:
      break;
  }
  return normal;
}
constexpr const char* kRiseModel = "casual";
constexpr double kMaxRise = 15;
// The casual rate falls from one level to the next by at most this much.
constexpr double kMaxFall = 15;

enum class Outcome { Won, Lost, Timeout, Failed };

struct RunResult {
  int model = 0;  // index into Settings::models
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
  std::vector<Model> models;
  std::string out;
  std::string plot;
  std::string traceDir;
  std::string command;
  Difficulty difficulty = Difficulty::Normal;
};

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// The name of a model given by --aim and --wait.
std::string fmtSkill(const AutoPlay::Skill& k) {
  return "aim " + fmt("%g", k.aimErrorDeg) + "\u00b0, wait " + std::to_string(k.reactionFrames);
}

bool parseLong(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return end && !*end && end != s;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: marble-vortex-tool balance --seeds K [--levels A-B] [--models LIST | --aim DEG --wait FRAMES]\n"
      "       [--jobs J] [--frames F] [--first-seed S] [--out FILE] [--plot FILE.png] [--trace-dir DIR]\n"
      "       [--difficulty relaxed|normal|hard]\n"
      "       [--command TEXT]\n"
      "  LIST: model names separated by commas, from sharp, skilled, casual (default: all three)\n");
  return 2;
}

bool parseModels(const std::string& list, std::vector<Model>& out) {
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    auto it =
        std::find_if(std::begin(kModels), std::end(kModels), [&](const Model& m) { return m.name == name; });
    if (it == std::end(kModels)) {
      std::fprintf(stderr, "balance: --models: unknown model \"%s\" (sharp, skilled, casual)\n",
                   name.c_str());
      return false;
    }
    if (std::none_of(out.begin(), out.end(), [&](const Model& m) { return m.name == name; }))
      out.push_back(*it);
    start = comma + 1;
  }
  return !out.empty();
}

bool parseArgs(int argc, char** argv, Settings& s) {
  AutoPlay::Skill own;
  bool haveAim = false, haveWait = false;
  std::string modelList;
  for (int i = 1; i < argc; i += 2) {  // an option and its value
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
      own.aimErrorDeg = d;
      haveAim = true;
    } else if (a == "--wait" && hasValue && parseLong(argv[i + 1], v) && v >= 0) {
      own.reactionFrames = static_cast<int>(v);
      haveWait = true;
    } else if (a == "--models" && hasValue) {
      modelList = argv[i + 1];
    } else if (a == "--levels" && hasValue) {
      const std::string r = argv[i + 1];
      const size_t dash = r.find('-');
      long lo = 0, hi = 0;
      const bool ok = dash == std::string::npos ? parseLong(r.c_str(), lo) && (hi = lo, true)
                                                : parseLong(r.substr(0, dash).c_str(), lo) &&
                                                      parseLong(r.substr(dash + 1).c_str(), hi);
      if (!ok || lo < 1 || hi > 25 || lo > hi) {
        std::fprintf(stderr, "balance: --levels wants A-B within 1-25, not \"%s\"\n", r.c_str());
        return false;
      }
      s.firstLevel = static_cast<int>(lo);
      s.lastLevel = static_cast<int>(hi);
    } else if (a == "--out" && hasValue) {
      s.out = argv[i + 1];
    } else if (a == "--difficulty" && hasValue && parseDifficulty(argv[i + 1])) {
      s.difficulty = *parseDifficulty(argv[i + 1]);
    } else if (a == "--plot" && hasValue) {
      s.plot = argv[i + 1];
    } else if (a == "--trace-dir" && hasValue) {
      s.traceDir = argv[i + 1];
    } else if (a == "--command" && hasValue) {
      s.command = argv[i + 1];
    } else {
      std::fprintf(stderr, "balance: bad or incomplete option \"%s\"\n", a.c_str());
      return false;
    }
  }
  if (s.seeds <= 0) {
    std::fprintf(stderr, "balance: --seeds K is required\n");
    return false;
  }
  if (!modelList.empty() && (haveAim || haveWait)) {
    std::fprintf(stderr, "balance: either --models or --aim/--wait, not both\n");
    return false;
  }
  if (haveAim || haveWait) {
    s.models.push_back({fmtSkill(own), own});
  } else if (!parseModels(modelList.empty() ? "sharp,skilled,casual" : modelList, s.models)) {
    return false;
  }
  if (s.jobs <= 0) s.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return true;
}

// ---- One run, inside the forked child --------------------------------------

RunResult playOne(int level, std::uint64_t seed, long maxFrames, const AutoPlay::Skill& skill,
                  Difficulty difficulty, const std::string& storeDir, const std::string& traceFile) {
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
  o.difficulty = difficultyName(difficulty);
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
    ResultWindow* w = ig->popWin.get();
    if (w && w->visible) {
      if (w->titleStageComplete && w->titleStageComplete->visible) {
        r.outcome = Outcome::Won;
        r.score = ig->state.scoreThisLevel;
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
  s << r.level << ' ' << r.seed << ' ' << static_cast<int>(r.outcome) << ' ' << r.frames << ' '
    << r.dangerFrames << ' ' << r.score << '\n';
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
  int model;
  int level;
  std::uint64_t seed;
};

struct Running {
  Job job;
  fs::path resultFile;
};

std::vector<RunResult> runAll(const Settings& s, const fs::path& work) {
  // Level by level, each level's models side by side, so a run cut short has
  // whole rows.
  std::vector<Job> jobs;
  for (int level = s.firstLevel; level <= s.lastLevel; ++level)
    for (int m = 0; m < static_cast<int>(s.models.size()); ++m)
      for (int k = 0; k < s.seeds; ++k)
        jobs.push_back({m, level, s.firstSeed + static_cast<std::uint64_t>(k)});

  std::vector<RunResult> results;
  std::map<pid_t, Running> running;
  size_t next = 0;
  const bool progress = isatty(STDERR_FILENO) != 0;
  std::fflush(nullptr);  // nothing buffered may be written twice by the children
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && static_cast<int>(running.size()) < s.jobs) {
      const Job j = jobs[next++];
      const std::string tag = s.models[static_cast<size_t>(j.model)].name.substr(0, 7) + "-l" +
                              std::to_string(j.level) + "-s" + std::to_string(j.seed);
      std::string safeTag;
      for (char c : tag) safeTag += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
      const fs::path store = work / safeTag;
      std::error_code ec;
      fs::create_directories(store, ec);
      const fs::path resultFile = work / (safeTag + ".result");
      const std::string traceFile =
          s.traceDir.empty() ? std::string() : (fs::path(s.traceDir) / (safeTag + ".jsonl")).string();
      const pid_t pid = fork();
      if (pid < 0) {
        std::perror("balance: fork");
        RunResult failed;
        failed.model = j.model;
        failed.level = j.level;
        failed.seed = j.seed;
        results.push_back(failed);
        continue;
      }
      if (pid == 0) {
        // The game's log would drown the table; the trace keeps what matters.
        if (std::FILE* devnull = std::freopen("/dev/null", "w", stderr)) (void)devnull;
        if (std::FILE* devnull = std::freopen("/dev/null", "w", stdout)) (void)devnull;
        const RunResult r = playOne(j.level, j.seed, s.frames, s.models[static_cast<size_t>(j.model)].skill,
                                    s.difficulty, store.string(), traceFile);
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
    std::string text;
    pf::readFile(it->second.resultFile, pf::FileKind::Report, &text, nullptr);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && decode(text, r))) {
      r.outcome = Outcome::Failed;
      std::fprintf(stderr, "balance: %s, level %d, seed %llu did not finish cleanly\n",
                   s.models[static_cast<size_t>(it->second.job.model)].name.c_str(), r.level,
                   static_cast<unsigned long long>(r.seed));
    }
    r.model = it->second.job.model;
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
  return n % 2 ? static_cast<double>(v[n / 2])
               : (static_cast<double>(v[n / 2 - 1]) + static_cast<double>(v[n / 2])) / 2;
}

// One model on one level.
struct Cell {
  int runs = 0, won = 0, lost = 0, other = 0;
  double medianWinFrames = 0, medianScore = 0, danger = 0;
  double rate() const { return runs ? 100.0 * won / runs : 0; }
};

struct LevelRow {
  int level = 0;
  size_t trackPoints = 0;
  size_t colours = 0;
  std::vector<Cell> cells;  // one per model
};

Cell summariseCell(int model, int level, const std::vector<RunResult>& results) {
  Cell c;
  std::vector<long> winFrames;
  std::vector<int> scores;
  long played = 0, danger = 0;
  for (const RunResult& r : results) {
    if (r.level != level || r.model != model) continue;
    ++c.runs;
    if (r.outcome == Outcome::Won) {
      ++c.won;
      winFrames.push_back(r.frames);
      scores.push_back(r.score);
    } else if (r.outcome == Outcome::Lost) {
      ++c.lost;
    } else {
      ++c.other;
    }
    if (r.outcome != Outcome::Failed) {
      played += r.frames;
      danger += r.dangerFrames;
    }
  }
  c.medianWinFrames = median(winFrames);
  c.medianScore = median(scores);
  c.danger = played ? static_cast<double>(danger) / static_cast<double>(played) : 0;
  return c;
}

std::vector<LevelRow> summarise(const Settings& s, const std::vector<RunResult>& results) {
  std::vector<LevelRow> rows;
  for (int level = s.firstLevel; level <= s.lastLevel; ++level) {
    LevelRow row;
    row.level = level;
    if (auto arr = Map::levelTrack(level)) row.trackPoints = arr->size();
    if (const LevelRecord* rec = Map::getLevelMap(level)) row.colours = rec->colorIds.size();
    for (int m = 0; m < static_cast<int>(s.models.size()); ++m)
      row.cells.push_back(summariseCell(m, level, results));
    rows.push_back(row);
  }
  return rows;
}

// One model: its full detail. Several: a win-rate column each, then the
// other figures with the models' values side by side.
std::string table(const Settings& s, const std::vector<LevelRow>& rows) {
  std::ostringstream t;
  const size_t nm = s.models.size();
  auto joined = [&](const LevelRow& r, auto&& value) {
    std::string out;
    for (size_t m = 0; m < nm; ++m) out += (m ? " / " : "") + value(r.cells[m]);
    return out;
  };
  auto frames = [](const Cell& c) { return c.won ? fmt("%.0f", c.medianWinFrames) : std::string("-"); };
  auto score = [](const Cell& c) { return c.won ? fmt("%.0f", c.medianScore) : std::string("-"); };
  auto danger = [](const Cell& c) { return fmt("%.1f%%", 100.0 * c.danger); };
  auto rate = [](const Cell& c) {
    std::string out = fmt("%.0f%%", c.rate());
    if (c.other) out += " (" + std::to_string(c.other) + " unfinished)";
    return out;
  };
  if (nm == 1) {
    t << "| level | colours | track points | runs | won | lost | win rate | median frames to win | median "
         "score | danger share |\n";
    t << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const LevelRow& r : rows) {
      const Cell& c = r.cells[0];
      t << "| " << r.level << " | " << r.colours << " | " << r.trackPoints << " | " << c.runs << " | "
        << c.won << " | " << c.lost << " | " << rate(c) << " | " << frames(c) << " | " << score(c) << " | "
        << danger(c) << " |\n";
    }
    return t.str();
  }
  std::string names;
  for (size_t m = 0; m < nm; ++m) names += (m ? " / " : "") + s.models[m].name;
  t << "| level | colours | track points |";
  for (const Model& m : s.models) t << " " << m.name << " |";
  t << " median frames to win (" << names << ") | danger share (" << names << ") |\n";
  t << "|---:|---:|---:|";
  for (size_t m = 0; m < nm; ++m) t << "---:|";
  t << "---:|---:|\n";
  for (const LevelRow& r : rows) {
    t << "| " << r.level << " | " << r.colours << " | " << r.trackPoints << " |";
    for (size_t m = 0; m < nm; ++m) t << " " << rate(r.cells[m]) << " |";
    t << " " << joined(r, frames) << " | " << joined(r, danger) << " |\n";
  }
  (void)score;
  return t.str();
}

// Which levels miss the curve, as lines of text; empty when every target
// holds (or none applies to the models and levels of this run).
std::vector<std::string> misses(const Settings& s, const std::vector<LevelRow>& rows) {
  std::vector<std::string> out;
  auto modelIndex = [&](const std::string& name) {
    for (size_t m = 0; m < s.models.size(); ++m)
      if (s.models[m].name == name) return static_cast<int>(m);
    return -1;
  };
  const DifficultyTargets& dt = targetsFor(s.difficulty);
  auto check = [&](const Target& t, bool ceiling) {
    const int m = modelIndex(t.model);
    if (m < 0) return;
    std::string levels;
    for (const LevelRow& r : rows) {
      if (r.level < t.firstLevel || r.level > t.lastLevel) continue;
      const Cell& c = r.cells[static_cast<size_t>(m)];
      if (c.runs && (ceiling ? c.rate() > t.minRate : c.rate() < t.minRate))
        levels +=
            (levels.empty() ? "" : ", ") + std::to_string(r.level) + " (" + fmt("%.0f%%", c.rate()) + ")";
    }
    if (!levels.empty()) {
      out.push_back(std::string(t.model) + (ceiling ? " above " : " below ") + fmt("%.0f%%", t.minRate) +
                    " on levels " + std::to_string(t.firstLevel) + "-" + std::to_string(t.lastLevel) + ": " +
                    levels);
    }
  };
  for (const Target& t : dt.floors) check(t, false);
  for (const Target& t : dt.ceilings) check(t, true);
  if (const int m = modelIndex(kRiseModel); m >= 0) {
    std::string levels;
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].level != rows[i - 1].level + 1) continue;
      if (std::find(dt.fallExempt.begin(), dt.fallExempt.end(), rows[i].level) != dt.fallExempt.end())
        continue;
      const double a = rows[i - 1].cells[static_cast<size_t>(m)].rate(),
                   b = rows[i].cells[static_cast<size_t>(m)].rate();
      if (a - b > kMaxFall + 1e-9) {
        levels += (levels.empty() ? "" : ", ") + std::to_string(rows[i].level) + " (" + fmt("%.0f%%", b) +
                  " after " + fmt("%.0f%%", a) + ")";
      }
    }
    if (!levels.empty())
      out.push_back(std::string(kRiseModel) + " more than " + fmt("%.0f", kMaxFall) +
                    " points harder than the level before: " + levels);
  }
  if (const int m = modelIndex(kRiseModel); m >= 0) {
    std::string levels;
    for (size_t i = 1; i < rows.size(); ++i) {
      const double a = rows[i - 1].cells[static_cast<size_t>(m)].rate(),
                   b = rows[i].cells[static_cast<size_t>(m)].rate();
      if (b - a > kMaxRise + 1e-9) {
        levels += (levels.empty() ? "" : ", ") + std::to_string(rows[i].level) + " (" + fmt("%.0f%%", b) +
                  " after " + fmt("%.0f%%", a) + ")";
      }
    }
    if (!levels.empty())
      out.push_back(std::string(kRiseModel) + " more than " + fmt("%.0f", kMaxRise) +
                    " points easier than the level before: " + levels);
  }
  return out;
}

// ---- The plot -----------------------------------------------------------------

// Win rate against level, a line per model, each model's target as a faint
// dashed line in its colour.
bool drawPlot(const std::string& path, const Settings& s, const std::vector<LevelRow>& rows) {
  const int W = 960, H = 540;
  const double left = 70, right = 170, top = 50, bottom = 60;
  const double pw = W - left - right, ph = H - top - bottom;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(surf);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  const int lo = s.firstLevel, hi = s.lastLevel;
  auto xOf = [&](double level) { return left + (hi == lo ? pw / 2 : (level - lo) / (hi - lo) * pw); };
  auto yOf = [&](double rate) { return top + (100 - rate) / 100 * ph; };
  auto text = [&](double x, double y, const std::string& str, double size, double alignX) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, str.c_str(), &e);
    cairo_move_to(cr, x - e.x_advance * alignX, y);
    cairo_show_text(cr, str.c_str());
  };

  // Grid and axes.
  cairo_set_line_width(cr, 1);
  for (int r = 0; r <= 100; r += 10) {
    cairo_set_source_rgb(cr, r % 50 ? 0.93 : 0.85, r % 50 ? 0.93 : 0.85, r % 50 ? 0.93 : 0.85);
    cairo_move_to(cr, left, yOf(r) + 0.5);
    cairo_line_to(cr, left + pw, yOf(r) + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    text(left - 8, yOf(r) + 4, std::to_string(r) + "%", 12, 1);
  }
  for (int l = lo; l <= hi; ++l) {
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    text(xOf(l), top + ph + 18, std::to_string(l), 12, 0.5);
  }
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_rectangle(cr, left + 0.5, top + 0.5, pw, ph);
  cairo_stroke(cr);
  text(left + pw / 2, H - 16, "level", 14, 0.5);
  cairo_save(cr);
  cairo_translate(cr, 22, top + ph / 2);
  cairo_rotate(cr, -M_PI / 2);
  text(0, 0, "win rate", 14, 0.5);
  cairo_restore(cr);
  cairo_set_font_size(cr, 17);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  text(left, 30,
       std::string("Win rate by level on ") + difficultyName(s.difficulty) + ", " + std::to_string(s.seeds) +
           " seeds per level and player model",
       17, 0);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  struct Rgb {
    double r, g, b;
  };
  const Rgb palette[] = {
      {0.12, 0.47, 0.71}, {0.17, 0.63, 0.17}, {0.84, 0.37, 0.0}, {0.58, 0.4, 0.74}, {0.55, 0.34, 0.29}};
  cairo_rectangle(cr, left, top - 4, pw, ph + 8);
  cairo_clip(cr);
  for (size_t m = 0; m < s.models.size(); ++m) {
    const Rgb c = palette[m % std::size(palette)];
    // Targets of this model.
    const double dash[] = {6, 5};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.5);
    for (const Target& t : targetsFor(s.difficulty).floors) {
      if (s.models[m].name != t.model) continue;
      const double a = std::max(t.firstLevel, lo), b = std::min(t.lastLevel, hi);
      if (a > b) continue;
      cairo_move_to(cr, a == lo ? left : xOf(a - 0.4), yOf(t.minRate));
      cairo_line_to(cr, b == hi ? left + pw : xOf(b + 0.4), yOf(t.minRate));
      cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    // The measured line.
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (size_t i = 0; i < rows.size(); ++i) {
      const double x = xOf(rows[i].level), y = yOf(rows[i].cells[m].rate());
      if (i == 0)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    for (const LevelRow& r : rows) {
      cairo_arc(cr, xOf(r.level), yOf(r.cells[m].rate()), 4, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  cairo_reset_clip(cr);
  // Legend.
  for (size_t m = 0; m < s.models.size(); ++m) {
    const Rgb c = palette[m % std::size(palette)];
    const double y = top + 20 + 46 * static_cast<double>(m);
    const double x = left + pw + 18;
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, x, y - 4);
    cairo_line_to(cr, x + 26, y - 4);
    cairo_stroke(cr);
    cairo_arc(cr, x + 13, y - 4, 4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(x + 34, y, s.models[m].name, 14, 0);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    const AutoPlay::Skill& k = s.models[m].skill;
    text(x + 34, y + 17,
         "aim " + fmt("%g", k.aimErrorDeg) + "\u00b0, wait " + std::to_string(k.reactionFrames), 11, 0);
  }
  const double ly = top + 20 + 46 * static_cast<double>(s.models.size()) + 6;
  const double dash[] = {6, 5};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1.5);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_move_to(cr, left + pw + 18, ly - 4);
  cairo_line_to(cr, left + pw + 44, ly - 4);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  text(left + pw + 52, ly, "target", 12, 0);

  cairo_destroy(cr);
  const cairo_status_t st = cairo_surface_write_to_png(surf, path.c_str());
  cairo_surface_destroy(surf);
  if (st != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "balance: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(st));
    return false;
  }
  return true;
}

// ---- The report -------------------------------------------------------------

std::string firstLineOf(const char* path, const char* key) {
  std::string text;
  pf::readFile(path, pf::FileKind::Report, &text, nullptr);
  std::istringstream in(text);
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
bool writeReport(const std::string& path, const std::string& block, Difficulty d) {
  // Normal keeps the report's first markers; the others have their own.
  const std::string name = d == Difficulty::Normal ? "" : std::string(" ") + difficultyName(d);
  const std::string begin = "<!-- balance table" + name + ": begin -->";
  const std::string end = "<!-- balance table" + name + ": end -->";
  std::string text;
  pf::readFile(path, pf::FileKind::Report, &text, nullptr);
  const size_t b = text.find(begin);
  const size_t e = text.find(end);
  std::string outText;
  if (b != std::string::npos && e != std::string::npos && e > b)
    outText = text.substr(0, b) + begin + "\n" + block + end + text.substr(e + end.size());
  else if (!text.empty())
    outText = text + "\n" + begin + "\n" + block + end + "\n";
  else
    outText = "# Balance\n\n" + begin + "\n" + block + end + "\n";
  std::ofstream out(path);
  out << outText;
  return static_cast<bool>(out);
}

std::string modelsLine(const Settings& s) {
  std::string out;
  for (size_t m = 0; m < s.models.size(); ++m) {
    const Model& md = s.models[m];
    out += (m ? "; " : "") + md.name + " (aim error " + fmt("%g", md.skill.aimErrorDeg) + "\u00b0, wait " +
           std::to_string(md.skill.reactionFrames) + " frames)";
  }
  return out;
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
  const std::string t = table(s, rows);
  const std::vector<std::string> missed = misses(s, rows);
  std::string verdict;
  if (missed.empty()) {
    verdict = "Every target holds.\n";
  } else {
    verdict = "Targets missed:\n\n";
    for (const std::string& m : missed) verdict += "- " + m + "\n";
  }
  std::fputs(t.c_str(), stdout);
  std::fputs(("\n" + verdict).c_str(), stdout);

  bool ok = true;
  if (!s.plot.empty()) ok &= drawPlot(s.plot, s, rows);
  if (!s.out.empty()) {
    std::ostringstream block;
    block << "Difficulty: " << difficultyName(s.difficulty) << "  \n";
    block << "Generated on " << today() << " by `" << s.command << "`  \n";
    block << "Machine: " << machine() << "  \n";
    block << "Seeds " << s.firstSeed << " to " << s.firstSeed + static_cast<std::uint64_t>(s.seeds) - 1
          << " for each level and model, at most " << s.frames << " frames a run.  \n";
    block << "Models: " << modelsLine(s) << ".\n\n";
    if (!s.plot.empty()) {
      std::error_code rec;
      fs::path rel = fs::relative(fs::absolute(s.plot), fs::absolute(s.out).parent_path(), rec);
      if (rec || rel.empty()) rel = s.plot;
      block << "![Win rate by level, a line per model](" << rel.generic_string() << ")\n\n";
    }
    block << t << "\n" << verdict;
    if (!writeReport(s.out, block.str(), s.difficulty)) {
      std::fprintf(stderr, "balance: cannot write %s\n", s.out.c_str());
      return 1;
    }
  }
  for (const RunResult& r : results) ok &= r.outcome != Outcome::Failed;
  return ok ? 0 : 1;
}

const Registrar reg(
    {"balance",
     "--seeds K [--levels A-B] [--models LIST | --aim DEG --wait FRAMES] [--jobs J] [--frames F] "
     "[--out FILE] [--plot FILE.png]: the win rate, time to win and danger per level for each player "
     "model (sharp, skilled, casual), checked against the tuned curve",
     &run});

}  // namespace

}  // namespace mv::tool
