// The world's boards as the game reads them from the score server: a level's
// top runs (per difficulty) or a day's challenge, each with the player's own
// rank, and the replay of any run on them. Every request returns at once; the
// screen calls poll() from its frame handler and gets the answer there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/HttpFetch.h"

namespace mv {

struct BoardRow {
  int rank = 0;
  std::string name;
  std::int64_t score = 0;
  std::string date;
  std::int64_t run = 0;  // the run's id, for its replay
};

struct Board {
  bool ok = false;         // false: offline, or an answer that is not a board
  std::string error;       // one line for the player when not ok
  int level = 0;           // the daily board's level
  std::uint64_t seed = 0;  // the daily board's seed
  std::vector<BoardRow> entries;
  std::optional<BoardRow> you;  // the player's own best and rank
};

class BoardClient {
 public:
  static constexpr int topCount = 10;

  // server as HttpFetch takes it; empty on the desktop: no server, every board offline.
  explicit BoardClient(std::string server);

  // The board of level under difficulty ("normal"), with player's rank when named.
  void fetchLevel(int level, const std::string& difficulty, const std::string& player,
                  std::function<void(const Board&)> done);
  // The board of the day's challenge ("YYYY-MM-DD").
  void fetchDaily(const std::string& date, const std::string& player, std::function<void(const Board&)> done);
  // The replay of run; nullopt when it could not be had.
  void fetchReplay(std::int64_t run, std::function<void(std::optional<std::string>)> done);
  // Hands the answers that have come to their callbacks (from the frame loop).
  void poll();
  // Drops the answers still awaited (the screen went away or asked anew).
  void cancel();
  bool waiting() const { return !pending_.empty(); }

  // A board from the server's answer; garbage or an error gives a board that is not ok.
  static Board parseBoard(int status, const std::string& body);

 private:
  void fetchBoard(const std::string& path, std::function<void(const Board&)> done);
  struct Pending {
    int id;
    std::function<void(const HttpFetch::Answer&)> done;
  };
  HttpFetch http_;
  std::vector<Pending> pending_;
};

}  // namespace mv
