// What the score server keeps: every submitted run with its replay, its
// verification state and the score the game computed for it. Two stores
// implement it, SQLite for one machine and PostgreSQL for many; both keep a
// submission committed before it is acknowledged, and hand each pending run
// to one worker at a time under a lease that lapses if the worker dies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv::server {

// A submission as the API accepted it (the replay already parsed).
struct NewRun {
  std::string name;
  std::string hash;    // SHA-256 of the replay's text, hex: one row per replay
  std::string replay;  // the replay's text as the game writes it
  int level = 0;
  std::string seed;  // decimal; seeds are 64-bit unsigned, beyond SQL's integers
  std::int64_t claimed = 0;
  std::int64_t submittedAt = 0;       // Unix seconds
  std::string day;                    // UTC "YYYY-MM-DD" of submittedAt
  std::string difficulty = "normal";  // the replay's: each difficulty has boards of its own
};

struct Submitted {
  std::int64_t id = 0;
  bool existed = false;  // the same replay was already there
};

struct RunRecord {
  std::int64_t id = 0;
  std::string name;
  std::string status;  // pending, accepted, rejected
  std::optional<std::int64_t> score;
  std::string reason;
  int level = 0;
  std::string seed;
  std::int64_t submittedAt = 0;
};

// A claimed run for a worker to verify.
struct Job {
  std::int64_t id = 0;
  std::string replay;
  int attempt = 0;  // 1 on the first claim, more when a lapsed lease was taken over
};

struct Verdict {
  bool accepted = false;
  std::int64_t score = 0;  // the level's points as the game computed them
  std::string reason;      // why rejected
};

struct BoardEntry {
  std::string name;
  std::int64_t score = 0;
  std::int64_t submittedAt = 0;
  std::int64_t run = 0;
};

// Which board a rank is asked on: a level's, or (with day and seed) a day's challenge.
struct BoardFilter {
  int level = 0;
  std::string day, seed;  // both empty: the level's board
  std::string difficulty = "normal";
};

// A player's best run on a board and its rank: one more than the runs that
// scored higher, so equal scores share it as on the board.
struct RankedEntry {
  int rank = 0;
  BoardEntry entry;
};

struct QueueCounts {
  std::int64_t pending = 0, accepted = 0, rejected = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  // "sqlite" or "postgresql".
  virtual std::string kind() const = 0;
  // Stores a new run, or finds the one with the same hash; committed on return.
  virtual Submitted submit(const NewRun& run) = 0;
  virtual std::optional<RunRecord> run(std::int64_t id) = 0;
  virtual std::optional<std::string> replay(std::int64_t id) = 0;
  // Claims the oldest pending run whose lease is free or lapsed (claimed
  // before now - leaseSeconds), under token.
  virtual std::optional<Job> claim(const std::string& token, std::int64_t now, int leaseSeconds) = 0;
  // Keeps a claim alive; false when another worker has taken it over.
  virtual bool renew(std::int64_t id, const std::string& token, std::int64_t now) = 0;
  // Gives a claim back untouched (the worker could not run the game).
  virtual void release(std::int64_t id, const std::string& token) = 0;
  // Records the verdict if token still holds the claim; false otherwise (the
  // verdict is dropped, so a run is never decided twice).
  virtual bool finish(std::int64_t id, const std::string& token, const Verdict& v, std::int64_t now) = 0;
  // Accepted runs, best first (ties: the earlier submission first).
  virtual std::vector<BoardEntry> levelBoard(int level, const std::string& difficulty, int limit) = 0;
  // The day's challenge is played on normal: its board holds normal runs only.
  virtual std::vector<BoardEntry> dailyBoard(const std::string& day, int level, const std::string& seed,
                                             int limit) = 0;
  // The player's best accepted run on the board; nullopt when there is none.
  virtual std::optional<RankedEntry> playerRank(const BoardFilter& board, const std::string& name) = 0;
  virtual QueueCounts counts() = 0;
};

// Opens (and creates) the SQLite database in folder dir.
std::unique_ptr<Database> openSqlite(const std::string& dir);
// Connects to PostgreSQL (a libpq connection string or URI) and creates the table.
std::unique_ptr<Database> openPostgres(const std::string& connection);

}  // namespace mv::server
