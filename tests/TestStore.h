// A fresh store for a test: a new temporary folder, and the game's store
// opened in it. Every test that needs a store on disk makes it here.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "balls/InGameBase.h"
#include "core/Progress.h"
#include "platform/Store.h"

namespace mv::test {

// The game's store name, as the game opens it.
using mv::kStoreName;

// A new empty folder of its own under the system's temporary folder.
inline std::string freshDir(const std::string& tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("mv-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

// Opens the game's store in a new folder, installs it as the game's store,
// and returns the folder.
inline std::string installFreshStore(const std::string& tag) {
  auto dir = freshDir(tag);
  mv::Progress::store = pf::Store::openIn(dir, kStoreName);
  return dir;
}

}  // namespace mv::test
