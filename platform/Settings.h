// The player's desktop settings (window size, fullscreen, volumes, aim guide):
// a small text file beside the game's store, never inside it, so the store
// keeps exactly its own keys. One `key=value` a line; unknown keys are kept.
#pragma once

#include <map>
#include <string>

namespace pf {

class Settings {
 public:
  // Reads <dir>/settings.cfg (missing or damaged lines are skipped with a log
  // line); an empty dir keeps the settings for this run only.
  void load(const std::string& dir);
  // Writes the file atomically (temporary file, rename); false and a log line on failure.
  bool save() const;

  int getInt(const std::string& key, int fallback) const;
  double getNumber(const std::string& key, double fallback) const;
  bool getBool(const std::string& key, bool fallback) const;
  std::string getString(const std::string& key, const std::string& fallback) const;
  void set(const std::string& key, const std::string& value);
  void setInt(const std::string& key, int v) { set(key, std::to_string(v)); }
  void setNumber(const std::string& key, double v);
  void setBool(const std::string& key, bool v) { set(key, v ? "1" : "0"); }

  const std::string& path() const { return path_; }
  const std::map<std::string, std::string>& all() const { return values_; }

 private:
  std::string path_;
  std::map<std::string, std::string> values_;
};

// The folder of the saved progress: --store DIR, else the user's data folder
// (SDL's preference path), else empty: nothing is saved.
std::string storeDirectory();

// The run's settings, loaded from storeDirectory() on first use.
Settings& settings();

}  // namespace pf
