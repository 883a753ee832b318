// The game's own sin, cos, atan2 and log. The C libraries of the desktop
// and the browser builds may round these differently in the last bit, and
// one bit is enough for a replay to part ways; these use only + - * / and
// exact steps (frexp, ldexp, nearbyint, fmod), which IEEE arithmetic gives
// the same everywhere. Game logic uses them; drawing may keep std::.
#pragma once

namespace mv::det {

double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);
double log(double x);
// sqrt(x * x + y * y): sqrt is exact in IEEE, hypot is not required to be.
double hypot(double x, double y);

}  // namespace mv::det
