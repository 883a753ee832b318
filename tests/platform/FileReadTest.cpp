#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/FileRead.h"
#include "tests/BadFileHelpers.h"
#include "tests/TestStore.h"

namespace {

namespace fs = std::filesystem;

constexpr pf::FileKind kEveryKind[] = {
    pf::FileKind::Replay,   pf::FileKind::Script, pf::FileKind::Level,  pf::FileKind::Picture,
    pf::FileKind::Atlas,    pf::FileKind::Sound,  pf::FileKind::Font,   pf::FileKind::Store,
    pf::FileKind::Settings, pf::FileKind::Module, pf::FileKind::Digest, pf::FileKind::Report,
};

using mv::test::peakKb;
using mv::test::sparse;

struct BadFile {
  const char* name;
  std::function<void(const std::string& path, pf::FileKind kind)> make;
  const char* says;
};

// Files that are not what the game reads, each of them at every kind's
// path: a FIFO without a writer (an ordinary open would wait for ever), a
// link to an endless device, a sparse giant (a huge size costing no disk),
// a folder, and a file one byte over its kind's cap. Each is refused before
// its content is read: no wait, and the memory stays where it was.
const BadFile kBadFiles[] = {
    {"fifo", [](const std::string& p, pf::FileKind) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "a FIFO"},
    {"link to /dev/zero", [](const std::string& p, pf::FileKind) { fs::create_symlink("/dev/zero", p); },
     "a character device"},
    {"sparse 1 GB", [](const std::string& p, pf::FileKind) { sparse(p, std::uint64_t{1} << 30); },
     "larger than the cap"},
    {"folder", [](const std::string& p, pf::FileKind) { fs::create_directory(p); }, "a folder"},
    {"one byte over the cap", [](const std::string& p, pf::FileKind k) { sparse(p, pf::maxBytes(k) + 1); },
     "larger than the cap"},
};

TEST(FileRead, EveryBadFileIsRefusedUnreadForEveryKind) {
  const std::string dir = mv::test::freshDir("fileread");
  const long before = peakKb();
  for (const BadFile& bad : kBadFiles) {
    for (pf::FileKind kind : kEveryKind) {
      const std::string path = dir + "/" + pf::kindName(kind) + "-" + std::to_string(&bad - kBadFiles);
      SCOPED_TRACE(std::string(bad.name) + " as a " + pf::kindName(kind) + " file");
      bad.make(path, kind);
      std::string out = "untouched", why;
      EXPECT_EQ(pf::readFile(path, kind, &out, &why), pf::ReadStatus::Refused);
      EXPECT_EQ(out, "untouched");
      // One line naming the kind, the file and the reason.
      EXPECT_NE(why.find(std::string("the ") + pf::kindName(kind) + " file " + path), std::string::npos)
          << why;
      EXPECT_NE(why.find(bad.says), std::string::npos) << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << why;
      EXPECT_EQ(pf::checkFile(path, kind, nullptr), pf::ReadStatus::Refused);
      size_t pieces = 0;
      EXPECT_EQ(pf::readFileInPieces(
                    path, kind, [&](std::string_view) { ++pieces; }, nullptr),
                pf::ReadStatus::Refused);
      EXPECT_EQ(pieces, 0u);
    }
  }
  // Not one of the giants was read: far less than the smallest of them.
  EXPECT_LT(peakKb() - before, 32 * 1024) << "KB taken while refusing";
  fs::remove_all(dir);
}

// The edges of what is read: empty, exactly at the cap, missing, a link to
// a good file (the installed font is one), a folder on the way.
TEST(FileRead, GoodFilesUpToTheCapAreReadWhole) {
  const std::string dir = mv::test::freshDir("fileread");
  const std::string empty = dir + "/empty", atCap = dir + "/at-cap", link = dir + "/link";
  std::ofstream(empty).close();
  {
    std::ofstream f(atCap, std::ios::binary);
    f << std::string(pf::maxBytes(pf::FileKind::Settings) - 2, 'a') << "\nz";
  }
  fs::create_symlink(atCap, link);
  std::string out, why;
  EXPECT_EQ(pf::readFile(empty, pf::FileKind::Replay, &out, &why), pf::ReadStatus::Ok);
  EXPECT_EQ(out, "");
  EXPECT_EQ(pf::readFile(atCap, pf::FileKind::Settings, &out, &why), pf::ReadStatus::Ok);
  EXPECT_EQ(out.size(), pf::maxBytes(pf::FileKind::Settings));
  EXPECT_EQ(out.back(), 'z');
  out.clear();
  EXPECT_EQ(pf::readFile(link, pf::FileKind::Settings, &out, &why), pf::ReadStatus::Ok);
  EXPECT_EQ(out.size(), pf::maxBytes(pf::FileKind::Settings));
  std::string joined;
  EXPECT_EQ(pf::readFileInPieces(
                atCap, pf::FileKind::Settings, [&](std::string_view p) { joined += p; }, &why),
            pf::ReadStatus::Ok);
  EXPECT_EQ(joined, out);

  for (const std::string& missing : {dir + "/none", dir + "/none/below", empty + "/below"}) {
    SCOPED_TRACE(missing);
    why.clear();
    EXPECT_EQ(pf::readFile(missing, pf::FileKind::Level, &out, &why), pf::ReadStatus::Absent);
    EXPECT_NE(why.find("is missing"), std::string::npos) << why;
  }
  fs::create_symlink(dir + "/nowhere", dir + "/dangling");
  EXPECT_EQ(pf::readFile(dir + "/dangling", pf::FileKind::Store, &out, &why), pf::ReadStatus::Absent);
  fs::remove_all(dir);
}

// A file that cannot be opened is refused with the system's reason.
TEST(FileRead, AnUnopenableFileSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens every file";
  const std::string dir = mv::test::freshDir("fileread");
  const std::string path = dir + "/closed";
  std::ofstream(path) << "x";
  ::chmod(path.c_str(), 0);
  std::string why;
  EXPECT_EQ(pf::readFile(path, pf::FileKind::Font, nullptr, &why), pf::ReadStatus::Refused);
  EXPECT_NE(why.find("cannot be opened"), std::string::npos) << why;
  fs::remove_all(dir);
}

}  // namespace
