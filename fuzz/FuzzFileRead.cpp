// libFuzzer target: the bounded reader, over files of every shape it may
// meet. The first byte picks the kind, the second the shape (a file, a
// folder, a FIFO, a link to the file, a dangling link, a sparse file of the
// content's length times 64 KB); the rest is the content. A regular file
// within the cap must come back byte for byte, anything else must be refused
// with a reason, and nothing may wait or read past the cap.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileRead.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "mv-fuzz-read-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return fs::path(tmpl);
  }();
  const auto kind = static_cast<pf::FileKind>(data[0] % (static_cast<int>(pf::FileKind::Report) + 1));
  const int shape = data[1] % 6;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string path = (dir / "f").string(), target = (dir / "t").string();
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::remove_all(target, ec);
  std::uint64_t expectSize = content.size();
  bool regular = true;
  switch (shape) {
    case 0:
      std::ofstream(path, std::ios::binary) << content;
      break;
    case 1:
      fs::create_directory(path);
      regular = false;
      break;
    case 2:
      if (::mkfifo(path.c_str(), 0644) != 0) std::abort();
      regular = false;
      break;
    case 3:
      std::ofstream(target, std::ios::binary) << content;
      fs::create_symlink(target, path);
      break;
    case 4:
      fs::create_symlink(target, path);
      regular = false;
      break;
    case 5:
      std::ofstream(path, std::ios::binary).close();
      expectSize = std::uint64_t{content.size()} << 16;
      fs::resize_file(path, expectSize);
      break;
  }
  std::string out, why;
  const pf::ReadStatus st = pf::readFile(path, kind, &out, &why);
  if (regular && expectSize <= pf::maxBytes(kind)) {
    if (st != pf::ReadStatus::Ok || out.size() != expectSize) std::abort();
    if (shape != 5 && out != content) std::abort();
  } else {
    if (st == pf::ReadStatus::Ok || why.empty()) std::abort();
  }
  if (pf::checkFile(path, kind, nullptr) != st) std::abort();
  return 0;
}
