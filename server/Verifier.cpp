#include "server/Verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

namespace mv::server {

namespace fs = std::filesystem;

namespace {

// The game plays a 80-second level in about half a second of CPU; these
// leave a wide margin for a slow or busy machine and none for a replay built
// to make the game spin.
constexpr rlim_t kBaseCpuSeconds = 20;
constexpr std::uint64_t kFramesPerCpuSecond = 2000;
// The game peaks near 250 MB of address space.
constexpr rlim_t kMemoryBytes = rlim_t{1} << 30;
// The trace of an hour's replay is a few MB.
constexpr rlim_t kFileBytes = rlim_t{64} << 20;
// After a replay's recorded end the game waits up to 600 frames for the level
// to end and shows the result for 180 more; a little over that.
constexpr std::uint64_t kExtraFrames = 900;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// Removes a folder when it goes out of scope.
struct ScratchDir {
  fs::path path;
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

Verifier::Verifier(std::string game, std::string scratch)
    : game_(std::move(game)), scratch_(std::move(scratch)) {}

Outcome Verifier::verify(const std::string& replayText, std::int64_t id,
                         const std::function<bool()>& keepAlive) const {
  Outcome out;
  std::string why;
  const std::optional<Replay> replay = Replay::parse(replayText, &why);
  if (!replay) {
    out.verdict = Verdict{false, 0, "the game cannot read it: " + why};
    return out;
  }
  if (replay->frames > kMaxReplayFrames) {
    out.verdict = Verdict{false, 0, "longer than an hour of play"};
    return out;
  }

  std::error_code ec;
  fs::create_directories(scratch_, ec);
  std::string tmpl = (fs::path(scratch_) / ("run-" + std::to_string(id) + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) {
    out.fault = "cannot make a scratch folder in " + scratch_ + ": " + std::strerror(errno);
    return out;
  }
  ScratchDir dir{tmpl};
  // Names of the server's choosing; nothing the client sent names a file.
  const fs::path replayPath = dir.path / "run.replay";
  const fs::path tracePath = dir.path / "trace.jsonl";
  const fs::path store = dir.path / "store";
  if (!writeFile(replayPath, replayText)) {
    out.fault = "cannot write " + replayPath.string();
    return out;
  }

  const std::uint64_t frames = replay->frames + kExtraFrames;
  const rlim_t cpu = kBaseCpuSeconds + frames / kFramesPerCpuSecond;
  const auto wall = std::chrono::seconds(4 * cpu);
  std::vector<std::string> args = {
      game_,      "--headless",          "--fast",   "--no-ads",          "--seed",  "1",
      "--store",  store.string(),        "--replay", replayPath.string(), "--trace", tracePath.string(),
      "--frames", std::to_string(frames)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) {
    out.fault = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return out;
  }
  const auto started = std::chrono::steady_clock::now();
  // Between fork and exec only async-signal-safe calls: the limits apply to
  // the child alone, from its first instruction of the game on.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A game whose server died goes with it, rather than play on unwatched.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);
    ::setpgid(0, 0);
    const rlimit cpuLimit{cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &cpuLimit);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space up front.
    const rlimit memLimit{kMemoryBytes, kMemoryBytes};
    ::setrlimit(RLIMIT_AS, &memLimit);
#endif
    const rlimit fileLimit{kFileBytes, kFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &fileLimit);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    // The server's sockets and database stay the server's.
    ::close_range(3, ~0u, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(devnull);
  if (pid < 0) {
    out.fault = std::string("cannot start the game: ") + std::strerror(errno);
    return out;
  }
  // Woken by the child's exit (a pidfd), or once a second to keep the claim.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  bool timedOut = false, abandoned = false;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid || (w < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() - started > wall) {
      timedOut = true;
    } else if (keepAlive && !keepAlive()) {
      abandoned = true;
    } else {
      pollfd p{pidfd, POLLIN, 0};
      if (pidfd >= 0)
        ::poll(&p, 1, 1000);
      else
        ::usleep(20000);
      continue;
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    break;
  }
  if (pidfd >= 0) ::close(pidfd);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (abandoned) {
    out.fault = "stopped before its end";
    return out;
  }
  if (timedOut) {
    out.verdict =
        Verdict{false, 0, "the game did not finish it within " + std::to_string(wall.count()) + " s"};
    return out;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    out.fault = "cannot run the game " + game_;
    return out;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
    out.fault = "the game refused the verification's options";
    return out;
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    out.verdict =
        Verdict{false, 0,
                sig == SIGXCPU ? "the game used more than " + std::to_string(cpu) + " s of CPU on it"
                               : "the game stopped on signal " + std::to_string(sig) + " playing it"};
    return out;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.verdict = Verdict{false, 0, "the game exited with status " + std::to_string(WEXITSTATUS(status))};
    return out;
  }
  out.verdict = judgeTrace(readFile(tracePath), *replay);
  return out;
}

Verdict judgeTrace(const std::string& trace, const Replay& replay) {
  std::optional<std::int64_t> levelScore, total, endScore;
  bool lost = false, ended = false;
  std::string refused;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
    if (!e.is_object() || !e.contains("event") || !e["event"].is_string()) continue;
    const std::string ev = e["event"];
    auto integer = [&](const char* key) -> std::optional<std::int64_t> {
      if (!e.contains(key) || !e[key].is_number_integer()) return std::nullopt;
      return e[key].get<std::int64_t>();
    };
    if (ev == "replayRefused") {
      refused = e.value("reason", std::string("no reason given"));
    } else if (ev == "won" && integer("level") == replay.level) {
      levelScore = integer("score");
      total = integer("totalScore");
    } else if (ev == "lost") {
      lost = true;
    } else if (ev == "replayEnded") {
      ended = true;
      endScore = integer("score");
    }
  }
  if (!refused.empty()) return {false, 0, "the game refused it: " + refused};
  if (lost) return {false, 0, "the level was lost"};
  if (!levelScore || !total) {
    if (ended) return {false, 0, "the level did not end where the replay says it does"};
    return {false, 0, "the game did not play it to its end"};
  }
  if (*total != replay.score || (endScore && *endScore != *total))
    return {false, 0,
            "the replay plays to " + std::to_string(*total) + " points, the file claims " +
                std::to_string(replay.score)};
  if (*total - replay.startTotal != *levelScore)
    return {false, 0, "the level's points do not add up to the total"};
  return {true, *levelScore, ""};
}

}  // namespace mv::server
