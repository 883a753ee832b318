// The local key-value store. On disk it is a small text file:
//
//   MVSTORE 1 <entries> <body bytes> <crc32 of the body, 8 hex digits>
//   <type> <key> <value>            one line per entry, sorted by key
//
// types: i integer, r real, b boolean, s text, a array of reals (count, then
// the values). Keys and texts are %XX-escaped outside printable ASCII (and
// for '%' and space); an empty one is a lone '%'. The header's length and
// checksum make any truncation or stray bytes show, so a damaged file is
// never half-read.
#include "platform/Store.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/FilePath.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Persist.h"
#include "platform/Settings.h"
#include "platform/Trace.h"
#ifdef _WIN32
#include "platform/win/FilesWin.h"
#endif

namespace pf {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMagic = "MVSTORE";
constexpr int kVersion = 1;

std::uint32_t crc32(const std::string& s) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : s) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void appendEscaped(std::string& out, const std::string& s) {
  if (s.empty()) {
    out += '%';
    return;
  }
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescape(std::string_view tok, std::string& out) {
  out.clear();
  if (tok == "%") return true;
  if (tok.empty()) return false;
  for (size_t i = 0; i < tok.size(); ++i) {
    const char c = tok[i];
    if (c != '%') {
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
      out += c;
      continue;
    }
    if (i + 2 >= tok.size()) return false;
    const int hi = hexDigit(tok[i + 1]);
    const int lo = hexDigit(tok[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

void appendReal(std::string& out, double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <typename T>
bool parseNumber(std::string_view tok, T& v) {
  if (tok.empty()) return false;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
}

// Splits a line at single spaces; false on an empty token (two spaces, or a
// space at either end), which an intact file never has.
bool splitTokens(std::string_view line, std::vector<std::string_view>& toks) {
  toks.clear();
  size_t start = 0;
  while (true) {
    const size_t sp = line.find(' ', start);
    const std::string_view tok = line.substr(start, sp == std::string_view::npos ? sp : sp - start);
    if (tok.empty()) return false;
    toks.push_back(tok);
    if (sp == std::string_view::npos) return true;
    start = sp + 1;
  }
}

JsonRaw toJson(const StoreValue& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return jsonInt(*i);
  if (auto* d = std::get_if<double>(&v)) return jsonNumber(*d);
  if (auto* b = std::get_if<bool>(&v)) return jsonBool(*b);
  if (auto* s = std::get_if<std::string>(&v)) return jsonString(*s);
  std::vector<JsonRaw> items;
  for (double d : std::get<std::vector<double>>(v)) items.push_back(jsonNumber(d));
  return jsonArray(items);
}

enum class ReadResult { Absent, Ok, Unreadable };

// Reads the store file through the bounded reader: a FIFO would block, a
// device would never end, and anything over the cap is damage, not progress.
ReadResult readStoreFile(const std::string& path, std::string& out, std::string& why) {
  switch (readFile(path, FileKind::Store, &out, &why)) {
    case ReadStatus::Ok:
      return ReadResult::Ok;
    case ReadStatus::Absent:
      return ReadResult::Absent;
    case ReadStatus::Refused:
      break;
  }
  return ReadResult::Unreadable;
}

// Says a line once a run: a lock that cannot be had is tried again every
// frame, and the log should not fill with the same reason.
void logOnce(const std::string& line) {
  static std::set<std::string> said;
  if (said.insert(line).second) log(line);
}

#ifdef _WIN32
bool moveFile(const std::string& from, const std::string& to, std::string& why) {
  return win::moveAside(from, to, why);
}

// LockFileEx on the same lock file, so Windows copies of the game take turns too.
class FolderLock : public win::FolderLock {
 public:
  explicit FolderLock(const std::string& dir) : win::FolderLock(dir) {
    if (state() == State::Without)
      logOnce("Store: saving without a lock (" + why() +
              "); two copies of the game at once may overwrite each other");
  }
};
#else
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool moveFile(const std::string& from, const std::string& to, std::string& why) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}
#endif

// The numbers n of the kept "<file>.bad-<n>" copies, in rising order.
std::vector<unsigned long> badCopies(const std::string& path) {
  std::vector<unsigned long> found;
  const fs::path p = filePath(path);
  const std::string prefix = p.filename().string() + ".bad-";
  std::error_code ec;
  fs::directory_iterator it(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    unsigned long n = 0;
    const char* b = name.data() + prefix.size();
    const char* e = name.data() + name.size();
    auto r = std::from_chars(b, e, n);
    if (r.ec == std::errc() && r.ptr == e && b != e) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Moves an unreadable store file out of the way as "<file>.bad-<n>", n one
// above the newest kept copy, then drops all but the newest few copies. Only
// the directory entry moves, so a FIFO or a link to a device is never opened.
// False when it could not be moved: then nothing may replace it.
bool keepAside(const std::string& path, const std::string& why, const char* then) {
  const std::vector<unsigned long> kept = badCopies(path);
  const unsigned long n = kept.empty() ? 1 : kept.back() + 1;
  const std::string bad = path + ".bad-" + std::to_string(n);
  if (std::string moveWhy; !moveFile(path, bad, moveWhy)) {
    log("Store: " + path + " is unreadable (" + why + ") and could not be moved aside: " + moveWhy);
    return false;
  }
  log("Store: " + path + " is unreadable (" + why + "); kept as " + bad + ", " + then);
  std::vector<unsigned long> all = kept;
  all.push_back(n);
  std::error_code ec;
  for (size_t i = 0; i + Store::keptBadCopies < all.size(); ++i)
    fs::remove(filePath(path + ".bad-" + std::to_string(all[i])), ec);
  return true;
}

#ifndef _WIN32
// One advisory lock per store folder, held while a store is read or written:
// two running copies of the game then take turns instead of racing. Taking
// it never waits: a lock another copy holds is reported as held, and the
// caller tries again later. flock needs only a descriptor open for reading,
// so a lock file made by another user (root, say) still serves.
class FolderLock {
 public:
  enum class State {
    Locked,   // this process holds it
    Held,     // another process holds it: try again later
    Without,  // no lock can be had here; the caller goes on without one
  };

  explicit FolderLock(const std::string& dir) {
    file_ = (filePath(dir) / "marble-vortex.lock").string();
    std::string why;
    if (!openLock(why)) {
      // A folder, a FIFO, a link or a file this user cannot read: moved aside
      // like a damaged store (the entry only, never what a link points at),
      // and a fresh lock made in its place.
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      std::error_code ec;
      const bool there = fs::exists(fs::symlink_status(file_, ec));
      const bool replaced =
          (!there || keepAside(file_, why, "a new lock made in its place")) && openLock(why);
      if (!replaced) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        state_ = State::Without;
        logOnce("Store: saving without a lock (" + why +
                "); two copies of the game at once may overwrite each other");
        return;
      }
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      state_ = State::Locked;
      return;
    }
    if (errno == EWOULDBLOCK || errno == EINTR) {
      state_ = State::Held;
      return;
    }
    // A file system without locks (some network ones).
    state_ = State::Without;
    logOnce("Store: saving without a lock (cannot lock " + file_ + ": " + std::strerror(errno) + ")");
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  State state() const { return state_; }
  // Whether what is under the lock may go ahead (held here, or none to be had).
  bool mayProceed() const { return state_ != State::Held; }
  const std::string& file() const { return file_; }

 private:
  // Opens (making it if need be) the lock file for reading; false with why
  // when the path is not a lock file this process can use.
  bool openLock(std::string& why) {
    fd_ = ::open(file_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      why = "the lock " + file_ + " cannot be opened: " +
            (errno == ELOOP ? std::string("it is a link") : std::string(std::strerror(errno)));
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      why = "the lock " + file_ + " is not a regular file";
      return false;
    }
    return true;
  }

  std::string file_;
  int fd_ = -1;
  State state_ = State::Without;
};
#endif

// Temporary files of a flush that never finished (a killed process). Only
// called under the folder lock, when no other flush can be writing one.
void removeStaleTemporaries(const std::string& path) {
  const fs::path p = filePath(path);
  const std::string prefix = p.filename().string() + ".tmp";
  std::error_code ec;
  fs::directory_iterator it(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec);
  std::vector<fs::path> stale;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().compare(0, prefix.size(), prefix) == 0) stale.push_back(it->path());
  }
  for (const auto& f : stale) fs::remove(f, ec);
}

std::optional<double> numberOf(const StoreValue& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  return std::nullopt;
}

bool validNumber(const StoreMerge& rule, double v) {
  return std::isfinite(v) && (!rule.valid || rule.valid(v));
}

std::function<void(const char*)>& stepHook() {
  static std::function<void(const char*)> h;
  return h;
}

void step(const char* name) {
  if (stepHook()) stepHook()(name);
}

int& failedFlushCount() {
  static int n = 0;
  return n;
}

std::vector<std::function<void(const std::string&)>>& flushFailedHandlers() {
  static std::vector<std::function<void(const std::string&)>> h;
  return h;
}

}  // namespace

std::unique_ptr<Store> Store::open(const std::string& name) { return openIn(storeDirectory(), name); }

std::unique_ptr<Store> Store::openIn(const std::string& dir, const std::string& name) {
  auto store = std::unique_ptr<Store>(new Store());
  // No folder: a store in memory only (path() empty), which flushes nothing.
  if (dir.empty()) return store;
  std::error_code ec;
  fs::create_directories(filePath(dir), ec);
  if (ec) log("Store: cannot create " + dir + ": " + ec.message());
  store->dir_ = dir;
  store->path_ = (filePath(dir) / (name + ".store")).string();

  // Under the lock when it can be had, so a damaged file is not moved aside
  // while another copy of the game replaces it. A lock another copy holds is
  // not waited for: the file is replaced whole by a rename, so reading it
  // without the lock still sees one whole version, and a damaged one is left
  // for the next flush to move aside under the lock.
  FolderLock lock(dir);
  const bool mayMove = lock.mayProceed();
  std::string text, why;
  switch (readStoreFile(store->path_, text, why)) {
    case ReadResult::Absent:
      break;
    case ReadResult::Ok:
      if (!decode(text, store->values_)) {
        store->values_.clear();
        if (mayMove) keepAside(store->path_, "damaged content", "starting empty");
      }
      break;
    case ReadResult::Unreadable:
      if (mayMove) keepAside(store->path_, why, "starting empty");
      break;
  }
  return store;
}

bool Store::has(const std::string& key) const { return values_.count(key) != 0; }

std::optional<StoreValue> Store::get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> Store::getInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  return std::nullopt;
}

std::optional<double> Store::getNumber(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<bool> Store::getBool(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

std::optional<std::string> Store::getString(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<std::vector<double>> Store::getArray(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* a = std::get_if<std::vector<double>>(&it->second)) return *a;
  return std::nullopt;
}

void Store::set(const std::string& key, StoreValue v) {
  values_[key] = std::move(v);
  dirty_.insert(key);
  removed_.erase(key);
}

void Store::setDefault(const std::string& key, StoreValue v) {
  values_[key] = std::move(v);
  removed_.erase(key);
}

void Store::remove(const std::string& key) {
  values_.erase(key);
  dirty_.erase(key);
  removed_.insert(key);
}

void Store::setMergeRule(const std::string& key, StoreMerge rule) { rules_[key] = std::move(rule); }

int Store::failedFlushes() { return failedFlushCount(); }

void Store::setFlushStepHook(std::function<void(const char* step)> fn) { stepHook() = std::move(fn); }

void Store::onFlushFailed(std::function<void(const std::string& why)> fn) {
  flushFailedHandlers().push_back(std::move(fn));
}

bool Store::failFlush(const std::string& why) {
  log("Store: flush of " + path_ + " failed: " + why);
  ++failedFlushCount();
  for (const auto& fn : flushFailedHandlers()) fn(why);
  return false;
}

StoreValue Store::merged(const StoreMerge& rule, const StoreValue& saved, const StoreValue& mine) {
  if (rule.kind == StoreMerge::Kind::Higher) {
    const auto a = numberOf(saved), b = numberOf(mine);
    const bool aOk = a && validNumber(rule, *a), bOk = b && validNumber(rule, *b);
    if (aOk && bOk) return *a > *b ? saved : mine;
    if (aOk) return saved;
    return mine;
  }
  if (rule.kind == StoreMerge::Kind::HigherEach) {
    const auto* a = std::get_if<std::vector<double>>(&saved);
    const auto* b = std::get_if<std::vector<double>>(&mine);
    if (!a || !b) return b || !a ? mine : saved;
    std::vector<double> out(std::max(a->size(), b->size()));
    for (size_t i = 0; i < out.size(); ++i) {
      const bool aOk = i < a->size() && validNumber(rule, (*a)[i]);
      const bool bOk = i < b->size() && validNumber(rule, (*b)[i]);
      if (aOk && bOk)
        out[i] = std::max((*a)[i], (*b)[i]);
      else if (aOk)
        out[i] = (*a)[i];
      else
        out[i] = i < b->size() ? (*b)[i] : (*a)[i];
    }
    return out;
  }
  return mine;
}

bool Store::flush() { return flush(Companion{}); }

void Store::flushStep(const char* name) { step(name); }

bool Store::flush(const Companion& with) {
  // Without a data folder there is nowhere to save; the game said so at the start.
  if (path_.empty()) return false;
  FolderLock lock(dir_);
  if (!lock.mayProceed()) {
    // Another copy is saving right now: this save waits, kept in memory,
    // and goes through at a later try (each frame, and at the end of the run).
    if (!pending_) log("Store: another copy of the game holds " + lock.file() + "; this save waits for it");
    pending_ = true;
    return false;
  }
  step("locked");
  // Another copy's half-written file is stale only when no other copy can be writing.
  if (lock.state() == FolderLock::State::Locked) removeStaleTemporaries(path_);

  // What is saved now: another copy of the game may have written since.
  std::map<std::string, StoreValue> result;
  std::string text, why;
  switch (readStoreFile(path_, text, why)) {
    case ReadResult::Absent:
      break;
    case ReadResult::Ok:
      if (!decode(text, result)) {
        result.clear();
        if (!keepAside(path_, "damaged content", "replaced by this save"))
          return failFlush("the damaged file could not be kept aside");
      }
      break;
    case ReadResult::Unreadable:
      if (!keepAside(path_, why, "replaced by this save"))
        return failFlush("the unreadable file could not be kept aside");
      break;
  }
  const std::map<std::string, StoreValue> saved =
      with.beforeWrite ? result : std::map<std::string, StoreValue>{};
  for (const auto& [key, mine] : values_) {
    auto it = result.find(key);
    if (it == result.end()) {
      result.emplace(key, mine);
      continue;
    }
    auto rule = rules_.find(key);
    const StoreMerge latest;
    const StoreMerge& r = rule == rules_.end() ? latest : rule->second;
    // A key not touched here since the last flush: the saved value is the
    // newer one, unless the rule keeps the higher of the two.
    if (dirty_.count(key) || r.kind != StoreMerge::Kind::Latest) it->second = merged(r, it->second, mine);
  }
  for (const auto& key : removed_) result.erase(key);
  step("merged");
  if (with.beforeWrite && !with.beforeWrite(saved, result))
    return failFlush("its companion file was not written");

  const std::string body = encode(result);
#ifdef _WIN32
  if (std::string writeWhy; !win::replaceFileContents(path_, body, writeWhy, step))
    return failFlush(writeWhy);
#else
  // err is the failed call's errno, read before a close or an unlink can change it.
  const auto fail = [&](const std::string& what, int err, const std::string& tmp) {
    const std::string reason = what + ": " + std::strerror(err);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return failFlush(reason);
  };
  // A name of this process's own, created fresh: O_EXCL with O_NOFOLLOW never
  // writes through a link or into a file someone else planted.
  std::string tmp;
  int fd = -1;
  static unsigned long sequence = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    return fail("cannot create " + tmp, err, "");
  }
  step("created");
  if (!writeAll(fd, body)) {
    const int err = errno;
    ::close(fd);
    return fail("cannot write " + tmp, err, tmp);
  }
  step("written");
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return fail("cannot sync " + tmp, err, tmp);
  }
  step("synced");
  if (::close(fd) != 0) {
    const int err = errno;
    return fail("cannot close " + tmp, err, tmp);
  }
  step("closed");
  // The rename is the moment the new content replaces the old in one step.
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    return fail("cannot rename " + tmp, err, tmp);
  }
  step("renamed");
  // Make the rename itself durable; a failure here loses nothing already on disk.
  const int dfd = ::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  step("durable");
#endif
  if (pending_) log("Store: the save that waited for the lock is done");
  pending_ = false;
  pendingRetry_ = nullptr;
  if (with.afterRename) with.afterRename();

  values_ = std::move(result);
  dirty_.clear();
  removed_.clear();
  std::vector<std::pair<std::string, JsonRaw>> fields;
  fields.reserve(values_.size());
  for (const auto& [k, v] : values_) fields.emplace_back(k, toJson(v));
  trace("flush", fields);
  persistStoreFolder();
  return true;
}

bool Store::flushPending() {
  if (!pending_) return true;
  if (!pendingRetry_) return flush();
  // The retry may set itself again: it is taken out before it runs.
  auto retry = std::move(pendingRetry_);
  pendingRetry_ = nullptr;
  retry();
  return !pending_;
}

bool Store::flushWaiting(double seconds) {
  // Only where no frame is waiting: the end of the run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    // A waiting save with a companion goes through its caller's retry.
    const bool saved = pending_ && pendingRetry_ ? flushPending() : flush();
    if (saved) return true;
    if (!pending_) return false;  // failed for another reason, already said
    if (std::chrono::steady_clock::now() >= until) break;
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
#else
    ::usleep(10000);
#endif
  }
  return failFlush("another copy of the game held the lock for " + std::to_string(seconds) + " s");
}

std::string Store::encode(const std::map<std::string, StoreValue>& values) {
  std::string body;
  for (const auto& [key, v] : values) {
    struct Visitor {
      std::string& out;
      void operator()(std::int64_t i) const {
        out += "i ";
        out += std::to_string(i);
      }
      void operator()(double d) const {
        out += "r ";
        appendReal(out, d);
      }
      void operator()(bool b) const { out += b ? "b true" : "b false"; }
      void operator()(const std::string& s) const {
        out += "s ";
        appendEscaped(out, s);
      }
      void operator()(const std::vector<double>& a) const {
        out += "a ";
        out += std::to_string(a.size());
        for (double d : a) {
          out += ' ';
          appendReal(out, d);
        }
      }
    };
    // Type first, then the key, then the value: the type tells how many
    // tokens follow.
    std::string value;
    std::visit(Visitor{value}, v);
    body += value.substr(0, 1);
    body += ' ';
    appendEscaped(body, key);
    body += value.substr(1);
    body += '\n';
  }
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(crc32(body)));
  std::string text = kMagic;
  text += ' ';
  text += std::to_string(kVersion);
  text += ' ';
  text += std::to_string(values.size());
  text += ' ';
  text += std::to_string(body.size());
  text += ' ';
  text += crc;
  text += '\n';
  text += body;
  return text;
}

bool Store::decode(const std::string& text, std::map<std::string, StoreValue>& out) {
  out.clear();
  const size_t eol = text.find('\n');
  if (eol == std::string::npos) return false;
  std::vector<std::string_view> toks;
  if (!splitTokens(std::string_view(text).substr(0, eol), toks) || toks.size() != 5) return false;
  int version = 0;
  size_t entries = 0, length = 0;
  std::uint32_t crc = 0;
  if (toks[0] != kMagic || !parseNumber(toks[1], version) || version != kVersion ||
      !parseNumber(toks[2], entries) || !parseNumber(toks[3], length) || toks[4].size() != 8) {
    return false;
  }
  if (std::from_chars(toks[4].data(), toks[4].data() + 8, crc, 16).ptr != toks[4].data() + 8) return false;
  const std::string body = text.substr(eol + 1);
  if (body.size() != length || crc32(body) != crc) return false;

  std::map<std::string, StoreValue> values;
  std::string_view rest(body);
  std::string key;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (!splitTokens(line, toks) || toks.size() < 3 || toks[0].size() != 1) return false;
    if (!unescape(toks[1], key) || values.count(key)) return false;
    const char type = toks[0][0];
    StoreValue v;
    if (type == 'i') {
      std::int64_t i = 0;
      if (toks.size() != 3 || !parseNumber(toks[2], i)) return false;
      v = i;
    } else if (type == 'r') {
      double d = 0;
      if (toks.size() != 3 || !parseNumber(toks[2], d)) return false;
      v = d;
    } else if (type == 'b') {
      if (toks.size() != 3 || (toks[2] != "true" && toks[2] != "false")) return false;
      v = toks[2] == "true";
    } else if (type == 's') {
      std::string s;
      if (toks.size() != 3 || !unescape(toks[2], s)) return false;
      v = std::move(s);
    } else if (type == 'a') {
      size_t n = 0;
      if (!parseNumber(toks[2], n) || toks.size() != 3 + n) return false;
      std::vector<double> a(n);
      for (size_t k = 0; k < n; ++k) {
        if (!parseNumber(toks[3 + k], a[k])) return false;
      }
      v = std::move(a);
    } else {
      return false;
    }
    values.emplace(key, std::move(v));
  }
  if (values.size() != entries) return false;
  out = std::move(values);
  return true;
}

}  // namespace pf
