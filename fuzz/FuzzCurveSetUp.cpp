// libFuzzer target: the curve set-up and sampling with any coordinates, the
// large ones above all. The bytes give six coordinates, each scaled over a
// range from units to far beyond 32 bits; the curve must be set up without
// undefined behaviour (the sanitizers watch) and then either be refused or
// give a bounded number of finite points. The same numbers also go through
// the path reader as text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "level/Map.h"
#include "utils/Bezier.h"

namespace {

// 5 bytes a coordinate: a 32-bit mantissa and a power of ten from 0 to 15.
double coordinate(const uint8_t* p) {
  std::int32_t m = 0;
  std::memcpy(&m, p, 4);
  const int exponent = p[4] % 16;
  return static_cast<double>(m) / 65536.0 * std::pow(10.0, exponent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 30) return 0;
  double v[6];
  for (int k = 0; k < 6; ++k) v[k] = coordinate(data + 5 * k);
  mv::Bezier curve;
  const int n = curve.init({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, mv::Map::speed);
  if (n < 0) std::abort();
  if (curve.overflow && n != 0) std::abort();
  // Sample a few points only: a huge valid curve may have many steps.
  for (int k = 0; k < n && k < 64; ++k) {
    double x = 0, y = 0, a = 0;
    if (!curve.anchorPoint(k, x, y, a)) std::abort();
  }
  char path[512];
  std::snprintf(path, sizeof path, "M%.4f %.4fQ%.4f %.4f %.4f %.4f", v[0], v[1], v[2], v[3], v[4], v[5]);
  std::string error;
  const mv::TrackArray track = mv::Map::samplePath(path, 0, &error);
  if (track.size() > mv::Map::maxTrackPoints) std::abort();
  if (track.empty() && error.empty()) std::abort();  // every refusal says why
  return 0;
}
