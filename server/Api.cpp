#include "server/Api.h"

#include <openssl/evp.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/DailyChallenge.h"
#include "core/Difficulty.h"
#include "play/Replay.h"
#include "server/Log.h"
#include "server/PlayerName.h"
#include "server/Verifier.h"

namespace mv::server {

namespace {

using nlohmann::json;

constexpr int kLevels = 25;
constexpr int kDefaultLimit = 10, kMaxLimit = 100;

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // A reason may quote a client's bytes; what is not UTF-8 becomes U+FFFD.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// A 4xx with its reason; the logger writes it to the log.
void refuse(httplib::Response& res, int status, const std::string& why) {
  reply(res, status, {{"error", why}});
}

// The body is left unread (it is too large to read): the client is told the
// connection ends. httplib reads on from it as further requests, which fail
// to parse at once; the keep-alive count bounds how many it tries.
void refuseUnread(const httplib::Request&, httplib::Response& res, int status, const std::string& why) {
  res.set_header("Connection", "close");
  refuse(res, status, why);
}

// What a client sent, fit for one log line: bytes outside printable ASCII
// as \xNN, and not too long.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return s.size() > 200 ? out + "..." : out;
}

std::string sha256(const std::string& s) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(s.data(), s.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* hexDigits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hexDigits[digest[i] >> 4];
    out += hexDigits[digest[i] & 15];
  }
  return out;
}

bool parseInt(const std::string& s, std::int64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// The limit parameter of a board: 1..kMaxLimit, kDefaultLimit when absent.
bool boardLimit(const httplib::Request& req, int* limit) {
  *limit = kDefaultLimit;
  if (!req.has_param("limit")) return true;
  std::int64_t v;
  if (!parseInt(req.get_param_value("limit"), &v) || v < 1 || v > kMaxLimit) return false;
  *limit = static_cast<int>(v);
  return true;
}

json entries(const std::vector<BoardEntry>& rows) {
  json out = json::array();
  int rank = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Equal scores share a rank; the next score down ranks by its position.
    if (i == 0 || rows[i].score != rows[i - 1].score) rank = static_cast<int>(i) + 1;
    out.push_back({{"rank", rank},
                   {"name", rows[i].name},
                   {"score", rows[i].score},
                   {"date", isoTime(rows[i].submittedAt)},
                   {"run", rows[i].run}});
  }
  return out;
}

// The asking player's own best and rank when the request names one
// (?player=NAME), else null.
json ownRank(Database& db, const httplib::Request& req, const BoardFilter& board) {
  if (!req.has_param("player") || req.get_param_value("player").empty()) return nullptr;
  const std::optional<RankedEntry> r = db.playerRank(board, req.get_param_value("player"));
  if (!r) return nullptr;
  return {{"rank", r->rank},
          {"name", r->entry.name},
          {"score", r->entry.score},
          {"date", isoTime(r->entry.submittedAt)},
          {"run", r->entry.run}};
}

}  // namespace

Api::Api(Database& db, Workers* workers, const ServerOptions& options)
    : db_(db),
      workers_(workers),
      options_(options),
      limiter_(options.submitsPerMinute, options.submitsPerMinute) {}

void Api::install(httplib::Server& server) {
  // A second guard behind the submission's own check of the length.
  server.set_payload_max_length(kMaxReplayBytes);
  server.Post("/api/v1/runs", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) { submit(req, res, read); });
  server.Get(R"(/api/v1/runs/(\d{1,18}))",
             [this](const httplib::Request& req, httplib::Response& res) { runState(req, res); });
  server.Get(R"(/api/v1/runs/(\d{1,18})/replay)",
             [this](const httplib::Request& req, httplib::Response& res) { runReplay(req, res); });
  server.Get(R"(/api/v1/boards/level/(\d{1,3})/([a-z]{1,16}))",
             [this](const httplib::Request& req, httplib::Response& res) { levelBoard(req, res); });
  server.Get(R"(/api/v1/boards/daily/(\d{4}-\d{2}-\d{2}))",
             [this](const httplib::Request& req, httplib::Response& res) { dailyBoard(req, res); });
  server.Get("/api/v1/health",
             [this](const httplib::Request& req, httplib::Response& res) { health(req, res); });

  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        refuse(res, res.status,
               res.status == 404   ? "no such resource"
               : res.status == 413 ? "the body is larger than " + std::to_string(kMaxReplayBytes) + " bytes"
               : res.status == 400 ? "the request cannot be read"
                                   : "the request cannot be served");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log("error: " + what);
    reply(res, 500, {{"error", "the server could not serve this request"}});
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (res.status < 400) return;
    log(printable(req.method) + " " + printable(req.target) + " from " + req.remote_addr + ": " +
        std::to_string(res.status) + " " + printable(res.body));
  });
  if (!options_.web.empty() && !server.set_mount_point("/", options_.web))
    log("web: " + options_.web + " is not a folder; no page is served");
}

void Api::submit(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
  // The declared length first, so that an oversized body is never read.
  if (req.has_header("Content-Length")) {
    std::int64_t len = 0;
    if (!parseInt(req.get_header_value("Content-Length"), &len))
      return refuseUnread(req, res, 400, "bad Content-Length");
    if (static_cast<std::uint64_t>(len) > kMaxReplayBytes)
      return refuseUnread(req, res, 413,
                          "the body is larger than " + std::to_string(kMaxReplayBytes) + " bytes");
  }
  if (req.is_multipart_form_data())
    return refuseUnread(req, res, 415, "send the replay file itself as the body");
  // Read up to the limit, and no further when a chunked body runs past it.
  std::string body;
  bool tooBig = false;
  const bool complete = read([&](const char* data, size_t n) {
    if (body.size() + n > kMaxReplayBytes) {
      tooBig = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (tooBig)
    return refuseUnread(req, res, 413,
                        "the body is larger than " + std::to_string(kMaxReplayBytes) + " bytes");
  if (!complete) return refuseUnread(req, res, 400, "the body was cut short");

  int retry = 1;
  if (!limiter_.take(req.remote_addr, std::chrono::steady_clock::now(), &retry)) {
    res.set_header("Retry-After", std::to_string(retry).c_str());
    return refuse(res, 429,
                  "too many submissions from this address; try again in " + std::to_string(retry) + " s");
  }
  const std::string name = trimName(req.get_param_value("name"));
  if (const std::string why = nameProblem(name); !why.empty()) return refuse(res, 400, why);
  if (body.empty()) return refuse(res, 400, "the body holds no replay");

  std::string why;
  const std::optional<Replay> r = Replay::parse(body, &why);
  if (!r) {
    // A sound file of another version is a replay this server cannot play.
    const bool foreign = why.rfind("recorded by version", 0) == 0 ||
                         why.rfind("made by an older game", 0) == 0 ||
                         why.rfind("longer than an hour", 0) == 0;
    return refuse(res, foreign ? 422 : 400, "not a replay this server can play: " + why);
  }
  if (r->frames > kMaxReplayFrames) return refuse(res, 422, "the replay is longer than an hour of play");

  NewRun run;
  run.name = name;
  // The text as the game writes it: the file the game verifies, and the
  // bytes the hash tells duplicates by.
  run.replay = r->format();
  run.hash = sha256(run.replay);
  run.level = r->level;
  run.seed = std::to_string(r->seed);
  run.claimed = r->score;
  run.submittedAt = unixNow();
  run.day = utcDate(static_cast<std::time_t>(run.submittedAt));
  run.difficulty = difficultyName(r->difficulty);
  const Submitted s = db_.submit(run);
  if (s.existed) {
    const std::optional<RunRecord> known = db_.run(s.id);
    reply(res, 200, {{"id", s.id}, {"status", known ? known->status : "pending"}, {"duplicate", true}});
    return;
  }
  if (workers_) workers_->wake();
  log("submit: run " + std::to_string(s.id) + " from " + req.remote_addr + ", level " +
      std::to_string(r->level) + ", claims " + std::to_string(r->score) + " points");
  reply(res, 202, {{"id", s.id}, {"status", "pending"}});
}

void Api::runState(const httplib::Request& req, httplib::Response& res) {
  std::int64_t id = 0;
  std::optional<RunRecord> r;
  if (parseInt(req.matches[1], &id)) r = db_.run(id);
  if (!r) return refuse(res, 404, "no such run");
  reply(res, 200,
        {{"id", r->id},
         {"status", r->status},
         {"score", r->score ? json(*r->score) : json(nullptr)},
         {"reason", r->reason},
         {"name", r->name},
         {"level", r->level},
         {"submitted", isoTime(r->submittedAt)}});
}

void Api::runReplay(const httplib::Request& req, httplib::Response& res) {
  std::int64_t id = 0;
  std::optional<std::string> text;
  if (parseInt(req.matches[1], &id)) text = db_.replay(id);
  if (!text) return refuse(res, 404, "no such run");
  res.set_header("Content-Disposition", "attachment; filename=\"run-" + std::to_string(id) + ".replay\"");
  res.set_content(*text, "text/plain; charset=utf-8");
}

void Api::levelBoard(const httplib::Request& req, httplib::Response& res) {
  std::int64_t level = 0;
  if (!parseInt(req.matches[1], &level) || level < 1 || level > kLevels)
    return refuse(res, 404, "no such level");
  // Each difficulty has its own board: a relaxed run never ranks among normal ones.
  const std::optional<Difficulty> d = parseDifficulty(std::string(req.matches[2]));
  if (!d) return refuse(res, 404, "no such difficulty");
  int limit;
  if (!boardLimit(req, &limit)) return refuse(res, 400, "limit is a whole number from 1 to 100");
  reply(res, 200,
        {{"level", level},
         {"difficulty", difficultyName(*d)},
         {"entries", entries(db_.levelBoard(static_cast<int>(level), difficultyName(*d), limit))},
         {"you", ownRank(db_, req, {static_cast<int>(level), "", "", difficultyName(*d)})}});
}

void Api::dailyBoard(const httplib::Request& req, httplib::Response& res) {
  const std::string date = req.matches[1];
  const std::optional<DailyChallenge> c = dailyChallenge(date);
  if (!c) return refuse(res, 404, "no such day");
  int limit;
  if (!boardLimit(req, &limit)) return refuse(res, 400, "limit is a whole number from 1 to 100");
  reply(res, 200,
        {{"date", date},
         {"level", c->level},
         {"seed", c->seed},
         {"entries", entries(db_.dailyBoard(date, c->level, std::to_string(c->seed), limit))},
         {"you", ownRank(db_, req, {c->level, date, std::to_string(c->seed), "normal"})}});
}

void Api::health(const httplib::Request&, httplib::Response& res) {
  try {
    const QueueCounts n = db_.counts();
    reply(res, 200,
          {{"status", "ok"},
           {"database", db_.kind()},
           {"workers", workers_ ? workers_->count() : 0},
           {"pending", n.pending},
           {"accepted", n.accepted},
           {"rejected", n.rejected}});
  } catch (const std::exception& e) {
    log(std::string("health: ") + e.what());
    reply(res, 503, {{"status", "unavailable"}, {"error", "the database does not answer"}});
  }
}

}  // namespace mv::server
