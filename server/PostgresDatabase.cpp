// The shared store: one PostgreSQL database for any number of server
// processes and verification workers on any number of machines. A worker
// claims a run with FOR UPDATE SKIP LOCKED, so workers asking at once each
// get a different run without waiting on one another.
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>

#include "server/Database.h"

namespace mv::server {

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS runs (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL,
  hash TEXT NOT NULL UNIQUE,
  replay TEXT NOT NULL,
  level INTEGER NOT NULL,
  seed TEXT NOT NULL,
  claimed_score BIGINT NOT NULL,
  submitted_at BIGINT NOT NULL,
  day TEXT NOT NULL,
  difficulty TEXT NOT NULL DEFAULT 'normal',
  status TEXT NOT NULL DEFAULT 'pending',
  score BIGINT,
  reason TEXT NOT NULL DEFAULT '',
  claim_token TEXT,
  claimed_at BIGINT,
  attempts INTEGER NOT NULL DEFAULT 0,
  verified_at BIGINT
);
ALTER TABLE runs ADD COLUMN IF NOT EXISTS difficulty TEXT NOT NULL DEFAULT 'normal';
CREATE INDEX IF NOT EXISTS runs_queue ON runs(status, id);
CREATE INDEX IF NOT EXISTS runs_level_board ON runs(level, status, score DESC, id);
CREATE INDEX IF NOT EXISTS runs_daily_board ON runs(day, level, seed, status, score DESC, id);
)";

// Any number taken to name the schema's creation, so that processes starting
// together do not race to create the table.
constexpr long long kSchemaLock = 0x6d76736572766572;

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string connection) : connection_(std::move(connection)) {
    use([](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLock);
      w.exec(kSchema);
      w.commit();
      return 0;
    });
  }

  std::string kind() const override { return "postgresql"; }

  Submitted submit(const NewRun& r) override {
    return use([&](pqxx::connection& c) {
      pqxx::work w(c);
      pqxx::result ins = w.exec_params(
          "INSERT INTO runs (name, hash, replay, level, seed, claimed_score, submitted_at, day, difficulty) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (hash) DO NOTHING RETURNING id",
          r.name, r.hash, r.replay, r.level, r.seed, r.claimed, r.submittedAt, r.day, r.difficulty);
      Submitted s;
      if (!ins.empty()) {
        s.id = ins[0][0].as<std::int64_t>();
      } else {
        // Another submission of the same replay committed first.
        pqxx::result q = w.exec_params("SELECT id FROM runs WHERE hash = $1", r.hash);
        if (q.empty()) throw std::runtime_error("PostgreSQL: a conflicting replay vanished");
        s.id = q[0][0].as<std::int64_t>();
        s.existed = true;
      }
      w.commit();
      return s;
    });
  }

  std::optional<RunRecord> run(std::int64_t id) override {
    return use([&](pqxx::connection& c) -> std::optional<RunRecord> {
      pqxx::read_transaction w(c);
      pqxx::result q = w.exec_params(
          "SELECT id, name, status, score, reason, level, seed, submitted_at FROM runs WHERE id = $1", id);
      if (q.empty()) return std::nullopt;
      const auto row = q[0];
      RunRecord r;
      r.id = row[0].as<std::int64_t>();
      r.name = row[1].as<std::string>();
      r.status = row[2].as<std::string>();
      if (!row[3].is_null()) r.score = row[3].as<std::int64_t>();
      r.reason = row[4].as<std::string>();
      r.level = row[5].as<int>();
      r.seed = row[6].as<std::string>();
      r.submittedAt = row[7].as<std::int64_t>();
      return r;
    });
  }

  std::optional<std::string> replay(std::int64_t id) override {
    return use([&](pqxx::connection& c) -> std::optional<std::string> {
      pqxx::read_transaction w(c);
      pqxx::result q = w.exec_params("SELECT replay FROM runs WHERE id = $1", id);
      if (q.empty()) return std::nullopt;
      return q[0][0].as<std::string>();
    });
  }

  std::optional<Job> claim(const std::string& token, std::int64_t now, int leaseSeconds) override {
    return use([&](pqxx::connection& c) -> std::optional<Job> {
      pqxx::work w(c);
      pqxx::result q = w.exec_params(
          "UPDATE runs SET claim_token = $1, claimed_at = $2, attempts = attempts + 1 "
          "WHERE id = (SELECT id FROM runs WHERE status = 'pending' "
          "AND (claimed_at IS NULL OR claimed_at < $3) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
          "RETURNING id, replay, attempts",
          token, now, now - leaseSeconds);
      std::optional<Job> job;
      if (!q.empty()) job = Job{q[0][0].as<std::int64_t>(), q[0][1].as<std::string>(), q[0][2].as<int>()};
      w.commit();
      return job;
    });
  }

  bool renew(std::int64_t id, const std::string& token, std::int64_t now) override {
    return use([&](pqxx::connection& c) {
      pqxx::work w(c);
      pqxx::result q = w.exec_params(
          "UPDATE runs SET claimed_at = $1 WHERE id = $2 AND claim_token = $3 AND status = 'pending'", now,
          id, token);
      w.commit();
      return q.affected_rows() == 1;
    });
  }

  void release(std::int64_t id, const std::string& token) override {
    use([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params(
          "UPDATE runs SET claim_token = NULL, claimed_at = NULL "
          "WHERE id = $1 AND claim_token = $2 AND status = 'pending'",
          id, token);
      w.commit();
      return 0;
    });
  }

  bool finish(std::int64_t id, const std::string& token, const Verdict& v, std::int64_t now) override {
    return use([&](pqxx::connection& c) {
      pqxx::work w(c);
      // A rejected run keeps no score. The choice is made in the statement:
      // GCC's optimiser warns falsely about an optional handed to libpqxx.
      pqxx::result q = w.exec_params(
          "UPDATE runs SET status = $1, score = CASE WHEN $1 = 'accepted' THEN $2::BIGINT END, reason = $3, "
          "verified_at = $4, claim_token = NULL WHERE id = $5 AND claim_token = $6 AND status = 'pending'",
          std::string(v.accepted ? "accepted" : "rejected"), static_cast<std::int64_t>(v.score), v.reason,
          now, id, token);
      w.commit();
      return q.affected_rows() == 1;
    });
  }

  std::vector<BoardEntry> levelBoard(int level, const std::string& difficulty, int limit) override {
    return use([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return board(
          w.exec_params("SELECT name, score, submitted_at, id FROM runs WHERE level = $1 AND difficulty = $3 "
                        "AND status = 'accepted' ORDER BY score DESC, id ASC LIMIT $2",
                        level, limit, difficulty));
    });
  }

  std::vector<BoardEntry> dailyBoard(const std::string& day, int level, const std::string& seed,
                                     int limit) override {
    return use([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return board(w.exec_params(
          "SELECT name, score, submitted_at, id FROM runs WHERE day = $1 AND level = $2 "
          "AND seed = $3 AND difficulty = 'normal' AND status = 'accepted' ORDER BY score DESC, id ASC "
          "LIMIT $4",
          day, level, seed, limit));
    });
  }

  std::optional<RankedEntry> playerRank(const BoardFilter& f, const std::string& name) override {
    return use([&](pqxx::connection& c) -> std::optional<RankedEntry> {
      pqxx::read_transaction w(c);
      const bool daily = !f.day.empty();
      // The day and seed always go as parameters; an empty filter matches through "$3 = ''".
      const pqxx::result q = w.exec_params(
          "SELECT r.name, r.score, r.submitted_at, r.id, (SELECT COUNT(*) FROM runs o WHERE o.level = $1 AND "
          "o.difficulty = $5 AND o.status = 'accepted' AND o.score > r.score AND "
          "($3 = '' OR (o.day = $3 AND o.seed = $4))) + 1 FROM runs r WHERE r.level = $1 AND r.difficulty = "
          "$5 "
          "AND r.status = 'accepted' AND r.name = $2 AND ($3 = '' OR (r.day = $3 AND r.seed = $4)) "
          "ORDER BY r.score DESC, r.id ASC LIMIT 1",
          f.level, name, daily ? f.day : std::string(), f.seed, f.difficulty);
      if (q.empty()) return std::nullopt;
      const auto row = q[0];
      return RankedEntry{row[4].as<int>(), BoardEntry{row[0].as<std::string>(), row[1].as<std::int64_t>(),
                                                      row[2].as<std::int64_t>(), row[3].as<std::int64_t>()}};
    });
  }

  QueueCounts counts() override {
    return use([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      QueueCounts n;
      for (const auto& row : w.exec("SELECT status, COUNT(*) FROM runs GROUP BY status")) {
        const std::string s = row[0].as<std::string>();
        (s == "pending" ? n.pending : s == "accepted" ? n.accepted : n.rejected) = row[1].as<std::int64_t>();
      }
      return n;
    });
  }

 private:
  static std::vector<BoardEntry> board(const pqxx::result& q) {
    std::vector<BoardEntry> out;
    for (const auto& row : q)
      out.push_back(BoardEntry{row[0].as<std::string>(), row[1].as<std::int64_t>(), row[2].as<std::int64_t>(),
                               row[3].as<std::int64_t>()});
    return out;
  }

  // Runs f on a pooled connection. A connection that failed is dropped, not
  // pooled, so a restarted database is reconnected to on the next call.
  template <class F>
  auto use(F&& f) -> decltype(f(std::declval<pqxx::connection&>())) {
    std::unique_ptr<pqxx::connection> c;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        c = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (!c) c = std::make_unique<pqxx::connection>(connection_);
    auto result = f(*c);
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(c));
    return result;
  }

  std::string connection_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& connection) {
  return std::make_unique<PostgresDatabase>(connection);
}

}  // namespace mv::server
