// The embedded store: one SQLite file in the data folder, in WAL mode so that
// board reads never wait for a submission, with a full sync at each commit so
// that an acknowledged submission survives a crash of the machine, not only
// of the process. Several server processes on one machine may share it: every
// write takes the write lock at its start (BEGIN IMMEDIATE), so a claim is
// one atomic step however many workers ask at once.
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "server/Database.h"

namespace mv::server {

namespace {

// The UNIQUE hash is what lets submit() recognise a replay it already has. Ids grow with each new
// run, so they give both the order of the queue and the order of equal scores. score stays NULL
// until a run is accepted. runs_queue serves claim() and counts(); the other two indexes serve the
// boards. Each statement does nothing if its object exists, so the script can run at every start.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  hash TEXT NOT NULL UNIQUE,
  replay TEXT NOT NULL,
  level INTEGER NOT NULL,
  seed TEXT NOT NULL,
  claimed_score INTEGER NOT NULL,
  submitted_at INTEGER NOT NULL,
  day TEXT NOT NULL,
  difficulty TEXT NOT NULL DEFAULT 'normal',
  status TEXT NOT NULL DEFAULT 'pending',
  score INTEGER,
  reason TEXT NOT NULL DEFAULT '',
  claim_token TEXT,
  claimed_at INTEGER,
  attempts INTEGER NOT NULL DEFAULT 0,
  verified_at INTEGER
);
CREATE INDEX IF NOT EXISTS runs_queue ON runs(status, id);
CREATE INDEX IF NOT EXISTS runs_level_board ON runs(level, status, score DESC, id);
CREATE INDEX IF NOT EXISTS runs_daily_board ON runs(day, level, seed, status, score DESC, id);
)";

// Must be called before anything else uses the connection, because sqlite3_errmsg describes the
// latest call on it. Being noreturn, it lets step() end without a return value.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("SQLite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement; its parameters are bound, never spliced in.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail(db, sql);
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be a temporary that is gone
    // before step() runs, as in finish().
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, sqlite3_sql(st_));
  }
  std::int64_t integer(int c) const { return sqlite3_column_int64(st_, c); }
  bool null(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  std::string text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    // A NULL column gives a null pointer and becomes an empty string; use null() where the
    // difference matters. The byte count is asked for after the text, since fetching the text may
    // convert the value.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, c))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before it is freed, because SQLite allocated it and the exception
    // outlives it.
    const std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(std::string("SQLite: ") + sql + ": " + msg);
  }
}

// A write transaction that rolls back unless committed.
class WriteTransaction {
 public:
  // If BEGIN fails the constructor throws, so the destructor does not run and there is nothing to
  // roll back.
  explicit WriteTransaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
  ~WriteTransaction() {
    // Calls sqlite3_exec directly and ignores the result: exec() could throw, and a destructor may
    // be running because of another exception.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void commit() {
    // done_ is set only after COMMIT succeeds, so a failed commit is still rolled back by the
    // destructor.
    exec(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// Each operation borrows a connection with take(), opens a WriteTransaction if it changes rows,
// and then prepares its Statement. That order of declaration matters, because destruction runs
// backwards: the statement is finalised, an uncommitted transaction is rolled back, and only then
// does the connection return to the pool for another thread. A claim is held by its token:
// renew(), release() and finish() touch a row only while it is pending and still carries the
// caller's token.
class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {
    Connection c = take();
    // WAL mode is stored in the database file, so setting it once here is enough; synchronous
    // belongs to a connection and is set in take().
    exec(c.db, "PRAGMA journal_mode=WAL");
    exec(c.db, kSchema);
    // A database made before runs had a difficulty: its runs were all normal.
    Statement cols(c.db, "SELECT COUNT(*) FROM pragma_table_info('runs') WHERE name = 'difficulty'");
    // CREATE TABLE IF NOT EXISTS leaves an older table as it is, so the missing column has to be
    // looked for and added.
    if (cols.step() && cols.integer(0) == 0)
      exec(c.db, "ALTER TABLE runs ADD COLUMN difficulty TEXT NOT NULL DEFAULT 'normal'");
  }
  ~SqliteDatabase() override {
    // Closes only the connections in the pool, so no operation may still be running when the
    // database is destroyed.
    for (sqlite3* db : idle_) sqlite3_close(db);
  }

  std::string kind() const override { return "sqlite"; }

  Submitted submit(const NewRun& r) override {
    Connection c = take();
    WriteTransaction tx(c.db);
    // A hash already in the table makes the insert do nothing and return no row. The first
    // submission then stays unchanged, name included, and the caller gets its id with existed set.
    Statement ins(
        c.db,
        "INSERT INTO runs (name, hash, replay, level, seed, claimed_score, submitted_at, day, difficulty) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (hash) DO NOTHING RETURNING id");
    ins.bind(1, r.name).bind(2, r.hash).bind(3, r.replay).bind(4, r.level).bind(5, r.seed);
    ins.bind(6, r.claimed).bind(7, r.submittedAt).bind(8, r.day).bind(9, r.difficulty);
    Submitted s;
    if (ins.step()) {
      s.id = ins.integer(0);
      // Runs the statement to its end: SQLite refuses to commit while a writing statement is
      // unfinished.
      while (ins.step()) {
      }
    } else {
      // Still inside the write transaction, so no other connection can remove the conflicting row
      // between the insert and this lookup.
      Statement q(c.db, "SELECT id FROM runs WHERE hash = ?1");
      q.bind(1, r.hash);
      if (!q.step()) fail(c.db, "a conflicting replay vanished");
      s.id = q.integer(0);
      s.existed = true;
    }
    tx.commit();
    return s;
  }

  std::optional<RunRecord> run(std::int64_t id) override {
    Connection c = take();
    Statement q(c.db,
                "SELECT id, name, status, score, reason, level, seed, submitted_at FROM runs WHERE id = ?1");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    RunRecord r;
    r.id = q.integer(0);
    r.name = q.text(1);
    r.status = q.text(2);
    // Left unset for a run without a score, which a plain integer() would report as 0.
    if (!q.null(3)) r.score = q.integer(3);
    r.reason = q.text(4);
    r.level = static_cast<int>(q.integer(5));
    r.seed = q.text(6);
    r.submittedAt = q.integer(7);
    return r;
  }

  std::optional<std::string> replay(std::int64_t id) override {
    Connection c = take();
    Statement q(c.db, "SELECT replay FROM runs WHERE id = ?1");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    return q.text(0);
  }

  std::optional<Job> claim(const std::string& token, std::int64_t now, int leaseSeconds) override {
    Connection c = take();
    WriteTransaction tx(c.db);
    // Picks the oldest pending run that is unclaimed or whose claim has expired, and puts the new
    // token on it in the same statement. With now 1000 and a lease of 30, a claim made at 969 can
    // be taken over, while one made at 970 still holds. The new token shuts out the former holder,
    // and attempts counts each claim, including those that ended in release().
    Statement q(c.db,
                "UPDATE runs SET claim_token = ?1, claimed_at = ?2, attempts = attempts + 1 "
                "WHERE id = (SELECT id FROM runs WHERE status = 'pending' "
                "AND (claimed_at IS NULL OR claimed_at < ?3) ORDER BY id LIMIT 1) "
                "RETURNING id, replay, attempts");
    q.bind(1, token).bind(2, now).bind(3, now - leaseSeconds);
    std::optional<Job> job;
    if (q.step()) {
      job = Job{q.integer(0), q.text(1), static_cast<int>(q.integer(2))};
      while (q.step()) {
      }
    }
    tx.commit();
    return job;
  }

  bool renew(std::int64_t id, const std::string& token, std::int64_t now) override {
    Connection c = take();
    WriteTransaction tx(c.db);
    Statement q(c.db,
                "UPDATE runs SET claimed_at = ?1 WHERE id = ?2 AND claim_token = ?3 AND status = 'pending'");
    q.bind(1, now).bind(2, id).bind(3, token);
    q.step();
    // One changed row means that the claim still stands. Zero means that the run was finished,
    // released or claimed under another token, so the caller no longer owns it.
    const bool held = sqlite3_changes(c.db) == 1;
    tx.commit();
    return held;
  }

  void release(std::int64_t id, const std::string& token) override {
    Connection c = take();
    WriteTransaction tx(c.db);
    // Clearing claimed_at puts the run back in the queue at once, without waiting for the lease to
    // end. If the token no longer matches, nothing changes, so a late release cannot disturb a
    // newer claim.
    Statement q(c.db,
                "UPDATE runs SET claim_token = NULL, claimed_at = NULL "
                "WHERE id = ?1 AND claim_token = ?2 AND status = 'pending'");
    q.bind(1, id).bind(2, token);
    q.step();
    tx.commit();
  }

  bool finish(std::int64_t id, const std::string& token, const Verdict& v, std::int64_t now) override {
    Connection c = take();
    WriteTransaction tx(c.db);
    // The status leaves pending here, so a run gets one verdict: a second call, or one from a
    // worker whose claim was taken over, changes no row and returns false.
    Statement q(c.db,
                "UPDATE runs SET status = ?1, score = ?2, reason = ?3, verified_at = ?4, claim_token = NULL "
                "WHERE id = ?5 AND claim_token = ?6 AND status = 'pending'");
    q.bind(1, std::string(v.accepted ? "accepted" : "rejected"));
    // A parameter that is never bound counts as NULL, which is how the score stays empty.
    if (v.accepted) q.bind(2, v.score);  // a rejected run keeps no score
    q.bind(3, v.reason).bind(4, now).bind(5, id).bind(6, token);
    q.step();
    const bool held = sqlite3_changes(c.db) == 1;
    tx.commit();
    return held;
  }

  std::vector<BoardEntry> levelBoard(int level, const std::string& difficulty, int limit) override {
    Connection c = take();
    // Equal scores are ordered by id, so the earlier submission stands higher.
    Statement q(c.db,
                "SELECT name, score, submitted_at, id FROM runs WHERE level = ?1 AND difficulty = ?3 AND "
                "status = 'accepted' ORDER BY score DESC, id ASC LIMIT ?2");
    q.bind(1, level).bind(2, limit).bind(3, difficulty);
    return board(q);
  }

  std::vector<BoardEntry> dailyBoard(const std::string& day, int level, const std::string& seed,
                                     int limit) override {
    Connection c = take();
    Statement q(c.db,
                "SELECT name, score, submitted_at, id FROM runs WHERE day = ?1 AND level = ?2 AND seed = ?3 "
                "AND difficulty = 'normal' AND status = 'accepted' ORDER BY score DESC, id ASC LIMIT ?4");
    q.bind(1, day).bind(2, level).bind(3, seed).bind(4, limit);
    return board(q);
  }

  std::optional<RankedEntry> playerRank(const BoardFilter& f, const std::string& name) override {
    Connection c = take();
    const bool daily = !f.day.empty();
    // Finds the player's best accepted run, the earliest if scores tie, and ranks it as one more
    // than the number of accepted runs that score higher. Scores of 900, 800, 800 and 700 rank 1,
    // 2, 2 and 4. For a daily board the same day and seed conditions go into both the inner count
    // and the outer search; if they differed, the rank would be counted against another board.
    // Only fixed text is joined here, and the values are bound.
    const std::string sql =
        std::string(
            "SELECT r.name, r.score, r.submitted_at, r.id, (SELECT COUNT(*) FROM runs o "
            "WHERE o.level = ?1 AND o.difficulty = ?5 AND o.status = 'accepted' AND "
            "o.score > r.score") +
        (daily ? " AND o.day = ?3 AND o.seed = ?4" : "") +
        ") + 1 FROM runs r WHERE r.level = ?1 AND r.difficulty = ?5 AND r.status = 'accepted' AND "
        "r.name = ?2" +
        (daily ? " AND r.day = ?3 AND r.seed = ?4" : "") + " ORDER BY r.score DESC, r.id ASC LIMIT 1";
    Statement q(c.db, sql.c_str());
    q.bind(1, f.level).bind(2, name).bind(5, f.difficulty);
    if (daily) q.bind(3, f.day).bind(4, f.seed);
    if (!q.step()) return std::nullopt;
    return RankedEntry{static_cast<int>(q.integer(4)),
                       BoardEntry{q.text(0), q.integer(1), q.integer(2), q.integer(3)}};
  }

  QueueCounts counts() override {
    Connection c = take();
    Statement q(c.db, "SELECT status, COUNT(*) FROM runs GROUP BY status");
    QueueCounts n;
    // A status without runs yields no row, so its count keeps its initial value.
    while (q.step()) {
      const std::string s = q.text(0);
      (s == "pending" ? n.pending : s == "accepted" ? n.accepted : n.rejected) = q.integer(1);
    }
    return n;
  }

 private:
  // A connection of the pool, given back when it goes out of scope. Each
  // thread works on a connection of its own; SQLite serialises the writers.
  struct Connection {
    SqliteDatabase* owner;
    sqlite3* db;
    Connection(SqliteDatabase* o, sqlite3* d) : owner(o), db(d) {}
    // Not copyable, since two copies would give the same handle back twice and two threads could
    // then share it. take() can still return one by value because the result is built in place.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { owner->giveBack(db); }
  };

  Connection take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Reuses the connection given back last. When none is idle a new one is opened after the
      // lock is released, so a slow open holds up nobody; the pool grows to the largest number in
      // use at once.
      if (!idle_.empty()) {
        sqlite3* db = idle_.back();
        idle_.pop_back();
        return Connection(this, db);
      }
    }
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, which requires that no two threads
    // use it at the same time. Lending each handle to one holder keeps that rule.
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the message and must be closed,
      // so the text is copied first.
      const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw std::runtime_error("SQLite: cannot open " + path_ + ": " + msg);
    }
    // Writers wait their turn instead of failing; FULL syncs the WAL at each commit.
    sqlite3_busy_timeout(db, 30000);
    exec(db, "PRAGMA synchronous=FULL");
    return Connection(this, db);
  }

  void giveBack(sqlite3* db) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(db);
  }

  static std::vector<BoardEntry> board(Statement& q) {
    std::vector<BoardEntry> out;
    while (q.step()) out.push_back(BoardEntry{q.text(0), q.integer(1), q.integer(2), q.integer(3)});
    return out;
  }

  std::string path_;
  std::mutex mutex_;
  std::vector<sqlite3*> idle_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A folder that already exists is not an error; only one that cannot be made ends up here.
  if (ec) throw std::runtime_error("cannot make the data folder " + dir + ": " + ec.message());
  return std::make_unique<SqliteDatabase>((std::filesystem::path(dir) / "runs.sqlite").string());
}

}  // namespace mv::server
