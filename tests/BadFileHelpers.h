// What the tests of oversized and odd files share: a file of any size that
// costs no disk, and this process's memory high-water mark to show that
// such a file was never read whole.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace mv::test {

// The high-water mark of this process's memory, in KB.
inline long peakKb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A file of that size with no data in it.
inline void sparse(const std::string& path, std::uint64_t size) {
  std::ofstream(path).close();
  std::filesystem::resize_file(path, size);
}

}  // namespace mv::test
