#include "play/Replay.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "balls/InGameBase.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "platform/FilePath.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/Store.h"
#ifdef _WIN32
#include "platform/win/FilesWin.h"
#endif

namespace mv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMagic = "marble-vortex replay";
constexpr int kLevels = 25;
// Scores and totals as the store keys them.
constexpr long long kMaxScore = 1000000000;
// Far more than an hour of play holds (216000 frames).
constexpr size_t kMaxEvents = 1000000;
constexpr std::uint64_t kMaxEventsPerFrame = 8;
// The writer's header has a dozen lines.
constexpr size_t kMaxHeaderLines = 64;

// The version number of this game ("1.0.0" of "marble-vortex 1.0.0").
std::string ourVersion() {
  const std::string v = pf::VersionText;
  const size_t sp = v.rfind(' ');
  return sp == std::string::npos ? v : v.substr(sp + 1);
}

// FNV-1a, 64 bits: enough to tell a damaged file from a whole one.
std::uint64_t checksum(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(std::uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

template <class T>
bool number(const std::string& s, T* out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

std::string Replay::format() const {
  std::string out = std::string(kMagic) + "\n";
  out += "version " + version + "\n";
  out += "level " + std::to_string(level) + "\n";
  out += "profile " + std::to_string(profileW) + "x" + std::to_string(profileH) + "\n";
  out += "coords field\n";
  out += "seed " + std::to_string(seed) + "\n";
  out += "total " + std::to_string(startTotal) + "\n";
  out += "wait " + std::to_string(waitColor) + "\n";
  out += "aim " + num(aim) + "\n";
  out += "turn " + std::to_string(turn) + "\n";
  out += "stick " + num(stickX) + " " + num(stickY) + "\n";
  out += "frames " + std::to_string(frames) + "\n";
  out += "score " + std::to_string(score) + "\n";
  // Normal writes no line, so its files read the same as before difficulties.
  if (difficulty != Difficulty::Normal) out += std::string("difficulty ") + difficultyName(difficulty) + "\n";
  out += "events " + std::to_string(events.size()) + "\n";
  for (const pf::ScriptEvent& e : events) out += pf::formatScriptEvent(e) + "\n";
  return withCheck(out);
}

std::string Replay::withCheck(const std::string& text) {
  return text + "check " + hex(checksum(text)) + "\n";
}

std::optional<Replay> Replay::parse(const std::string& text, std::string* reason) {
  auto fail = [&](const std::string& why) -> std::optional<Replay> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  auto split = [](const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  std::vector<std::string> lines = split(text.substr(0, std::min<size_t>(text.size(), 200)));
  if (lines.empty() || lines[0] != kMagic) return fail("not a replay file");
  // The version first: another version may write its files differently.
  if (lines.size() < 2 || lines[1].rfind("version ", 0) != 0) return fail("damaged (no version line)");
  Replay r;
  r.version = lines[1].substr(8);
  if (r.version != ourVersion())
    return fail("recorded by version " + r.version + " of the game, this is version " + ourVersion());

  // The check line covers every byte before it.
  const size_t at = text.rfind("\ncheck ");
  if (at == std::string::npos) return fail("damaged (cut short: no check line)");
  std::string sum = text.substr(at + 7);
  while (!sum.empty() && (sum.back() == '\n' || sum.back() == '\r')) sum.pop_back();
  const std::string content = text.substr(0, at + 1);
  if (sum != hex(checksum(content))) return fail("damaged (its check does not match its content)");
  // From here on only what the check covers, one line at a time: a file of
  // millions of lines is refused on its count, never held as millions of strings.
  std::string_view rest(content);
  auto nextLine = [&rest](std::string_view& line) {
    if (rest.empty()) return false;
    const size_t nl = rest.find('\n');
    line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    return true;
  };
  std::string_view line;
  nextLine(line);  // the magic and the version, read above
  nextLine(line);

  std::map<std::string, std::string> head;
  size_t i = 2;
  std::string eventsCount;
  while (nextLine(line)) {
    ++i;
    const size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return fail("damaged (bad header line " + std::to_string(i) + ")");
    const std::string key(line.substr(0, sp));
    if (key == "events") {
      eventsCount = line.substr(sp + 1);
      break;
    }
    if (head.size() >= kMaxHeaderLines) return fail("damaged (no event count)");
    head[key] = line.substr(sp + 1);
  }

  auto field = [&](const char* key, auto* out) {
    auto it = head.find(key);
    return it != head.end() && number(it->second, out);
  };
  std::string profile = head.count("profile") ? head["profile"] : "";
  const size_t x = profile.find('x');
  std::string aim = head.count("aim") ? head["aim"] : "";
  // Older files hold points of the screen they were made on, which no other
  // screen can place.
  if (!head.count("coords")) return fail("made by an older game on another screen");
  if (head["coords"] != "field") return fail("damaged (bad coordinates)");
  if (!field("level", &r.level) || r.level < 1 || r.level > kLevels) return fail("damaged (bad level)");
  if (x == std::string::npos || !number(profile.substr(0, x), &r.profileW) ||
      !number(profile.substr(x + 1), &r.profileH) || r.profileW <= 0 || r.profileH <= 0)
    return fail("damaged (bad profile)");
  if (!field("seed", &r.seed)) return fail("damaged (bad seed)");
  if (!field("total", &r.startTotal) || r.startTotal < 0 || r.startTotal > kMaxScore)
    return fail("damaged (bad total)");
  if (!field("wait", &r.waitColor) || r.waitColor < 0 || r.waitColor > 6)
    return fail("damaged (bad waiting ball)");
  if (aim.empty() || !number(aim, &r.aim) || !std::isfinite(r.aim)) return fail("damaged (bad aim)");
  // What the aim keys and the stick held at the start; files without them held nothing.
  if (head.count("turn") && (!field("turn", &r.turn) || r.turn < 0 || r.turn > 7))
    return fail("damaged (bad aim keys)");
  if (head.count("stick")) {
    const std::string& st = head["stick"];
    const size_t sp = st.find(' ');
    if (sp == std::string::npos || !number(st.substr(0, sp), &r.stickX) ||
        !number(st.substr(sp + 1), &r.stickY) || !(std::abs(r.stickX) <= 1) || !(std::abs(r.stickY) <= 1))
      return fail("damaged (bad stick)");
  }
  if (!field("frames", &r.frames) || r.frames == 0) return fail("damaged (bad frames)");
  if (r.frames > kMaxFrames) return fail("longer than an hour of play");
  if (!field("score", &r.score) || r.score < r.startTotal || r.score > kMaxScore)
    return fail("damaged (bad score)");
  if (head.count("difficulty")) {
    const auto d = parseDifficulty(head["difficulty"]);
    if (!d) return fail("damaged (bad difficulty)");
    r.difficulty = *d;
  }
  size_t count = 0;
  if (!number(eventsCount, &count)) return fail("damaged (no event count)");

  // No recording holds more events than frames times a few (a press, a
  // move and a release, keys), so a larger count is damage.
  if (count > kMaxEvents || count / kMaxEventsPerFrame > r.frames)
    return fail("damaged (" + eventsCount + " events listed, more than a replay of " +
                std::to_string(r.frames) + " frames holds)");

  // The event lines, up to the check line; a replay has no blank lines, and
  // one line past the listed count already decides.
  const std::string_view body = rest;
  size_t n = 0;
  while (nextLine(line)) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos)
      return fail("damaged (a blank line among the events, line " + std::to_string(i + n + 1) + ")");
    if (++n > count) return fail("damaged (more event lines than the " + eventsCount + " listed)");
  }
  if (n != count)
    return fail("damaged (" + std::to_string(n) + " event lines where " + eventsCount + " are listed)");
  std::string error;
  if (!pf::parseScript(std::string(body), "replay", &r.events, &error))
    return fail("damaged (" + error + ")");
  if (r.events.size() != count)
    return fail("damaged (" + std::to_string(r.events.size()) + " events where " + eventsCount +
                " are listed)");
  std::uint64_t last = 0;
  for (const pf::ScriptEvent& e : r.events) {
    if (e.frame < last || e.frame > r.frames) return fail("damaged (event frames out of order)");
    last = e.frame;
  }
  return r;
}

std::string Replay::unfitReason() const {
  // The game space it was made on is only for information: points are in
  // field units, and the game runs in them on every screen.
  return "";
}

std::optional<Replay> Replay::load(const std::string& path, std::string* reason) {
  std::string text, why;
  if (pf::readFile(path, pf::FileKind::Replay, &text, &why) != pf::ReadStatus::Ok) {
    if (reason) *reason = "cannot be read (" + why + ")";
    return std::nullopt;
  }
  std::optional<Replay> r = parse(text, reason);
  if (!r) return r;
  // A file named for one level that holds another is not that level's replay.
  const std::string name = pf::filePath(path).filename().string();
  int named = 0;
  if (std::sscanf(name.c_str(), "level-%d.replay", &named) == 1 && named != r->level) {
    if (reason) *reason = "damaged (it holds level " + std::to_string(r->level) + ")";
    return std::nullopt;
  }
  if (std::string why = r->unfitReason(); !why.empty()) {
    if (reason) *reason = why;
    return std::nullopt;
  }
  return r;
}

std::string Replay::directory() {
  // Beside the store file, wherever the store lives; none without a data folder.
  std::string dir = pf::storeDirectory();
  if (Progress::store && !Progress::store->path().empty()) {
    const fs::path p = pf::filePath(Progress::store->path()).parent_path();
    dir = p.empty() ? "." : p.string();
  } else if (Progress::store) {
    dir.clear();
  }
  return dir.empty() ? std::string() : (pf::filePath(dir) / "replays").string();
}

std::string Replay::pathFor(int level, Difficulty d) {
  const std::string dir = directory();
  if (dir.empty()) return "";
  char name[48];
  if (d == Difficulty::Normal)
    std::snprintf(name, sizeof name, "level-%02d.replay", level);
  else
    std::snprintf(name, sizeof name, "level-%02d-%s.replay", level, difficultyName(d));
  return (pf::filePath(dir) / name).string();
}

std::string Replay::storeKey(int level, Difficulty d) {
  // Normal keeps the key it always had; the others add their word, as
  // their best-score lists do.
  char key[48];
  if (d == Difficulty::Normal)
    std::snprintf(key, sizeof key, "replayCheck%02d", level);
  else
    std::snprintf(key, sizeof key, "replayCheck%02d%s", level, difficultyLabel(d));
  return key;
}

std::string Replay::checkOf(const std::string& text) {
  const size_t at = text.rfind("\ncheck ");
  if (at == std::string::npos) return "";
  std::string sum = text.substr(at + 7);
  while (!sum.empty() && (sum.back() == '\n' || sum.back() == '\r')) sum.pop_back();
  return sum;
}

std::string Replay::fileCheck(const std::string& path) {
  std::string text, why;
  if (pf::readFile(path, pf::FileKind::Replay, &text, &why) != pf::ReadStatus::Ok) return "";
  return checkOf(text);
}

bool Replay::playable(int level, Difficulty d) {
  if (!Progress::store) return false;
  const std::string path = pathFor(level, d);
  if (path.empty()) return false;  // no data folder: nothing is kept
  std::error_code ec;
  if (!fs::is_regular_file(pf::filePath(path), ec)) return false;
  const std::optional<Replay> r = load(path, nullptr);
  const std::optional<std::string> vouched = Progress::store->getString(storeKey(level, d));
  return r && r->difficulty == d && r->score == Progress::bestScore(Progress::store.get(), level, d) &&
         vouched && *vouched == fileCheck(path);
}

namespace {
// The replays folder, made if missing; an entry of its name that is a link
// or not a folder is moved aside rather than followed.
bool readyFolder(const std::string& dir) {
  std::error_code ec;
  const fs::path p = pf::filePath(dir);
  const fs::file_status st = fs::symlink_status(p, ec);
  if (!ec && fs::exists(st) && (fs::is_symlink(st) || !fs::is_directory(st))) {
    const std::string aside = dir + ".bad-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    fs::rename(p, pf::filePath(aside), ec);
    pf::log("Replay: " + dir + " is not a folder; moved aside to " + aside +
            (ec ? " (failed: " + ec.message() + ")" : ""));
    if (ec) return false;
  }
  fs::create_directories(p, ec);
  if (ec) {
    pf::log("Replay: cannot make the folder " + dir + ": " + ec.message());
    return false;
  }
  return true;
}
}  // namespace

#ifndef _WIN32
std::string Replay::writeTemporary() const {
  const std::string path = pathFor(level, difficulty);
  if (!readyFolder(directory())) return "";
  // Leftovers of a save that was stopped: only one save runs at a time
  // (under the store's lock), so none of them is still being written.
  std::error_code ec;
  const std::string stem = fs::path(path).filename().string() + ".tmp";
  for (const auto& entry : fs::directory_iterator(pf::filePath(directory()), ec))
    if (entry.path().filename().string().rfind(stem, 0) == 0) fs::remove(entry.path(), ec);
  const std::string text = format();
  std::string tmp;
  int fd = -1;
  static unsigned long sequence = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  auto fail = [&](const std::string& what) {
    pf::log("Replay: cannot save " + path + ": " + what + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return std::string();
  };
  if (fd < 0) return fail("cannot create " + tmp);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return fail("cannot write " + tmp);
    done += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) return fail("cannot sync " + tmp);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("cannot close " + tmp);
  return tmp;
}

bool Replay::putInPlace(const std::string& tmp, int level, Difficulty d) {
  const std::string path = pathFor(level, d);
  // The rename replaces the level's previous replay in one step.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    pf::log("Replay: cannot save " + path + ": cannot rename " + tmp + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  const int dfd = ::open(directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  pf::log("Replay of level " + std::to_string(level) + " saved: " + path);
  return true;
}
#endif

bool Replay::save() const {
#ifdef _WIN32
  const std::string path = pathFor(level, difficulty);
  if (!readyFolder(directory())) return false;
  if (std::string why; !pf::win::replaceFileContents(path, format(), why)) {
    pf::log("Replay: cannot save " + path + ": " + why);
    return false;
  }
  pf::log("Replay of level " + std::to_string(level) + " saved: " + path);
  return true;
#else
  const std::string tmp = writeTemporary();
  return !tmp.empty() && putInPlace(tmp, level, difficulty);
#endif
}

}  // namespace mv
