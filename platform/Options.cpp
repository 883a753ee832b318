/*
 * Turns the command line and input scripts into checked values, and holds the program's random
 * generator. parseOptions fills the single Options object that options() hands out, using strict
 * number parsers that refuse leftovers, and reads a --script file at once through parseScript.
 * formatScriptEvent writes events in the same line grammar, so a change to one of the two needs
 * the matching change in the other. The random functions share one engine and remember its seed so
 * that a run can be repeated.
 */
#include "platform/Options.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "platform/FileRead.h"
#include "platform/Log.h"

namespace pf {

// parseOptions assigns a new value to this same object, so references taken earlier stay valid but
// see the new settings.
Options& options() {
  static Options o;
  return o;
}

// The ranges and choices in this text are written by hand: a change to a check in parseOptions,
// such as levels 1 to 25, has to be made here as well.
std::string usageText() {
  return "Usage: marble-vortex [options]\n"
         "  --help                 show this help and exit\n"
         "  --version              show the version and exit\n"
         "  --screen WxH           first window size and the screen to report (default: the last\n"
         "                         window size, else 1136x640)\n"
         "  --fullscreen           start in desktop fullscreen (F11 or Alt+Enter toggles it)\n"
         "  --store DIR            directory of the local store (default: the user's data directory)\n"
         "  --seed N               seed of all randomness (default: a random seed, logged)\n"
         "  --headless             no window, off-screen drawing, dummy audio\n"
         "  --fast                 virtual clock: frames run as fast as possible\n"
         "  --frames N             quit after N frames\n"
         "  --script FILE          timed input, one event a line: 'FRAME press|move|release X Y',\n"
         "                         'FRAME rpress|rrelease X Y', 'FRAME key NAME', 'FRAME keyup NAME'\n"
         "                         (SDL key names: Escape, Space, Left, Return, P, F11, ...; 'key back'\n"
         "                         is the device's back key), 'FRAME wheel N', 'FRAME pad BUTTON\n"
         "                         [down|up]', 'FRAME padaxis AXIS V', 'FRAME resize W H',\n"
         "                         'FRAME deactivate', 'FRAME activate'\n"
         "  --screenshot F:FILE    save frame F as a PNG file (repeatable)\n"
         "  --no-ads               no advertisements\n"
         "  --ads stand-in         offline stand-in advertisement cards (tests, demonstrations);\n"
         "                         by default the desktop has no advertisement service\n"
         "  --log FILE             also write the development log to FILE\n"
         "  --trace FILE           write the event trace (JSON lines) to FILE\n"
         "  --level N              start level N (1-25) at once\n"
         "  --autoplay             let the bot play\n"
         "  --bot-skill SKILL      the bot's slips: 'aim=DEG,wait=FRAMES' (aim error, mean wait)\n"
         "  --bot-route LIST       the bot's choices in result windows, taken in turn:\n"
         "                         comma-separated next, replay, home, levels\n"
         "  --difficulty D         relaxed, normal or hard for this session (default: the saved\n"
         "                         choice, else normal)\n"
         "  --replay FILE          watch a recorded level (a file of replays/ beside the store)\n"
         "  --data DIR             asset folder (default: data/ beside the program, or installed data)\n"
         "  --renderer R           auto, gpu or software: the GPU renderer, or the game's own\n"
         "                         drawing (auto: software where the only renderer is one)\n"
         "  --present P            how software frames reach the window: auto, surface or texture\n"
         "  --server URL           the score server that won levels are sent to, e.g.\n"
         "                         http://127.0.0.1:8080 (default: settings.cfg's server, else none)\n"
         "  --player NAME          the player's name on the boards (kept in settings.cfg)\n"
         "  --daily YYYY-MM-DD     start that day's challenge (its level and seed) at once\n";
}

namespace {

// Succeeds only when the whole string is one number that fits T: "12x" leaves a rest and fails,
// and so does a value too large for T. A minus sign is accepted only for signed types. *out may
// already hold a number when the result is false, as with "12x", so callers must look at the
// result first.
template <class T>
bool parseNumber(const std::string& s, T* out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseDouble(const std::string& s, double* out) {
  if (s.empty()) return false;
  // from_chars for double is in libstdc++ 11+.
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  // from_chars also reads "inf" and "nan"; isfinite turns them away, so the range checks of the
  // callers never compare with a NaN.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(*out);
}

// "1136x640" splits at index 4 into 1136 and 640. Only the first x splits, so "800x600x2" fails on
// the rest "600x2". Both sides must lie in 1 to 16384, the same upper limit as the resize event in
// parseScript.
bool parseScreen(const std::string& s, int* w, int* h) {
  size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  if (!parseNumber(s.substr(0, x), w) || !parseNumber(s.substr(x + 1), h)) return false;
  return *w > 0 && *h > 0 && *w <= 16384 && *h <= 16384;
}

// Starts from seed 1, the same value currentSeed starts with, so randomSeed tells the truth even
// before seedRandom is called. Change both together.
std::mt19937_64& generator() {
  static std::mt19937_64 g(1);
  return g;
}
// Kept beside the engine because a std::mt19937_64 cannot be asked for the seed it was given.
std::uint64_t currentSeed = 1;

// Key names as SDL spells them; a name SDL does not know is a script error.
bool knownKeyName(const std::string& n) { return SDL_GetKeyFromName(n.c_str()) != SDLK_UNKNOWN; }
// The same SDL lookup that deliverInput uses later, so a misspelt name is reported with its script
// line instead of being ignored during play.
bool knownPadButton(const std::string& n) {
  return SDL_GameControllerGetButtonFromString(n.c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
}
bool knownPadAxis(const std::string& n) {
  return SDL_GameControllerGetAxisFromString(n.c_str()) != SDL_CONTROLLER_AXIS_INVALID;
}

}  // namespace

// Each comma-separated item must be valid on its own; the first bad one ends the check and is
// quoted in *why, which may be null. A key may come twice, since items are not compared with each
// other.
bool checkBotSkill(const std::string& text, std::string* why) {
  size_t at = 0;
  // The <= matters: empty text gives one empty item, and "aim=2," gives a last empty item at index
  // 6, the text's length. Both are refused; with < they would pass.
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = item.find('=');
    // Without an equals sign eq is npos and key becomes the whole item; the test of eq below then
    // fails before eq + 1 is used.
    const std::string key = item.substr(0, eq);
    double v = 0;
    // Checked here, where a bad value is the player's to hear about, so that
    // no later cast meets a value beyond its range.
    const bool number = eq != std::string::npos && parseDouble(item.substr(eq + 1), &v) && v >= 0;
    const bool ok =
        number && ((key == "aim" && v <= MaxBotAimDeg) || (key == "wait" && v <= MaxBotWaitFrames));
    if (!ok) {
      if (why)
        *why = "\"" + item + "\" is not aim=DEG (0 to " + std::to_string(int(MaxBotAimDeg)) +
               ") or wait=FRAMES (0 to " + std::to_string(int(MaxBotWaitFrames)) + ")";
      return false;
    }
    if (end == text.size()) break;
  }
  return true;
}

// Gives one script line without a line break, in the form parseScript reads back. The frame comes
// first and a single blank parts the words.
std::string formatScriptEvent(const ScriptEvent& e) {
  auto num = [](double v) {
    char buf[32];
    // Seventeen significant digits bring any finite double back exactly, which a replay needs: 0.1
    // is written as 0.10000000000000001, while 5 stays "5". The longest result has 24 characters,
    // so 32 bytes are enough.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  std::string f = std::to_string(e.frame) + " ";
  switch (e.kind) {
    case ScriptEvent::Kind::Press:
      return f + "press " + num(e.x) + " " + num(e.y);
    case ScriptEvent::Kind::Move:
      return f + "move " + num(e.x) + " " + num(e.y);
    case ScriptEvent::Kind::Release:
      return f + "release " + num(e.x) + " " + num(e.y);
    case ScriptEvent::Kind::KeyBack:
      return f + "key back";
    case ScriptEvent::Kind::Deactivate:
      return f + "deactivate";
    case ScriptEvent::Kind::Activate:
      return f + "activate";
    case ScriptEvent::Kind::Key:
      return f + "key " + e.name;
    case ScriptEvent::Kind::KeyUp:
      return f + "keyup " + e.name;
    case ScriptEvent::Kind::RightPress:
      return f + "rpress " + num(e.x) + " " + num(e.y);
    case ScriptEvent::Kind::RightRelease:
      return f + "rrelease " + num(e.x) + " " + num(e.y);
    case ScriptEvent::Kind::Wheel:
      return f + "wheel " + num(e.value);
    case ScriptEvent::Kind::Pad:
      if (e.value == PadDown) return f + "pad " + e.name + " down";
      if (e.value == PadUp) return f + "pad " + e.name + " up";
      // Any value other than PadDown and PadUp is a tap, written without a last word.
      return f + "pad " + e.name;
    case ScriptEvent::Kind::PadAxis:
      return f + "padaxis " + e.name + " " + num(e.value);
    case ScriptEvent::Kind::Resize:
      return f + "resize " + num(e.x) + " " + num(e.y);
  }
  return f;
}

// All or nothing: events gather in a local vector and reach *out only after the last line has
// parsed, so a bad line leaves *out as it was. The frames need not be in rising order, as no check
// compares one line with another. Both out and error may be null.
bool parseScript(const std::string& text, const std::string& name, std::vector<ScriptEvent>* out,
                 std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  std::vector<ScriptEvent> events;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in an error matches what
    // an editor shows.
    ++lineNo;
    // Everything from the first # on is a comment, even after an event. The text is cut from line
    // itself, so an error quotes the line without its comment.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    // Returns false so that each check can report and leave in one statement. The message reads
    // "name:line: reason: text".
    auto bad = [&](const std::string& why) {
      if (error) *error = name + ":" + std::to_string(lineNo) + ": " + why + ": " + line;
      return false;
    };
    ScriptEvent e;
    // Frames count from 1; the parser refuses 0 as well as text.
    if (!parseNumber(w[0], &e.frame) || e.frame == 0) return bad("bad frame number");
    if (w.size() < 2) return bad("missing event");
    const std::string& kind = w[1];
    if (kind == "press" || kind == "move" || kind == "release") {
      if (w.size() != 4) return bad("expected X and Y");
      if (!parseDouble(w[2], &e.x) || !parseDouble(w[3], &e.y)) return bad("bad coordinate");
      e.kind = kind == "press"  ? ScriptEvent::Kind::Press
               : kind == "move" ? ScriptEvent::Kind::Move
                                : ScriptEvent::Kind::Release;
    } else if (kind == "key" || kind == "keyup") {
      if (w.size() < 3) return bad("expected one key name");
      // SDL spells some names with blanks ("Left Shift"): the rest of the line is the name.
      std::string keyName = w[2];
      // Joining with one blank also evens out wider gaps: "Left   Shift" becomes "Left Shift", the
      // spelling SDL looks up.
      for (size_t k = 3; k < w.size(); ++k) keyName += " " + w[k];
      // Tested before SDL's names, since the back key has an event kind of its own. Only "key" has
      // this special case; "keyup back" goes on to the SDL lookup.
      if (kind == "key" && keyName == "back") {
        e.kind = ScriptEvent::Kind::KeyBack;
      } else {
        if (!knownKeyName(keyName)) return bad("unknown key");
        e.kind = kind == "key" ? ScriptEvent::Kind::Key : ScriptEvent::Kind::KeyUp;
        e.name = keyName;
      }
    } else if (kind == "rpress" || kind == "rrelease") {
      if (w.size() != 4) return bad("expected X and Y");
      if (!parseDouble(w[2], &e.x) || !parseDouble(w[3], &e.y)) return bad("bad coordinate");
      e.kind = kind == "rpress" ? ScriptEvent::Kind::RightPress : ScriptEvent::Kind::RightRelease;
    } else if (kind == "wheel") {
      // Fractions and negative steps are accepted; only the form of the number is checked.
      if (w.size() != 3 || !parseDouble(w[2], &e.value)) return bad("expected wheel steps");
      e.kind = ScriptEvent::Kind::Wheel;
    } else if (kind == "pad") {
      if (w.size() < 3 || w.size() > 4 || !knownPadButton(w[2])) return bad("unknown pad button");
      // With three words e.value keeps its default, the bare form that formatScriptEvent writes
      // for a tap.
      if (w.size() == 4) {
        if (w[3] == "down")
          e.value = PadDown;
        else if (w[3] == "up")
          e.value = PadUp;
        else
          return bad("expected down or up after the pad button");
      }
      e.kind = ScriptEvent::Kind::Pad;
      e.name = w[2];
    } else if (kind == "padaxis") {
      if (w.size() != 4 || !knownPadAxis(w[2])) return bad("unknown pad axis");
      if (!parseDouble(w[3], &e.value) || e.value < -1 || e.value > 1) return bad("axis value outside -1..1");
      e.kind = ScriptEvent::Kind::PadAxis;
      e.name = w[2];
    } else if (kind == "resize") {
      // The limits keep the later cast to int in deliverInput within range. A fraction passes here
      // and is cut off by that cast: 800.5 becomes 800.
      if (w.size() != 4 || !parseDouble(w[2], &e.x) || !parseDouble(w[3], &e.y) || e.x < 1 || e.y < 1 ||
          e.x > 16384 || e.y > 16384)
        return bad("expected a window size W H");
      e.kind = ScriptEvent::Kind::Resize;
    } else if (kind == "deactivate" || kind == "activate") {
      if (w.size() != 2) return bad("unexpected words after the event");
      e.kind = kind == "deactivate" ? ScriptEvent::Kind::Deactivate : ScriptEvent::Kind::Activate;
    } else {
      return bad("unknown event '" + kind + "'");
    }
    events.push_back(e);
  }
  if (out) *out = std::move(events);
  return true;
}

// Returns true when the program should go on. False comes with *exitCode 0 after --help or
// --version and 2 after an error. The options are reset first, so nothing survives from an earlier
// call, but after a failure those read before the bad argument stay set.
bool parseOptions(int argc, char** argv, int* exitCode) {
  Options& o = options();
  o = Options{};
  int code = 0;
  auto fail = [&](const std::string& msg) {
    std::fprintf(stderr, "marble-vortex: %s\n(see marble-vortex --help)\n", msg.c_str());
    code = 2;
    return false;
  };
  // The loop sits in a lambda called on the spot, so that its many early returns all pass through
  // the one place that stores the exit code.
  bool ok = [&]() -> bool {
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      std::optional<std::string> inlineValue;
      // rfind with position 0 is a prefix test. Only the first equals sign splits, so
      // "--bot-skill=aim=2" gives the option "--bot-skill" and the value "aim=2".
      if (arg.rfind("--", 0) == 0) {
        if (size_t eq = arg.find('='); eq != std::string::npos) {
          inlineValue = arg.substr(eq + 1);
          arg.erase(eq);
        }
      }
      // An inline value wins; otherwise the next argument is consumed by moving i, so the loop
      // does not read it again as an option. That argument is taken as it stands, even if it
      // begins with dashes.
      auto value = [&](std::string* v) {
        if (inlineValue) {
          *v = *inlineValue;
          return true;
        }
        if (i + 1 >= argc) return false;
        *v = argv[++i];
        return true;
      };
      // A flag written with a value, as in "--fast=1", is an error rather than quietly switched
      // on.
      auto flag = [&]() {
        if (inlineValue) return fail("option " + arg + " takes no value");
        return true;
      };
      std::string v;
      if (arg == "--help") {
        if (!flag()) return false;
        std::fputs(usageText().c_str(), stdout);
        // False with code still 0 ends the parsing as a success; later arguments are not looked
        // at.
        return false;
      } else if (arg == "--version") {
        if (!flag()) return false;
        std::printf("%s\n", VersionText);
        return false;
      } else if (arg == "--headless") {
        if (!flag()) return false;
        o.headless = true;
      } else if (arg == "--fast") {
        if (!flag()) return false;
        o.fast = true;
      } else if (arg == "--no-ads") {
        if (!flag()) return false;
        o.noAds = true;
      } else if (arg == "--fullscreen") {
        if (!flag()) return false;
        o.fullscreen = true;
      } else if (arg == "--autoplay") {
        if (!flag()) return false;
        o.autoplay = true;
      } else if (arg == "--screen" || arg == "--store" || arg == "--seed" || arg == "--frames" ||
                 arg == "--script" || arg == "--screenshot" || arg == "--log" || arg == "--trace" ||
                 arg == "--level" || arg == "--data" || arg == "--bot-skill" || arg == "--bot-route" ||
                 arg == "--ads" || arg == "--replay" || arg == "--renderer" || arg == "--present" ||
                 arg == "--server" || arg == "--player" || arg == "--daily" || arg == "--difficulty") {
        // A new option with a value needs its name in the list above and a branch below: a name
        // without a branch would have its value read and then dropped.
        if (!value(&v)) return fail("option " + arg + " needs a value");
        auto badValue = [&](const std::string& expect) {
          return fail("bad value '" + v + "' for " + arg + " (expected " + expect + ")");
        };
        if (arg == "--screen") {
          if (!parseScreen(v, &o.screenW, &o.screenH)) return badValue("WIDTHxHEIGHT, e.g. 1136x640");
          o.screenGiven = true;
        } else if (arg == "--ads") {
          if (v != "stand-in") return badValue("stand-in");
          o.standInAds = true;
        } else if (arg == "--seed") {
          std::uint64_t s;
          // The type is unsigned, so "-1" is refused instead of wrapping round to a huge seed.
          if (!parseNumber(v, &s)) return badValue("a whole number");
          o.seed = s;
        } else if (arg == "--frames") {
          std::uint64_t n;
          if (!parseNumber(v, &n) || n == 0) return badValue("a positive whole number");
          o.frames = n;
        } else if (arg == "--level") {
          int n;
          if (!parseNumber(v, &n) || n < 1 || n > 25) return badValue("a level from 1 to 25");
          o.level = n;
        } else if (arg == "--renderer") {
          if (v != "auto" && v != "gpu" && v != "software") return badValue("auto, gpu or software");
          o.renderer = v;
        } else if (arg == "--difficulty") {
          if (v != "relaxed" && v != "normal" && v != "hard") return badValue("relaxed, normal or hard");
          o.difficulty = v;
        } else if (arg == "--present") {
          if (v != "auto" && v != "surface" && v != "texture") return badValue("auto, surface or texture");
          o.present = v;
        } else if (arg == "--screenshot") {
          // Only the first colon splits, so the path may contain more: "60:C:/shot.png" saves
          // frame 60 to "C:/shot.png". A missing path, as in "60:", is refused.
          size_t colon = v.find(':');
          std::uint64_t f;
          if (colon == std::string::npos || !parseNumber(v.substr(0, colon), &f) || f == 0 ||
              colon + 1 == v.size())
            return badValue("FRAME:FILE.png with FRAME from 1");
          o.screenshots.push_back({f, v.substr(colon + 1)});
        } else if (v.empty()) {
          // Guards the branches below, which may count on a non-empty v; the ones above check
          // their values themselves. Keep --data after this point, since it calls back() on the
          // string.
          return badValue("a non-empty path");
        } else if (arg == "--store") {
          o.storeDir = v;
        } else if (arg == "--script") {
          o.scriptFile = v;
          std::string text, error;
          if (std::string why; readFile(v, FileKind::Script, &text, &why) != ReadStatus::Ok)
            return fail("cannot read the script file " + v + ": " + why);
          // Parsed during start-up, so a mistake in the script ends the program with its line
          // number before any frame runs.
          if (!parseScript(text, v, &o.script, &error)) return fail("bad script line " + error);
        } else if (arg == "--log") {
          o.logFile = v;
        } else if (arg == "--trace") {
          o.traceFile = v;
        } else if (arg == "--bot-skill") {
          // No reason is asked for, because badValue builds its own message with the same limits.
          if (!checkBotSkill(v, nullptr))
            return badValue("aim=DEG,wait=FRAMES with DEG from 0 to " + std::to_string(int(MaxBotAimDeg)) +
                            " and FRAMES from 0 to " + std::to_string(int(MaxBotWaitFrames)));
          o.botSkill = v;
        } else if (arg == "--bot-route") {
          o.botRoute = v;
        } else if (arg == "--server") {
          if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
            return badValue("an address such as http://127.0.0.1:8080");
          o.server = v;
        } else if (arg == "--player") {
          o.player = v;
        } else if (arg == "--daily") {
          // The calendar's check is the game's; here only the shape.
          const bool shaped =
              v.size() == 10 && v[4] == '-' && v[7] == '-' &&
              std::all_of(v.begin(), v.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
          if (!shaped) return badValue("a date YYYY-MM-DD");
          o.daily = v;
        } else if (arg == "--replay") {
          o.replayFile = v;
          // Whether it fits this game is the game's to say; here only that it
          // is there and is a file that may be read.
          if (std::string why; checkFile(v, FileKind::Replay, &why) != ReadStatus::Ok)
            return fail("cannot read the replay file " + v + ": " + why);
        } else if (arg == "--data") {
          o.dataDir = v;
          // Both "data" and "data/" end up as "data/".
          if (o.dataDir.back() != '/') o.dataDir += '/';
        }
      } else {
        // Words without leading dashes land here too, as there are no positional arguments.
        return fail("unknown option " + arg);
      }
    }
    return true;
  }();
  if (exitCode) *exitCode = code;
  return ok;
}

// Shifting by 11 leaves a whole number from 0 to 2^53 - 1, which a double holds exactly; scaled by
// 2^-53, the largest result is just under 1. The standard fixes the output of mt19937_64 but not
// that of its distributions, so the scaling is done by hand.
double random() {
  // The top 53 bits as a double in [0, 1): the same sequence on every platform.
  return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

// Restarts the sequence from its beginning: the same seed gives the same numbers again. The stored
// seed and the engine must change together, or randomSeed would report a seed that does not
// reproduce the run.
void seedRandom(std::uint64_t seed) {
  currentSeed = seed;
  generator().seed(seed);
}

// The seed last set, not a newly drawn number; calling it does not advance the sequence.
std::uint64_t randomSeed() { return currentSeed; }

}  // namespace pf
