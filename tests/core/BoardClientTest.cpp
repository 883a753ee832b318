// The world boards as the game reads them: which answers make a board and
// which say it cannot be read, and answers that come only through poll(), so
// a server that hangs holds up no caller.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/BoardClient.h"

namespace {

using namespace std::chrono_literals;

TEST(BoardClient, WhichAnswersMakeABoard) {
  const std::string good =
      R"({"level":1,"entries":[{"rank":1,"name":"Ann \u00e9","score":14560,"date":"2026-12-26T00:07:45Z","run":3},)"
      R"({"rank":1,"name":"Bob","score":14560,"date":"","run":7}],)"
      R"("you":{"rank":1,"name":"Bob","score":14560,"date":"","run":7}})";
  const mv::Board b = mv::BoardClient::parseBoard(200, good);
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.entries.size(), 2u);
  EXPECT_EQ(b.entries[0].name, "Ann \xC3\xA9");
  EXPECT_EQ(b.entries[1].rank, 1);  // equal scores share a rank
  EXPECT_EQ(b.entries[1].run, 7);
  ASSERT_TRUE(b.you);
  EXPECT_EQ(b.you->name, "Bob");

  const mv::Board day = mv::BoardClient::parseBoard(
      200, R"({"date":"2026-12-25","level":11,"seed":5147666892353766,"entries":[],"you":null})");
  ASSERT_TRUE(day.ok);
  EXPECT_EQ(day.level, 11);
  EXPECT_EQ(day.seed, 5147666892353766u);
  EXPECT_TRUE(day.entries.empty());
  EXPECT_FALSE(day.you);

  struct Case {
    int status;
    const char* body;
  };
  const Case bad[] = {
      {0, ""},                                                                // not reached
      {404, R"({"error":"no such level"})"},                                  // an error's answer
      {500, "<html>oops</html>"},                                             // a proxy's page
      {200, ""},                                                              // nothing
      {200, R"({"entries":[{"rank":1,"name":"A","score":5,"run")"},           // cut short
      {200, R"({"entries":{}})"},                                             // not a list
      {200, R"({"entries":[{"rank":"1","name":"A","score":5,"run":1}]})"},    // a rank that is text
      {200, R"({"entries":[{"rank":0,"name":"A","score":5,"run":1}]})"},      // no such rank
      {200, R"({"entries":[{"rank":1,"name":"A","score":5e400,"run":1}]})"},  // not a whole number
      {200, R"({"entries":[]} trailing)"},                                    // more after the answer
      {200, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"},  // too deep
  };
  for (const Case& c : bad) {
    const mv::Board x = mv::BoardClient::parseBoard(c.status, c.body);
    EXPECT_FALSE(x.ok) << c.status << " " << c.body;
    EXPECT_FALSE(x.error.empty()) << c.body;
  }
  EXPECT_NE(mv::BoardClient::parseBoard(0, "").error, mv::BoardClient::parseBoard(200, "").error)
      << "offline and unreadable are told apart";
}

TEST(BoardClient, MoreThanTheTopTenAreCutToTen) {
  std::string body = R"({"entries":[)";
  for (int i = 1; i <= 15; ++i)
    body += std::string(i > 1 ? "," : "") + R"({"rank":)" + std::to_string(i) + R"(,"name":"P","score":)" +
            std::to_string(100 - i) + R"(,"run":)" + std::to_string(i) + "}";
  body += "]}";
  const mv::Board b = mv::BoardClient::parseBoard(200, body);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.entries.size(), static_cast<size_t>(mv::BoardClient::topCount));
}

// A loopback server whose board and replay answers the test holds back.
class HeldServer {
 public:
  HeldServer() {
    server_.Get(
        R"(/api/v1/boards/level/(\d+)/normal)", [this](const httplib::Request& req, httplib::Response& res) {
          player = req.get_param_value("player");
          while (!released) std::this_thread::sleep_for(2ms);
          res.set_content(R"({"level":3,"entries":[{"rank":1,"name":"Ann","score":9,"date":"","run":4}]})",
                          "application/json");
        });
    server_.Get(R"(/api/v1/runs/4/replay)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("marble-vortex replay", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~HeldServer() {
    released = true;
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<bool> released{false};
  std::string player;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

bool pollUntil(mv::BoardClient& c, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    c.poll();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(BoardClient, AnswersComeThroughPollOnlyAndAHeldOneHoldsUpNoCall) {
  HeldServer server;
  mv::BoardClient client(server.url());
  std::optional<mv::Board> got;
  client.fetchLevel(3, "normal", "Ann B", [&](const mv::Board& b) { got = b; });
  // The server sits on the request: every call returns, and nothing comes.
  for (int i = 0; i < 20; ++i) {
    client.poll();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(got);
  EXPECT_TRUE(client.waiting());
  server.released = true;
  ASSERT_TRUE(pollUntil(client, [&] { return got.has_value(); }));
  EXPECT_TRUE(got->ok);
  EXPECT_EQ(got->entries.at(0).run, 4);
  EXPECT_EQ(server.player, "Ann B");

  std::optional<std::optional<std::string>> replay;
  client.fetchReplay(4, [&](std::optional<std::string> t) { replay = t; });
  ASSERT_TRUE(pollUntil(client, [&] { return replay.has_value(); }));
  EXPECT_EQ(replay->value_or(""), "marble-vortex replay");
  replay.reset();
  client.fetchReplay(5, [&](std::optional<std::string> t) { replay = t; });  // a 404
  ASSERT_TRUE(pollUntil(client, [&] { return replay.has_value(); }));
  EXPECT_FALSE(*replay);

  // A board asked for and then left (the panel closed) never calls back,
  // and the next one asked for still comes.
  bool stale = false;
  client.fetchLevel(3, "normal", "", [&](const mv::Board&) { stale = true; });
  client.cancel();
  got.reset();
  client.fetchLevel(3, "normal", "", [&](const mv::Board& b) { got = b; });
  ASSERT_TRUE(pollUntil(client, [&] { return got.has_value(); }));
  EXPECT_FALSE(stale);
}

TEST(BoardClient, NoServerIsOfflineAndAClientWithAHeldRequestQuitsAtOnce) {
  mv::BoardClient none("");
  std::optional<mv::Board> got;
  none.fetchLevel(1, "normal", "", [&](const mv::Board& b) { got = b; });
  none.poll();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->ok);

  HeldServer server;
  {
    mv::BoardClient client(server.url());
    client.fetchLevel(1, "normal", "", [](const mv::Board&) {});
    std::this_thread::sleep_for(50ms);
  }  // the request is cut short: this returns while the server still holds it
  SUCCEED();
}

}  // namespace
