/*
 * Keeps settings as text in memory and as key=value lines in settings.cfg in the store folder. The
 * shared object loads itself on first use from the folder storeDirectory() picks, so a --store
 * folder counts only if the options were parsed before that. Getters parse the stored text on each
 * call and return the fallback when it is absent or unusable. Setters change memory only; nothing
 * reaches the disk until save() rewrites the whole file.
 */
#include "platform/Settings.h"

#include <SDL.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/FilePath.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Persist.h"
#ifdef _WIN32
#include "platform/win/FilesWin.h"
#endif

namespace fs = std::filesystem;

namespace pf {

namespace {
constexpr size_t maxKeyBytes = 64, maxValueBytes = 256;

// Keys may hold neither '=' nor '#', so a saved line splits at its first '=' and is never taken
// for a comment.
bool validKey(const std::string& k) {
  if (k.empty() || k.size() > maxKeyBytes) return false;
  for (char c : k)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  return true;
}
// "<file>.tmp-<pid>" files of saves that a kill cut short. Only those of
// processes that are gone: a running copy may be writing its own right now.
void removeStaleTemporaries(const std::string& path) {
  const fs::path p = filePath(path);
  const std::string prefix = p.filename().string() + ".tmp-";
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    long pid = 0;
    const char* b = name.data() + prefix.size();
    const char* e = name.data() + name.size();
    const auto r = std::from_chars(b, e, pid);
#ifdef _WIN32
    // Windows saves name theirs "<pid>-<n>".
    if (r.ec != std::errc() || (r.ptr != e && *r.ptr != '-') || pid <= 0) continue;
#else
    // The rest of the name must be a positive number: "settings.cfg.tmp-412" gives 412, while
    // "settings.cfg.tmp-412x" is left alone.
    if (r.ec != std::errc() || r.ptr != e || pid <= 0) continue;
#endif
      // Our own number on one is a killed run's whose number came round again:
      // this process is not saving while it loads.
#ifdef _WIN32
    const bool ours = static_cast<unsigned long>(pid) == win::processId();
    if (!ours && win::processRunning(static_cast<unsigned long>(pid))) continue;
#else
    const bool ours = pid == ::getpid();
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves it gone;
    // a refusal such as EPERM means it runs under another user, so its file stays.
    if (!ours && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
#endif
    stale.push_back(it->path());
  }
  // Removal waits until the walk is over, so the folder does not change under the iterator.
  for (const auto& f : stale) {
    if (fs::remove(f, ec)) log("Settings: removed " + f.string() + ", left by a save that was cut short");
  }
}

}  // namespace

std::string storeDirectory() {
  std::string dir = options().storeDir;
  if (!dir.empty()) return dir;
  // Looked for once a run: the answer does not change, and its absence is
  // said once. Never the working folder: that is not the player's to fill.
  static const std::string found = [] {
#ifdef _WIN32
    // Where Windows programs keep a player's own files: %APPDATA%\Marble Vortex.
    if (std::string roaming = win::roamingDataFolder(); !roaming.empty()) return roaming;
#endif
    // Stays empty when SDL finds no folder; load() then leaves path_ empty and save() returns
    // false.
    std::string pref;
    if (char* p = SDL_GetPrefPath("MarbleVortex", "marble-vortex")) {
      pref = p;
      SDL_free(p);
    } else {
      log(std::string("Store: no user data folder (") + SDL_GetError() +
          "); the game plays without saving progress, settings or replays");
    }
    return pref;
  }();
  return found;
}

void Settings::load(const std::string& dir) {
  values_.clear();
  path_.clear();
  // No data folder: the settings live for this run only.
  if (dir.empty()) return;
  path_ = (filePath(dir) / "settings.cfg").string();
  removeStaleTemporaries(path_);
  std::string text, why;
  switch (readFile(path_, FileKind::Settings, &text, &why)) {
    case ReadStatus::Ok:
      break;
    // No file yet: the values stay empty and the getters give their fallbacks, but path_ is set,
    // so save() can create it.
    case ReadStatus::Absent:
      return;
    case ReadStatus::Refused:
      log("Settings: " + why + "; using the defaults");
      return;
  }
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
    auto eq = line.find('=');
    std::string key = line.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    if (eq == std::string::npos || !validKey(key) || value.size() > maxValueBytes) {
      log("Settings: " + path_ + " line " + std::to_string(n) + " is not key=value; skipped");
      continue;
    }
    // A key that appears twice keeps its last value.
    values_[key] = value;
  }
}

bool Settings::save() const {
  if (path_.empty()) return false;
  std::error_code ec;
  fs::create_directories(filePath(path_).parent_path(), ec);
  std::ostringstream text;
  text << "# Marble Vortex settings\n";
  for (const auto& [k, v] : values_) text << k << '=' << v << '\n';
  const std::string body = text.str();
#ifdef _WIN32
  if (std::string why; !win::replaceFileContents(path_, body, why)) {
    log("Settings: cannot save " + path_ + ": " + why);
    return false;
  }
  return true;
#else
  // A name of our own per process, so two running copies never share a temporary file.
  const std::string tmp = path_ + ".tmp-" + std::to_string(::getpid());
  // The 'x' makes the open fail if the file already exists. A leftover under this process's own
  // number was cleared by load().
  std::FILE* f = std::fopen(tmp.c_str(), "wbx");
  if (!f) {
    log("Settings: cannot write " + tmp + ": " + std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  // The call stands before "&& ok" so that it runs even after a failed write; the file is closed
  // in every case, and one failure is enough to keep the old settings.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) {
    // The rename comes only after a complete write and close, and replaces the old file in one
    // step, so a run cut short before it leaves the previous settings whole.
    fs::rename(tmp, path_, ec);
    ok = !ec;
  }
  if (!ok) {
    log("Settings: cannot save " + path_);
    fs::remove(tmp, ec);
  }
  if (ok) persistStoreFolder();
  return ok;
#endif
}

// The whole text must be a decimal number from -1000000 to 1000000; "12px", an empty value or
// 2000000 gives the fallback. errno is cleared first because strtol sets it on overflow but does
// not reset it on success.
int Settings::getInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(it->second.c_str(), &end, 10);
  if (errno || end == it->second.c_str() || *end || v < -1000000 || v > 1000000) return fallback;
  return static_cast<int>(v);
}

double Settings::getNumber(const std::string& key, double fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  char* end = nullptr;
  double v = std::strtod(it->second.c_str(), &end);
  if (end == it->second.c_str() || *end || !std::isfinite(v)) return fallback;
  return v;
}

// Matching is exact, so "True" or "yes" gives the fallback.
bool Settings::getBool(const std::string& key, bool fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (it->second == "1" || it->second == "true") return true;
  if (it->second == "0" || it->second == "false") return false;
  return fallback;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

// A newline in a value would end its line early and make load() read the rest as another setting.
// A refused call leaves any earlier value as it was.
void Settings::set(const std::string& key, const std::string& value) {
  if (!validKey(key) || value.size() > maxValueBytes || value.find('\n') != std::string::npos) {
    log("Settings: refused the setting " + key.substr(0, maxKeyBytes));
    return;
  }
  values_[key] = value;
}

// Six significant digits are kept: 0.1234567 is stored as "0.123457".
void Settings::setNumber(const std::string& key, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  set(key, buf);
}

// The object is never deleted, so code that runs during program exit can still use it.
Settings& settings() {
  static Settings* s = [] {
    auto* p = new Settings;
    p->load(storeDirectory());
    return p;
  }();
  return *s;
}

}  // namespace pf
