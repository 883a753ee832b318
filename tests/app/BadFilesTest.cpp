// Every kind of file the game reads, met with files that are not what they
// should be: each is refused with a line naming it, without a wait and
// without its size in memory, and the game goes on with what it has.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/Assets.h"
#include "level/Map.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Settings.h"
#include "platform/Store.h"
#include "platform/Xml.h"
#include "play/Replay.h"
#include "tests/BadFileHelpers.h"
#include "tests/TestStore.h"

namespace {

namespace fs = std::filesystem;

using mv::test::peakKb;
using mv::test::sparse;

// One reader of the game: loads the file at path (which it names for the
// kind) and returns what it said on refusing it, or "" if it took it.
struct Reader {
  const char* kind;
  pf::FileKind cap;
  const char* id;  // where the file goes under the folder
  std::function<std::string(const std::string& dir, const std::string& path)> load;
};

// The log lines written while fn runs.
std::string logged(const std::function<bool()>& fn) {
  pf::clearLogHistory();
  return fn() ? std::string() : pf::logHistory();
}

std::string catalogue(const std::string& dir, const std::function<bool()>& fn) {
  mv::Assets::setRoot(dir);
  return logged(fn);
}

const Reader kReaders[] = {
    {"replay", pf::FileKind::Replay, "level-01.replay",
     [](const std::string&, const std::string& p) {
       std::string reason;
       return mv::Replay::load(p, &reason) ? std::string() : reason + " " + p;
     }},
    {"script", pf::FileKind::Script, "run.script",
     [](const std::string&, const std::string& p) {
       const pf::Options saved = pf::options();
       std::string a0 = "marble-vortex", a1 = "--script", a2 = p;
       char* argv[] = {a0.data(), a1.data(), a2.data()};
       int code = 0;
       ::testing::internal::CaptureStderr();
       const bool ok = pf::parseOptions(3, argv, &code);
       std::string err = ::testing::internal::GetCapturedStderr();
       pf::options() = saved;
       // An empty script is a script without events.
       return ok ? std::string() : code == 2 ? err : "exit status " + std::to_string(code);
     }},
    {"level", pf::FileKind::Level, "assets/maps/level-1.xml",
     [](const std::string& d, const std::string&) {
       return catalogue(d, [] {
         auto text = mv::Assets::getText("assets/maps/level-1.xml");
         std::string data, error;
         if (text && !mv::Map::readLevelData(*text, data, &error)) pf::log("level-1.xml: " + error);
         return text && error.empty();
       });
     }},
    {"picture", pf::FileKind::Picture, "assets/images/x2/stage0001.jpg",
     [](const std::string& d, const std::string&) {
       return catalogue(
           d, [] { return mv::Assets::getBitmapData("assets/images/x2/stage0001.jpg") != nullptr; });
     }},
    {"atlas frames", pf::FileKind::Atlas, "assets/spritesheets/ts-hd.xml",
     [](const std::string& d, const std::string&) {
       return catalogue(d, [] {
         auto text = mv::Assets::getText("assets/spritesheets/ts-hd.xml");
         pugi::xml_document doc;
         std::string error;
         if (text && !pf::parseXml(*text, doc, &error)) pf::log("ts-hd.xml: " + error);
         return text && error.empty();
       });
     }},
    {"atlas picture", pf::FileKind::Atlas, "assets/spritesheets/ts-hd.png",
     [](const std::string& d, const std::string&) {
       return catalogue(d,
                        [] { return mv::Assets::getBitmapData("assets/spritesheets/ts-hd.png") != nullptr; });
     }},
    {"sound", pf::FileKind::Sound, "snd/sounds/hit.mp3",
     [](const std::string& d, const std::string&) {
       return catalogue(d, [] { return mv::Assets::getSound("snd/sounds/hit.mp3") != nullptr; });
     }},
    {"font", pf::FileKind::Font, "assets/fonts/Ovrelda.ttf",
     [](const std::string& d, const std::string&) {
       return catalogue(d, [] { return mv::Assets::getFont("assets/fonts/Ovrelda.ttf") != nullptr; });
     }},
    {"store", pf::FileKind::Store, "s.store",
     [](const std::string& d, const std::string&) {
       return logged([&] { return !pf::Store::openIn(d, "s")->all().empty() || pf::logHistory().empty(); });
     }},
    {"settings", pf::FileKind::Settings, "settings.cfg",
     [](const std::string& d, const std::string&) {
       pf::Settings s;
       return logged([&] {
         s.load(d);
         return pf::logHistory().empty();
       });
     }},
};

struct BadFile {
  const char* name;
  std::function<void(const std::string& path, pf::FileKind kind)> make;
};

const BadFile kBadFiles[] = {
    {"fifo", [](const std::string& p, pf::FileKind) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"link to /dev/zero", [](const std::string& p, pf::FileKind) { fs::create_symlink("/dev/zero", p); }},
    {"sparse 1 GB", [](const std::string& p, pf::FileKind) { sparse(p, std::uint64_t{1} << 30); }},
    {"folder", [](const std::string& p, pf::FileKind) { fs::create_directory(p); }},
    {"over the cap", [](const std::string& p, pf::FileKind k) { sparse(p, pf::maxBytes(k) + 1); }},
    {"empty", [](const std::string& p, pf::FileKind) { std::ofstream(p).close(); }},
};

class BadFiles : public ::testing::Test {
 protected:
  void SetUp() override { savedRoot_ = mv::Assets::root(); }
  void TearDown() override { mv::Assets::setRoot(savedRoot_); }
  std::string savedRoot_;
};

TEST_F(BadFiles, EveryReaderRefusesEveryBadFileNamingIt) {
  const long before = peakKb();
  for (const Reader& r : kReaders) {
    for (const BadFile& bad : kBadFiles) {
      SCOPED_TRACE(std::string(bad.name) + " as the " + r.kind + " file");
      const std::string dir = mv::test::freshDir("badfiles");
      const std::string path = dir + "/" + r.id;
      fs::create_directories(fs::path(path).parent_path());
      bad.make(path, r.cap);
      const std::string said = r.load(dir, path);
      // An empty script has no events, and empty settings are the defaults.
      const bool emptyIsFine = std::string(bad.name) == "empty" &&
                               (std::string(r.kind) == "script" || std::string(r.kind) == "settings");
      if (emptyIsFine) {
        EXPECT_EQ(said, "");
      } else {
        EXPECT_NE(said, "") << "taken";
        EXPECT_NE(said.find(fs::path(r.id).filename().string()), std::string::npos) << said;
      }
      fs::remove_all(dir);
    }
  }
  // Not one giant was read: far less than the smallest of them.
  EXPECT_LT(peakKb() - before, 64 * 1024) << "KB taken while refusing";
}

// The reported replay: 15 MB of blank lines behind a valid header and check,
// refused on its first blank line, not after holding every line.
TEST_F(BadFiles, AReplayOfBlankLinesIsRefusedWithoutHoldingItsLines) {
  const std::string dir = mv::test::freshDir("badfiles");
  mv::Replay r;
  r.version = pf::VersionText + std::string(pf::VersionText).rfind(' ') + 1;
  r.level = 1;
  r.profileW = 1136;
  r.profileH = 640;
  r.frames = 60;
  std::string text = r.format();
  text = text.substr(0, text.rfind("check "));
  const size_t lines = 15'000'000;
  const std::string path = dir + "/level-01.replay";
  {
    std::string blank = text + std::string(lines, '\n');
    std::ofstream(path, std::ios::binary) << mv::Replay::withCheck(blank);
  }
  const long before = peakKb();
  std::string reason;
  EXPECT_FALSE(mv::Replay::load(path, &reason));
  EXPECT_NE(reason.find("damaged (a blank line among the events"), std::string::npos) << reason;
  // The file itself and one copy of what its check covers, no more.
  EXPECT_LT(peakKb() - before, 64 * 1024) << "KB taken while refusing";
  fs::remove_all(dir);
}

}  // namespace
