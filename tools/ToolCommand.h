// Sub-commands of marble-vortex-tool register themselves here.
#pragma once

#include <string>
#include <vector>

namespace mv::tool {

struct Command {
  std::string name;
  std::string usage;                  // one line: arguments and what it does
  int (*run)(int argc, char** argv);  // argv[0] is the sub-command's name
};

std::vector<Command>& commands();

struct Registrar {
  explicit Registrar(Command c) { commands().push_back(std::move(c)); }
};

}  // namespace mv::tool
