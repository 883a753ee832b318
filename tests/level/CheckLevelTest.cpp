// The level checker, run as the tool that level makers run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The status is the tool's exit code, or -1 when it could not be started or did not exit normally;
// out holds its standard output alone.
struct ToolRun {
  int status;
  std::string out;
};

// The file list goes into the shell command unquoted, which lets one call pass several paths
// separated by spaces; a single path must therefore contain no spaces or shell characters.
ToolRun checkLevel(const std::string& files) {
  const std::string cmd = std::string(MV_TOOL_PATH) + " check-level --overlays " + MV_SOURCE_MAPS +
                          "/overlays.csv " + files + " 2>/dev/null";
  ToolRun r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The output has been read to its end by now, so the tool cannot be stuck on a full pipe. pclose
  // gives a wait status, not an exit code, hence the unpacking below.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// A file that cannot be opened gives an empty string, which then shows up as a failed search in
// replaced().
std::string readSource(const std::string& name) {
  std::ifstream in(std::string(MV_SOURCE_MAPS) + "/" + name);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Changes the first occurrence only. A pattern that is not found fails the test, so a case cannot
// quietly run on the unchanged level.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CheckLevel, PassesEveryShippedLevel) {
  std::string files;
  // All 25 paths go into a single run, each with a leading space as separator, so one bad level is
  // enough to change the status.
  for (int level = 1; level <= 25; ++level)
    files += std::string(" ") + MV_SOURCE_MAPS + "/level-" + std::to_string(level) + ".xml";
  const ToolRun r = checkLevel(files);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST(CheckLevel, RejectsEachKindOfBadFileNamingFileAndPlace) {
  const std::string good = readSource("level-23.xml");
  // Swaps the whole path: 6 is the length of data=" and so leads to the first character of the
  // value, which ends at the next quote.
  auto withData = [&](const std::string& data) {
    std::string t = good;
    const size_t a = t.find("data=\"") + 6;
    return t.replace(a, t.find('"', a) - a, data);
  };
  struct Case {
    std::string name;
    std::string text;
    std::string says;
  };
  // 401 digits, about 1e400: well-formed as a number but beyond the largest double (about
  // 1.8e308), so it gets past the number syntax and fails as not finite.
  const std::string big = "1" + std::string(400, '0');
  const Case cases[] = {
      {"level-23.xml", replaced(good, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", ""), "XML declaration"},
      {"level-23.xml", replaced(good, "<info", "<level"), "not <info>"},
      {"level-23.xml", replaced(good, "\n  rollTo", " rollTo"), "rollTo does not stand on a line of its own"},
      {"level-23.xml", replaced(good, "rollTo=\"2000\"", "rollTo=\"900\""), "rollTo is \"900\""},
      {"level-23.xml", replaced(good, "/>", "><x/></info>"), "child element"},
      {"level-23.xml", replaced(good, "L413.4", "C413.4"), "unknown command letter 'C'"},
      {"level-23.xml", replaced(good, "115.75 119.7", "115.\n75 119.7"), ":7: a line feed"},
      {"level-23.xml", replaced(good, "Q110.05", "L110.05"), "expected Q"},
      {"level-23.xml", replaced(good, " 416.15\"", "\""), "needs 2 numbers"},
      {"level-23.xml", replaced(good, "547.7", "547.7x"), "\"547.7x\" is not a number"},
      {"level-23.xml", replaced(good, "547.7", big), "not a finite coordinate"},
      {"level-23.xml", replaced(good, "Q483.9", " Q483.9"), "a space before the command letter Q"},
      {"level-23.xml", withData("M-50 320 900 320"), "949 points"},
      {"level-23.xml", withData("M-50 443 2000 443Q2100 443 2100 300L100 300"), "from the shooter"},
      {"level-23.xml", withData("M-50 100 2000 100Q2100 100 2100 130L100 130"), "apart (at least 55)"},
      {"level-23.xml", withData("M300 300 2300 300"), "starts inside the field"},
      {"level-23.xml", withData("M-50 100 2300 100"), "the vortex must stand clearly on screen"},
      {"level-23.xml", withData("M-50 100 800 100 800 1200 500 1200 500 500"), "leave the field"},
  };
  // Per process: other checkouts on the machine run the same test.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mv-check-level-" + std::to_string(::getpid()));
  // Each bad text is checked in a run of its own, in an emptied directory, so the output can only
  // speak of that case.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.says);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / c.name;
    std::ofstream(file) << c.text;
    const ToolRun r = checkLevel(file.string());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(file.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // The directory still exists but this file was never written: an unreadable file ends with the
  // same status 1 as a bad one.
  const ToolRun missing = checkLevel((dir / "level-99.xml").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("cannot be read"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A track that fits the 960x640 field can still be cut on a screen that
// shows less of it: the 1024x768 one shows the field from x 53 to 907.
TEST(CheckLevel, ChecksTheTrackOnEveryScreen) {
  const std::string good = readSource("level-23.xml");
  struct Case {
    std::string data;
    std::string says;
  };
  // With x 53 to 907 in sight, the first track rolls in at x 60, only 7 units from the edge; the
  // second runs at x 920, outside 907 but inside 960; the third ends at its last track point, x
  // 894, in sight but 13 units from the edge.
  const Case cases[] = {
      {"M60 -40 60 560Q60 600 100 600L500 600",
       "on the 1024x768 screen the chain rolls in cut by the screen's edge"},
      {"M100 -40 100 300L920 300L920 500L500 500", "on the 1024x768 screen track points"},
      {"M100 -40 100 300L895 300",
       "on the 1024x768 screen the vortex at (894.0, 300.0) does not stand clearly in sight"},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mv-check-level-screens-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    std::string t = good;
    const size_t a = t.find("data=\"") + 6;
    t.replace(a, t.find('"', a) - a, c.data);
    // Not a level's name: no shooter or overlays of a level get in the way.
    const std::filesystem::path file = dir / "track.xml";
    std::ofstream(file) << t;
    const ToolRun r = checkLevel(file.string());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("on the 2048x1536 screen"), std::string::npos)
        << r.out;  // the same picture, doubled
    // The wider screens must not be named, which shows that the complaint comes from the narrower
    // view and not from the track as such.
    EXPECT_EQ(r.out.find("on the 960x640 screen"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("on the 1136x640 screen"), std::string::npos) << r.out;
  }
  std::filesystem::remove_all(dir);
}

// A track crowded into a few cells made the pairwise design checks run for
// minutes; the point rule now bounds them, and the path caps bound the rest.
TEST(CheckLevel, FinishesOnCrowdedAndOversizedPaths) {
  const std::string good = readSource("level-23.xml");
  auto withData = [&](const std::string& data) {
    std::string t = good;
    const size_t a = t.find("data=\"") + 6;
    return t.replace(a, t.find('"', a) - a, data);
  };
  // 400 pieces of 200 units back and forth over one stretch: 80000 units in all, crowded into a
  // few cells yet still under a cap of 100000 units.
  std::string zigzag = "M-5000 -5000";
  for (int i = 0; i < 400; ++i) zigzag += i % 2 ? "L-5000 -5000" : "L-4800 -5000";
  // Each piece is 99000 units long, so the second one already brings the path to 198000, while
  // 2000 pieces stay well under a cap of 10000 pieces.
  std::string huge = "M0 0";
  for (int i = 0; i < 2000; ++i) huge += i % 2 ? "L0 0" : "L99000 0";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mv-check-bounded-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "crowded.xml") << withData(zigzag);
  std::ofstream(dir / "huge.xml") << withData(huge);
  const ToolRun crowded = checkLevel((dir / "crowded.xml").string());
  // Nonzero would also accept the -1 of a tool that did not exit normally; the message checked
  // next shows that it finished and why it refused.
  EXPECT_NE(crowded.status, 0);
  EXPECT_NE(crowded.out.find("design checks are skipped"), std::string::npos) << crowded.out;
  const ToolRun oversized = checkLevel((dir / "huge.xml").string());
  EXPECT_NE(oversized.status, 0);
  EXPECT_NE(oversized.out.find("(the cap)"), std::string::npos) << oversized.out;
  std::filesystem::remove_all(dir);
}

}  // namespace
