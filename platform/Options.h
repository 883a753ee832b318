// Run options of marble-vortex, parsed once by the shell and read by the
// game module (both share this library).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pf {

struct Screenshot {
  std::uint64_t frame;
  std::string file;
};

// One timed input: a line of a --script file, what the device layer turns a
// real mouse, key, pad or window event into, and what a replay records.
struct ScriptEvent {
  enum class Kind {
    Press,         // FRAME press X Y (left button or touch)
    Move,          // FRAME move X Y
    Release,       // FRAME release X Y
    KeyBack,       // FRAME key back: the device's own back key
    Deactivate,    // FRAME deactivate
    Activate,      // FRAME activate
    Key,           // FRAME key NAME: an SDL key name (Escape, Space, Left, Return, P, F11, ...)
    KeyUp,         // FRAME keyup NAME
    RightPress,    // FRAME rpress X Y
    RightRelease,  // FRAME rrelease X Y
    Wheel,         // FRAME wheel N (positive: away from the player)
    Pad,           // FRAME pad BUTTON [down|up]: an SDL game controller button name (a, b, x, start,
                   // back, dpup, ...); without down or up a tap (pressed, released a step later)
    PadAxis,       // FRAME padaxis AXIS VALUE: an SDL axis name (leftx, lefty, ...) and -1..1
    Resize,        // FRAME resize W H: the window's new size in pixels
  };
  std::uint64_t frame = 0;
  Kind kind = Kind::Press;
  double x = 0, y = 0;  // stage units for press, move, release, rpress, rrelease; W H for resize
  double value = 0;     // wheel steps, axis value; pad: PadTap, PadDown or PadUp
  std::string name;     // key, pad button or axis name
};

inline constexpr double PadTap = 0, PadDown = 1, PadUp = -1;

// The script line of an event (without a comment), e.g. "120 key Space";
// parseScript reads it back to the same event.
std::string formatScriptEvent(const ScriptEvent& e);

struct Options {
  int screenW = 1136;  // the physical resolution to report (--screen WxH)
  int screenH = 640;
  std::string storeDir;                 // --store DIR (empty: the user's data directory)
  std::optional<std::uint64_t> seed;    // --seed N
  bool headless = false;                // --headless
  bool fast = false;                    // --fast: virtual clock, no pacing
  std::optional<std::uint64_t> frames;  // --frames N
  std::string scriptFile;               // --script FILE
  std::vector<Screenshot> screenshots;  // --screenshot FRAME:FILE.png
  bool noAds = false;                   // --no-ads
  bool standInAds = false;              // --ads stand-in: the offline demonstration cards
  bool screenGiven = false;             // --screen was on the command line
  bool fullscreen = false;              // --fullscreen
  std::string logFile;                  // --log FILE
  std::string traceFile;                // --trace FILE
  int level = 0;                        // --level N (0: none)
  bool autoplay = false;                // --autoplay
  std::string botSkill;                 // --bot-skill aim=DEG,wait=FRAMES (else $MV_AUTOPLAY_SKILL)
  std::string botRoute;                 // --bot-route next,replay,home,levels (else $MV_AUTOPLAY_ROUTE)
  std::string difficulty;               // --difficulty relaxed|normal|hard (empty: the saved choice)
  std::string dataDir;                  // --data DIR: asset folder (default beside the executable)
  std::string replayFile;               // --replay FILE: watch a recorded level
  std::vector<ScriptEvent> script;      // the parsed --script file, in file order
  std::string renderer = "auto";        // --renderer auto|gpu|software
  std::string present = "auto";         // --present auto|surface|texture (software renderer)
  std::string server;                   // --server URL: the score server (else settings.cfg's)
  std::string player;                   // --player NAME: the name on the boards (kept)
  std::string daily;                    // --daily YYYY-MM-DD: start that day's challenge
};

Options& options();

// Parses argv into options(); on --help/--version prints and sets *exitCode 0;
// on an unknown option, missing or bad value prints a message naming it and
// sets *exitCode 2. Returns false when the program should exit.
bool parseOptions(int argc, char** argv, int* exitCode);
std::string usageText();
inline constexpr const char* VersionText = "marble-vortex 1.0.0";

// Parses script text (one event a line, `#` comments, blank lines); on a bad
// line returns false with *error naming `name` and the line number.
bool parseScript(const std::string& text, const std::string& name, std::vector<ScriptEvent>* out,
                 std::string* error);

// The ranges of the bot's slips (--bot-skill): the aim error's standard
// deviation in degrees, and the mean wait before a shot in frames (an hour).
inline constexpr double MaxBotAimDeg = 180;
inline constexpr double MaxBotWaitFrames = 216000;
// Checks "aim=DEG,wait=FRAMES" (items in any order, either left out) against
// those ranges; false with *why naming the first bad item.
bool checkBotSkill(const std::string& text, std::string* why);

// One seeded generator for all randomness: uniform in [0, 1).
double random();
void seedRandom(std::uint64_t seed);
std::uint64_t randomSeed();  // the seed in use

}  // namespace pf
