// The score server as the tests see it: a child process started with its
// options on a free loopback port, its log in a file, and a client for its
// API; plus a real PostgreSQL in a temporary folder for the shared store.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {

// The folder of the test program, where the server and the game are built.
std::string binDir();
// Runs a program to its end with its output in logPath; its exit status.
int runProgram(const std::vector<std::string>& args, const std::string& logPath);
// A fresh folder under /tmp, removed by the destructor.
struct TempDir {
  std::string path;
  explicit TempDir(const char* prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

class ServerProcess {
 public:
  // Starts marble-vortex-server --listen 127.0.0.1:0 with args and waits until it listens.
  ServerProcess(const std::string& logPath, const std::vector<std::string>& args);
  // Stops it with SIGTERM if it still runs.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool listening() const { return port_ > 0; }
  // Listening, or (with --listen none) verifying without an API.
  bool started() const { return port_ > 0 || verifying_; }
  int port() const { return port_; }
  // A client of its API (a new connection each time it is asked for).
  httplib::Client client() const;
  void kill9();
  std::string log() const;
  // Waits until the log holds text (a request's line is written just after its answer).
  bool logHolds(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(10)) const;

  // POST /api/v1/runs?name=NAME with the replay as the body.
  httplib::Result submit(const std::string& replay, const std::string& name) const;
  // GET path as JSON (null when the request failed); *status gets the status.
  nlohmann::json get(const std::string& path, int* status = nullptr) const;
  // Waits until the run is no longer pending (at most timeout) and returns its state.
  nlohmann::json waitDecided(std::int64_t id, std::chrono::seconds timeout = std::chrono::seconds(120)) const;

 private:
  std::string logPath_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool verifying_ = false;
};

// How many times a server's log records a verdict on each run.
std::map<std::int64_t, int> verdictsPerRun(const std::string& log);
// Waits until done() holds, at most timeout; returns whether it did.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10));

// A PostgreSQL cluster of its own, on a unix socket in a temporary folder
// (no TCP at all). As root it runs as the user nobody, since postgres refuses root.
class Postgres {
 public:
  Postgres();
  ~Postgres();
  Postgres(const Postgres&) = delete;
  Postgres& operator=(const Postgres&) = delete;
  // Empty when it runs; else why not (the package is missing, ...).
  const std::string& unavailable() const { return unavailable_; }
  // A connection string for the server's --database.
  const std::string& url() const { return url_; }

 private:
  std::string dir_, unavailable_, url_;
  bool started_ = false;
};

// Replays of real bot runs of level 1, made once per build and shared by the
// tests (a won run of the seed n for each n in 1..count).
std::vector<std::string> botReplays(int count);
// The replay of the bot's run of level with the level's seed, or empty when
// the bot did not win it.
std::string botReplay(int level, std::uint64_t seed);
// A replay's text with its check line made again, as if the game had written it.
std::string resigned(const std::string& text);
// The replay with one header line ("score 16700") replaced.
std::string withHeader(const std::string& replay, const std::string& key, const std::string& value);
// The replay with its events replaced by none: nobody shoots, the level is lost.
std::string withoutEvents(const std::string& replay);
// The replay ending at frame: its later events dropped, its length cut.
std::string cutAt(const std::string& replay, int frame);

}  // namespace mv::test
