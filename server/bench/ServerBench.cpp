// Figures of the score server, measured on loopback in one process: how
// many level-length replays one core verifies a second, how many
// submissions a second the API takes with N clients at once, and how long a
// board read waits while they arrive. Prints a report and, with
// --write FILE, puts it into FILE's "Score server" section.
//
//   bench_server [--write docs/performance.md] [--verifications N] [--submissions N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "play/Replay.h"
#include "server/Api.h"
#include "server/Database.h"
#include "server/Verifier.h"

namespace {

namespace fs = std::filesystem;
using namespace mv::server;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string binDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// The bot's won run of level 1 with seed 1.
std::string botReplay(const fs::path& dir) {
  const std::string store = (dir / "bot").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    const std::string game = binDir() + "/marble-vortex";
    ::execl(game.c_str(), game.c_str(), "--headless", "--fast", "--no-ads", "--seed", "1", "--level", "1",
            "--autoplay", "--store", store.c_str(), "--frames", "6000", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st;
  ::waitpid(pid, &st, 0);
  return readFile(fs::path(store) / "replays" / "level-01.replay");
}

// The replay claiming another score: a distinct file the server must play in full.
std::string variant(const mv::Replay& r, int i) {
  mv::Replay v = r;
  v.score = r.score + i;
  return v.format();
}

double childCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct LoadFigures {
  int clients = 0;
  double perSecond = 0;
  double readP50 = 0, readP99 = 0;
  size_t reads = 0;
  int failures = 0;
};

// total submissions from clients threads at once, with one more thread
// reading the level board the whole time.
LoadFigures submissionLoad(int port, const mv::Replay& base, int clients, int total, int offset) {
  std::atomic<int> next{0}, failures{0};
  std::atomic<bool> done{false};
  std::vector<double> readMs;
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", port);
    while (!done) {
      const auto t0 = Clock::now();
      httplib::Result r = c.Get("/api/v1/boards/level/1/normal?limit=10");
      readMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (!r || r->status != 200) ++failures;
    }
  });
  std::vector<std::string> bodies;
  for (int i = 0; i < total; ++i) bodies.push_back(variant(base, offset + i));
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      httplib::Client cl("127.0.0.1", port);
      for (int i; (i = next++) < total;) {
        httplib::Result r = cl.Post("/api/v1/runs?name=bench", bodies[static_cast<size_t>(i)], "text/plain");
        if (!r || r->status != 202) ++failures;
      }
    });
  for (std::thread& t : threads) t.join();
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  done = true;
  reader.join();
  LoadFigures f;
  f.clients = clients;
  f.perSecond = total / secs;
  f.readP50 = percentile(readMs, 0.50);
  f.readP99 = percentile(readMs, 0.99);
  f.reads = readMs.size();
  f.failures = failures;
  return f;
}

// Replaces FILE's "## Score server" section (up to the next "## " heading)
// with section, or appends it; the rest of the file stays as it is.
void writeSection(const std::string& path, const std::string& section) {
  std::string text = readFile(path);
  const std::string heading = "## Score server\n";
  size_t at = text.find(heading);
  if (at == std::string::npos) {
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += "\n" + section;
  } else {
    const size_t end = text.find("\n## ", at + heading.size());
    text = text.substr(0, at) + section + (end == std::string::npos ? "" : text.substr(end));
  }
  std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string write;
  int verifications = 12, submissions = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--write") write = argv[i + 1];
    if (a == "--verifications") verifications = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--submissions") submissions = std::max(10, std::atoi(argv[i + 1]));
  }
  std::string tmpl = (fs::temp_directory_path() / "mv-server-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  const std::string text = botReplay(dir);
  std::string why;
  const std::optional<mv::Replay> replay = mv::Replay::parse(text, &why);
  if (!replay) {
    std::fprintf(stderr, "bench_server: no bot replay (%s)\n", why.c_str());
    return 1;
  }

  // One core: one verification at a time, each the game's whole run of the level.
  Verifier verifier(binDir() + "/marble-vortex", (dir / "verify").string());
  const double cpu0 = childCpuSeconds();
  const auto v0 = Clock::now();
  int accepted = 0;
  for (int i = 0; i < verifications; ++i) {
    const Outcome o = verifier.verify(text, i, nullptr);
    accepted += o.verdict && o.verdict->accepted;
  }
  const double verifySecs = std::chrono::duration<double>(Clock::now() - v0).count();
  const double verifyCpu = childCpuSeconds() - cpu0;
  if (accepted != verifications)
    std::fprintf(stderr, "bench_server: %d of %d verified\n", accepted, verifications);

  // The API alone (no workers here), SQLite with a full sync at each commit.
  std::unique_ptr<Database> db = openSqlite((dir / "data").string());
  ServerOptions options;
  options.submitsPerMinute = 0;
  // A board of some size to read: accepted runs of level 1 with many scores.
  constexpr int kBoardRuns = 5000;
  for (int i = 0; i < kBoardRuns; ++i) {
    NewRun run;
    // Appended rather than "text" + number: GCC 12 at -O3 warns falsely of
    // an overlapping copy in that operator (-Wrestrict).
    run.name = std::string("player ").append(std::to_string(i));
    run.hash = std::string("board-").append(std::to_string(i));
    run.replay = "-";
    run.level = 1;
    run.seed = "1";
    run.claimed = (i * 7919) % 30000;
    run.submittedAt = 0;
    run.day = "1970-01-01";
    db->submit(run);
    if (std::optional<Job> job = db->claim("bench", 0, 30))
      db->finish(job->id, "bench", Verdict{true, run.claimed, ""}, 0);
  }
  Api api(*db, nullptr, options);
  httplib::Server http;
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  api.install(http);
  const int port = http.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { http.listen_after_bind(); });
  while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<LoadFigures> loads;
  int offset = 1;
  for (int clients : {1, 8, 32}) {
    loads.push_back(submissionLoad(port, *replay, clients, submissions, offset));
    offset += submissions;
  }
  http.stop();
  serving.join();

  char line[512];
  std::string out = "## Score server\n\n";
  out +=
      "Measured by `build/bin/bench_server --write docs/performance.md` (server/bench/ServerBench.cpp) on "
      "loopback, " +
      std::to_string(std::thread::hardware_concurrency()) +
      " cores, SQLite with a full sync at each commit.\n\n";
  std::snprintf(
      line, sizeof line,
      "Verification of the bot's level-1 run (%llu frames, %.0f s of play), one at a time: "
      "**%.2f verifications a second per core** of the game's CPU time (%.3f s of CPU each; %.3f s of "
      "wall-clock time each, %.2f a second for one worker, over %d runs). Each is a whole run of the "
      "game: start-up (which decodes its pictures and sounds on two more threads, hence more CPU time than "
      "wall-clock time), the level played headless without drawing, and the result shown for 3 s of "
      "game time.\n\n",
      static_cast<unsigned long long>(replay->frames), static_cast<double>(replay->frames) / 60.0,
      verifications / verifyCpu, verifyCpu / verifications, verifySecs / verifications,
      verifications / verifySecs, verifications);
  out += line;
  out += "Submissions the API takes (distinct replays of about " + std::to_string(text.size() / 1024) +
         " KB, each committed before its 202), with one more client reading the top 10 of a level board of " +
         std::to_string(kBoardRuns) + " verified runs all the while:\n\n";
  out +=
      "| clients at once | submissions a second | board reads | board read p50 | board read p99 | failures "
      "|\n";
  out += "|---|---|---|---|---|---|\n";
  for (const LoadFigures& f : loads) {
    std::snprintf(line, sizeof line, "| %d | %.0f | %zu | %.2f ms | %.2f ms | %d |\n", f.clients, f.perSecond,
                  f.reads, f.readP50, f.readP99, f.failures);
    out += line;
  }
  out +=
      "\nEach submission is parsed with the game's replay reader, hashed and committed with a full sync; "
      "SQLite takes one writer at a time, so the submission rate is about the disk's sync rate and more "
      "clients add little. Board reads run beside the writers (WAL), so they wait on no submission. A "
      "deployment with PostgreSQL groups concurrent commits and spreads verification over any number of "
      "worker processes; verification, not submission, is what a busy server runs out of.\n";
  std::fputs(out.c_str(), stdout);
  if (!write.empty()) writeSection(write, out);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
