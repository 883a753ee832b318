// The score server through its API on loopback: verification verdicts, the
// boards, hostile input, and many submissions at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "ServerProcess.h"
#include "core/DailyChallenge.h"

namespace {

using mv::test::ServerProcess;
using mv::test::verdictsPerRun;
using nlohmann::json;

class ScoreServer : public ::testing::Test {
 protected:
  void SetUp() override {
    replays_ = mv::test::botReplays(1);
    ASSERT_FALSE(replays_.empty()) << "the bot won level 1 with no seed";
    server_ = std::make_unique<ServerProcess>(
        data_.path + "/server.log",
        std::vector<std::string>{"--data", data_.path, "--workers", "2", "--rate", "0"});
    ASSERT_TRUE(server_->listening()) << server_->log();
  }
  std::int64_t submitted(const std::string& replay, const std::string& name, int expectStatus = 202) {
    httplib::Result r = server_->submit(replay, name);
    EXPECT_TRUE(r);
    if (!r) return 0;
    EXPECT_EQ(r->status, expectStatus) << r->body;
    const json j = json::parse(r->body, nullptr, false);
    return j.is_object() ? j.value("id", std::int64_t{0}) : 0;
  }
  static int claimed(const std::string& replay) {
    const size_t at = replay.find("\nscore ");
    return std::stoi(replay.substr(at + 7));
  }

  mv::test::TempDir data_{"mv-server"};
  std::vector<std::string> replays_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ScoreServer, AWonRunIsAcceptedWithTheScoreTheGameComputed) {
  const std::string& replay = replays_[0];
  httplib::Result r = server_->submit(replay, "Ann");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 202) << r->body;
  const json ack = json::parse(r->body);
  EXPECT_EQ(ack["status"], "pending");
  const std::int64_t id = ack["id"];

  const json run = server_->waitDecided(id);
  EXPECT_EQ(run["status"], "accepted") << run.dump();
  EXPECT_EQ(run["score"], claimed(replay));
  EXPECT_EQ(run["name"], "Ann");

  const json board = server_->get("/api/v1/boards/level/1/normal?limit=5");
  ASSERT_EQ(board["entries"].size(), 1u) << board.dump();
  EXPECT_EQ(board["entries"][0]["rank"], 1);
  EXPECT_EQ(board["entries"][0]["name"], "Ann");
  EXPECT_EQ(board["entries"][0]["run"], id);
  EXPECT_EQ(board["entries"][0]["score"], claimed(replay));
  EXPECT_TRUE(server_->get("/api/v1/boards/level/2/normal")["entries"].empty());

  // The replay is handed back as the game wrote it.
  httplib::Result file = server_->client().Get("/api/v1/runs/" + std::to_string(id) + "/replay");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, replay);

  // The same replay under another name is the same run: it counts once.
  httplib::Result again = server_->submit(replay, "Bob");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(json::parse(again->body)["id"], id);
  EXPECT_EQ(server_->get("/api/v1/boards/level/1/normal")["entries"].size(), 1u);
  // The verdict's line follows its commit.
  EXPECT_TRUE(server_->logHolds("verify: run " + std::to_string(id) + " accepted"));
  EXPECT_EQ(verdictsPerRun(server_->log())[id], 1);
}

// The game space a replay names is for information: the run plays to the
// same score whichever it names.
TEST_F(ScoreServer, ARunNamingAnotherGameSpaceIsAcceptedWithTheSameScore) {
  const std::string& good = replays_[0];
  for (const char* profile : {"1024x768", "480x320"}) {
    const json run = server_->waitDecided(submitted(mv::test::withHeader(good, "profile", profile), "Ann"));
    EXPECT_EQ(run["status"], "accepted") << profile << ": " << run.dump();
    EXPECT_EQ(run["score"], claimed(good)) << profile;
  }
}

// Files that are whole and well-formed (their check line made again) but
// whose run does not bear out what they claim.
TEST_F(ScoreServer, ARunThatDoesNotPlayToItsClaimIsRejectedWithAReason) {
  const std::string& good = replays_[0];
  const int score = claimed(good);
  struct Case {
    const char* what;
    std::string replay;
    const char* reason;
  } cases[] = {
      {"a score edited up", mv::test::withHeader(good, "score", std::to_string(score + 1000)),
       "the replay plays to"},
      {"a score edited down", mv::test::withHeader(good, "score", std::to_string(score - 50)),
       "the replay plays to"},
      {"a lost level", mv::test::withoutEvents(good), "the level was lost"},
      {"cut short before its level ends", mv::test::cutAt(good, 1500), "did not end where the replay says"},
      {"a start total the run did not have", mv::test::withHeader(good, "total", "5000"),
       "the replay plays to"},
      {"another level's track", mv::test::withHeader(good, "level", "7"), ""},
  };
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) ids.push_back(submitted(c.replay, "Mallory"));
  for (size_t i = 0; i < ids.size(); ++i) {
    const json run = server_->waitDecided(ids[i]);
    EXPECT_EQ(run["status"], "rejected") << cases[i].what << ": " << run.dump();
    EXPECT_TRUE(run["score"].is_null()) << cases[i].what;
    EXPECT_NE(run.value("reason", "").find(cases[i].reason), std::string::npos)
        << cases[i].what << ": " << run.dump();
  }
  EXPECT_TRUE(server_->get("/api/v1/boards/level/1/normal")["entries"].empty());
  EXPECT_TRUE(server_->get("/api/v1/boards/level/7/normal")["entries"].empty());
}

// The board keeps the level's own points: a run that started with a running
// total from earlier levels claims the larger total, and is ranked by the
// points it made in this level.
TEST_F(ScoreServer, ARunCarryingATotalIsRankedByItsLevelPoints) {
  const std::string& good = replays_[0];
  const int score = claimed(good);
  std::string carried = mv::test::withHeader(good, "total", "5000");
  carried = mv::test::withHeader(carried, "score", std::to_string(score + 5000));
  const json run = server_->waitDecided(submitted(carried, "Carol"));
  EXPECT_EQ(run["status"], "accepted") << run.dump();
  EXPECT_EQ(run["score"], score);
}

TEST_F(ScoreServer, TheDailyBoardTakesOnlyThatDaysChallenge) {
  const std::string today = mv::utcDate(std::time(nullptr));
  const std::optional<mv::DailyChallenge> c = mv::dailyChallenge(today);
  ASSERT_TRUE(c);
  int status = 0;
  const json board = server_->get("/api/v1/boards/daily/" + today, &status);
  ASSERT_EQ(status, 200);
  EXPECT_EQ(board["level"], c->level);
  EXPECT_EQ(board["seed"], c->seed);
  EXPECT_TRUE(board["entries"].empty());

  // A run of level 1 with seed 1 is no day's challenge.
  EXPECT_EQ(server_->waitDecided(submitted(replays_[0], "Dan"))["status"], "accepted");
  EXPECT_TRUE(server_->get("/api/v1/boards/daily/" + today)["entries"].empty());

  // Today's challenge played by the bot: the challenge's level from its seed.
  const std::string challenge = mv::test::botReplay(c->level, c->seed);
  if (challenge.empty()) GTEST_SKIP() << "the bot did not win today's challenge (level " << c->level << ")";
  const std::int64_t id = submitted(challenge, "Erin");
  EXPECT_EQ(server_->waitDecided(id)["status"], "accepted");
  const json after = server_->get("/api/v1/boards/daily/" + today);
  ASSERT_EQ(after["entries"].size(), 1u) << after.dump();
  EXPECT_EQ(after["entries"][0]["run"], id);
  EXPECT_EQ(after["entries"][0]["name"], "Erin");
  // Her rank on the day's board; Dan's level-1 run is on no day's board.
  EXPECT_EQ(server_->get("/api/v1/boards/daily/" + today + "?player=Erin")["you"]["run"], id);
  EXPECT_TRUE(server_->get("/api/v1/boards/daily/" + today + "?player=Dan")["you"].is_null());
  EXPECT_TRUE(
      server_->get("/api/v1/boards/daily/" + mv::utcDate(std::time(nullptr) - 86400) + "?player=Erin")["you"]
          .is_null());
  // It counts for the day it was sent on only.
  const std::string yesterday = mv::utcDate(std::time(nullptr) - 86400);
  EXPECT_TRUE(server_->get("/api/v1/boards/daily/" + yesterday)["entries"].empty());
  EXPECT_EQ(server_->get("/api/v1/boards/level/" + std::to_string(c->level) + "/normal")["entries"].size(),
            1u);
}

struct BadRequest {
  const char* what;
  std::string body;
  std::string name;
  int status;
  const char* error;
};

TEST_F(ScoreServer, HostileSubmissionsAreRefusedAndLogged) {
  const std::string& good = replays_[0];
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  const BadRequest cases[] = {
      {"binary garbage", garbage, "Eve", 400, "not a replay file"},
      {"an empty body", "", "Eve", 400, "no replay"},
      {"a damaged file", good.substr(0, good.size() / 2), "Eve", 400, "damaged"},
      {"a digit changed under the check", std::regex_replace(good, std::regex("\nseed 1\n"), "\nseed 2\n"),
       "Eve", 400, "its check does not match"},
      {"another version", mv::test::withHeader(good, "version", "0.9.0"), "Eve", 422,
       "recorded by version 0.9.0"},
      {"a version that is not text", mv::test::withHeader(good, "version", "\xff\xfe<\x01>"), "Eve", 422,
       "recorded by version \uFFFD\uFFFD<\x01>"},
      {"an hour and more", mv::test::withHeader(good, "frames", "999999"), "Eve", 422, "longer than an hour"},
      {"no name", good, "", 400, "a name is needed"},
      {"only spaces", good, "    ", 400, "a name is needed"},
      {"markup", good, "<script>alert(1)</script>", 400, "markup"},
      {"a control character", good, "Eve\x1b[31m", 400, "control character"},
      {"a line feed", good, "Eve\nverify: run 1 accepted", 400, "control character"},
      {"a NUL byte", good, std::string("Eve\0x", 5), 400, "control character"},
      {"a direction override", good, "Eve\u202Egnp.exe", 400, "direction-changing"},
      {"not UTF-8", good, "Eve\xff\xfe", 400, "not UTF-8"},
      {"an overlong UTF-8 slash", good, "Eve\xc0\xaf", 400, "not UTF-8"},
      {"25 characters", good, std::string(25, 'e'), 400, "longer than 24"},
  };
  for (const BadRequest& c : cases) {
    httplib::Result r = server_->submit(c.body, c.name);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    const json j = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(j.is_object()) << c.what << ": " << r->body;
    EXPECT_NE(j.value("error", "").find(c.error), std::string::npos) << c.what << ": " << r->body;
  }
  // Every refusal has its line, and a forged verdict line did not get in.
  // The server writes a request's line once its answer is sent: wait for the last.
  auto refusals = [](const std::string& log) {
    size_t n = 0;
    for (size_t at = 0; (at = log.find("POST /api/v1/runs?name=", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  std::string log = server_->log();
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       refusals(log) < std::size(cases) && std::chrono::steady_clock::now() < until; log = server_->log())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(refusals(log), std::size(cases)) << log;
  for (const BadRequest& c : cases) {
    const std::string reason = c.error;
    // The log line holds the answer, bytes outside printable ASCII escaped.
    if (std::all_of(reason.begin(), reason.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; })) {
      EXPECT_NE(log.find(": " + std::to_string(c.status) + " {\"error\":\""), std::string::npos) << c.what;
      EXPECT_NE(log.find(reason), std::string::npos) << c.what;
    }
  }
  EXPECT_TRUE(verdictsPerRun(log).empty()) << log;
  EXPECT_EQ(json::parse(server_->client().Get("/api/v1/health")->body)["pending"], 0);

  // Names at the limits are kept as given: quotes, ampersands and other
  // scripts come back intact through the JSON's escaping.
  const std::string name = "Zoë & \"Q\" 'ü' 東京 \\ 24";
  const std::int64_t id = submitted(good, "  " + name + "  ");
  EXPECT_EQ(server_->waitDecided(id)["name"], name);
  EXPECT_EQ(server_->get("/api/v1/boards/level/1/normal")["entries"][0]["name"], name);
}

// Sends a request's head and then up to bodyBytes of its body over a plain
// socket, stopping as soon as an answer arrives; returns the answer's first
// line and *sent the body bytes sent.
std::string rawRequest(int port, const std::string& head, size_t bodyBytes, bool chunked, size_t* sent) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "";
  }
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  *sent = 0;
  const std::string piece(16 << 10, 'x');
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  const std::string chunk = chunked ? size + piece + "\r\n" : piece;
  std::string answer;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, static_cast<short>(POLLIN | (*sent < bodyBytes ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    if (p.revents & POLLIN) {
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) answer.append(buf, static_cast<size_t>(n));
      if (n <= 0 || answer.find("\r\n") != std::string::npos) break;
    } else if (p.revents & POLLOUT) {
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) *sent += piece.size();
      if (n < 0 && errno != EAGAIN) break;
    } else {
      break;
    }
  }
  ::close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

TEST_F(ScoreServer, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  const std::string target = "POST /api/v1/runs?name=Eve HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  size_t sent = 0;
  // A declared length over the limit is answered before any of the body arrives.
  EXPECT_EQ(rawRequest(server_->port(), target + "Content-Length: 1000000000\r\n\r\n", 0, false, &sent),
            "HTTP/1.1 413 Payload Too Large");
  // Without a length (chunks) the body is read up to the limit and no further.
  const size_t limit = size_t{4} << 20;
  EXPECT_EQ(
      rawRequest(server_->port(), target + "Transfer-Encoding: chunked\r\n\r\n", 3 * limit, true, &sent),
      "HTTP/1.1 413 Payload Too Large");
  EXPECT_LT(sent, 2 * limit);
  EXPECT_TRUE(server_->logHolds("413 {\"error\":\"the body is larger than")) << server_->log();
  int status = 0;
  server_->get("/api/v1/health", &status);
  EXPECT_EQ(status, 200);
}

TEST_F(ScoreServer, ReadsOfWhatIsNotThereAre404Or400) {
  struct Case {
    const char* path;
    int status;
  } cases[] = {
      {"/api/v1/runs/999", 404},
      {"/api/v1/runs/999/replay", 404},
      {"/api/v1/runs/abc", 404},
      {"/api/v1/runs/99999999999999999999999", 404},
      {"/api/v1/boards/level/0/normal", 404},
      {"/api/v1/boards/level/26/normal", 404},
      {"/api/v1/boards/level/1/easy", 404},
      {"/api/v1/boards/level/1/hard", 200},  // each difficulty has its board, empty or not
      {"/api/v1/boards/level/1/normal?limit=0", 400},
      {"/api/v1/boards/level/1/normal?limit=101", 400},
      {"/api/v1/boards/level/1/normal?limit=ten", 400},
      {"/api/v1/boards/daily/2026-02-30", 404},
      {"/api/v1/boards/daily/yesterday", 404},
      {"/../../etc/passwd", 404},
      {"/api/v1/health", 200},
      {"/api/v1/boards/level/25/normal?limit=100", 200},
  };
  for (const Case& c : cases) {
    int status = 0;
    const json j = server_->get(c.path, &status);
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_TRUE(j.is_object()) << c.path;
  }
}

TEST(ScoreServerLimits, SubmissionsFromOneAddressAreRateLimited) {
  mv::test::TempDir data("mv-server");
  ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "0", "--rate", "3"});
  ASSERT_TRUE(server.listening()) << server.log();
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) {
    httplib::Result r = server.submit("not a replay", "Eve");
    ASSERT_TRUE(r);
    statuses.push_back(r->status);
    if (r->status == 429) {
      EXPECT_FALSE(r->get_header_value("Retry-After").empty());
    }
  }
  EXPECT_EQ(statuses, (std::vector<int>{400, 400, 400, 429, 429}));
}

// 200 submissions from 16 clients at once: 8 real runs and 192 distinct
// doctored copies of them, and each real run sent twice more under other
// names. Every submission gets its id; each distinct replay is one run,
// decided exactly once.
TEST(ScoreServerLoad, ConcurrentSubmissionsAreEachVerifiedOnce) {
  const std::vector<std::string> real = mv::test::botReplays(8);
  ASSERT_EQ(real.size(), 8u);
  std::vector<std::string> bodies;
  for (int i = 0; i < 200; ++i) {
    const std::string& base = real[static_cast<size_t>(i) % real.size()];
    if (i < 8) {
      bodies.push_back(base);
    } else {
      const int score = std::stoi(base.substr(base.find("\nscore ") + 7));
      bodies.push_back(mv::test::withHeader(base, "score", std::to_string(score + i)));
    }
  }
  for (int i = 0; i < 16; ++i) bodies.push_back(real[static_cast<size_t>(i) % 8]);  // the duplicates

  mv::test::TempDir data("mv-server");
  ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "6", "--rate", "0"});
  ASSERT_TRUE(server.listening()) << server.log();
  std::vector<std::int64_t> ids(bodies.size(), 0);
  std::vector<int> statuses(bodies.size(), 0);
  std::atomic<size_t> next{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 16; ++c)
    clients.emplace_back([&, c] {
      for (size_t i; (i = next++) < bodies.size();) {
        httplib::Result r = server.submit(bodies[i], "client " + std::to_string(c));
        if (!r) continue;
        statuses[i] = r->status;
        ids[i] = json::parse(r->body).value("id", std::int64_t{0});
      }
    });
  for (std::thread& t : clients) t.join();

  // Each real run went out three times, in whatever order the clients took
  // them: one of the three made the run, the other two found it.
  std::set<std::int64_t> distinct;
  for (size_t i = 0; i < bodies.size(); ++i) distinct.insert(ids[i]);
  EXPECT_EQ(distinct.size(), 200u);
  EXPECT_EQ(distinct.count(0), 0u);
  for (size_t i = 8; i < 200; ++i) EXPECT_EQ(statuses[i], 202) << i;
  for (size_t r = 0; r < 8; ++r) {
    const size_t copies[] = {r, 200 + r, 208 + r};
    int made = 0;
    for (size_t i : copies) {
      made += statuses[i] == 202;
      EXPECT_TRUE(statuses[i] == 202 || statuses[i] == 200) << i;
      EXPECT_EQ(ids[i], ids[r]) << i;
    }
    EXPECT_EQ(made, 1) << "real run " << r;
  }
  int accepted = 0;
  for (size_t i = 0; i < 200; ++i) {
    const json run = server.waitDecided(ids[i], std::chrono::seconds(240));
    ASSERT_NE(run.value("status", "pending"), "pending") << "run " << ids[i] << " never decided";
    if (run["status"] == "accepted") {
      ++accepted;
      EXPECT_LT(i, 8u);
    }
  }
  EXPECT_EQ(accepted, 8);
  EXPECT_TRUE(mv::test::waitFor([&] { return verdictsPerRun(server.log()).size() >= 200; }));
  const std::map<std::int64_t, int> verdicts = verdictsPerRun(server.log());
  EXPECT_EQ(verdicts.size(), 200u);
  for (const auto& [id, n] : verdicts) EXPECT_EQ(n, 1) << "run " << id;
  const json health = json::parse(server.client().Get("/api/v1/health")->body);
  EXPECT_EQ(health["pending"], 0);
  EXPECT_EQ(health["accepted"], 8);
  EXPECT_EQ(health["rejected"], 192);
}

// The server killed mid-burst: whatever it acknowledged is there after a
// restart, and every acknowledged run is decided, none twice.
TEST(ScoreServerLoad, AcknowledgedSubmissionsSurviveAKill) {
  const std::vector<std::string> real = mv::test::botReplays(4);
  ASSERT_FALSE(real.empty());
  std::vector<std::string> bodies;
  for (int i = 0; i < 80; ++i) {
    const std::string& base = real[static_cast<size_t>(i) % real.size()];
    bodies.push_back(mv::test::withHeader(base, "score", std::to_string(1000000 + i)));
  }
  mv::test::TempDir data("mv-server");
  const std::vector<std::string> args = {"--data", data.path, "--workers", "2",
                                         "--rate", "0",       "--lease",   "3"};
  auto first = std::make_unique<ServerProcess>(data.path + "/first.log", args);
  ASSERT_TRUE(first->listening()) << first->log();

  std::mutex mutex;
  std::vector<std::int64_t> acknowledged;
  std::atomic<size_t> next{0};
  std::atomic<bool> killed{false};
  std::vector<std::thread> clients;
  const int port = first->port();
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&] {
      httplib::Client cl("127.0.0.1", port);
      cl.set_connection_timeout(2);
      cl.set_read_timeout(5);
      for (size_t i; !killed && (i = next++) < bodies.size();) {
        httplib::Result r = cl.Post("/api/v1/runs?name=Burst", bodies[i], "text/plain");
        if (r && r->status == 202) {
          std::lock_guard<std::mutex> lock(mutex);
          acknowledged.push_back(json::parse(r->body)["id"]);
        }
      }
    });
  // Kill once half the burst is acknowledged and some runs are being played.
  while (!killed) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (acknowledged.size() >= 40 || next >= bodies.size()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  first->kill9();
  killed = true;
  for (std::thread& t : clients) t.join();
  const std::string firstLog = first->log();
  first.reset();
  ASSERT_GE(acknowledged.size(), 40u);

  ServerProcess second(data.path + "/second.log", args);
  ASSERT_TRUE(second.listening()) << second.log();
  for (std::int64_t id : acknowledged) {
    const json run = second.waitDecided(id, std::chrono::seconds(180));
    ASSERT_TRUE(run.is_object()) << "run " << id << " lost";
    EXPECT_EQ(run["status"], "rejected") << "run " << id << ": " << run.dump();
  }
  // The runs the first server was playing when it died were taken over once
  // their lease lapsed.
  EXPECT_TRUE(second.logHolds("(attempt 2)")) << second.log();
  std::map<std::int64_t, int> verdicts = verdictsPerRun(firstLog);
  for (const auto& [id, n] : verdictsPerRun(second.log())) verdicts[id] += n;
  for (const auto& [id, n] : verdicts) EXPECT_EQ(n, 1) << "run " << id << " decided " << n << " times";
}

}  // namespace
