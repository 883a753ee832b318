// marble-vortex-server: options, the database, the workers and the API.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "server/Api.h"
#include "server/Log.h"
#include "server/ServerOptions.h"
#include "server/Verifier.h"
#include "server/Workers.h"

namespace {

namespace fs = std::filesystem;
using namespace mv::server;

// httplib listens with a backlog of 5, too few for a burst of clients
// connecting at once; a second listen() on the bound socket widens it.
class HttpServer : public httplib::Server {
 public:
  void widenBacklog(int n) { ::listen(svr_sock_, n); }
};

std::string besideThisProgram(const char* name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(name) : (self.parent_path() / name).string();
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions o;
  std::string error;
  if (const int r = parseServerOptions(argc, argv, &o, &error); r != 0) {
    if (r == 2) std::fprintf(stderr, "marble-vortex-server: %s\n", error.c_str());
    return r == 1 ? 0 : 2;
  }
  if (o.workers < 0) o.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::string game = o.game.empty() ? besideThisProgram("marble-vortex") : o.game;
  if (o.workers > 0 && ::access(game.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "marble-vortex-server: cannot run the game %s (give it with --game)\n",
                 game.c_str());
    return 2;
  }

  // Signals are taken by one thread of their own, not by whichever thread runs.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Database> db;
  try {
    db = o.database.empty() ? openSqlite(o.data) : openPostgres(o.database);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marble-vortex-server: %s\n", e.what());
    return 1;
  }
  log("database: " + (o.database.empty() ? "SQLite in " + o.data : std::string("PostgreSQL")));

  Verifier verifier(game, (fs::path(o.data) / "verify").string());
  Workers workers(*db, verifier, o.workers, o.leaseSeconds);
  log("workers: " + std::to_string(o.workers) + ", playing replays with " + game);

  HttpServer http;
  // Connections are many and short; each waits on the database at most.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Few requests a connection: the tail of a refused oversized body is read
  // as requests until the count runs out.
  http.set_keep_alive_max_count(5);
  http.set_read_timeout(10);
  http.set_write_timeout(10);
  Api api(*db, o.workers > 0 ? &workers : nullptr, o);
  api.install(http);

  std::atomic<bool> stopping{false};
  std::thread signals([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    stopping = true;
    log(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
    http.stop();
  });

  int status = 0;
  if (o.listen) {
    const int port =
        o.port == 0 ? http.bind_to_any_port(o.host) : (http.bind_to_port(o.host, o.port) ? o.port : -1);
    if (port < 0) {
      log("cannot listen on " + o.host + ":" + std::to_string(o.port));
      status = 1;
    } else {
      http.widenBacklog(1024);
      const bool v6 = o.host.find(':') != std::string::npos;
      log("listening on http://" + (v6 ? "[" + o.host + "]" : o.host) + ":" + std::to_string(port) + "/");
      if (!http.listen_after_bind() && !stopping) status = 1;
    }
  }
  if (status != 0 || !o.listen) {
    if (status == 0) log("verifying only; no API served");
    // Nothing else to wait for: the signal thread ends the run.
    if (status != 0) ::kill(::getpid(), SIGTERM);
  }
  signals.join();
  workers.stop();
  log("stopped");
  return status;
}
