// The game and the score server together on loopback: a won level reaches
// the level's board, and a run won while the server is away waits beside the
// store and arrives once when it is back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ServerProcess.h"
#include "core/DailyChallenge.h"

namespace {

namespace fs = std::filesystem;
using mv::test::binDir;
using mv::test::ServerProcess;
using mv::test::TempDir;
using nlohmann::json;

// The bot on level 1 of seed 1, back home after each win, with more options.
int botOnLevelOne(const std::string& store, const std::string& frames, const std::vector<std::string>& more) {
  // Seed and level are fixed so that the bot's run is the same each time. The frame numbers in the
  // tests below, such as the win at 4748, rest on that and on these options.
  std::vector<std::string> args = {binDir() + "/marble-vortex",
                                   "--headless",
                                   "--fast",
                                   "--no-ads",
                                   "--seed",
                                   "1",
                                   "--level",
                                   "1",
                                   "--autoplay",
                                   "--store",
                                   store,
                                   "--frames",
                                   frames,
                                   "--bot-route",
                                   "home"};
  args.insert(args.end(), more.begin(), more.end());
  // Gives the program's exit code, which callers expect to be 0. The log goes into the store's
  // folder, and a second run on the same store uses the same path.
  return mv::test::runProgram(args, store + "/game.log");
}

// The bot wins level 1 and plays on; the run is sent meanwhile.
int playLevelOne(const std::string& server, const std::string& store, const std::string& frames,
                 const std::string& difficulty = "normal") {
  // The player's name goes along with the server, so the game need not ask for it after the win.
  return botOnLevelOne(store, frames, {"--server", server, "--player", "Ann", "--difficulty", difficulty});
}

// Counts the runs waiting in the store's outbox. Error codes are used in place of exceptions, so
// an outbox that does not exist counts as zero, the same as an empty one.
size_t queued(const std::string& store) {
  std::error_code ec;
  size_t n = 0;
  for (fs::directory_iterator it(store + "/outbox", ec), end; !ec && it != end; it.increment(ec))
    n += it->path().extension() == ".replay";
  return n;
}

// Gives an empty list when the answer is not a JSON object, so a caller that polls sees no entries
// yet and asks again.
json boardEntries(const ServerProcess& server) {
  const json board = server.get("/api/v1/boards/level/1/normal?limit=10");
  return board.is_object() ? board["entries"] : json::array();
}

TEST(GameBoards, AWonLevelAppearsOnTheLevelsBoard) {
  TempDir data("mv-boards-server"), store("mv-boards-store");
  // A new data folder for each test keeps its board empty at the start, so a count of one can only
  // be the run sent here.
  ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "1", "--rate", "0"});
  ASSERT_TRUE(server.listening()) << server.log();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  // The win comes at frame 4748, the next one long after frame 6000: one run,
  // with time after it for the worker to be answered.
  EXPECT_EQ(playLevelOne(url, store.path, "6000"), 0);
  // Polls because the entry appears some time after the game has sent the run and exited.
  ASSERT_TRUE(mv::test::waitFor([&] { return boardEntries(server).size() == 1; }, std::chrono::seconds(120)))
      << server.log();
  const json entry = boardEntries(server)[0];
  EXPECT_EQ(entry["name"], "Ann");
  EXPECT_GT(entry["score"].get<int>(), 0);
  // Once the run is on the board, its file must be gone from the outbox, or the next start would
  // send it again.
  EXPECT_EQ(queued(store.path), 0u);
  // The asking player's own rank comes with the board; a stranger has none.
  const json mine = server.get("/api/v1/boards/level/1/normal?limit=1&player=Ann");
  // The request asks for one row only; the player's own place comes in a separate field beside the
  // rows.
  EXPECT_EQ(mine["you"]["rank"], 1) << mine.dump();
  EXPECT_EQ(mine["you"]["run"], entry["run"]);
  EXPECT_TRUE(server.get("/api/v1/boards/level/1/normal?player=Nobody")["you"].is_null());
}

// Clicks on the 1136x640 screen: the best scores, their World tab, and the
// world board's first watch button, late enough for any loopback answer.
std::string worldTabScript(const std::string& dir, bool watchFirst) {
  // Writes one event to a line, frame first, and releases each press two frames later. The file is
  // closed when the function returns, so it is complete before a caller starts the game with it.
  const std::string path = dir + "/world.script";
  std::ofstream out(path);
  out << "60 press 568 412\n62 release 568 412\n100 press 763 148\n102 release 763 148\n";
  // The watch button is pressed only where a test expects a board with a run on it. Without that
  // press the script simply stays on the World tab.
  if (watchFirst) out << "40000 press 778 240\n40002 release 778 240\n";
  return path;
}

// Reads a trace with one JSON object to a line and keeps the events of the given name in file
// order. A missing file gives an empty list.
std::vector<json> traceEvents(const std::string& path, const std::string& event) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Parsing with exceptions off turns a broken line into a value that is not an object. The test
    // below then skips it and the rest of the trace is still read.
    const json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("event", "") == event) out.push_back(j);
  }
  return out;
}

// Gives the first match, or null when there is none. Callers check for an object before they read
// fields from it.
json traceEvent(const std::string& path, const std::string& event) {
  const std::vector<json> all = traceEvents(path, event);
  return all.empty() ? json(nullptr) : all.front();
}

TEST(GameBoards, AWonRunWithoutANameAsksForOneOnceAndGoesUnderIt) {
  TempDir data("mv-boards-server"), store("mv-boards-store");
  ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "1", "--rate", "0"});
  ASSERT_TRUE(server.listening()) << server.log();
  // The win comes at frame 4748 and the bot is back on the menu by 4900,
  // where the name is asked for; the keys type it and Return takes it.
  const std::string script = store.path + "/name.script";
  // The unnamed stream closes at the end of this statement, so the script is fully written before
  // the game opens it. The first key comes at frame 5000, a hundred frames after the bot is back
  // on the menu.
  std::ofstream(script) << "5000 key Z\n5002 key E\n5004 key D\n5006 key Return\n";
  const std::string trace = store.path + "/trace.jsonl";
  // No player is given here; that is what makes the game ask.
  EXPECT_EQ(botOnLevelOne(store.path, "9000",
                          {"--server", "http://127.0.0.1:" + std::to_string(server.port()), "--script",
                           script, "--trace", trace}),
            0);
  const std::vector<json> asked = traceEvents(trace, "nameEntry");
  // Opening and closing the name entry each write an event. A second question would make it more
  // than two, and the name is read from the closing one.
  ASSERT_EQ(asked.size(), 2u) << "asked once, and closed";
  EXPECT_EQ(asked[1]["name"], "ZED");
  ASSERT_TRUE(mv::test::waitFor([&] { return boardEntries(server).size() == 1; }, std::chrono::seconds(120)))
      << server.log();
  EXPECT_EQ(boardEntries(server)[0]["name"], "ZED");
  EXPECT_EQ(queued(store.path), 0u);
}

TEST(GameBoards, TheWorldTabListsAndPlaysARunRecordedOnAnotherProfile) {
  // Two stores stand for two players: the first one's run goes on the board, and the second only
  // watches it.
  TempDir data("mv-boards-server"), ann("mv-boards-store"), bob("mv-boards-store");
  ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "1", "--rate", "0"});
  ASSERT_TRUE(server.listening()) << server.log();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(playLevelOne(url, ann.path, "6000"), 0);
  ASSERT_TRUE(mv::test::waitFor([&] { return boardEntries(server).size() == 1; }, std::chrono::seconds(120)))
      << server.log();
  const std::int64_t run = boardEntries(server)[0]["run"];
  // Fetches the stored replay itself, so the score expected at the end comes from the file that
  // the other profile will download.
  httplib::Result file = server.client().Get("/api/v1/runs/" + std::to_string(run) + "/replay");
  ASSERT_TRUE(file && file->status == 200);
  // The match holds positions in the reply's body, not copies of it, so the reply has to stay
  // alive until the score is read from it at the end.
  std::smatch claim;
  // The newlines on both sides allow only a whole score line to match.
  ASSERT_TRUE(std::regex_search(file->body, claim, std::regex("\nscore (\\d+)\n")));

  // Another profile, with no name and no run of its own, on the same server.
  const std::string trace = bob.path + "/trace.jsonl";
  // The watch button is pressed at frame 40000, which leaves 20000 frames for a run whose win came
  // at frame 4748 when it was played.
  EXPECT_EQ(mv::test::runProgram({binDir() + "/marble-vortex", "--headless", "--fast", "--no-ads", "--screen",
                                  "1136x640", "--store", bob.path, "--server", url, "--script",
                                  worldTabScript(bob.path, true), "--frames", "60000", "--trace", trace},
                                 bob.path + "/game.log"),
            0);
  const std::vector<json> boards = traceEvents(trace, "worldBoard");
  ASSERT_FALSE(boards.empty()) << "the World tab showed no board";
  EXPECT_TRUE(boards[0]["ok"].get<bool>());
  EXPECT_EQ(boards[0]["level"], 1);
  EXPECT_EQ(boards[0]["rows"], 1);
  EXPECT_TRUE(boards[0]["rank"].is_null()) << "a profile without a name has no rank";
  const json watched = traceEvent(trace, "worldReplay");
  ASSERT_TRUE(watched.is_object()) << "the watch button downloaded nothing";
  // Ties the download to the run on the board, so that a replay from anywhere else would not pass.
  EXPECT_EQ(watched["run"], run);
  const json ended = traceEvent(trace, "replayEnded");
  ASSERT_TRUE(ended.is_object()) << "the downloaded run did not play to its end";
  // Playing the file again has to arrive at the score written in it. A difference would mean that
  // the replay does not repeat the recorded run on this profile.
  EXPECT_EQ(ended["score"], std::stoll(claim[1])) << "it plays to the score it claims, as on the server";
}

TEST(GameBoards, ARelaxedRunRanksOnTheRelaxedBoardOnly) {
  TempDir data("mv-boards-server"), store("mv-boards-store");
  ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "1", "--rate", "0"});
  ASSERT_TRUE(server.listening()) << server.log();
  // The slower chain's win comes at frame 14933, the next long after 20000.
  EXPECT_EQ(playLevelOne("http://127.0.0.1:" + std::to_string(server.port()), store.path, "20000", "relaxed"),
            0);
  // Asks anew at each call, so the same function serves for the polling and for the check of the
  // rank after it.
  auto relaxed = [&] { return server.get("/api/v1/boards/level/1/relaxed?player=Ann"); };
  ASSERT_TRUE(mv::test::waitFor([&] { return relaxed()["entries"].size() == 1; }, std::chrono::seconds(120)))
      << server.log();
  EXPECT_EQ(relaxed()["you"]["rank"], 1);
  // Read after the run is known to have been ranked, since an empty normal board would prove
  // nothing before that.
  EXPECT_TRUE(boardEntries(server).empty()) << "an easier run is no normal one";
  EXPECT_TRUE(server.get("/api/v1/boards/level/1/hard")["entries"].empty());
  int status = 0;
  // A word that is no difficulty has to be answered with 404, not with an empty board.
  server.get("/api/v1/boards/level/1/easy", &status);
  EXPECT_EQ(status, 404);
}

TEST(GameBoards, ARunWonWhileTheServerIsAwayArrivesOnceWhenItIsBack) {
  TempDir data("mv-boards-server"), store("mv-boards-store");
  std::string deadUrl;
  {
    // Lives only in this block. It is started to get an address that worked once and has nobody
    // behind it after the closing brace.
    ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "1", "--rate", "0"});
    ASSERT_TRUE(server.listening()) << server.log();
    deadUrl = "http://127.0.0.1:" + std::to_string(server.port());
  }
  // Nobody answers there now; the level is won all the same.
  EXPECT_EQ(playLevelOne(deadUrl, store.path, "6000"), 0);
  // The run must have been kept as a file, since the game has exited and nothing in memory could
  // bring it back.
  ASSERT_EQ(queued(store.path), 1u);

  // Uses the same data folder as the first server but a log of its own, so the verdicts counted at
  // the end all come from this second one.
  ServerProcess server(data.path + "/server2.log", {"--data", data.path, "--workers", "1", "--rate", "0"});
  ASSERT_TRUE(server.listening()) << server.log();
  // This server may have another port, so the waiting run has to go to the address given at the
  // next start and not to the one it was won under.
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  // A start at the menu sends what waits.
  const std::vector<std::string> menuOnly = {binDir() + "/marble-vortex",
                                             "--headless",
                                             "--fast",
                                             "--no-ads",
                                             "--store",
                                             store.path,
                                             "--frames",
                                             "3000",
                                             "--server",
                                             url};
  EXPECT_EQ(mv::test::runProgram(menuOnly, store.path + "/menu.log"), 0);
  ASSERT_TRUE(mv::test::waitFor([&] { return boardEntries(server).size() == 1; }, std::chrono::seconds(120)))
      << server.log();
  EXPECT_EQ(queued(store.path), 0u);
  // Another start finds nothing to send: the run counts once.
  EXPECT_EQ(mv::test::runProgram(menuOnly, store.path + "/menu2.log"), 0);
  // One entry alone would not rule out a run that was sent twice and listed once. The verdicts in
  // the server's log are counted for that reason.
  EXPECT_EQ(boardEntries(server).size(), 1u);
  // Each run the server judged must have exactly one verdict.
  for (const auto& [run, verdicts] : mv::test::verdictsPerRun(server.log())) EXPECT_EQ(verdicts, 1) << run;
}

TEST(GameBoards, TheDailyChallengeOfADateIsTheSameInTheGameAndOnTheServer) {
  TempDir data("mv-boards-server"), store("mv-boards-store");
  ServerProcess server(data.path + "/server.log", {"--data", data.path, "--workers", "1", "--rate", "0"});
  ASSERT_TRUE(server.listening()) << server.log();
  // A leap day, a year's end, and a day long past: none needs the network.
  for (const std::string date : {"2028-02-29", "2026-12-31", "2001-01-01"}) {
    SCOPED_TRACE(date);
    // A trace for each date, so the event read below cannot come from the round before.
    const std::string trace = store.path + "/trace-" + date + ".jsonl";
    EXPECT_EQ(mv::test::runProgram(
                  {binDir() + "/marble-vortex", "--headless", "--fast", "--no-ads", "--store", store.path,
                   "--daily", date, "--difficulty", "hard", "--frames", "30", "--trace", trace},
                  store.path + "/daily.log"),
              0);
    std::ifstream in(trace);
    json start;
    for (std::string line; std::getline(in, line);) {
      const json j = json::parse(line, nullptr, false);
      // Keeps the last level start in the trace. It stays null if there was none, and the
      // assertion below reports that.
      if (j.is_object() && j.value("event", "") == "level") start = j;
    }
    ASSERT_TRUE(start.is_object()) << "no level started";
    // Worked out a third time inside the test itself, so the game's trace and the server's board
    // are each compared with the same value rather than only with each other.
    const auto challenge = mv::dailyChallenge(date);
    ASSERT_TRUE(challenge);
    EXPECT_EQ(start["daily"], date);
    EXPECT_EQ(start["level"], challenge->level);
    EXPECT_EQ(start["seed"], challenge->seed);
    EXPECT_FALSE(start.contains("difficulty")) << "the day's challenge is on normal, whatever was chosen";
    const json board = server.get("/api/v1/boards/daily/" + date);
    EXPECT_EQ(board["level"], challenge->level) << board.dump();
    EXPECT_EQ(board["seed"], challenge->seed) << board.dump();
  }
}

// A loopback listener that answers every connection with bytes that are not
// HTTP, or holds it without a word, until it is destroyed.
class BadServer {
 public:
  explicit BadServer(bool garbage) : garbage_(garbage) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one when the socket is bound. The port
    // is read back below for the URL.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, because the thread uses the socket as soon as it runs.
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag ends the loop, the join waits for it, and only then are the
  // sockets closed. Closing them earlier would take them away from a thread still using them.
  ~BadServer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 50 milliseconds at a time. A plain accept could block for good when nobody
      // connects, and the destructor's join would then never return.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      if (garbage_) {
        static const char junk[] = "\x01\x02 not a reply at all\r\n\r\n{{{";
        // One less than the array's size leaves out the zero that ends the string. The count is
        // kept only to quiet the warning about an unused result.
        [[maybe_unused]] const auto n = ::write(c, junk, sizeof junk - 1);
        ::close(c);
      } else {
        // Kept open without reading or answering, so the client has a connection and no reply
        // until this object is destroyed.
        held_.push_back(c);
      }
    }
  }
  bool garbage_;
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it while the serving thread reads it.
  std::atomic<bool> stop_{false};
  // Needs no lock: only the serving thread adds to it, and the destructor reads it after the join.
  std::vector<int> held_;
  std::thread thread_;
};

TEST(GameBoards, AServerThatHangsOrAnswersGarbageLeavesTheLevelAsItWouldBe) {
  // The same run with no server at all: the frame of the win and its score.
  TempDir alone("mv-boards-store");
  // The yardstick for both rounds below. Level, seed and frame count are the same, so any
  // difference in the win would come from the server.
  ASSERT_EQ(botOnLevelOne(alone.path, "6000", {"--trace", alone.path + "/trace.jsonl"}), 0);
  const json expected = traceEvent(alone.path + "/trace.jsonl", "won");
  ASSERT_TRUE(expected.is_object());
  EXPECT_FALSE(fs::exists(alone.path + "/outbox")) << "no server set: nothing is kept to send";

  for (const bool garbage : {true, false}) {
    SCOPED_TRACE(garbage ? "garbage" : "hangs");
    BadServer bad(garbage);
    // A new store for each round, so the one waiting run counted at the end belongs to that round.
    TempDir store("mv-boards-store");
    ASSERT_EQ(
        botOnLevelOne(store.path, "6000",
                      {"--trace", store.path + "/trace.jsonl", "--server", bad.url(), "--player", "Ann"}),
        0);
    const json won = traceEvent(store.path + "/trace.jsonl", "won");
    ASSERT_TRUE(won.is_object());
    // The same frame and the same total show that neither the garbage nor the wait for an answer
    // changed how the level went.
    EXPECT_EQ(won["frame"], expected["frame"]);
    EXPECT_EQ(won["totalScore"], expected["totalScore"]);
    // The run was not taken, so it waits for the next start.
    EXPECT_EQ(queued(store.path), 1u);
  }
}

}  // namespace

namespace {

TEST(GameBoards, TheMenusDailyChallengePlaysTodaysLevelAndSeedWithNoServer) {
  TempDir store("mv-boards-store");
  // The main menu's daily button, then the panel's PLAY, on the 1136x640 screen.
  const std::string script = store.path + "/daily.script";
  std::ofstream(script) << "60 press 568 503\n62 release 568 503\n200 press 738 192\n202 release 738 192\n";
  const std::string trace = store.path + "/trace.jsonl";
  // The date is taken before and after the run, because midnight in UTC may pass while the game is
  // running. The panel may show either one.
  const std::string before = mv::utcDate(std::time(nullptr));
  ASSERT_EQ(mv::test::runProgram(
                {binDir() + "/marble-vortex", "--headless", "--fast", "--no-ads", "--screen", "1136x640",
                 "--store", store.path, "--script", script, "--frames", "400", "--trace", trace},
                store.path + "/game.log"),
            0);
  const std::string after = mv::utcDate(std::time(nullptr));
  const json panel = traceEvent(trace, "daily");
  ASSERT_TRUE(panel.is_object()) << "the daily panel did not open";
  EXPECT_TRUE(panel["date"] == before || panel["date"] == after) << panel.dump();
  const json board = traceEvent(trace, "worldBoard");
  ASSERT_TRUE(board.is_object());
  EXPECT_FALSE(board["ok"].get<bool>()) << "no server: the board says so";
  const json start = traceEvent(trace, "level");
  ASSERT_TRUE(start.is_object()) << "PLAY started no level";
  // Worked out from the date on the panel and not from the clock, so a change of day during the
  // test cannot make it fail.
  const auto c = mv::dailyChallenge(panel["date"].get<std::string>());
  ASSERT_TRUE(c);
  // The level has to start on the date the panel showed, even if the day has changed in between.
  EXPECT_EQ(start["daily"], panel["date"]);
  EXPECT_EQ(start["level"], c->level);
  EXPECT_EQ(start["seed"], c->seed);
}

TEST(GameBoards, AServerThatHangsOrAnswersGarbageHoldsUpNoFrameOfTheWorldTab) {
  for (const bool garbage : {true, false}) {
    SCOPED_TRACE(garbage ? "garbage" : "hangs");
    BadServer bad(garbage);
    TempDir store("mv-boards-store");
    const std::string trace = store.path + "/trace.jsonl";
    // The script opens the tab without pressing a watch button, since no board will arrive from
    // which to watch a run.
    ASSERT_EQ(
        mv::test::runProgram({binDir() + "/marble-vortex", "--headless", "--fast", "--no-ads", "--screen",
                              "1136x640", "--store", store.path, "--server", bad.url(), "--script",
                              worldTabScript(store.path, false), "--frames", "3000", "--trace", trace},
                             store.path + "/game.log"),
        0)
        << "the game ends on time although a request is under way";
    const std::vector<json> tabs = traceEvents(trace, "highScoresTab");
    ASSERT_FALSE(tabs.empty());
    // The last tab event must be the World tab, which shows that the script's clicks landed.
    // Without this, the empty list in the second round could simply mean that the tab was never
    // opened.
    EXPECT_EQ(tabs.back()["tab"], "world");
    const std::vector<json> boards = traceEvents(trace, "worldBoard");
    if (garbage) {
      // Told in its one line.
      ASSERT_EQ(boards.size(), 1u);
      EXPECT_FALSE(boards[0]["ok"].get<bool>());
    } else {
      // A frame that waited for the answer would have had one, at worst
      // after the read timeout: the frames ran on without it.
      EXPECT_TRUE(boards.empty());
    }
  }
}

}  // namespace
