// A local key-value store opened by name. Writes go to memory; flush()
// writes the file atomically (temporary file, fsync, rename).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pf {

using StoreValue = std::variant<std::int64_t, double, bool, std::string, std::vector<double>>;

class Store {
 public:
  // Opens the store file <dir>/<name>.store, dir being --store DIR or the
  // user's data directory. An unreadable file is kept aside (renamed with a
  // ".bad-<n>" suffix), logged, and the store opens empty.
  static std::unique_ptr<Store> open(const std::string& name);
  // Opens in an explicit directory (tests).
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
  void remove(const std::string& key);
  const std::map<std::string, StoreValue>& all() const { return values_; }
  // Writes to storage; false (and a log line) on failure.
  bool flush();
  const std::string& path() const { return path_; }

  // Encoding, public for the fuzz test: parse returns false on any damage.
  static std::string encode(const std::map<std::string, StoreValue>& values);
  static bool decode(const std::string& text, std::map<std::string, StoreValue>& out);

 private:
  std::string path_;
  std::map<std::string, StoreValue> values_;
};

}  // namespace pf
