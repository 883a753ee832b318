// Level sub-commands: dump a track, check level files, draw a track.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"
#include "platform/FileRead.h"
#include "platform/Xml.h"
#include "tools/ToolCommand.h"

namespace mv::tool {

namespace {

// Field size in track units: x runs from 0 to 960 and y from 0 to 640, with y growing downwards as
// in the drawn picture.
constexpr double kFieldW = 960;
constexpr double kFieldH = 640;
// Background pixel u lies under track x = u - 88 on the 1136-wide background.
constexpr double kBackgroundShift = 88;
// Used by the check in checkDesign and by the dashed circle in the picture, so the two agree.
constexpr double kShooterClearance = 140;  // the waiting ball sits 92 behind the shooter
constexpr double kSideClearance = 55;      // a ball is 50 wide
// Points this close along the track are not compared for side clearance, since neighbours on one
// stretch naturally lie close together.
constexpr int kSideIndexGap = 100;
// Both limits are inclusive: 1800 and 4000 points pass.
constexpr int kMinPoints = 1800;
constexpr int kMaxPoints = 4000;
// Beyond this the track is far off the design rules anyway; the quadratic
// checks would take minutes on a crowded one.
constexpr int kMaxDesignCheckPoints = 20000;
constexpr double kEdgeSlack = 5;      // "at the edge" for a start point
constexpr double kVortexMargin = 30;  // the vortex must stand clearly inside the field
constexpr double kMaxJump = 30;       // a 0-step curve may hop a few units, never more
// The screens a level is played on (the device table's rows). Each shows the
// level's 1136 x 640 picture scaled to its height and centred, so the part of
// the field it shows is the same on every level.
struct Profile {
  const char* name;
  int screenW, screenH;
};
constexpr Profile kProfiles[] = {{"480x320", 480, 320},
                                 {"960x640", 960, 640},
                                 {"1136x640", 1136, 640},
                                 {"1024x768", 1024, 768},
                                 {"2048x1536", 2048, 1536}};
constexpr double kBackgroundW = 1136, kBackgroundH = 640;
// A ball may be partly on screen only while it crosses the edge on its way in:
// three balls' length covers a slanting entry.
constexpr int kEntryRun = 150;
// checkFormat compares the colorArr attribute with this text character by character.
const char* const kPlaceholderColors =
    "3,3,3,3,1,1,1,4,4,4,3,3,3,2,2,2,1,1,1,2,2,2,3,3,3,4,4,4,1,1,1,1,1,1,1,1,1,1,1,3,3,3,3";

// Through the game's own bounded reader, with the level file's cap: a FIFO
// or a device would never end, and the game would refuse anything larger.
bool readFile(const std::string& path, std::string& out) {
  // Any status other than Ok becomes false, so callers cannot tell a missing file from one that
  // was refused.
  return pf::readFile(path, pf::FileKind::Level, &out, nullptr) == pf::ReadStatus::Ok;
}

// Accepts a whole-string number from 1 to 25; "26" and "3x" fail, and an empty string fails
// because it reads as 0. level is written only on success, so callers can use 0 to mean not given
// yet.
bool parseLevelNumber(const char* s, int& level) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!end || *end || v < 1 || v > 25) return false;
  level = static_cast<int>(v);
  return true;
}

// ---- overlay design data --------------------------------------------------

struct Overlay {
  // k counts from 1 within a level, so k = 1 matches the first entry of the level table's topImg.
  int level = 0, k = 0;
  double x = 0, y = 0, w = 0, h = 0;  // background pixels
  std::string kind, note;
  // Line in the CSV file, kept so that later checks can point at the row.
  int line = 0;
};

// Set by --overlays in check-level and track-png; while it is empty, overlaysPath searches the
// usual places.
std::string overlaysPathOverride;

// Tries the override, the data folder, the source tree and last a relative path. Only the data
// folder's file is checked here; with the other choices an unreadable file shows up when
// loadOverlays reads it.
std::string overlaysPath() {
  if (!overlaysPathOverride.empty()) return overlaysPathOverride;
  const std::string inData = Assets::root() + "/assets/maps/overlays.csv";
  if (pf::checkFile(inData, pf::FileKind::Level, nullptr) == pf::ReadStatus::Ok) return inData;
  // Beside the sources when the build has not copied it.
  std::string here = __FILE__;
  // With a source path of /src/tools/CmdLevels.cpp this yields /src/assets/maps/overlays.csv. A
  // path without a folder before tools/ has no match and falls through to the relative name.
  const size_t slash = here.rfind("/tools/");
  if (slash != std::string::npos) return here.substr(0, slash) + "/assets/maps/overlays.csv";
  return "assets/maps/overlays.csv";
}

// Cuts at the first fields - 1 commas and leaves the rest whole. With 8 fields,
// "3,1,10,20,30,40,rock,a, b" ends in the note "a, b". A short line gives fewer parts, so the
// caller must check the count.
std::vector<std::string> splitCsv(const std::string& line, size_t fields) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() + 1 < fields) {
    const size_t comma = line.find(',', start);
    if (comma == std::string::npos) break;
    out.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  out.push_back(line.substr(start));  // the note may hold commas
  return out;
}

// Appends the good rows to out, and reports and skips the bad ones. False means that the file
// could not be read; a bad row still gives true. problems may be null when the caller wants no
// messages.
bool loadOverlays(std::vector<Overlay>& out, std::vector<std::string>* problems) {
  std::string text;
  const std::string path = overlaysPath();
  if (!readFile(path, text)) {
    if (problems) problems->push_back(path + ": cannot be read");
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before any line is skipped, so that comments and blank lines do not shift the
    // numbers in messages.
    ++lineNo;
    // getline leaves the carriage return of a CRLF ending, which would otherwise become part of
    // the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line.rfind("level,", 0) == 0) continue;
    const std::vector<std::string> f = splitCsv(line, 8);
    Overlay o;
    o.line = lineNo;
    char* end = nullptr;
    // Seven fields are enough because the note may be left out.
    bool ok = f.size() >= 7;
    // The first bad field sets ok to false, and later calls then return 0 without touching f. That
    // also keeps a short row from being indexed past its end. A field must be a number in full:
    // "12px" and an empty field both fail.
    auto num = [&](size_t i) {
      if (!ok) return 0.0;
      const double v = std::strtod(f[i].c_str(), &end);
      if (end == f[i].c_str() || *end) ok = false;
      return v;
    };
    o.level = static_cast<int>(num(0));
    o.k = static_cast<int>(num(1));
    o.x = num(2);
    o.y = num(3);
    o.w = num(4);
    o.h = num(5);
    if (ok) o.kind = f[6];
    if (f.size() > 7) o.note = f[7];
    if (!ok) {
      if (problems)
        problems->push_back(path + ":" + std::to_string(lineNo) +
                            ": not a row of level,k,x,y,width,height,kind,note");
      continue;
    }
    out.push_back(o);
  }
  return true;
}

// The level's overlays from the design data, in track coordinates.
struct Rect {
  double x0, y0, x1, y1;
  // The edges count as inside, so a point exactly on an overlay's border is covered.
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// An overlay at background x 288 with width 100 covers track x 200 to 300; y needs no shift.
std::vector<Rect> overlayRects(int level, const std::vector<Overlay>& overlays) {
  std::vector<Rect> out;
  for (const auto& o : overlays) {
    if (o.level == level)
      out.push_back({o.x - kBackgroundShift, o.y, o.x - kBackgroundShift + o.w, o.y + o.h});
  }
  return out;
}

// ---- track ------------------------------------------------------------------

int runTrack(int argc, char** argv) {
  int level = 0;
  std::string device = "iPhone4";
  // The level is stored by the call inside the condition, so the branch with the empty body is the
  // success case. Once level is set, a second number falls through to the error.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--device") && i + 1 < argc) {
      device = argv[++i];
    } else if (!level && parseLevelNumber(argv[i], level)) {
    } else {
      std::fprintf(stderr, "track: unexpected argument '%s' (usage: track N [--device D], N 1..25)\n",
                   argv[i]);
      return 2;
    }
  }
  // The name is checked before it reaches the global profile, so a mistyped device ends in an
  // error instead of a track for some other setting.
  static const char* const devices[] = {"iPhone3", "iPhone4", "iPhone5", "iPad2", "iPad3", "unknow"};
  if (std::none_of(std::begin(devices), std::end(devices), [&](const char* d) { return device == d; })) {
    std::fprintf(stderr, "track: unknown device '%s' (iPhone3, iPhone4, iPhone5, iPad2, iPad3, unknow)\n",
                 device.c_str());
    return 2;
  }
  if (!level) {
    std::fprintf(stderr, "track: which level? (usage: track N [--device D], N 1..25)\n");
    return 2;
  }
  // Must be set before levelTrack, so that the track is loaded with the chosen device in place.
  DeviceProfile::device = device;
  const TrackArrayPtr arr = Map::levelTrack(level);
  // An empty array stands for a track that could not be had; nothing has gone to stdout by then,
  // so a redirected CSV stays empty.
  if (arr->empty()) {
    std::fprintf(stderr, "track: level %d has no track (see the log line above)\n", level);
    return 1;
  }
  std::string out = "index,x,y,rotation\n";
  char buf[128];
  for (size_t i = 0; i < arr->size(); ++i) {
    const TrackPoint& p = (*arr)[i];
    std::snprintf(buf, sizeof buf, "%zu,%.6f,%.6f,%.6f\n", i, p.x, p.y, p.rotation);
    out += buf;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// ---- check-level ------------------------------------------------------------

struct Checker {
  // Collects the problems of one level file, so that a check can go on after a finding and the
  // user sees them together.
  std::string file;
  std::vector<std::string> problems;

  void at(int line, const std::string& what) {
    problems.push_back(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
  }
};

// Counts the line feeds before offset and adds one. The offset is capped at the text's size, so
// npos from a failed search gives the last line instead of reading past the end.
int lineOf(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(
                 text.begin(), text.begin() + static_cast<long>(std::min(offset, text.size())), '\n'));
}

std::string pointText(const TrackPoint& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.y);
  return buf;
}

// Returns 0 for any name that is not exactly level-N.xml with N from 1 to 25. Rebuilding the name
// from the number rejects forms that sscanf lets through, such as level-07.xml.
int levelFromName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int level = 0;
  char tail[8] = {0};
  if (std::sscanf(name.c_str(), "level-%d.%7s", &level, tail) == 2 && !std::strcmp(tail, "xml") &&
      name == "level-" + std::to_string(level) + ".xml" && level >= 1 && level <= 25) {
    return level;
  }
  return 0;
}

// The start tag's attributes as they stand in the text, to see that each
// has a line of its own.
struct RawAttr {
  std::string name;
  // Both offsets count from the start of the file's text, so lineOf can turn them into line
  // numbers.
  size_t nameOffset;
  // True when a line feed stands between this attribute's name and whatever precedes it in the
  // tag.
  bool ownLine;
  size_t valueOffset;
};

// Reads the raw text because the parsed document does not tell where the line breaks between
// attributes were. checkFormat calls it after the parser has accepted the text, so it can stay
// simple; the bounds tests still stop it at the end of the text.
std::vector<RawAttr> scanStartTag(const std::string& text, size_t tagStart) {
  std::vector<RawAttr> out;
  size_t i = tagStart + 1;
  while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '>' &&
         text[i] != '/')
    ++i;
  while (i < text.size()) {
    // Starts afresh for each attribute: in a tag with a line break before level and just a space
    // before rollTo, level gets true and rollTo gets false.
    bool newline = false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) newline |= text[i++] == '\n';
    if (i >= text.size() || text[i] == '>' || text[i] == '/') break;
    const size_t nameStart = i;
    while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    RawAttr a{text.substr(nameStart, i - nameStart), nameStart, newline, 0};
    while (i < text.size() && text[i] != '"' && text[i] != '\'') ++i;
    if (i >= text.size()) break;
    // The value ends at the same kind of quote that opened it, so the other kind, or a > or /
    // inside the value, does not end the scan.
    const char quote = text[i++];
    a.valueOffset = i;
    while (i < text.size() && text[i] != quote) ++i;
    ++i;
    out.push_back(a);
  }
  return out;
}

// Checks the declaration, the root element and its attributes. haveData turns true only at the
// very end, so after any early return the caller knows that there is no path to examine.
// dataOffset locates the raw value in the text, for line numbers.
void checkFormat(Checker& c, const std::string& text, std::string& data, bool& haveData, size_t& dataOffset) {
  haveData = false;
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  if (text.rfind("<?xml", 0) != 0) {
    c.at(1, "the file does not begin with the XML declaration " + decl);
  } else {
    // Without a closing "?>" this is empty, and both complaints below are made.
    const std::string first = text.substr(0, text.find("?>") == std::string::npos ? 0 : text.find("?>") + 2);
    if (first.find("version=\"1.0\"") == std::string::npos)
      c.at(1, "the XML declaration lacks version=\"1.0\"");
    if (first.find("encoding=\"UTF-8\"") == std::string::npos)
      c.at(1, "the XML declaration lacks encoding=\"UTF-8\"");
  }
  pugi::xml_document doc;
  std::string err;
  // Nothing further can be looked up in a document that does not parse, so the check ends here.
  if (!pf::parseXml(text, doc, &err)) {
    c.at(0, "not well-formed XML: " + err);
    return;
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) {
    c.at(0, "no root element");
    return;
  }
  // If the tag is not found, this is npos: the attribute scan below is skipped, and lineOf falls
  // back to the last line.
  const size_t tagStart = text.find(std::string("<") + root.name());
  if (std::string(root.name()) != "info")
    c.at(lineOf(text, tagStart), "the root element is <" + std::string(root.name()) + ">, not <info>");
  // Only elements count, so comments and text inside the root pass. One message is enough, hence
  // the break.
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) {
      c.at(0, "<info> has a child element <" + std::string(child.name()) + ">; it must have none");
      break;
    }
  }
  const char* const expected[] = {"level", "rollTo", "shooterPos", "colorArr", "data"};
  const std::vector<RawAttr> raw =
      tagStart == std::string::npos ? std::vector<RawAttr>{} : scanStartTag(text, tagStart);
  for (const auto& a : raw) {
    if (std::none_of(std::begin(expected), std::end(expected), [&](const char* e) { return a.name == e; })) {
      c.at(lineOf(text, a.nameOffset), "unexpected attribute " + a.name);
    } else if (!a.ownLine) {
      c.at(lineOf(text, a.nameOffset), "attribute " + a.name + " does not stand on a line of its own");
    }
    if (a.name == "data") dataOffset = a.valueOffset;
  }
  struct Placeholder {
    const char* name;
    const char* value;
  };
  // These attributes must be present with exactly this text; "480, 280" with a space fails for
  // shooterPos.
  const Placeholder placeholders[] = {
      {"level", "1"}, {"rollTo", "2000"}, {"shooterPos", "480,280"}, {"colorArr", kPlaceholderColors}};
  for (const auto& p : placeholders) {
    const pugi::xml_attribute a = root.attribute(p.name);
    if (!a) {
      c.at(lineOf(text, tagStart), std::string("attribute ") + p.name + " is missing");
    } else if (std::string(a.value()) != p.value) {
      c.at(lineOf(text, tagStart),
           std::string("attribute ") + p.name + " is \"" + a.value() + "\", expected \"" + p.value + "\"");
    }
  }
  const pugi::xml_attribute d = root.attribute("data");
  if (!d) {
    c.at(lineOf(text, tagStart), "attribute data is missing");
    return;
  }
  // checkPathText looks for line feeds in this value and adds its indexes to dataOffset, so its
  // line numbers hold as long as the parsed value matches the raw text character by character.
  data = d.value();
  haveData = true;
}

// Where the data's own characters break the path grammar (line feeds,
// spacing, letters and their counts of numbers).
void checkPathText(Checker& c, const std::string& text, const std::string& data, size_t dataOffset) {
  auto lineAt = [&](size_t i) { return lineOf(text, dataOffset + i); };
  auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
  auto isLetter = [](char ch) { return ch == 'M' || ch == 'L' || ch == 'Q'; };
  for (size_t i = 0; i < data.size(); ++i) {
    const char ch = data[i];
    if (ch == '\r') {
      c.at(lineAt(i), "a carriage return in data");
    } else if (ch == '\n') {
      // "12", a line feed and "L" pass, as do "12", a line feed and " 30"; a space before the line
      // feed fails. The bounds are tested first, so a line feed at either end of data is reported
      // without reading a neighbour that is not there.
      if (i == 0 || !isDigit(data[i - 1]) || i + 1 >= data.size() ||
          !(data[i + 1] == ' ' || isLetter(data[i + 1]))) {
        c.at(lineAt(i), "a line feed in data must stand between a number and a space or a command letter");
      }
    } else if (ch == ' ') {
      // The last character is dealt with here, so the branches below can read data[i + 1].
      if (i == 0 || i + 1 >= data.size())
        c.at(lineAt(i), "data begins or ends with a space");
      else if (data[i + 1] == ' ')
        c.at(lineAt(i), "two spaces in a row in data");
      else if (isLetter(data[i + 1]))
        c.at(lineAt(i), std::string("a space before the command letter ") + data[i + 1]);
    } else if (std::isalpha(static_cast<unsigned char>(ch)) && !isLetter(ch)) {
      c.at(lineAt(i), std::string("unknown command letter '") + ch + "' in data");
    } else if (ch == ',' || ch == '\t') {
      c.at(lineAt(i), "data holds a comma or a tab");
    }
  }
  // Letters and how many numbers each carries.
  const std::vector<std::string> tokens = Map::tokenizePath(data);
  // letters and counts run in parallel: counts[k] belongs to letters[k].
  std::string letters;
  std::vector<int> counts;
  for (const auto& t : tokens) {
    // A token that starts with a command letter opens a new entry and is then counted itself
    // below. The tokens M10, 20, Q1, 2, 3, 4 therefore give the counts 2 and 4.
    if (!t.empty() && isLetter(t[0])) {
      letters.push_back(t[0]);
      counts.push_back(0);
    }
    // Numbers ahead of the first letter are gathered under '?', so counts.back() always has an
    // element. The entry is reported as data not beginning with M, and the letter order check
    // below passes over it.
    if (counts.empty()) {
      letters.push_back('?');
      counts.push_back(0);
    }
    ++counts.back();
  }
  if (letters.empty() || letters[0] != 'M') c.at(lineAt(0), "data does not begin with M");
  if (letters.size() < 2 || letters.size() > 19)
    c.at(lineAt(0), "data has " + std::to_string(letters.size()) + " command letters (2 to 19)");
  for (size_t k = 0; k < letters.size(); ++k) {
    // Expected by position: M for 0, Q for odd positions and L for even ones, which gives M Q L Q
    // L and so on.
    const char want = k == 0 ? 'M' : (k % 2 == 1 ? 'Q' : 'L');
    if (letters[k] != want && letters[k] != '?') {
      c.at(lineAt(0), "command letter " + std::to_string(k + 1) + " is " + letters[k] + ", expected " + want +
                          " (M, then Q, then L and Q alternating)");
    }
    // A Q curve takes a control point and an end point, so 4 numbers; the others take one point,
    // so 2. Multiples pass: 8 numbers after one Q are two curves.
    const int per = letters[k] == 'Q' ? 4 : 2;
    if (counts[k] % per != 0) {
      c.at(lineAt(0), std::string("command ") + letters[k] + " number " + std::to_string(k + 1) +
                          " carries " + std::to_string(counts[k]) + " numbers, not a multiple of " +
                          std::to_string(per));
    }
  }
}

// Applies the design rules one after another, each adding its own problems, so a failure in one
// does not hide the next. Only an empty or far too long track ends the check early; one of 5000
// points is reported as too long and still checked.
void checkDesign(Checker& c, int level, const TrackArray& arr, const PathReport& report,
                 const std::vector<Overlay>& overlays) {
  const int n = static_cast<int>(arr.size());
  if (n < kMinPoints || n > kMaxPoints) {
    c.at(0, "the track has " + std::to_string(n) + " points (" + std::to_string(kMinPoints) + " to " +
                std::to_string(kMaxPoints) + ")");
  }
  if (arr.empty()) return;
  // The pairwise checks below are quadratic where points crowd together;
  // bounded by the point rule, they always finish in moments.
  if (n > kMaxDesignCheckPoints) {
    c.at(0, "the design checks are skipped on a track of more than " + std::to_string(kMaxDesignCheckPoints) +
                " points");
    return;
  }
  const std::vector<Rect> rects = overlayRects(level, overlays);
  auto covered = [&](const TrackPoint& p) {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(p.x, p.y); });
  };
  auto onScreen = [](const TrackPoint& p) {
    return p.x >= 0 && p.x <= kFieldW && p.y >= 0 && p.y <= kFieldH;
  };

  const TrackPoint& s = arr.front();
  // Complains only when the point is more than 5 units from all four edges: (100, 300) fails,
  // while (3, 300) and (100, -20) pass.
  if (s.x > kEdgeSlack && s.x < kFieldW - kEdgeSlack && s.y > kEdgeSlack && s.y < kFieldH - kEdgeSlack) {
    c.at(0,
         "the track starts inside the field at " + pointText(s) + "; it must start off screen or at an edge");
  }
  const TrackPoint& e = arr.back();
  // The end must have x from 30 to 930 and y from 30 to 610.
  if (e.x < kVortexMargin || e.x > kFieldW - kVortexMargin || e.y < kVortexMargin ||
      e.y > kFieldH - kVortexMargin) {
    c.at(0, "the track ends at " + pointText(e) + "; the vortex must stand clearly on screen");
  }
  // Once on screen the chain stays visible, except under an overlay.
  int firstOn = -1;
  for (int i = 0; i < n && firstOn < 0; ++i) {
    if (onScreen(arr[static_cast<size_t>(i)])) firstOn = i;
  }
  for (int i = std::max(firstOn, 0); firstOn >= 0 && i < n; ++i) {
    const TrackPoint& p = arr[static_cast<size_t>(i)];
    if (onScreen(p) || covered(p)) continue;
    // Extends the stretch to its last exposed point so that it gives one message. If points 300 to
    // 340 are outside, j ends at 340 and the loop goes on at 341.
    int j = i;
    while (j + 1 < n && !onScreen(arr[static_cast<size_t>(j + 1)]) &&
           !covered(arr[static_cast<size_t>(j + 1)]))
      ++j;
    c.at(0, "track points " + std::to_string(i) + " to " + std::to_string(j) + " leave the field from " +
                pointText(p) + " after the track has entered it");
    i = j;
  }
  // Without a record there is no shooter position to measure from, so the rule is skipped.
  if (const LevelRecord* rec = Map::getLevelMap(level)) {
    int worst = -1;
    // Starting at the limit makes one comparison do two jobs: worst stays at -1 unless some point
    // is nearer than 140, and otherwise ends at the nearest one. A distance of exactly 140 passes.
    double worstD = kShooterClearance;
    for (int i = 0; i < n; ++i) {
      const double d = std::hypot(arr[static_cast<size_t>(i)].x - rec->shooterX,
                                  arr[static_cast<size_t>(i)].y - rec->shooterY);
      if (d < worstD) {
        worstD = d;
        worst = i;
      }
    }
    if (worst >= 0) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "track point %d %s is %.1f from the shooter (at least %.0f)", worst,
                    pointText(arr[static_cast<size_t>(worst)]).c_str(), worstD, kShooterClearance);
      c.at(0, buf);
    }
  }
  for (int i = 0; i + 1 < n; ++i) {
    const double d = std::hypot(arr[static_cast<size_t>(i + 1)].x - arr[static_cast<size_t>(i)].x,
                                arr[static_cast<size_t>(i + 1)].y - arr[static_cast<size_t>(i)].y);
    if (d > kMaxJump) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "the track jumps %.1f units between points %d and %d at %s", d, i, i + 1,
                    pointText(arr[static_cast<size_t>(i)]).c_str());
      c.at(0, buf);
    }
  }
  // Convergence is known only from sampling the path, so this relies on the report that samplePath
  // filled.
  for (const auto& piece : report.pieces) {
    if (piece.diverged) {
      c.at(0, "the curve ending at (" + std::to_string(piece.toX) + ", " + std::to_string(piece.toY) +
                  ") does not converge");
    }
  }
  // Side clearance: a grid of cells as wide as the clearance finds every
  // close pair; runs of close pairs are reported once, at their closest.
  const double cell = kSideClearance;
  // With 100 cells of 55 units from -2000, the grid spans -2000 to 3500 on both axes. A point at x
  // 480 falls in column 45, since 2480 / 55 is 45.09.
  const double ox = -2000, oy = -2000;
  const int gw = 100;
  std::vector<std::vector<int>> grid(static_cast<size_t>(gw * gw));
  auto cellOf = [&](const TrackPoint& p, int& cx, int& cy) {
    // Points beyond the grid go into its border cells, so the index stays valid and close pairs
    // out there still land in the same or adjoining cells.
    cx = std::clamp(static_cast<int>((p.x - ox) / cell), 0, gw - 1);
    cy = std::clamp(static_cast<int>((p.y - oy) / cell), 0, gw - 1);
  };
  for (int i = 0; i < n; ++i) {
    int cx, cy;
    cellOf(arr[static_cast<size_t>(i)], cx, cy);
    grid[static_cast<size_t>(cy * gw + cx)].push_back(i);
  }
  // The current run of close points: its first and latest index, and the closest pair found in it.
  // A runStart of -1 means that no run is open.
  int runStart = -1, runEnd = -1, bestI = -1, bestJ = -1;
  double bestD = 1e9;
  // Reports the open run, if there is one, and closes it. bestI and bestJ need no reset, because
  // the restored bestD lets the next close pair replace them.
  auto flush = [&] {
    if (runStart < 0) return;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "track points %d %s and %d %s run %.1f apart (at least %.0f) outside any overlay", bestI,
                  pointText(arr[static_cast<size_t>(bestI)]).c_str(), bestJ,
                  pointText(arr[static_cast<size_t>(bestJ)]).c_str(), bestD, kSideClearance);
    c.at(0, buf);
    runStart = -1;
    bestD = 1e9;
  };
  for (int i = 0; i < n; ++i) {
    const TrackPoint& p = arr[static_cast<size_t>(i)];
    // A pair counts only if both points are visible, so tracks may cross or run side by side where
    // an overlay hides one of them.
    if (covered(p)) continue;
    int cx, cy;
    cellOf(p, cx, cy);
    double closest = 1e9;
    int closestJ = -1;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int gx = cx + dx, gy = cy + dy;
        if (gx < 0 || gy < 0 || gx >= gw || gy >= gw) continue;
        for (int j : grid[static_cast<size_t>(gy * gw + gx)]) {
          // Drops near neighbours and any j before i, so a pair is measured from its lower index
          // alone: point 500 is compared with 601 and later.
          if (j - i <= kSideIndexGap) continue;
          const TrackPoint& q = arr[static_cast<size_t>(j)];
          if (covered(q)) continue;
          const double d = std::hypot(p.x - q.x, p.y - q.y);
          if (d < kSideClearance && d < closest) {
            closest = d;
            closestJ = j;
          }
        }
      }
    }
    if (closestJ < 0) continue;
    // Short gaps do not split a run: after a close point at 500, one at 520 still joins it, while
    // one at 521 starts a new message.
    if (runStart >= 0 && i > runEnd + 20) flush();
    if (runStart < 0) runStart = i;
    runEnd = i;
    if (closest < bestD) {
      bestD = closest;
      bestI = i;
      bestJ = closestJ;
    }
  }
  // The loop reports a run only when a later one begins, so the last one is still open here.
  flush();
}

// The part of the field a profile's screen shows, in track units (device
// offset 0), shrunk by half a ball (where a whole ball shows) and grown by
// half a ball (where some of a ball shows).
struct View {
  std::string name;
  Rect shown, whole, some;
};

// getDeviceType works by changing the global profile, so the current values are saved first and
// put back after the loop. A new return inside the loop would leave the wrong device set for the
// code that follows.
std::vector<View> profileViews() {
  const std::string keep = DeviceProfile::device;
  const double keepW = DeviceProfile::gameWidth, keepH = DeviceProfile::gameHeight,
               keepFix = DeviceProfile::fixX;
  std::vector<View> out;
  for (const Profile& p : kProfiles) {
    DeviceProfile::getDeviceType(p.screenW, p.screenH);
    // For a game size of 1024 x 768 the scale is 1.2 and the picture is 1363.2 wide, so left is
    // -169.6. The screen then shows track x from about 53.3 to 906.7.
    const double s = DeviceProfile::gameHeight / kBackgroundH;
    const double left =
        (DeviceProfile::gameWidth - kBackgroundW * s) / 2;  // the picture's left edge on the screen
    // The limits keep the view within the picture when the screen is wider than it; a negative
    // left means that the picture's sides are cut off.
    const double x0 = std::max(-left / s, 0.0) - kBackgroundShift;
    const double x1 = std::min((DeviceProfile::gameWidth - left) / s, kBackgroundW) - kBackgroundShift;
    const Rect shown{x0, 0, x1, kBackgroundH};
    const double r = Map::ballWidthHalf;
    out.push_back(
        {p.name, shown, {x0 + r, r, x1 - r, kBackgroundH - r}, {x0 - r, -r, x1 + r, kBackgroundH + r}});
  }
  DeviceProfile::device = keep;
  DeviceProfile::gameWidth = keepW;
  DeviceProfile::gameHeight = keepH;
  DeviceProfile::fixX = keepFix;
  return out;
}

// On every screen: once a whole ball shows, the track stays in sight (or
// under an overlay) to the vortex; before that a ball is cut by the edge only
// while it rolls in; and the vortex stands clearly on that screen.
void checkProfiles(Checker& c, int level, const TrackArray& arr, const std::vector<Overlay>& overlays) {
  if (arr.empty()) return;
  const std::vector<Rect> rects = overlayRects(level, overlays);
  auto covered = [&](const TrackPoint& p) {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(p.x, p.y); });
  };
  const int n = static_cast<int>(arr.size());
  for (const View& v : profileViews()) {
    char area[160];
    std::snprintf(area, sizeof area, " (a whole ball shows at x %.0f to %.0f, y %.0f to %.0f there)",
                  v.whole.x0, v.whole.x1, v.whole.y0, v.whole.y1);
    const std::string on = "on the " + v.name + " screen ";
    // Index of the first point where a whole ball shows. It divides the track into the roll-in
    // before it and the part that must stay in sight after it.
    int firstWhole = -1;
    for (int i = 0; i < n && firstWhole < 0; ++i)
      if (v.whole.contains(arr[static_cast<size_t>(i)].x, arr[static_cast<size_t>(i)].y)) firstWhole = i;
    // With no such point the remaining rules have nothing to start from, so this screen gets one
    // message and the next one is tried.
    if (firstWhole < 0) {
      c.at(0, on + "no part of the track shows whole" + area);
      continue;
    }
    // Counts the points where part of a ball shows uncovered. Points wholly out of sight do not
    // count, so a long approach off screen is fine; exactly 150 cut points still pass.
    int cut = 0;
    for (int i = 0; i < firstWhole; ++i) {
      const TrackPoint& p = arr[static_cast<size_t>(i)];
      if (v.some.contains(p.x, p.y) && !covered(p)) ++cut;
    }
    if (cut > kEntryRun) {
      c.at(0, on + "the chain rolls in cut by the screen's edge for " + std::to_string(cut) +
                  " track points (at most " + std::to_string(kEntryRun) + ") before " +
                  pointText(arr[static_cast<size_t>(firstWhole)]) + area);
    }
    for (int i = firstWhole; i < n; ++i) {
      const TrackPoint& p = arr[static_cast<size_t>(i)];
      if (v.whole.contains(p.x, p.y) || covered(p)) continue;
      // Merges neighbouring hidden points into one message, as checkDesign does, but measured
      // against the area where a whole ball shows.
      int j = i;
      while (j + 1 < n &&
             !v.whole.contains(arr[static_cast<size_t>(j + 1)].x, arr[static_cast<size_t>(j + 1)].y) &&
             !covered(arr[static_cast<size_t>(j + 1)]))
        ++j;
      c.at(0, on + "track points " + std::to_string(i) + " to " + std::to_string(j) +
                  " run out of sight from " + pointText(p) + area);
      i = j;
    }
    const TrackPoint& e = arr.back();
    // Measured from the edges of the visible area itself, not from the area shrunk by half a ball.
    if (e.x < v.shown.x0 + kVortexMargin || e.x > v.shown.x1 - kVortexMargin ||
        e.y < v.shown.y0 + kVortexMargin || e.y > v.shown.y1 - kVortexMargin) {
      c.at(0, on + "the vortex at " + pointText(e) + " does not stand clearly in sight" + area);
    }
  }
}

// Compares the level table and the CSV both ways: an overlay in the table needs a row, and a row
// for this level needs an overlay in the table.
void checkOverlays(Checker& c, int level, const std::vector<Overlay>& overlays) {
  const LevelRecord* rec = Map::getLevelMap(level);
  if (!rec) return;
  const std::string csv = overlaysPath();
  for (size_t k = 0; k < rec->topImg.size(); ++k) {
    const TopImg& t = rec->topImg[k];
    auto it = std::find_if(overlays.begin(), overlays.end(), [&](const Overlay& o) {
      return o.level == level && o.k == static_cast<int>(k + 1);
    });
    if (it == overlays.end()) {
      c.at(0, "overlay " + t.img + " has no row in " + csv);
      continue;
    }
    // The problems built with this prefix go straight into the list, because Checker::at would put
    // the level file's name in front instead of the CSV row.
    const std::string where = csv + ":" + std::to_string(it->line) + ": ";
    // The small tolerance keeps rounding from counting as a difference between the two sources.
    if (std::fabs(it->x - t.x) > 1e-6 || std::fabs(it->y - t.y) > 1e-6) {
      c.problems.push_back(where + "overlay " + t.img + " stands at (" + std::to_string(it->x) + ", " +
                           std::to_string(it->y) + "), the level table says (" + std::to_string(t.x) + ", " +
                           std::to_string(t.y) + ")");
    }
    // Written as a negated test so that a width or height that reads as NaN is refused too.
    if (!(it->w > 0 && it->h > 0))
      c.problems.push_back(where + "overlay " + t.img + " needs a positive width and height");
    if (it->kind != "bridge" && it->kind != "tunnel" && it->kind != "rock" && it->kind != "foliage") {
      c.problems.push_back(where + "overlay " + t.img + " has kind '" + it->kind +
                           "' (bridge, tunnel, rock, foliage)");
    }
  }
  for (const auto& o : overlays) {
    if (o.level == level && (o.k < 1 || o.k > static_cast<int>(rec->topImg.size()))) {
      c.problems.push_back(csv + ":" + std::to_string(o.line) + ": level " + std::to_string(level) +
                           " has no overlay " + std::to_string(o.k));
    }
  }
}

// Runs the checks in order of dependence: reading, format, path text, sampling, then geometry. It
// stops where the next step would have nothing to work on, and returns the problems found up to
// there.
std::vector<std::string> checkLevelFile(const std::string& path, const std::vector<Overlay>& overlays) {
  Checker c{path, {}};
  std::string text;
  if (!readFile(path, text)) {
    c.at(0, "cannot be read (it must be a regular file of at most " + std::to_string(Map::maxLevelFileBytes) +
                " bytes)");
    return c.problems;
  }
  std::string data;
  bool haveData = false;
  size_t dataOffset = 0;
  checkFormat(c, text, data, haveData, dataOffset);
  if (!haveData) return c.problems;
  checkPathText(c, text, data, dataOffset);
  PathReport report;
  std::string err;
  const TrackArray arr = Map::samplePath(data, 0, report, &err);
  // A path that cannot be sampled has no points to judge, so its text problems and this error are
  // the whole result.
  if (!err.empty()) {
    c.at(lineOf(text, dataOffset), "data: " + err);
    return c.problems;
  }
  // A file with some other name gets level 0: its track is still measured, but the comparison of
  // its overlays with the table is skipped.
  const int level = levelFromName(path);
  checkDesign(c, level, arr, report, overlays);
  checkProfiles(c, level, arr, overlays);
  if (level) checkOverlays(c, level, overlays);
  return c.problems;
}

// Problems go to stdout and the summary to stderr, so the list can be redirected alone. The result
// is 2 without files, 1 if a level file or the CSV has a problem, and 0 otherwise.
int runCheckLevel(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--overlays") && i + 1 < argc) {
      overlaysPathOverride = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "check-level: which files? (usage: check-level FILE...)\n");
    return 2;
  }
  std::vector<Overlay> overlays;
  std::vector<std::string> csvProblems;
  // Loaded after all arguments are read, so --overlays works in any position. The result can be
  // ignored because an unreadable file is already listed in csvProblems, which makes the exit code
  // 1.
  loadOverlays(overlays, &csvProblems);
  int bad = 0;
  for (const auto& p : csvProblems) std::printf("%s\n", p.c_str());
  for (const auto& f : files) {
    const std::vector<std::string> problems = checkLevelFile(f, overlays);
    for (const auto& p : problems) std::printf("%s\n", p.c_str());
    if (!problems.empty()) ++bad;
  }
  std::fprintf(stderr, "check-level: %zu file(s), %d with problems\n", files.size(), bad);
  return bad || !csvProblems.empty() ? 1 : 0;
}

// ---- track-png --------------------------------------------------------------

int runTrackPng(int argc, char** argv) {
  // The first argument that reads as a level sets it, and the first other one names the output, so
  // the two may come in either order.
  int level = 0;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--overlays") && i + 1 < argc) {
      overlaysPathOverride = argv[++i];
    } else if (!level && parseLevelNumber(argv[i], level)) {
    } else if (out.empty()) {
      out = argv[i];
    } else {
      std::fprintf(stderr, "track-png: unexpected argument '%s'\n", argv[i]);
      return 2;
    }
  }
  if (!level || out.empty()) {
    std::fprintf(stderr, "track-png: usage: track-png N FILE.png (N 1..25)\n");
    return 2;
  }
  DeviceProfile::device = "iPhone4";
  const TrackArrayPtr arrPtr = Map::levelTrack(level);
  const TrackArray& arr = *arrPtr;
  const LevelRecord* rec = Map::getLevelMap(level);
  std::vector<Overlay> overlays;
  // The picture can do without this data: an overlay with no row is drawn as a 60 by 60 box marked
  // "?".
  loadOverlays(overlays, nullptr);

  // The field with a margin, so that off-screen entries show.
  const double mx = 140, my = 110;
  // The image is 1240 by 860 pixels, one pixel to a track unit.
  const int W = static_cast<int>(kFieldW + 2 * mx), H = static_cast<int>(kFieldH + 2 * my);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(surf);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
  cairo_paint(cr);
  // From here on, drawing uses track coordinates with the field's corner at 0,0; the caption at
  // the end goes back to image pixels.
  cairo_translate(cr, mx, my);
  // The iPhone5 background reaches 88 beyond the field on both sides.
  cairo_set_source_rgb(cr, 0.2, 0.22, 0.2);
  cairo_rectangle(cr, -kBackgroundShift, 0, kFieldW + 2 * kBackgroundShift, kFieldH);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.27, 0.33, 0.27);
  cairo_rectangle(cr, 0, 0, kFieldW, kFieldH);
  cairo_fill(cr);

  const int n = static_cast<int>(arr.size());
  // Without a track, the field, overlays and shooter are still drawn, and the exit code tells of
  // the failure.
  if (n > 1) {
    // The band a chain ball covers, then the centre line coloured by how far
    // along it is: green, then yellow from 70 %, red from 80 % (the danger levels).
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, 0.85, 0.75, 0.55, 0.35);
    cairo_set_line_width(cr, Map::ballWidth);
    cairo_move_to(cr, arr[0].x, arr[0].y);
    for (int i = 1; i < n; ++i) {
      // Lift the pen across jumps so a 0-step curve shows as a gap.
      const auto& a = arr[static_cast<size_t>(i - 1)];
      const auto& b = arr[static_cast<size_t>(i)];
      if (std::hypot(b.x - a.x, b.y - a.y) > 4)
        cairo_move_to(cr, b.x, b.y);
      else
        cairo_line_to(cr, b.x, b.y);
    }
    // The band is one path stroked once, so its translucent colour does not build up where the
    // track crosses itself.
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.5);
    for (int i = 1; i < n; ++i) {
      // On a track of 2000 points, point 1500 has f = 0.75 and is yellow, and point 1700 has 0.85
      // and is red.
      const double f = static_cast<double>(i) / n;
      if (f < 0.7)
        cairo_set_source_rgb(cr, 0.3, 0.9, 0.4);
      else if (f < 0.8)
        cairo_set_source_rgb(cr, 0.95, 0.85, 0.2);
      else
        cairo_set_source_rgb(cr, 0.95, 0.3, 0.25);
      const auto& a = arr[static_cast<size_t>(i - 1)];
      const auto& b = arr[static_cast<size_t>(i)];
      // Each segment is stroked alone because its colour may differ from the last. The pen is not
      // lifted here, so a jump shows as a thin line without the band.
      cairo_move_to(cr, a.x, a.y);
      cairo_line_to(cr, b.x, b.y);
      cairo_stroke(cr);
    }
    // Index marks every 100 points.
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 11);
    for (int i = 0; i < n; i += 100) {
      const auto& p = arr[static_cast<size_t>(i)];
      // The unit vector across the track: for rotation 0 it is (0, 1), so the mark stands upright
      // on a horizontal stretch.
      const double nx = -std::sin(p.rotation), ny = std::cos(p.rotation);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, i % 500 == 0 ? 3 : 1.5);
      cairo_move_to(cr, p.x - nx * 14, p.y - ny * 14);
      cairo_line_to(cr, p.x + nx * 14, p.y + ny * 14);
      cairo_stroke(cr);
      if (i % 500 == 0 || i % 100 == 0) {
        cairo_set_source_rgb(cr, 0.95, 0.95, 1);
        cairo_move_to(cr, p.x + nx * 18 - 8, p.y + ny * 18 + 4);
        cairo_show_text(cr, std::to_string(i).c_str());
      }
    }
    // The start, and where the roll-in leaves the head (about 1170 past rollTo).
    cairo_set_source_rgb(cr, 0.4, 0.7, 1);
    cairo_arc(cr, arr[0].x, arr[0].y, 9, 0, 2 * M_PI);
    cairo_fill(cr);
    if (rec) {
      // Capped at the last point, so that a short track does not index past its end.
      const int rest = std::min(n - 1, rec->rollTo + 1170);
      const auto& p = arr[static_cast<size_t>(rest)];
      cairo_set_source_rgb(cr, 0.4, 0.7, 1);
      cairo_set_line_width(cr, 3);
      cairo_arc(cr, p.x, p.y, 28, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
    // The vortex.
    const auto& v = arr.back();
    // Discs of radius 36, 27, 18 and 9, largest first, so that the smaller ones stay visible on
    // top.
    for (int r = 36; r > 0; r -= 9) {
      cairo_set_source_rgb(cr, 0.35 + r / 120.0, 0.1, 0.45 + r / 100.0);
      cairo_arc(cr, v.x, v.y, r, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  // Overlays (background pixels shifted into track units).
  for (const auto& r : rec ? rec->topImg : std::vector<TopImg>{}) {
    double w = 60, h = 60;
    std::string kind = "?";
    for (const auto& o : overlays) {
      // Matched by image name, such as top-3-1.png for level 3 and k 1. The size and kind come
      // from the CSV, while the position drawn comes from the level table.
      if (o.level == level && "top-" + std::to_string(level) + "-" + std::to_string(o.k) + ".png" == r.img) {
        w = o.w;
        h = o.h;
        kind = o.kind;
      }
    }
    cairo_set_source_rgba(cr, 0.6, 0.45, 0.3, 0.55);
    cairo_rectangle(cr, r.x - kBackgroundShift, r.y, w, h);
    // Keeps the rectangle's path, so the stroke below can outline it without building it again.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 0.8, 0.5);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, r.x - kBackgroundShift + 4, r.y + 14);
    cairo_set_font_size(cr, 12);
    cairo_show_text(cr, (r.img + " " + kind).c_str());
  }
  // The shooter and its clearance.
  if (rec) {
    cairo_set_source_rgb(cr, 0.9, 0.8, 0.3);
    cairo_arc(cr, rec->shooterX, rec->shooterY, 40, 0, 2 * M_PI);
    cairo_fill(cr);
    const double dash[] = {8, 6};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_arc(cr, rec->shooterX, rec->shooterY, kShooterClearance, 0, 2 * M_PI);
    cairo_stroke(cr);
    // Turns the dashes off again, since the setting would stay with the context for later strokes.
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  // Caption.
  cairo_identity_matrix(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_font_size(cr, 16);
  cairo_move_to(cr, 12, 24);
  char caption[200];
  std::snprintf(caption, sizeof caption, "level %d: %d points, rollTo %d, roll-in rests near %d (%.0f%%)",
                level, n, rec ? rec->rollTo : 0, rec ? rec->rollTo + 1170 : 0,
                n ? 100.0 * (rec ? rec->rollTo + 1170 : 0) / n : 0);
  cairo_show_text(cr, caption);
  cairo_destroy(cr);
  // Cairo keeps earlier drawing errors in the surface, so a surface that could not be created is
  // also reported by this status. It is copied before the surface is released.
  const cairo_status_t st = cairo_surface_write_to_png(surf, out.c_str());
  cairo_surface_destroy(surf);
  if (st != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "track-png: cannot write %s: %s\n", out.c_str(), cairo_status_to_string(st));
    return 1;
  }
  // The file is written even without a track, but the command then still reports failure.
  return n ? 0 : 1;
}

// The three registrations tie the command names to their functions. Their argument texts are
// separate from the usage lines printed above, so a changed option has to be updated in both.
const Registrar regTrack{{"track",
                          "N [--device D]  the level's track as CSV index,x,y,rotation (D: iPhone3, iPhone4, "
                          "iPhone5, iPad2, iPad3, unknow)",
                          &runTrack}};
const Registrar regCheck{
    {"check-level",
     "FILE... [--overlays CSV]  check level files against the format and the track design rules",
     &runCheckLevel}};
const Registrar regPng{
    {"track-png", "N FILE.png [--overlays CSV]  draw the level's track over the field", &runTrackPng}};

}  // namespace

}  // namespace mv::tool
