// Turning a level file's path into the track array. Depends only on the
// platform library (log, XML) so that the asset generator can compile it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "level/Map.h"
#include "platform/Log.h"
#include "platform/Xml.h"
#include "utils/Bezier.h"

namespace mv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A number is an optional minus sign, digits, and an optional decimal point
// with digits. Anything else (exponents, "nan", "+1", "1.") is refused.
bool parseNumber(const std::string& tok, double& out) {
  size_t i = 0;
  if (i < tok.size() && tok[i] == '-') ++i;
  const size_t digitsStart = i;
  while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9') ++i;
  if (i == digitsStart) return false;
  if (i < tok.size() && tok[i] == '.') {
    ++i;
    const size_t fracStart = i;
    while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9') ++i;
    if (i == fracStart) return false;
  }
  if (i != tok.size()) return false;
  out = std::strtod(tok.c_str(), nullptr);
  return true;
}

std::string quoted(const std::string& tok) {
  std::string shown = tok.size() > 24 ? tok.substr(0, 24) + "..." : tok;
  return "\"" + shown + "\"";
}

struct Walker {
  const std::vector<std::string>& tokens;
  std::string message;

  bool fail(const std::string& what) {
    message = what;
    return false;
  }

  // Reads `count` numbers from the cursor; the first token has had its letter
  // taken off already (passed in as first).
  bool numbers(size_t cursor, const std::string& first, char command, int count, double* out) {
    if (cursor + static_cast<size_t>(count) > tokens.size()) {
      return fail(std::string("command ") + command + " at token " + std::to_string(cursor + 1) + " needs " +
                  std::to_string(count) + " numbers, only " + std::to_string(tokens.size() - cursor) + " left");
    }
    for (int k = 0; k < count; ++k) {
      const std::string& tok = k == 0 ? first : tokens[cursor + static_cast<size_t>(k)];
      if (!parseNumber(tok, out[k])) {
        // A capital inside a token is a command the path does not know (only
        // Q and L get a space put before them).
        const auto letter = std::find_if(tok.begin(), tok.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
        if (letter != tok.end()) {
          return fail(std::string("unknown command letter '") + *letter + "' in token " +
                      std::to_string(cursor + static_cast<size_t>(k) + 1) + " " +
                      quoted(tokens[cursor + static_cast<size_t>(k)]));
        }
        return fail("token " + std::to_string(cursor + static_cast<size_t>(k) + 1) + " " +
                    quoted(tokens[cursor + static_cast<size_t>(k)]) + " is not a number");
      }
      if (!std::isfinite(out[k])) {
        return fail("token " + std::to_string(cursor + static_cast<size_t>(k) + 1) + " " +
                    quoted(tokens[cursor + static_cast<size_t>(k)]) + " is not a finite coordinate");
      }
    }
    return true;
  }
};

}  // namespace

std::vector<std::string> Map::tokenizePath(const std::string& data) {
  std::string text;
  text.reserve(data.size() + data.size() / 8);
  for (char c : data) {
    // Line feeds are not separators: they vanish. A carriage return left by a
    // file saved with CRLF endings goes the same way.
    if (c == '\n' || c == '\r') continue;
    if (c == 'Q' || c == 'L') text.push_back(' ');
    text.push_back(c);
  }
  std::vector<std::string> tokens;
  size_t start = 0;
  while (true) {
    const size_t sp = text.find(' ', start);
    if (sp == std::string::npos) {
      tokens.push_back(text.substr(start));
      break;
    }
    tokens.push_back(text.substr(start, sp - start));
    start = sp + 1;
  }
  return tokens;
}

TrackArray Map::samplePath(const std::string& data, double offsetX, std::string* error) {
  PathReport report;
  return samplePath(data, offsetX, report, error);
}

TrackArray Map::samplePath(const std::string& data, double offsetX, PathReport& report, std::string* error) {
  report = PathReport{};
  report.tokens = tokenizePath(data);
  const std::vector<std::string>& tokens = report.tokens;
  Walker walk{tokens, {}};
  TrackArray arr;
  arr.reserve(4096);

  auto refuse = [&](const std::string& what) {
    if (error) *error = what;
    return TrackArray{};
  };

  if (data.find_first_not_of(" \t\r\n") == std::string::npos) return refuse("the path is empty");

  char command = 'M';
  bool haveCurrent = false;
  // Running totals checked against the caps before a piece is sampled.
  double totalLength = 0;
  size_t pieces = 0;
  auto overCaps = [&](size_t cursor, double length, size_t points, std::string& why) {
    if (++pieces > maxPathPieces) {
      why = "the path has more than " + std::to_string(maxPathPieces) + " pieces (the cap), at token " +
            std::to_string(cursor + 1);
      return true;
    }
    totalLength += length;
    if (!(totalLength <= maxTrackLength)) {
      why = "the track is longer than " + std::to_string(static_cast<long>(maxTrackLength)) +
            " units (the cap), at token " + std::to_string(cursor + 1);
      return true;
    }
    if (arr.size() + points > maxTrackPoints) {
      why = "the track has more than " + std::to_string(maxTrackPoints) + " points (the cap), at token " +
            std::to_string(cursor + 1);
      return true;
    }
    return false;
  };
  double curX = 0, curY = 0;
  // The last point appended by a curve of this path: the next curve's first
  // rotation points away from it.
  bool haveM = false;
  TrackPoint lastCurvePoint;

  size_t cursor = 0;
  while (cursor < tokens.size()) {
    std::string first = tokens[cursor];
    if (!first.empty() && first[0] >= 'A' && first[0] <= 'Z') {
      const char letter = first[0];
      if (letter != 'M' && letter != 'L' && letter != 'Q') {
        return refuse(std::string("unknown command letter '") + letter + "' at token " + std::to_string(cursor + 1) +
                      " " + quoted(tokens[cursor]));
      }
      command = letter;
      report.letters.push_back(letter);
      first.erase(0, 1);
    } else if (!first.empty() && ((first[0] >= 'a' && first[0] <= 'z') || first[0] == ',')) {
      return refuse(std::string("unknown command letter '") + first[0] + "' at token " + std::to_string(cursor + 1) +
                    " " + quoted(tokens[cursor]));
    }

    if (command == 'M' || command == 'L') {
      double v[2];
      if (!walk.numbers(cursor, first, command, 2, v)) return refuse(walk.message);
      if (cursor == 0) {
        curX = v[0];
        curY = v[1];
        haveCurrent = true;
        cursor += 2;
        continue;
      }
      if (!haveCurrent) return refuse("the path does not begin with a start point (M)");
      const double px = curX, py = curY, ex = v[0], ey = v[1];
      const double theta = std::atan2(py - ey, px - ex) + kPi;
      const double d = std::hypot(px - ex, py - ey);
      if (!(d <= maxPieceLength)) {
        return refuse("straight piece to token " + std::to_string(cursor + 1) + " is " + std::to_string(d) +
                      " units long, longer than " + std::to_string(static_cast<int>(maxPieceLength)));
      }
      std::string why;
      if (overCaps(cursor, d, static_cast<size_t>(std::ceil(d)), why)) return refuse(why);
      PathPiece piece;
      piece.kind = 'L';
      piece.fromX = px;
      piece.fromY = py;
      piece.toX = ex;
      piece.toY = ey;
      if (!arr.empty()) arr.pop_back();
      piece.firstIndex = arr.size();
      const double c = std::cos(theta), s = std::sin(theta);
      for (int o = 1; o - 1 < d; ++o) {
        const double m = std::min(static_cast<double>(o), d);
        arr.push_back(TrackPoint{px + c * m + offsetX, py + s * m, theta});
      }
      if (!arr.empty()) arr.pop_back();
      piece.added = arr.size() - piece.firstIndex;
      report.pieces.push_back(piece);
      curX = ex;
      curY = ey;
      cursor += 2;
    } else {
      double v[4];
      if (!walk.numbers(cursor, first, command, 4, v)) return refuse(walk.message);
      if (!haveCurrent) return refuse("the path does not begin with a start point (M)");
      PathPiece piece;
      piece.kind = 'Q';
      piece.fromX = curX;
      piece.fromY = curY;
      piece.ctrlX = v[0];
      piece.ctrlY = v[1];
      piece.toX = v[2];
      piece.toY = v[3];
      piece.firstIndex = arr.size();
      const int n = Bezier::init(BezierPoint{curX + offsetX, curY}, BezierPoint{v[0] + offsetX, v[1]},
                                 BezierPoint{v[2] + offsetX, v[3]}, speed);
      piece.steps = n;
      if (Bezier::overflow) {
        return refuse("curve at token " + std::to_string(cursor + 1) +
                      " has coordinates too large for the curve set-up (its terms do not fit in 32 bits)");
      }
      if (n > maxPieceLength) {
        return refuse("curve at token " + std::to_string(cursor + 1) + " is " + std::to_string(Bezier::total_length) +
                      " units long, longer than " + std::to_string(static_cast<int>(maxPieceLength)));
      }
      std::string why;
      if (overCaps(cursor, n > 0 ? Bezier::total_length : 0, static_cast<size_t>(n), why)) return refuse(why);
      for (int k = 0; k < n; ++k) {
        TrackPoint p;
        if (!Bezier::anchorPoint(k, p.x, p.y, p.rotation)) break;
        if (k == 0 && haveM) p.rotation = std::atan2(p.y - lastCurvePoint.y, p.x - lastCurvePoint.x);
        arr.push_back(p);
      }
      if (Bezier::diverged) {
        // The arc could not be inverted: drop the curve as if it had no steps.
        arr.resize(piece.firstIndex);
        piece.diverged = true;
        piece.steps = 0;
        pf::log("track: the curve from (" + std::to_string(curX) + ", " + std::to_string(curY) + ") to (" +
                std::to_string(v[2]) + ", " + std::to_string(v[3]) + ") does not converge; it adds no points");
      } else if (arr.size() > piece.firstIndex) {
        lastCurvePoint = arr.back();
        haveM = true;
      }
      piece.added = arr.size() - piece.firstIndex;
      report.pieces.push_back(piece);
      curX = v[2];
      curY = v[3];
      cursor += 4;
    }
  }
  if (!haveCurrent) return refuse("the path is empty");
  // Every refusal says why: a path whose pieces all vanish is one too.
  if (arr.empty()) return refuse("the path gives no track points (every piece is too short or a curve without steps)");
  return arr;
}

bool Map::readLevelData(const std::string& xmlText, std::string& data, std::string* error) {
  if (xmlText.size() > maxLevelFileBytes) {
    if (error)
      *error = "the file is " + std::to_string(xmlText.size()) + " bytes, more than " +
               std::to_string(maxLevelFileBytes) + " (the cap)";
    return false;
  }
  pugi::xml_document doc;
  std::string parseError;
  if (!pf::parseXml(xmlText, doc, &parseError)) {
    if (error) *error = "not well-formed XML (" + parseError + ")";
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) {
    if (error) *error = "no root element";
    return false;
  }
  const pugi::xml_attribute attr = root.attribute("data");
  if (!attr) {
    if (error) *error = "the element <" + std::string(root.name()) + "> has no data attribute";
    return false;
  }
  data = attr.value();
  return true;
}

}  // namespace mv
