// Level inputs of the generator: each level's track path (read from its level
// file) and the overlay design data.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace ag {

struct Pt {
  double x = 0, y = 0;
};

// One piece of a track path: a straight line (no control point) or a
// quadratic curve from a through c to b.
struct Piece {
  bool curve = false;
  Pt a, c, b;
};

struct Track {
  std::vector<Piece> pieces;
  bool empty() const { return pieces.empty(); }
};

// Reads level-N.xml from the maps folder; false (and *why) if it is missing
// or its path cannot be read.
bool readTrack(const std::string& mapsDir, int level, Track& out, std::string* why);
// Parses a path value (M/L/Q commands, absolute, line feeds ignored).
bool parsePath(const std::string& data, Track& out, std::string* why);
// Points along the track about `step` apart, start first.
std::vector<Pt> sampleTrack(const Track& t, double step);
// Adds the track as a Cairo path, shifted by (dx, dy) and scaled by s.
void traceTrack(cairo_t* cr, const Track& t, double dx, double dy, double s = 1);

// An overlay picture of a level: position (background pixels), size, kind.
struct OverlaySpec {
  int level = 0, k = 0;
  double x = 0, y = 0, w = 0, h = 0;
  std::string kind;  // bridge, tunnel, rock or foliage
};
// The 39 overlays: sizes and kinds from overlays.csv where it has them.
std::vector<OverlaySpec> readOverlays(const std::string& mapsDir);

}  // namespace ag
