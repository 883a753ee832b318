// The command line of marble-vortex-server.
#pragma once

#include <string>

namespace mv::server {

struct ServerOptions {
  bool listen = true;  // false: verification workers only (--listen none)
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port (the log names it)
  std::string data = "server-data";
  std::string database;  // empty: SQLite in data; else a PostgreSQL connection string
  int workers = -1;      // -1: one per core
  std::string web;
  std::string game;  // empty: marble-vortex beside the server
  int leaseSeconds = 30;
  double submitsPerMinute = 30;
};

// The usage text of --help.
std::string serverUsage();
// Reads the arguments into *o. Returns 0 to run, 1 when --help or --version
// printed what they print, 2 on a bad argument (*error says which).
int parseServerOptions(int argc, char** argv, ServerOptions* o, std::string* error);

}  // namespace mv::server
