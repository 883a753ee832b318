// A local key-value store opened by name. Writes go to memory; flush()
// writes the file atomically (temporary file, fsync, rename) under a lock
// on the store folder, merging with what another process saved meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/FileRead.h"

namespace pf {

using StoreValue = std::variant<std::int64_t, double, bool, std::string, std::vector<double>>;

// How a key's value in memory meets the value another process saved, at a flush.
struct StoreMerge {
  enum class Kind {
    Latest,      // the value set here replaces the saved one
    Higher,      // the higher of two valid numbers
    HigherEach,  // arrays: the higher valid number at each index
  };
  Kind kind = Kind::Latest;
  // Numbers outside the game's range count as absent, so that damage never
  // outranks real progress.
  std::function<bool(double)> valid;
};

class Store {
 public:
  // Opens the store file <dir>/<name>.store, dir being --store DIR or the
  // user's data directory. An unreadable file (damaged, too large, or not a
  // regular file) is kept aside (renamed with a ".bad-<n>" suffix, the newest
  // few kept), logged, and the store opens empty.
  static std::unique_ptr<Store> open(const std::string& name);
  // Opens in an explicit directory (tests); an empty one gives a store kept
  // in memory only, whose path() is empty and whose flushes save nothing.
  static std::unique_ptr<Store> openIn(const std::string& dir, const std::string& name);

  bool has(const std::string& key) const;
  std::optional<StoreValue> get(const std::string& key) const;
  // Typed reads: absent when the key is missing or holds another type
  // (an integer reads as a real too).
  std::optional<std::int64_t> getInt(const std::string& key) const;
  std::optional<double> getNumber(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<std::vector<double>> getArray(const std::string& key) const;

  void set(const std::string& key, StoreValue v);
  // Sets a default: it reaches storage with the next flush, but a value
  // another process saved for the key meanwhile wins over it.
  void setDefault(const std::string& key, StoreValue v);
  void remove(const std::string& key);
  const std::map<std::string, StoreValue>& all() const { return values_; }
  // The rule by which a flush merges this key with the saved file (Latest by default).
  void setMergeRule(const std::string& key, StoreMerge rule);
  // Writes to storage; false (and a log line) on failure. Keys changed here
  // since the last flush are merged into the file as it is now, so a second
  // process's saves are kept; afterwards memory holds the merged values.
  //
  // Never waits for the folder's lock: while another process holds it the
  // save is kept pending (false, no failure) for flushPending or
  // flushWaiting to finish. A lock path that cannot be used (a folder, a
  // link, another user's unreadable file) is moved aside and made afresh,
  // or the save goes on without a lock, saying so.
  bool flush();
  // What else a flush does under its lock, so that a file kept beside the
  // store and the keys that vouch for it never disagree: beforeWrite sees
  // the values saved when the lock was taken and the merged ones, which it
  // may change (false abandons the flush, nothing written); afterRename runs
  // once the new file is in place, still under the lock.
  struct Companion {
    std::function<bool(const std::map<std::string, StoreValue>& saved,
                       std::map<std::string, StoreValue>& merged)>
        beforeWrite;
    std::function<void()> afterRename;
  };
  bool flush(const Companion& with);
  // A save is waiting for the lock.
  bool pending() const { return pending_; }
  // A save with a companion that waits for the lock: how to try it again
  // (the companion's own state cannot outlive its caller's flush).
  void setPendingRetry(std::function<void()> retry) { pendingRetry_ = std::move(retry); }
  // Tries a waiting save again (once, without waiting); true when none waits any more.
  bool flushPending();
  // Tries until saved or seconds pass (the end of the run, when no frame
  // waits); a save still waiting then counts as failed.
  bool flushWaiting(double seconds);
  const std::string& path() const { return path_; }
  // Number of failed flushes in this process (any store), for the player's notice.
  static int failedFlushes();
  // Called after every failed flush (the game shows a notice).
  static void onFlushFailed(std::function<void(const std::string& why)> fn);

  // Tests: called with the name of each step a flush reaches, so that a
  // test can stop a process at every point of a save.
  static void setFlushStepHook(std::function<void(const char* step)> fn);
  // The same hook, for the steps of a companion's own files.
  static void flushStep(const char* step);

  // Damaged copies kept beside the store; older ones are removed.
  static constexpr int keptBadCopies = 5;
  // Largest store file read; a bigger one is damage, not progress.
  static constexpr std::uint64_t maxFileBytes = maxBytes(FileKind::Store);

  // Encoding, public for the fuzz test: parse returns false on any damage.
  static std::string encode(const std::map<std::string, StoreValue>& values);
  static bool decode(const std::string& text, std::map<std::string, StoreValue>& out);
  // Combines a value set here with the saved one under a rule (tests).
  static StoreValue merged(const StoreMerge& rule, const StoreValue& saved, const StoreValue& mine);

 private:
  bool failFlush(const std::string& why);

  std::string dir_;
  std::string path_;
  std::map<std::string, StoreValue> values_;
  std::set<std::string> dirty_;    // set since the last flush
  std::set<std::string> removed_;  // removed since the last flush
  std::map<std::string, StoreMerge> rules_;
  bool pending_ = false;
  std::function<void()> pendingRetry_;  // set by a caller whose save did more than the store
};

}  // namespace pf
