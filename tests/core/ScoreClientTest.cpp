// The score client against a small loopback server of the test's own: what
// leaves the outbox for which answer, the outbox's bound, and a submission
// that never waits for the network.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/ScoreClient.h"
#include "tests/TestStore.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<std::string> outbox(const std::string& dir) {
  std::vector<std::string> texts;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    texts.push_back(ss.str());
  }
  return texts;
}

// A loopback server answering POST /api/v1/runs with the status the test
// chooses, counting what it was sent.
class FakeServer {
 public:
  FakeServer() {
    server_.Post("/api/v1/runs", [this](const httplib::Request& req, httplib::Response& res) {
      if (hold) hold();
      names.push_back(req.get_param_value("name"));
      bodies.push_back(req.body);
      posts++;
      res.status = status.load();
      res.set_content(R"({"id":1,"status":"pending"})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::atomic<int> status{202};
  std::atomic<int> posts{0};
  std::vector<std::string> names, bodies;  // read once posts has settled
  std::function<void()> hold;              // runs inside the handler, before it answers

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class ScoreClientTest : public ::testing::Test {
 protected:
  mv::ScoreClient::Config config(const std::string& server, const std::string& player = "Ann") {
    mv::ScoreClient::Config c;
    c.server = server;
    c.player = player;
    c.outbox = dir_ + "/outbox";
    c.retrySeconds = 1;
    return c;
  }
  std::string dir_ = mv::test::freshDir("scoreclient");
  void TearDown() override { fs::remove_all(dir_); }
};

TEST_F(ScoreClientTest, ARunTakenByTheServerIsSentOnceWithThePlayersName) {
  FakeServer server;
  {
    mv::ScoreClient client(config(server.url(), "Ann & Bo"));
    client.submitRun("run one");
    ASSERT_TRUE(waitFor([&] { return server.posts == 1 && outbox(dir_ + "/outbox").empty(); }));
    // Later tries find nothing more to send.
    std::this_thread::sleep_for(1500ms);
  }
  EXPECT_EQ(server.posts, 1);
  EXPECT_EQ(server.bodies.at(0), "run one");
  EXPECT_EQ(server.names.at(0), "Ann & Bo");
  // Nor does the next start.
  { mv::ScoreClient again(config(server.url())); }
  EXPECT_EQ(server.posts, 1);
}

TEST_F(ScoreClientTest, WhatTheAnswerDoesToTheQueuedRun) {
  struct Case {
    int status;
    bool leaves;
  };
  // 200 is the server's answer to a run it already has.
  const Case cases[] = {{202, true},  {200, true},  {400, true}, {413, true},
                        {429, false}, {500, false}, {503, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    fs::remove_all(dir_ + "/outbox");
    FakeServer server;
    server.status = c.status;
    mv::ScoreClient client(config(server.url()));
    client.submitRun("a run");
    ASSERT_TRUE(waitFor([&] { return server.posts >= 1; }));
    // The worker removes a run only after the answer is in.
    if (c.leaves) {
      EXPECT_TRUE(waitFor([&] { return outbox(dir_ + "/outbox").empty(); }));
    } else {
      ASSERT_TRUE(waitFor([&] { return server.posts >= 2; })) << "tried again later";
      EXPECT_EQ(outbox(dir_ + "/outbox"), std::vector<std::string>{"a run"});
    }
  }
}

TEST_F(ScoreClientTest, OfflineRunsWaitUpToTheBoundAndTheNewestStay) {
  {
    // Nobody listens on port 1: every try fails at once.
    mv::ScoreClient client(config("http://127.0.0.1:1"));
    for (int i = 0; i < mv::ScoreClient::outboxLimit + 5; ++i) client.submitRun("run " + std::to_string(i));
  }
  const std::vector<std::string> kept = outbox(dir_ + "/outbox");
  ASSERT_EQ(kept.size(), static_cast<size_t>(mv::ScoreClient::outboxLimit));
  EXPECT_EQ(kept.front(), "run 5");
  EXPECT_EQ(kept.back(), "run 29");

  // Once a server is there, each arrives once.
  FakeServer server;
  mv::ScoreClient client(config(server.url()));
  ASSERT_TRUE(waitFor([&] { return outbox(dir_ + "/outbox").empty(); }));
  EXPECT_EQ(server.posts, mv::ScoreClient::outboxLimit);
}

TEST_F(ScoreClientTest, WithoutANameRunsWaitForOne) {
  FakeServer server;
  {
    mv::ScoreClient client(config(server.url(), ""));
    client.submitRun("a run");
  }
  EXPECT_EQ(server.posts, 0);
  EXPECT_EQ(outbox(dir_ + "/outbox").size(), 1u);
}

TEST_F(ScoreClientTest, ASubmissionNeverWaitsForAServerThatHangs) {
  FakeServer server;
  std::atomic<bool> released{false};
  server.hold = [&] {
    while (!released) std::this_thread::sleep_for(5ms);
  };
  mv::ScoreClient client(config(server.url()));
  client.submitRun("first");
  // The first is under way and held; these calls must return while it is.
  ASSERT_TRUE(waitFor([&] { return !outbox(dir_ + "/outbox").empty(); }));
  client.submitRun("second");
  client.submitRun("third");
  released = true;
  EXPECT_TRUE(waitFor([&] { return outbox(dir_ + "/outbox").empty(); }));
}

TEST_F(ScoreClientTest, QuittingCutsAHangingRequestShortAndKeepsTheRun) {
  FakeServer server;
  std::atomic<bool> released{false};
  server.hold = [&] {
    while (!released) std::this_thread::sleep_for(5ms);
  };
  {
    mv::ScoreClient client(config(server.url()));
    client.submitRun("held");
    ASSERT_TRUE(waitFor([&] { return !outbox(dir_ + "/outbox").empty(); }));
    std::this_thread::sleep_for(100ms);
  }  // returns although the server has not answered
  released = true;
  EXPECT_EQ(outbox(dir_ + "/outbox"), std::vector<std::string>{"held"});
}

TEST_F(ScoreClientTest, AnOutboxFileThatIsNoRunIsDroppedAndTheRunsBesideItGo) {
  // Left there between sessions: a file far over a replay's size (sparse,
  // so the test writes nothing) and a FIFO, each older than the real run.
  const std::string box = dir_ + "/outbox";
  fs::create_directories(box);
  { std::ofstream big(box + "/run-00000000000001-0000.replay"); }
  fs::resize_file(box + "/run-00000000000001-0000.replay", 1ull << 32);
  ASSERT_EQ(mkfifo((box + "/run-00000000000002-0000.replay").c_str(), 0600), 0);
  {
    std::ofstream good(box + "/run-00000000000003-0000.replay");
    good << "a real run";
  }
  FakeServer server;
  mv::ScoreClient client(config(server.url()));
  ASSERT_TRUE(waitFor([&] { return server.posts == 1 && fs::is_empty(box); }));
  EXPECT_EQ(server.bodies.at(0), "a real run");
}

}  // namespace
