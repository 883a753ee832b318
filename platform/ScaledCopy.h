// A big opaque picture drawn upright at another scale (a background fitted to
// a window larger than the game's frame) is resampled once and then copied
// frame after frame, instead of sampled bilinearly on every present.
#pragma once

struct SDL_Surface;

namespace pf {

class Image;
struct SoftQuad;

// Draws q (no blending) as softwareBlit would, from a copy kept of that very
// quad on a target of that size; false when q is not such a case (turned, at
// the picture's own size, small, translucent, or not drawn the same way the
// time before), and the caller draws it the usual way. With clear, the
// target's clear to opaque black is still to be done: the copy does it in
// the same pass, black where the picture does not reach.
bool drawScaledCopy(SDL_Surface* dst, const Image& image, const SoftQuad& q, bool smooth, bool clear = false);
// Lets the kept copies go (e.g. when the target goes).
void forgetScaledCopies();

}  // namespace pf
