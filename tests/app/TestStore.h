// A store in a fresh temporary folder, installed as the game's store.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "balls/InGameBase.h"
#include "platform/Store.h"

namespace mvtest {

inline std::string freshDir(const std::string& tag) {
  static int n = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("mv-fm-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Opens the game's store in a new folder and returns the folder.
inline std::string installFreshStore(const std::string& tag) {
  auto dir = freshDir(tag);
  mv::InGameBase::so = pf::Store::openIn(dir, "tovari_783djkz9cjkkhfjnczxjddsx7sx");
  return dir;
}

}  // namespace mvtest
