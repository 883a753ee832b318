/*
 * Turns the argument list into a ServerOptions, reading from left to right and stopping at the
 * first argument that is wrong or only asks for printed text. Other options take the argument
 * after them as their value, which is checked and then written straight into the caller's struct.
 * An option that is not given leaves its default alone. Options before a bad one are already
 * stored, so the struct is complete only when the result is 0.
 */
#include "server/ServerOptions.h"

#include <charconv>
#include <cstdio>

#include "platform/Options.h"

namespace mv::server {

namespace {

// True only when the whole of s is one number that fits T. from_chars stops at the first character
// it cannot use, so "30x" reads as 30 but leaves r.ptr short of the end and is refused, as are a
// leading space or plus sign.
template <class T>
bool number(const std::string& s, T* out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// HOST:PORT, with an IPv6 host in brackets ([::1]:8080).
bool hostPort(const std::string& v, std::string* host, int* port) {
  size_t colon;
  if (!v.empty() && v[0] == '[') {
    const size_t close = v.find(']');
    // In "[::1]:8080" the bracket closes at 4, so the colon must stand at 5 and the host is the
    // text between the brackets.
    if (close == std::string::npos || close + 1 >= v.size() || v[close + 1] != ':') return false;
    *host = v.substr(1, close - 1);
    colon = close + 1;
  } else {
    // The last colon splits, so an unbracketed ::1:8080 gives host ::1 and port 8080.
    colon = v.rfind(':');
    if (colon == std::string::npos) return false;
    *host = v.substr(0, colon);
  }
  // The range is checked after parsing because an int also holds -1 or 70000. Nothing after the
  // colon fails in number().
  return !host->empty() && number(v.substr(colon + 1), port) && *port >= 0 && *port <= 65535;
}

}  // namespace

std::string serverUsage() {
  return "Usage: marble-vortex-server [OPTION]...\n"
         "The score server of Marble Vortex: runs are submitted as replays, played again by the\n"
         "game to verify them, and only verified runs reach the boards.\n"
         "\n"
         "  --listen HOST:PORT     address to serve the API on (default 127.0.0.1:8080; port 0:\n"
         "                         any free port, named in the log; none: verify only)\n"
         "  --data DIR             folder of the SQLite database and the verification's scratch\n"
         "                         files (default: server-data)\n"
         "  --database URL         a PostgreSQL database instead of SQLite\n"
         "                         (postgresql://USER@HOST/DB, or any libpq connection string)\n"
         "  --workers N            verification workers in this process (default: one per core;\n"
         "                         0: none, another process verifies)\n"
         "  --web DIR              serve a built page from DIR at /\n"
         "  --game PATH            the game program that verifies replays (default: marble-vortex\n"
         "                         beside this program)\n"
         "  --lease SECONDS        how long a claimed run stays with a worker that has stopped\n"
         "                         renewing its claim before another takes it (default 30)\n"
         "  --rate N               submissions a minute from one address, in bursts of up to N\n"
         "                         (default 30; 0: no limit)\n"
         "  --help, --version      print and exit\n";
}

int parseServerOptions(int argc, char** argv, ServerOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(serverUsage().c_str(), stdout);
      return 1;
    }
    if (arg == "--version") {
      const std::string v = pf::VersionText;
      // Keeps what follows the last space. Without a space rfind gives npos, and npos + 1 wraps to
      // 0, which keeps the whole text.
      std::printf("marble-vortex-server %s\n", v.substr(v.rfind(' ') + 1).c_str());
      return 1;
    }
    static const char* withValue[] = {"--listen", "--data", "--database", "--workers",
                                      "--web",    "--game", "--lease",    "--rate"};
    bool known = false;
    for (const char* w : withValue) known = known || arg == w;
    if (!known) {
      *error = "unknown option " + arg + " (see --help)";
      return 2;
    }
    if (i + 1 >= argc) {
      *error = arg + " needs a value";
      return 2;
    }
    // The value is taken as it stands, even if it looks like an option: "--data --web" names a
    // folder called --web.
    const std::string v = argv[++i];
    auto bad = [&](const std::string& what) {
      *error = "bad value for " + arg + ": " + v + " (" + what + ")";
      return 2;
    };
    if (arg == "--listen") {
      if (v == "none") {
        o->listen = false;
      } else if (!hostPort(v, &o->host, &o->port)) {
        return bad("HOST:PORT, e.g. 127.0.0.1:8080");
      }
    } else if (arg == "--data") {
      if (v.empty()) return bad("a folder");
      o->data = v;
    } else if (arg == "--database") {
      if (v.empty()) return bad("a PostgreSQL connection string");
      o->database = v;
    } else if (arg == "--workers") {
      // The default of -1 cannot be typed here; it remains only when the option is absent.
      if (!number(v, &o->workers) || o->workers < 0 || o->workers > 256) return bad("0 to 256");
    } else if (arg == "--web") {
      o->web = v;
    } else if (arg == "--game") {
      o->game = v;
    } else if (arg == "--lease") {
      if (!number(v, &o->leaseSeconds) || o->leaseSeconds < 2 || o->leaseSeconds > 86400)
        return bad("2 to 86400 seconds");
    } else if (arg == "--rate") {
      int n;
      // Parsed as an int first, since the field is a double and would let fractions through.
      if (!number(v, &n) || n < 0) return bad("a whole number, 0 for no limit");
      o->submitsPerMinute = n;
    }
  }
  return 0;
}

}  // namespace mv::server
