/*
 * Runs the child processes the server tests depend on, and makes the replay texts they submit. A
 * server is forked with its stderr going to a log file, and that log is the channel back: the
 * constructor polls it for the port, which the HTTP helpers then use. PostgreSQL gets a folder of
 * its own and is driven through its command line tools, with each failed step leaving a reason
 * instead of throwing. Bot replays are played by the real game once and cached on disk. The
 * editing helpers at the end change a replay line by line, then have its check line made again so
 * that the edit itself is what gets judged.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "play/Replay.h"

namespace mv::test {

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so callers can poll a log that does not
// exist yet.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs argv to its end with output into logPath; as user (when not empty and
// we are root) through a fork that drops to it. Returns the exit status.
int run(const std::vector<std::string>& args, const std::string& logPath, const passwd* user = nullptr) {
  // execv wants writable, null-terminated char pointers, so the strings are copied here and the
  // pointers lead into that copy. It is all built before the fork, which leaves the child little
  // to do but system calls.
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the user is dropped, so the log may lie where that user could not create a
    // file.
    const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (user) {
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups. A failure ends the child with 126 rather than running the program as root.
      if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)
        ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal handled in this process can interrupt the wait, which is then simply taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Follows the shell's convention: a program killed by signal 9 gives 137, which cannot be
  // confused with success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int runProgram(const std::vector<std::string>& args, const std::string& logPath) {
  return run(args, logPath);
}

// Asks the kernel for the path of the running program, so the result does not depend on the
// working directory.
std::string binDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

TempDir::TempDir(const char* prefix) {
  std::string t = std::string("/tmp/") + prefix + "-XXXXXX";
  // mkdtemp fills in the X's in place. On failure path stays empty, which the caller can test and
  // the destructor respects.
  if (::mkdtemp(t.data())) path = t;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With the error code, a file that cannot be removed does not throw out of the destructor.
  if (!path.empty()) fs::remove_all(path, ec);
}

ServerProcess::ServerProcess(const std::string& logPath, const std::vector<std::string>& args)
    : logPath_(logPath) {
  // Port 0 lets the system choose a free port, so tests running at once do not collide. The number
  // chosen is learnt from the log below.
  std::vector<std::string> a = {binDir() + "/marble-vortex-server", "--listen", "127.0.0.1:0"};
  a.insert(a.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // A server outlives no test: when the test program is stopped (a
    // timeout), so is its server.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between the fork and the prctl call, the death signal would never come. A
    // changed parent pid reveals that case.
    if (::getppid() != parent) ::_exit(126);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    // Only stderr reaches the log. Without the log the port could not be found, so a child that
    // cannot set it up gives up at once.
    if (log < 0 || null < 0 || ::dup2(log, 2) < 0 || ::dup2(null, 1) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid_ < 0) return;
  static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+)/)");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Three things end the wait early: a port, the verifying-only message, or the child's exit.
  // After 20 seconds without them the constructor returns with started() false, and the destructor
  // still stops the child.
  while (std::chrono::steady_clock::now() < until) {
    std::smatch m;
    const std::string text = log();
    if (std::regex_search(text, m, listening)) {
      port_ = std::stoi(m[1]);
      return;
    }
    if (text.find("verifying only") != std::string::npos) {
      verifying_ = true;
      return;
    }
    int st;
    // The child has exited and is now reaped. Its pid may be given to another process, so it is
    // forgotten here and the destructor will not signal it.
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Gives the server 15 seconds to finish after SIGTERM. Only then is it killed, so a hung server
  // cannot hang the tests.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int st;
  while (::waitpid(pid_, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Ends the server with no chance to clean up, as a crash would. The wait ensures it is really gone
// on return, and clearing the pid turns the destructor into a no-op.
void ServerProcess::kill9() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int st;
  ::waitpid(pid_, &st, 0);
  pid_ = -1;
  port_ = 0;
}

std::string ServerProcess::log() const { return readFile(logPath_); }

// Searches the whole log each time, so text written before the call counts too.
bool ServerProcess::logHolds(const std::string& text, std::chrono::seconds timeout) const {
  return waitFor([&] { return log().find(text) != std::string::npos; }, timeout);
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so it is tried at least once even with a timeout of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Accepted and rejected count alike: two verdict lines for run 7 give {7: 2}. A run without a
// verdict has no entry, which lets a test tell undecided, decided once and decided twice apart.
std::map<std::int64_t, int> verdictsPerRun(const std::string& log) {
  static const std::regex verdict(R"(verify: run (\d+) (accepted|rejected))");
  std::map<std::int64_t, int> n;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), verdict); it != std::sregex_iterator(); ++it)
    ++n[std::stoll((*it)[1])];
  return n;
}

httplib::Client ServerProcess::client() const {
  httplib::Client c("127.0.0.1", port_);
  // All three limits are in seconds, and keep a server that stops answering from blocking a test
  // for good.
  c.set_connection_timeout(10);
  c.set_read_timeout(30);
  c.set_write_timeout(30);
  return c;
}

httplib::Result ServerProcess::submit(const std::string& replay, const std::string& name) const {
  // The name is encoded so that a space or an ampersand in it stays part of the one parameter.
  return client().Post("/api/v1/runs?name=" + httplib::detail::encode_query_param(name), replay,
                       "text/plain");
}

nlohmann::json ServerProcess::get(const std::string& path, int* status) const {
  httplib::Result r = client().Get(path);
  // -1 stands for no HTTP answer at all, as opposed to an error status sent by the server.
  if (status) *status = r ? r->status : -1;
  if (!r) return nullptr;
  // Parsing does not throw: a body that is not JSON comes back as a discarded value, for which
  // is_object() is false.
  return nlohmann::json::parse(r->body, nullptr, false);
}

nlohmann::json ServerProcess::waitDecided(std::int64_t id, std::chrono::seconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  nlohmann::json j;
  while (std::chrono::steady_clock::now() < until) {
    j = get("/api/v1/runs/" + std::to_string(id));
    // An object without a status also ends the wait, since the default "" differs from "pending";
    // an error answer is thus returned at once. Failed requests are retried.
    if (j.is_object() && j.value("status", "") != "pending") return j;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Out of time: the last answer is returned, which may still be pending or null, so callers must
  // check the status.
  return j;
}

// Each step that fails sets unavailable_ and returns with started_ still false. The destructor
// then skips the stop but still removes the folder, if one was made.
Postgres::Postgres() {
  const std::string bin = "/usr/lib/postgresql/15/bin";
  if (::access((bin + "/initdb").c_str(), X_OK) != 0) {
    unavailable_ = "PostgreSQL 15 is not installed (Debian's postgresql package)";
    return;
  }
  std::string t = "/tmp/mv-pg-XXXXXX";
  if (!::mkdtemp(t.data())) {
    unavailable_ = "cannot make a folder for the cluster";
    return;
  }
  dir_ = t;
  const passwd* user = nullptr;
  if (::geteuid() == 0) {
    user = ::getpwnam("nobody");
    // mkdtemp makes the folder for its owner alone, so it must be handed to nobody before initdb
    // can write in it.
    if (!user || ::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      unavailable_ = "running as root, and no user nobody to run PostgreSQL as";
      return;
    }
  }
  const std::string data = dir_ + "/data", log = dir_ + "/pg.log";
  // Trust authentication means no password is needed by the superuser mv, which the connection
  // string below names.
  if (run({bin + "/initdb", "-D", data, "-A", "trust", "-U", "mv", "-E", "UTF8", "--no-sync"},
          dir_ + "/initdb.log", user) != 0) {
    unavailable_ = "initdb failed: " + readFile(dir_ + "/initdb.log");
    return;
  }
  // A unix socket in the folder and no TCP listener; fsync off, as nothing
  // here needs to outlive the machine.
  if (run({bin + "/pg_ctl", "-D", data, "-l", log, "-w", "-t", "60", "-o",
           "-k " + dir_ + " -c listen_addresses= -F -c max_connections=200", "start"},
          dir_ + "/pg_ctl.log", user) != 0) {
    unavailable_ = "the cluster did not start: " + readFile(log);
    return;
  }
  started_ = true;
  // The host is a folder, which libpq takes as the place of the unix socket.
  url_ = "postgresql:///postgres?host=" + dir_ + "&user=mv";
}

Postgres::~Postgres() {
  if (started_) {
    const passwd* user = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    // Immediate mode skips the orderly shutdown, which is fine as the data is deleted next. The
    // stop runs as the same user as the start, because pg_ctl refuses root.
    run({"/usr/lib/postgresql/15/bin/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"},
        dir_ + "/pg_ctl.log", user);
  }
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// Names the build of the game: its programs, its module and its level
// files, by size and time. A rebuilt game may play differently, so the bot
// runs of another build are not reused.
std::string gameBuild() {
  // A running 64-bit hash, mixed byte by byte; unsigned overflow simply wraps. It only has to
  // differ between builds.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  };
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(binDir(), ec))
    if (e.path().extension() == ".so" || e.path().filename() == "marble-vortex") files.push_back(e.path());
  for (const auto& e : fs::directory_iterator(fs::path(binDir()) / "data" / "assets" / "maps", ec))
    files.push_back(e.path());
  // A folder is listed in no fixed order and the hash depends on order, so without sorting the
  // same build could get two names.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    mix(f.filename().string());
    mix(std::to_string(fs::file_size(f, ec)));
    mix(std::to_string(fs::last_write_time(f, ec).time_since_epoch().count()));
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// A run leaves one of two files: the replay, or a .lost marker. The marker keeps a seed the bot
// loses from being played again by each test program.
std::string botReplay(int level, std::uint64_t seed) {
  // Kept in the build folder between test programs; each file is written
  // whole under a temporary name first, so tests running at once share them.
  static const std::string build = gameBuild();
  const fs::path cache = fs::path(binDir()) / ".." / "server-test-replays" / build;
  fs::create_directories(cache);
  const std::string stem = "level-" + std::to_string(level) + "-seed-" + std::to_string(seed);
  const fs::path file = cache / (stem + ".replay");
  const fs::path none = cache / (stem + ".lost");
  if (!fs::exists(file) && !fs::exists(none)) {
    TempDir store("mv-bot");
    // The run's first level plays from the run's seed itself.
    run({binDir() + "/marble-vortex", "--headless", "--fast", "--no-ads", "--seed", std::to_string(seed),
         "--level", std::to_string(level), "--autoplay", "--store", store.path, "--frames", "20000"},
        "/dev/null");
    char name[32];
    // The game's file name pads the level to two digits, so level 1 is looked for as
    // level-01.replay.
    std::snprintf(name, sizeof name, "level-%02d.replay", level);
    const fs::path made = fs::path(store.path) / "replays" / name;
    // The pid keeps two test programs making the same replay from writing into one temporary file.
    const fs::path tmp = cache / (stem + "." + std::to_string(::getpid()));
    std::error_code ec;
    // Only the first level of the run has the seed asked for.
    if (fs::exists(made) &&
        readFile(made.string()).find("\nseed " + std::to_string(seed) + "\n") != std::string::npos) {
      fs::copy_file(made, tmp, fs::copy_options::overwrite_existing, ec);
      // Within one folder a rename replaces the target in a single step, so a reader finds a whole
      // replay or none.
      fs::rename(tmp, file, ec);
    } else {
      // Only the existence of this file is ever tested, so it needs no temporary name.
      std::ofstream(none.string()) << "the bot did not win\n";
    }
  }
  return fs::exists(file) ? readFile(file.string()) : std::string();
}

std::vector<std::string> botReplays(int count) {
  std::vector<std::string> out;
  // Lost seeds are skipped, with up to 39 seeds to spare: a count of 3 tries seeds 1 to 42 at
  // most. The result can therefore be shorter than count.
  for (int seed = 1; static_cast<int>(out.size()) < count && seed < count + 40; ++seed)
    if (std::string r = botReplay(1, static_cast<std::uint64_t>(seed)); !r.empty())
      out.push_back(std::move(r));
  return out;
}

std::string resigned(const std::string& text) {
  // The last check line and what follows it are cut off, keeping the newline before it. Text
  // without one is passed on whole.
  const size_t at = text.rfind("\ncheck ");
  return Replay::withCheck(at == std::string::npos ? text : text.substr(0, at + 1));
}

std::string withHeader(const std::string& replay, const std::string& key, const std::string& value) {
  std::istringstream in(replay);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    // The space after the key keeps "score" from matching a longer word that starts the same. If
    // no line has the key, the replay keeps its content.
    if (line.rfind(key + " ", 0) == 0) line = key + " " + value;
    out += line + "\n";
  }
  return resigned(out);
}

std::string withoutEvents(const std::string& replay) {
  std::istringstream in(replay);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    // Event lines are told from header lines by their leading digit.
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') continue;  // an event
    if (line.rfind("events ", 0) == 0) line = "events 0";
    if (line.rfind("frames ", 0) == 0) line = "frames 30000";
    out += line + "\n";
  }
  return resigned(out);
}

// Header and events are gathered apart, because the number of events kept is known only after the
// last line.
std::string cutAt(const std::string& replay, int frame) {
  std::istringstream in(replay);
  std::string head, events;
  int kept = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      // stoi reads just the leading number, the event's frame. The limit is inclusive: with frame
      // 100, an event at 100 stays and one at 101 goes.
      if (std::stoi(line) <= frame) {
        events += line + "\n";
        ++kept;
      }
      continue;
    }
    // The old check line must go here: left in the header part it would stand before the events,
    // and resigned() would cut them off with it.
    if (line.rfind("check ", 0) == 0) continue;
    if (line.rfind("frames ", 0) == 0) line = "frames " + std::to_string(frame);
    head += line + "\n";
  }
  // The count line was read before the events it counts: set it now.
  const size_t at = head.find("\nevents ");
  const size_t end = head.find('\n', at + 1);
  // Keeps the newline before the old count line and goes on after the one that ends it, so just
  // that line is replaced. The replay must have an events line below its first line.
  head = head.substr(0, at + 1) + "events " + std::to_string(kept) + "\n" + head.substr(end + 1);
  return resigned(head + events);
}

}  // namespace mv::test
