// The shared store: the server on a real PostgreSQL that the test starts in
// a temporary folder, alone and as two servers sharing one queue.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "ServerProcess.h"

namespace {

using mv::test::ServerProcess;
using mv::test::verdictsPerRun;
using nlohmann::json;

std::string withScore(const std::string& replay, int score) {
  return mv::test::withHeader(replay, "score", std::to_string(score));
}

// Reads the number on the score line: the 7 skips the line feed, the word and the space, and stoi
// stops at the end of the digits. The replay must have such a line below its first one.
int claimed(const std::string& replay) { return std::stoi(replay.substr(replay.find("\nscore ") + 7)); }

// Servers are locals of each test, so they are destroyed before the database and the folder that
// the fixture owns.
class PostgresServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!pg_.unavailable().empty()) GTEST_SKIP() << "no PostgreSQL: " << pg_.unavailable();
    replays_ = mv::test::botReplays(2);
    ASSERT_EQ(replays_.size(), 2u);
  }
  // Every process gets the same database and data folder. The rate is 0 because the shared-queue
  // test needs a 202 for all of its 40 submissions.
  std::vector<std::string> args(int workers) const {
    return {"--database", pg_.url(), "--data", data_.path, "--workers", std::to_string(workers),
            "--rate",     "0"};
  }

  mv::test::Postgres pg_;
  mv::test::TempDir data_{"mv-server-pg"};
  std::vector<std::string> replays_;
};

TEST_F(PostgresServer, VerifiesRanksAndDeduplicatesAsTheEmbeddedStoreDoes) {
  ServerProcess server(data_.path + "/server.log", args(2));
  ASSERT_TRUE(server.listening()) << server.log();
  EXPECT_EQ(server.get("/api/v1/health")["database"], "postgresql");

  struct Case {
    std::string replay;
    const char* name;
    const char* status;
  } cases[] = {
      {replays_[0], "Ann", "accepted"},
      {replays_[1], "Bob", "accepted"},
      {withScore(replays_[0], claimed(replays_[0]) + 10), "Mallory", "rejected"},
      {mv::test::withoutEvents(replays_[1]), "Mallory", "rejected"},
  };
  std::vector<std::int64_t> ids;
  // All runs are sent before any verdict is awaited, so ids keeps the order of cases and not that
  // of the decisions.
  for (const Case& c : cases) {
    httplib::Result r = server.submit(c.replay, c.name);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 202) << r->body;
    ids.push_back(json::parse(r->body)["id"]);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const json run = server.waitDecided(ids[i]);
    EXPECT_EQ(run["status"], cases[i].status) << run.dump();
  }
  // The same bytes as Bob's run under a new name get 200 and Bob's id, so Carol adds no entry to
  // the board below.
  httplib::Result again = server.submit(replays_[1], "Carol");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(json::parse(again->body)["id"], ids[1]);

  const json board = server.get("/api/v1/boards/level/1/normal");
  ASSERT_EQ(board["entries"].size(), 2u) << board.dump();
  // The bot's scores are not fixed here, so the expected order comes from the claims. On a tie
  // Ann, who was sent first, is expected on top.
  const bool annFirst = claimed(replays_[0]) >= claimed(replays_[1]);
  EXPECT_EQ(board["entries"][0]["name"], annFirst ? "Ann" : "Bob");
  EXPECT_GE(board["entries"][0]["score"].get<int>(), board["entries"][1]["score"].get<int>());
  // Each player's own rank, as the board ranks them; a rejected player has none.
  for (int i : {0, 1}) {
    const std::string name = board["entries"][i]["name"];
    // With limit=1 the second player is off the returned page, so that rank has to be found apart
    // from the entries.
    const json mine = server.get("/api/v1/boards/level/1/normal?limit=1&player=" + name);
    EXPECT_EQ(mine["you"]["rank"], board["entries"][i]["rank"]) << mine.dump();
    EXPECT_EQ(mine["you"]["run"], board["entries"][i]["run"]);
  }
  EXPECT_TRUE(server.get("/api/v1/boards/level/1/normal?player=Mallory")["you"].is_null());
}

// Two servers with two workers each and a third process that only verifies,
// as on a machine of its own, all on one database: every run is decided once,
// whichever server it was sent to, and each process takes its share.
TEST_F(PostgresServer, TwoServersAndAWorkerShareOneQueue) {
  ServerProcess a(data_.path + "/a.log", args(2));
  ServerProcess b(data_.path + "/b.log", args(2));
  std::vector<std::string> verifyOnly = args(2);
  // This process has no port to wait for, so it is checked with started() instead of listening().
  verifyOnly.insert(verifyOnly.end(), {"--listen", "none"});
  ServerProcess c(data_.path + "/c.log", verifyOnly);
  ASSERT_TRUE(a.listening()) << a.log();
  ASSERT_TRUE(b.listening()) << b.log();
  ASSERT_TRUE(c.started()) << c.log();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 40; ++i) {
    const std::string& base = replays_[static_cast<size_t>(i) % 2];
    // Runs 0 and 1 are the real replays; each later one claims i points too many. Run 2 is the
    // first replay plus 2 and run 3 the second plus 3, so all 40 texts differ and none is taken
    // for a duplicate.
    const std::string body = i < 2 ? base : withScore(base, claimed(base) + i);
    httplib::Result r = (i % 2 ? b : a).submit(body, "Both");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 202) << r->body;
    ids.push_back(json::parse(r->body)["id"]);
  }
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    // Asks the server that did not take the run: odd runs went to b and are read from a.
    const json run = (i % 2 ? a : b).waitDecided(ids[i], std::chrono::seconds(180));
    EXPECT_EQ(run["status"], i < 2 ? "accepted" : "rejected") << run.dump();
    // A rejected run keeps no score.
    EXPECT_EQ(run["score"].is_null(), i >= 2) << run.dump();
  }
  // The verdicts' lines follow their commits.
  mv::test::waitFor([&] {
    return verdictsPerRun(a.log()).size() + verdictsPerRun(b.log()).size() + verdictsPerRun(c.log()).size() >=
           ids.size();
  });
  const auto fromA = verdictsPerRun(a.log()), fromB = verdictsPerRun(b.log()),
             fromC = verdictsPerRun(c.log());
  std::map<std::int64_t, int> all = fromA;
  // An id missing from the map starts at 0, so a run decided by two processes adds up to 2 and
  // fails the check below.
  for (const auto& [id, n] : fromB) all[id] += n;
  for (const auto& [id, n] : fromC) all[id] += n;
  EXPECT_EQ(all.size(), ids.size());
  for (const auto& [id, n] : all) EXPECT_EQ(n, 1) << "run " << id;
  EXPECT_FALSE(fromA.empty());
  EXPECT_FALSE(fromB.empty());
  EXPECT_FALSE(fromC.empty());
}

}  // namespace
