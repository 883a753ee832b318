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
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "balls/InGameBase.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "platform/FilePath.h"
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
// Far larger than any real replay (an hour of play is 216000 frames).
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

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
  // From here on only what the check covers.
  lines = split(content);

  std::map<std::string, std::string> head;
  size_t i = 2;
  std::string eventsCount;
  for (; i < lines.size(); ++i) {
    const size_t sp = lines[i].find(' ');
    if (sp == std::string::npos) return fail("damaged (bad header line " + std::to_string(i + 1) + ")");
    const std::string key = lines[i].substr(0, sp);
    if (key == "events") {
      eventsCount = lines[i].substr(sp + 1);
      ++i;
      break;
    }
    head[key] = lines[i].substr(sp + 1);
  }
  auto field = [&](const char* key, auto* out) {
    auto it = head.find(key);
    return it != head.end() && number(it->second, out);
  };
  std::string profile = head.count("profile") ? head["profile"] : "";
  const size_t x = profile.find('x');
  std::string aim = head.count("aim") ? head["aim"] : "";
  if (!field("level", &r.level) || r.level < 1 || r.level > kLevels) return fail("damaged (bad level)");
  if (x == std::string::npos || !number(profile.substr(0, x), &r.profileW) ||
      !number(profile.substr(x + 1), &r.profileH) || r.profileW <= 0 || r.profileH <= 0)
    return fail("damaged (bad profile)");
  if (!field("seed", &r.seed)) return fail("damaged (bad seed)");
  if (!field("total", &r.startTotal) || r.startTotal < 0) return fail("damaged (bad total)");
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
  if (!field("score", &r.score)) return fail("damaged (bad score)");
  if (head.count("difficulty")) {
    const auto d = parseDifficulty(head["difficulty"]);
    if (!d) return fail("damaged (bad difficulty)");
    r.difficulty = *d;
  }
  size_t count = 0;
  if (!number(eventsCount, &count)) return fail("damaged (no event count)");

  // The event lines, up to the check line.
  std::string body;
  size_t n = 0;
  for (; i < lines.size(); ++i, ++n) body += lines[i] + "\n";
  std::string error;
  if (!pf::parseScript(body, "replay", &r.events, &error)) return fail("damaged (" + error + ")");
  if (n != count || r.events.size() != count)
    return fail("damaged (" + std::to_string(n) + " event lines where " + eventsCount + " are listed)");
  std::uint64_t last = 0;
  for (const pf::ScriptEvent& e : r.events) {
    if (e.frame < last || e.frame > r.frames) return fail("damaged (event frames out of order)");
    last = e.frame;
  }
  return r;
}

std::string Replay::unfitReason() const {
  const int w = static_cast<int>(std::lround(DeviceProfile::gameWidth));
  const int h = static_cast<int>(std::lround(DeviceProfile::gameHeight));
  if (profileW != w || profileH != h)
    return "recorded on a " + std::to_string(profileW) + "x" + std::to_string(profileH) +
           " game space, this one is " + std::to_string(w) + "x" + std::to_string(h);
  return "";
}

std::optional<Replay> Replay::load(const std::string& path, std::string* reason) {
  std::error_code ec;
  const auto size = fs::file_size(pf::filePath(path), ec);
  if (ec) {
    if (reason) *reason = "cannot be read (" + ec.message() + ")";
    return std::nullopt;
  }
  if (size > kMaxFileBytes) {
    if (reason) *reason = "damaged (far too large for a replay)";
    return std::nullopt;
  }
  std::ifstream in(pf::filePath(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in) {
    if (reason) *reason = "cannot be read";
    return std::nullopt;
  }
  std::optional<Replay> r = parse(ss.str(), reason);
  if (!r) return r;
  if (std::string why = r->unfitReason(); !why.empty()) {
    if (reason) *reason = why;
    return std::nullopt;
  }
  return r;
}

std::string Replay::directory() {
  // Beside the store file, wherever the store lives.
  std::string dir = pf::storeDirectory();
  if (Progress::store && !Progress::store->path().empty()) {
    const fs::path p = pf::filePath(Progress::store->path()).parent_path();
    dir = p.empty() ? "." : p.string();
  }
  return (pf::filePath(dir) / "replays").string();
}

std::string Replay::pathFor(int level, Difficulty d) {
  char name[48];
  if (d == Difficulty::Normal)
    std::snprintf(name, sizeof name, "level-%02d.replay", level);
  else
    std::snprintf(name, sizeof name, "level-%02d-%s.replay", level, difficultyName(d));
  return (pf::filePath(directory()) / name).string();
}

bool Replay::save() const {
  const std::string path = pathFor(level, difficulty);
  std::error_code ec;
  fs::create_directories(pf::filePath(directory()), ec);
  if (ec) {
    pf::log("Replay: cannot make the folder " + directory() + ": " + ec.message());
    return false;
  }
  const std::string text = format();
#ifdef _WIN32
  if (std::string why; !pf::win::replaceFileContents(path, text, why)) {
    pf::log("Replay: cannot save " + path + ": " + why);
    return false;
  }
#else
  const std::string tmp = path + ".tmp";
  auto fail = [&](const std::string& what) {
    pf::log("Replay: cannot save " + path + ": " + what + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  };
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + tmp);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ::close(fd);
      return fail("cannot write " + tmp);
    }
    done += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("cannot sync " + tmp);
  }
  if (::close(fd) != 0) return fail("cannot close " + tmp);
  // The rename replaces the level's previous replay in one step.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot rename " + tmp);
  const int dfd = ::open(directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
#endif
  pf::log("Replay of level " + std::to_string(level) + " saved: " + path);
  return true;
}

}  // namespace mv
