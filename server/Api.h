// The HTTP API, JSON over HTTP under /api/v1: submissions of runs, their
// state and replays, the level and daily boards, and a health check. Every
// refusal answers with a 4xx, a JSON {"error": ...} and a log line.
#pragma once

#include <httplib.h>

#include "server/Database.h"
#include "server/RateLimiter.h"
#include "server/ServerOptions.h"
#include "server/Workers.h"

namespace mv::server {

// The largest replay taken: an hour of play with a move event on most frames.
inline constexpr size_t kMaxReplayBytes = size_t{4} << 20;

class Api {
 public:
  // workers may be null (this process does not verify).
  Api(Database& db, Workers* workers, const ServerOptions& options);
  // Adds the routes, the limits and the logging to server.
  void install(httplib::Server& server);

 private:
  void submit(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read);
  void runState(const httplib::Request& req, httplib::Response& res);
  void runReplay(const httplib::Request& req, httplib::Response& res);
  void levelBoard(const httplib::Request& req, httplib::Response& res);
  void dailyBoard(const httplib::Request& req, httplib::Response& res);
  void health(const httplib::Request& req, httplib::Response& res);

  Database& db_;
  Workers* workers_;
  const ServerOptions& options_;
  RateLimiter limiter_;
};

}  // namespace mv::server
