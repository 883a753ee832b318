/*
 * Turns the path text of a level's XML file into a chain of straight and quadratic pieces, and
 * supplies the overlay pictures placed on the levels. readTrack cuts the text out of the file and
 * parsePath builds the pieces; failures come back as false, with a reason if the caller gave a
 * string for it. The resulting Track can then be sampled into evenly spaced points or added to a
 * Cairo path. The overlays are independent of the tracks: a built-in table fixes their positions,
 * and an optional CSV file adjusts size and kind.
 */
#include "tools/assetgen/Levels.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace ag {

bool parsePath(const std::string& raw, Track& out, std::string* why) {
  std::string data;
  // Line breaks are dropped, not replaced by a blank, so a number wrapped across two lines is
  // joined again. Two separate numbers therefore need a blank or comma beside the break: "10",
  // break, "20" reads as 1020.
  for (char ch : raw)
    if (ch != '\n' && ch != '\r') data += ch;
  out.pieces.clear();
  char cmd = 0;
  std::vector<double> nums;
  Pt cur;
  bool started = false;
  // Carries out the pending command once all its numbers are known, which is when the next letter
  // or the end of the text is reached. It returns false if the count of numbers does not fit the
  // command.
  auto flush = [&]() -> bool {
    if (!cmd) return true;
    if (cmd == 'M') {
      if (nums.size() < 2 || nums.size() % 2) return false;
      cur = {nums[0], nums[1]};
      started = true;
      // Further pairs after an M are lines, as in SVG: "M0 0 10 0" gives one piece from (0, 0) to
      // (10, 0). A lone M gives none.
      for (size_t i = 2; i + 1 < nums.size(); i += 2) {
        Pt b{nums[i], nums[i + 1]};
        out.pieces.push_back({false, cur, cur, b});
        cur = b;
      }
    } else if (cmd == 'L') {
      if (!started || nums.empty() || nums.size() % 2) return false;
      for (size_t i = 0; i + 1 < nums.size(); i += 2) {
        Pt b{nums[i], nums[i + 1]};
        out.pieces.push_back({false, cur, cur, b});
        cur = b;
      }
    } else if (cmd == 'Q') {
      if (!started || nums.empty() || nums.size() % 4) return false;
      for (size_t i = 0; i + 3 < nums.size(); i += 4) {
        Pt c{nums[i], nums[i + 1]}, b{nums[i + 2], nums[i + 3]};
        out.pieces.push_back({true, cur, c, b});
        cur = b;
      }
    } else {
      return false;
    }
    nums.clear();
    return true;
  };
  size_t i = 0;
  while (i < data.size()) {
    const char ch = data[i];
    if (ch == 'M' || ch == 'L' || ch == 'Q') {
      // Leaving the loop here keeps i short of the end, and the check after the loop takes that as
      // failure. The break after strtod, for a lone "-" say, relies on the same.
      if (!flush()) break;
      cmd = ch;
      ++i;
    } else if (ch == ' ' || ch == '\t' || ch == ',') {
      ++i;
    } else if (ch == '-' || ch == '.' || std::isdigit(static_cast<unsigned char>(ch))) {
      char* end = nullptr;
      const double v = std::strtod(data.c_str() + i, &end);
      if (end == data.c_str() + i) break;
      nums.push_back(v);
      i = static_cast<size_t>(end - data.c_str());
    } else {
      // Only absolute M, L and Q are known, so lower-case letters, C or Z end up here too.
      if (why) *why = std::string("unexpected character '") + ch + "' in the path";
      out.pieces.clear();
      return false;
    }
  }
  // The order matters: flush adds the pieces of the last command, so it must run before the test
  // for an empty track.
  if (i < data.size() || !flush() || out.pieces.empty()) {
    // Written only into an empty string, so the caller has to pass one to get this message.
    if (why && why->empty()) *why = "malformed path";
    out.pieces.clear();
    return false;
  }
  return true;
}

// Searches the text for the attribute instead of parsing the XML. If the file or the attribute is
// not found, out keeps its old content; if the path is bad, parsePath has emptied it.
bool readTrack(const std::string& mapsDir, int level, Track& out, std::string* why) {
  const std::string file = mapsDir + "/level-" + std::to_string(level) + ".xml";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (why) *why = "no file " + file;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // The data attribute (not e.g. a "metadata" one): preceded by white space.
  size_t pos = 0;
  while ((pos = text.find("data=\"", pos)) != std::string::npos) {
    if (pos > 0 && std::isspace(static_cast<unsigned char>(text[pos - 1]))) break;
    pos += 6;
  }
  if (pos == std::string::npos) {
    if (why) *why = file + " has no data attribute";
    return false;
  }
  const size_t start = pos + 6, end = text.find('"', start);
  if (end == std::string::npos) {
    if (why) *why = file + ": unterminated data attribute";
    return false;
  }
  std::string err;
  if (!parsePath(text.substr(start, end - start), out, &err)) {
    if (why) *why = file + ": " + err;
    return false;
  }
  return true;
}

namespace {
Pt at(const Piece& p, double t) {
  if (!p.curve) return {p.a.x + (p.b.x - p.a.x) * t, p.a.y + (p.b.y - p.a.y) * t};
  const double u = 1 - t;
  return {u * u * p.a.x + 2 * u * t * p.c.x + t * t * p.b.x,
          u * u * p.a.y + 2 * u * t * p.c.y + t * t * p.b.y};
}
}  // namespace

// Walks the track by length and drops a point every step units, plus the exact start and end. step
// must be above 0, or the inner loop would not finish. The last gap may be shorter: lines of 15
// and 10 with step 10 give points at 0, 10, 20 and 25.
std::vector<Pt> sampleTrack(const Track& t, double step) {
  std::vector<Pt> pts;
  if (t.empty()) return pts;
  pts.push_back(t.pieces[0].a);
  // Length walked since the last point. It is kept across pieces, so the spacing does not restart
  // at a joint, and it stays below step between segments.
  double carry = 0;
  for (const Piece& p : t.pieces) {
    // Fine polyline of the piece, then points every `step` along it.
    const int n = 64;
    Pt prev = at(p, 0);
    for (int i = 1; i <= n; ++i) {
      const Pt q = at(p, static_cast<double>(i) / n);
      double seg = std::hypot(q.x - prev.x, q.y - prev.y);
      double used = 0;
      // One segment may hold several points. A segment of length 0 never enters the loop, because
      // carry is below step, so the division by seg is not reached with 0.
      while (carry + (seg - used) >= step) {
        const double need = step - carry;
        used += need;
        const double f = used / seg;
        pts.push_back({prev.x + (q.x - prev.x) * f, prev.y + (q.y - prev.y) * f});
        carry = 0;
      }
      carry += seg - used;
      prev = q;
    }
  }
  pts.push_back(t.pieces.back().b);
  return pts;
}

// Adds the track to the current path without drawing it. The offset is in track units and applied
// before the scale: x = 10 with dx = 5 and s = 2 lands at 30.
void traceTrack(cairo_t* cr, const Track& t, double dx, double dy, double s) {
  if (t.empty()) return;
  auto X = [&](double x) { return (x + dx) * s; };
  auto Y = [&](double y) { return (y + dy) * s; };
  cairo_move_to(cr, X(t.pieces[0].a.x), Y(t.pieces[0].a.y));
  for (const Piece& p : t.pieces) {
    if (!p.curve) {
      cairo_line_to(cr, X(p.b.x), Y(p.b.y));
    } else {
      // A quadratic as the equivalent cubic.
      const double c1x = p.a.x + 2.0 / 3 * (p.c.x - p.a.x), c1y = p.a.y + 2.0 / 3 * (p.c.y - p.a.y);
      // Cairo has no quadratic call. Each cubic control point lies two thirds of the way from its
      // end to the quadratic's: ends 0 and 60 with control 30 give 20 and 40.
      const double c2x = p.b.x + 2.0 / 3 * (p.c.x - p.b.x), c2y = p.b.y + 2.0 / 3 * (p.c.y - p.b.y);
      cairo_curve_to(cr, X(c1x), Y(c1y), X(c2x), Y(c2y), X(p.b.x), Y(p.b.y));
    }
  }
}

std::vector<OverlaySpec> readOverlays(const std::string& mapsDir) {
  // Positions of the level table; sizes and kinds are design data.
  static const struct {
    int level;
    double x, y;
  } table[] = {{2, 0, 127},          {5, 934.2, 0},        {6, -183.9, 31.95},   {6, 325.9, 589.8},
               {6, 1079.6, 411.85},  {8, 0, -12},          {8, 907.65, -20},     {10, 0, 349.85},
               {11, 0, 0},           {11, 957.65, 527.8},  {12, -2, 75.95},      {12, 969.65, -4},
               {13, 0, 0},           {13, 299.9, 563},     {13, 991.6, 0},       {14, 0, 0},
               {14, 951.65, 0},      {15, 0, 0},           {15, 297.9, 567.75},  {15, 1057.6, 425.8},
               {16, 115.95, 189.95}, {16, 959.65, 411.85}, {17, 109, 143},       {17, 167, 609},
               {17, 977, 569},       {18, -40, 114},       {18, 924, 464},       {18, 1023, -52},
               {19, 331.85, 557.8},  {19, 1119.6, 104},    {20, 1127.55, 147.9}, {21, 0, 0},
               {21, 1125.55, 0},     {22, 1005, 398},      {23, 0, 0},           {23, 993.6, 213.9},
               {24, 0, 0},           {24, 1003, 96},       {25, 0, 60}};
  std::vector<OverlaySpec> list;
  std::map<int, int> counts;
  for (const auto& e : table) {
    OverlaySpec o;
    o.level = e.level;
    // Numbers the overlays within a level from 1 in table order. The CSV refers to them by this
    // number, so reordering a level's rows would hand its sizes to the wrong pictures.
    o.k = ++counts[e.level];
    o.x = e.x;
    o.y = e.y;
    // Fallback: a clump reaching from the picture's edge, or a rock inside it.
    o.w = 200;
    o.h = 170;
    const bool edge = e.x <= 0 || e.y <= 0 || e.x > 900 || e.y > 540;
    o.kind = edge ? "foliage" : "rock";
    list.push_back(o);
  }
  // A missing file is no error; the fallback values then stand.
  std::ifstream in(mapsDir + "/overlays.csv");
  std::string line;
  while (in && std::getline(in, line)) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;  // header or comment
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string cell;
    while (std::getline(ls, cell, ',')) f.push_back(cell);
    // Cells 2 and 3 are not used, as positions come from the table. A line ending in the comma
    // before the kind splits into six cells and is skipped, size included.
    if (f.size() < 7) continue;
    const int level = std::atoi(f[0].c_str()), k = std::atoi(f[1].c_str());
    for (auto& o : list) {
      if (o.level != level || o.k != k) continue;
      const double w = std::atof(f[4].c_str()), h = std::atof(f[5].c_str());
      // Width and height are taken together or not at all. Text that is no number reads as 0 and
      // is refused, while the kind is still looked at.
      if (w > 4 && h > 4 && w <= 1400 && h <= 900) {
        o.w = w;
        o.h = h;
      }
      std::string kind = f[6];
      while (!kind.empty() && std::isspace(static_cast<unsigned char>(kind.back()))) kind.pop_back();
      while (!kind.empty() && std::isspace(static_cast<unsigned char>(kind.front()))) kind.erase(0, 1);
      if (kind == "bridge" || kind == "tunnel" || kind == "rock" || kind == "foliage") o.kind = kind;
    }
  }
  return list;
}

}  // namespace ag
