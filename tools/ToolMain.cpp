// marble-vortex-tool: level, asset and chain tools for developers and modders.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Assets.h"
#include "platform/App.h"
#include "platform/Options.h"
#include "tools/ToolCommand.h"

namespace mv::tool {
std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}
}  // namespace mv::tool

namespace {
void printHelp() {
  std::printf("usage: marble-vortex-tool COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : mv::tool::commands()) std::printf("  %s %s\n", c.name.c_str(), c.usage.c_str());
  std::printf("\nOptions for every command: --data DIR (the asset folder, default beside the tool)\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    printHelp();
    return argc < 2 ? 2 : 0;
  }
  // --data DIR may stand anywhere; it is taken out before the command sees argv.
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
      pf::options().dataDir = argv[++i];
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  pf::initHeadlessServices();
  mv::Assets::setRoot(pf::dataPath());
  for (const auto& c : mv::tool::commands()) {
    if (c.name == argv[1]) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "marble-vortex-tool: unknown command '%s' (see --help)\n", argv[1]);
  return 2;
}
