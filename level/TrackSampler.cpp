// Turning a level file's path into the track array. Depends only on the
// platform library (log, XML) so that the asset generator can compile it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>

#include "level/Map.h"
#include "platform/Log.h"
#include "platform/Xml.h"
#include "utils/Bezier.h"
#include "utils/DetMath.h"

namespace mv {

namespace {

// A number is an optional minus sign, digits, and an optional decimal point
// with digits. Anything else (exponents, "nan", "+1", "1.") is refused.
bool parseNumber(const std::string& tok, double& out) {
  size_t i = 0;
  if (i < tok.size() && tok[i] == '-') ++i;
  const size_t digitsStart = i;
  // The digits as one whole number, and how many of them follow the point.
  std::uint64_t whole = 0;
  size_t digits = 0, fraction = 0;
  while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9')
    whole = whole * 10 + static_cast<unsigned>(tok[i++] - '0');
  digits = i - digitsStart;
  if (digits == 0) return false;
  if (i < tok.size() && tok[i] == '.') {
    ++i;
    const size_t fracStart = i;
    while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9')
      whole = whole * 10 + static_cast<unsigned>(tok[i++] - '0');
    fraction = i - fracStart;
    if (fraction == 0) return false;
    digits += fraction;
  }
  if (i != tok.size()) return false;
  // Up to 15 digits and 22 after the point, the whole number and the power of
  // ten are both exact doubles, so their quotient is the correctly rounded
  // value, strtod's to the bit; longer numbers go to strtod.
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (digits <= 15 && fraction <= 22) {
    const double v = static_cast<double>(whole) / kTens[fraction];
    out = tok[0] == '-' ? -v : v;
  } else {
    out = std::strtod(tok.c_str(), nullptr);
  }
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
                  std::to_string(count) + " numbers, only " + std::to_string(tokens.size() - cursor) +
                  " left");
    }
    for (int k = 0; k < count; ++k) {
      const std::string& tok = k == 0 ? first : tokens[cursor + static_cast<size_t>(k)];
      if (!parseNumber(tok, out[k])) {
        // A capital inside a token is a command the path does not know (only
        // Q and L get a space put before them).
        const auto letter =
            std::find_if(tok.begin(), tok.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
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

namespace {

// The walk over a path's tokens, one named step per kind of piece. Each step
// returns false with message set when the path is refused.
class PathSampler {
 public:
  // Curves are sampled either each as it is met, or all together after the
  // walk (see Curve), which gives the same points as long as none diverges.
  enum class Curves { AsMet, Together };

  PathSampler(double offsetX, PathReport& report, Curves mode)
      : offsetX_(offsetX), report_(report), walk_{report.tokens, {}}, mode_(mode) {
    arr_.reserve(4096);
    samples_.clear();
  }

  bool run() {
    const std::vector<std::string>& tokens = report_.tokens;
    while (cursor_ < tokens.size()) {
      std::string first = tokens[cursor_];
      if (!takeCommandLetter(first)) return false;
      const bool ok = command_ == 'Q' ? curvePiece(first) : pointOrStraightPiece(first);
      if (!ok) return false;
    }
    if (mode_ == Curves::Together) sampleCurves(0);
    if (!haveCurrent_) return fail("the path is empty");
    // Every refusal says why: a path whose pieces all vanish is one too.
    if (arr_.empty())
      return fail("the path gives no track points (every piece is too short or a curve without steps)");
    return true;
  }

  // Whether a curve sampled together with the others did not converge: its
  // points would have gone, and the walk after it is not the one assumed.
  bool anyDiverged() const {
    return std::any_of(curves_.begin(), curves_.end(), [](const Curve& c) { return c.bezier.diverged; });
  }

  TrackArray& points() { return arr_; }
  const std::string& message() const { return message_; }

 private:
  bool fail(const std::string& what) {
    message_ = what;
    return false;
  }

  // A token that starts with a command letter makes it current and loses it;
  // a lower-case letter or a comma there is refused.
  bool takeCommandLetter(std::string& first) {
    if (first.empty()) return true;
    const char c = first[0];
    if (c >= 'A' && c <= 'Z') {
      if (c != 'M' && c != 'L' && c != 'Q') return failLetter(c);
      command_ = c;
      report_.letters.push_back(c);
      first.erase(0, 1);
    } else if ((c >= 'a' && c <= 'z') || c == ',') {
      return failLetter(c);
    }
    return true;
  }

  // The running totals of the path against the caps, before a piece of that
  // length and number of points is sampled.
  bool withinCaps(double length, size_t points) {
    const std::string at = ", at token " + std::to_string(cursor_ + 1);
    if (++pieces_ > Map::maxPathPieces)
      return fail("the path has more than " + std::to_string(Map::maxPathPieces) + " pieces (the cap)" + at);
    totalLength_ += length;
    if (!(totalLength_ <= Map::maxTrackLength))
      return fail("the track is longer than " + std::to_string(static_cast<long>(Map::maxTrackLength)) +
                  " units (the cap)" + at);
    if (arr_.size() + points > Map::maxTrackPoints)
      return fail("the track has more than " + std::to_string(Map::maxTrackPoints) + " points (the cap)" +
                  at);
    return true;
  }

  bool failLetter(char letter) {
    return fail(std::string("unknown command letter '") + letter + "' at token " +
                std::to_string(cursor_ + 1) + " " + quoted(report_.tokens[cursor_]));
  }

  // M or L: the first pair only sets the start point, every later one is a straight piece.
  bool pointOrStraightPiece(const std::string& first) {
    double v[2];
    if (!walk_.numbers(cursor_, first, command_, 2, v)) return fail(walk_.message);
    if (cursor_ == 0) {
      curX_ = v[0];
      curY_ = v[1];
      haveCurrent_ = true;
      cursor_ += 2;
      return true;
    }
    if (!haveCurrent_) return fail("the path does not begin with a start point (M)");
    if (!straightPiece(v[0], v[1])) return false;
    curX_ = v[0];
    curY_ = v[1];
    cursor_ += 2;
    return true;
  }

  // Points one unit apart from the current point to (ex, ey); the piece before
  // loses its last point and this one its point at the far end.
  bool straightPiece(double ex, double ey) {
    const double px = curX_, py = curY_;
    const double theta = det::atan2(py - ey, px - ex) + std::numbers::pi;
    const double d = det::hypot(px - ex, py - ey);
    if (!(d <= Map::maxPieceLength)) {
      return fail("straight piece to token " + std::to_string(cursor_ + 1) + " is " + std::to_string(d) +
                  " units long, longer than " + std::to_string(static_cast<int>(Map::maxPieceLength)));
    }
    if (!withinCaps(d, static_cast<size_t>(std::ceil(d)))) return false;
    PathPiece piece;
    piece.kind = 'L';
    piece.fromX = px;
    piece.fromY = py;
    piece.toX = ex;
    piece.toY = ey;
    if (!arr_.empty()) arr_.pop_back();
    piece.firstIndex = arr_.size();
    const double c = det::cos(theta), s = det::sin(theta);
    for (int o = 1; o - 1 < d; ++o) {
      const double m = std::min(static_cast<double>(o), d);
      arr_.push_back(TrackPoint{px + c * m + offsetX_, py + s * m, theta});
    }
    if (!arr_.empty()) arr_.pop_back();
    piece.added = arr_.size() - piece.firstIndex;
    report_.pieces.push_back(piece);
    return true;
  }

  // Q: a curve through the control point to the end point, sampled at equal arc steps.
  bool curvePiece(const std::string& first) {
    double v[4];
    if (!walk_.numbers(cursor_, first, command_, 4, v)) return fail(walk_.message);
    if (!haveCurrent_) return fail("the path does not begin with a start point (M)");
    PathPiece piece;
    piece.kind = 'Q';
    piece.fromX = curX_;
    piece.fromY = curY_;
    piece.ctrlX = v[0];
    piece.ctrlY = v[1];
    piece.toX = v[2];
    piece.toY = v[3];
    piece.firstIndex = arr_.size();
    Bezier curve;
    const int n = curve.init(BezierPoint{curX_ + offsetX_, curY_}, BezierPoint{v[0] + offsetX_, v[1]},
                             BezierPoint{v[2] + offsetX_, v[3]}, Map::speed);
    piece.steps = n;
    if (curve.overflow) {
      return fail("curve at token " + std::to_string(cursor_ + 1) +
                  " has coordinates too large for the curve set-up (its terms do not fit in 32 bits)");
    }
    if (n > Map::maxPieceLength) {
      return fail("curve at token " + std::to_string(cursor_ + 1) + " is " +
                  std::to_string(curve.total_length) + " units long, longer than " +
                  std::to_string(static_cast<int>(Map::maxPieceLength)));
    }
    if (!withinCaps(n > 0 ? curve.total_length : 0, static_cast<size_t>(n))) return false;
    // The curve's places in the track, filled once it is sampled; the points
    // a later piece takes back are left out then.
    curves_.push_back(Curve{curve, report_.pieces.size(), piece.firstIndex, samples_.size(), lastCurve_});
    samples_.resize(samples_.size() + static_cast<size_t>(n));
    arr_.resize(arr_.size() + static_cast<size_t>(n));
    if (mode_ == Curves::AsMet) sampleCurves(curves_.size() - 1);
    if (curves_.back().bezier.diverged) {
      // The arc could not be inverted: drop the curve as if it had no steps.
      arr_.resize(piece.firstIndex);
      piece.diverged = true;
      piece.steps = 0;
      pf::log("track: the curve from (" + std::to_string(curX_) + ", " + std::to_string(curY_) + ") to (" +
              std::to_string(v[2]) + ", " + std::to_string(v[3]) + ") does not converge; it adds no points");
    } else if (n > 0) {
      lastCurve_ = curves_.size() - 1;
    }
    piece.added = arr_.size() - piece.firstIndex;
    report_.pieces.push_back(piece);
    curX_ = v[2];
    curY_ = v[3];
    cursor_ += 4;
    return true;
  }

  // A curve of the path, and where its points go.
  struct Curve {
    Bezier bezier;
    size_t piece;        // in the report
    size_t firstIndex;   // its first place in the track
    size_t firstSample;  // its first point in samples_
    size_t before;       // the last curve before it that kept points, or none
  };
  static constexpr size_t none = SIZE_MAX;

  // Samples the curves from `from` on and puts their points in the track:
  // each point still at its place (the track after the curve's pieces only
  // ever took points back from its end and appended), the first one pointing
  // away from the last point of the curve before.
  void sampleCurves(size_t from) {
    std::vector<Bezier*> beziers;
    std::vector<Bezier::Sample*> outs;
    for (size_t i = from; i < curves_.size(); ++i) {
      beziers.push_back(&curves_[i].bezier);
      outs.push_back(samples_.data() + curves_[i].firstSample);
    }
    Bezier::walkCurves(beziers.data(), outs.data(), beziers.size());
    // kept: the track's length once the pieces after the curve had taken back theirs.
    size_t kept = arr_.size(), piece = report_.pieces.size();
    for (size_t i = curves_.size(); i-- > from;) {
      const Curve& c = curves_[i];
      for (; piece > c.piece + 1; --piece) kept = std::min(kept, report_.pieces[piece - 1].firstIndex);
      const size_t n = static_cast<size_t>(c.bezier.step);
      const size_t end = std::min(c.firstIndex + n, kept);
      for (size_t k = 0; c.firstIndex + k < end; ++k) {
        const Bezier::Sample& p = samples_[c.firstSample + k];
        double rotation = p.angle;
        if (k == 0 && c.before != none) {
          const Curve& b = curves_[c.before];
          const Bezier::Sample& m = samples_[b.firstSample + static_cast<size_t>(b.bezier.step) - 1];
          rotation = det::atan2(p.y - m.y, p.x - m.x);
        }
        arr_[c.firstIndex + k] = TrackPoint{p.x, p.y, rotation};
      }
    }
  }

  const double offsetX_;
  PathReport& report_;
  Walker walk_;
  TrackArray arr_;
  std::string message_;
  size_t cursor_ = 0;
  char command_ = 'M';
  bool haveCurrent_ = false;
  double curX_ = 0, curY_ = 0;
  double totalLength_ = 0;  // of the pieces so far, for the caps
  size_t pieces_ = 0;
  const Curves mode_;
  std::vector<Curve> curves_;
  // The curves' points before they go into the track: kept from path to
  // path on each thread, as fresh memory for every path costs more than the
  // copy.
  static thread_local std::vector<Bezier::Sample> samples_;
  // The last curve of this path that appended points: the next curve's first
  // rotation points away from its last point.
  size_t lastCurve_ = none;
};

thread_local std::vector<Bezier::Sample> PathSampler::samples_;

}  // namespace

TrackArray Map::samplePath(const std::string& data, double offsetX, PathReport& report, std::string* error) {
  report = PathReport{};
  auto refuse = [&](const std::string& what) {
    if (error) *error = what;
    return TrackArray{};
  };
  report.tokens = tokenizePath(data);
  if (data.find_first_not_of(" \t\r\n") == std::string::npos) return refuse("the path is empty");
  {
    // The usual case, sampled together; any curve that does not converge, or
    // any refusal, and the path is walked again curve by curve, which is the
    // walk that defines the result.
    PathSampler together(offsetX, report, PathSampler::Curves::Together);
    if (together.run() && !together.anyDiverged()) return std::move(together.points());
  }
  report.letters.clear();
  report.pieces.clear();
  PathSampler sampler(offsetX, report, PathSampler::Curves::AsMet);
  if (!sampler.run()) return refuse(sampler.message());
  return std::move(sampler.points());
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
