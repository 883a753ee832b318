// The level's progress bar in the top-left corner: a fill and a rolling
// marker eased toward the fraction of the level already matched.
#pragma once

#include <memory>

#include "platform/Display.h"

namespace mv {

class PowBar : public pf::Node {
 public:
  struct Per {
    double num = 0;
  };

  PowBar();
  ~PowBar() override;

  std::shared_ptr<pf::Bitmap> barBg;
  // x runs from minus its width (empty) to 0 (full); nothing masks it.
  std::shared_ptr<pf::Bitmap> barFill;
  // The marker container at y = 23 and its centred picture.
  std::shared_ptr<pf::Node> progressMarker;
  std::shared_ptr<pf::Bitmap> markerBitmap;
  // The fraction now shown; the tween drives num.
  Per fwPer;

  // Shows per (0..1); eased over 0.4 s, or at once when dr is set.
  void setPer(double per, bool dr = false);
  // Draws fwPer.num.
  void update();
  // End of the tween.
  void complete();
};

}  // namespace mv
