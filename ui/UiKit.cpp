/*
 * Draws the menus' controls from plain shapes and text; only the panel frame uses a picture. Plate
 * and round buttons are built as three complete drawings, one per pointer state, plus an invisible
 * hit shape. Toggle stacks two such plates and shows one at a time; Slider lays an invisible
 * button over its drawn track and follows the pointer through stage listeners while pressed. In
 * both, set changes the look silently and the callbacks come from the input paths. The remaining
 * helpers fit hit areas, painted regions and panels to the screen's size.
 */
#include "ui/UiKit.h"

#include <algorithm>
#include <cmath>

#include "core/Assets.h"
#include "core/DeviceProfile.h"

namespace mv {

namespace {

constexpr unsigned kRim = 0xC9A24A;      // gold rim
constexpr unsigned kRimOver = 0xFFE08A;  // brighter rim under the pointer
constexpr unsigned kStone = 0x3B3328;    // plate
constexpr unsigned kStoneDown = 0x2A241C;
constexpr unsigned kText = 0xFFE9A0;
constexpr double kRimWidth = 3;

// One look of a plate: rim, stone and label; dy pushes the label down when pressed.
pf::NodePtr plate(const std::string& text, double w, double h, int textSize, unsigned rim, unsigned stone,
                  double dy) {
  auto n = std::make_shared<pf::Node>();
  // Low plates get a smaller corner: a height of 20 gives 20, and from 28 up it stays 28.
  const double r = std::min(h, 28.0);
  n->addChild(pf::Shape::roundRect(-w / 2, -h / 2, w, h, r, r, rim, 1));
  // Drawn over the rim and 3 units smaller on each side: a 200 x 50 plate gets a 194 x 44 stone,
  // and what is left around it shows as the rim.
  n->addChild(pf::Shape::roundRect(-w / 2 + kRimWidth, -h / 2 + kRimWidth, w - 2 * kRimWidth,
                                   h - 2 * kRimWidth, r - kRimWidth, r - kRimWidth, stone, 1));
  auto t = UiKit::label(text, textSize, kText, 0, 0, w - 2 * kRimWidth);
  t->y = -t->textHeight() / 2 + dy;
  n->addChild(t);
  return n;
}

pf::NodePtr disc(const std::string& glyph, double radius, int textSize, unsigned rim, unsigned stone,
                 double dy) {
  auto n = std::make_shared<pf::Node>();
  n->addChild(pf::Shape::circle(0, 0, radius, rim, 1));
  n->addChild(pf::Shape::circle(0, 0, radius - kRimWidth, stone, 1));
  auto t = UiKit::label(glyph, textSize, kText, 0, 0, 2 * radius);
  t->y = -t->textHeight() / 2 + dy;
  n->addChild(t);
  return n;
}

}  // namespace

std::shared_ptr<pf::Font> UiKit::font() { return Assets::getFont("assets/fonts/Ovrelda.ttf"); }

std::shared_ptr<pf::TextField> UiKit::label(const std::string& s, int size, unsigned rgb, double x, double y,
                                            double w, pf::TextField::Align align) {
  auto t = std::make_shared<pf::TextField>(font(), size, rgb);
  t->setAlign(align);
  t->setWidth(w);
  t->setText(s);
  t->x = x - w / 2;
  t->y = y;
  t->mouseEnabled = false;
  t->mouseChildren = false;
  return t;
}

std::shared_ptr<pf::Button> UiKit::plateButton(const std::string& text, double w, double h, int textSize) {
  // Kept apart from the three looks, so that fingerSized can stretch it without changing them.
  auto hit = pf::Shape::rect(-w / 2, -h / 2, w, h, 0, 0);
  return std::make_shared<pf::Button>(plate(text, w, h, textSize, kRim, kStone, 0),
                                      plate(text, w, h, textSize, kRimOver, kStone, 0),
                                      plate(text, w, h, textSize, kRimOver, kStoneDown, 2), hit);
}

std::shared_ptr<pf::Button> UiKit::roundButton(const std::string& glyph, double r, int textSize) {
  auto hit = pf::Shape::circle(0, 0, r, 0, 0);
  return std::make_shared<pf::Button>(disc(glyph, r, textSize, kRim, kStone, 0),
                                      disc(glyph, r, textSize, kRimOver, kStone, 0),
                                      disc(glyph, r, textSize, kRimOver, kStoneDown, 2), hit);
}

Toggle::Toggle(double w, double h, bool on, std::function<void(bool)> onChange)
    : onChange_(std::move(onChange)) {
  onBtn = UiKit::plateButton("ON", w, h, static_cast<int>(h * 0.5));
  offBtn = UiKit::plateButton("OFF", w, h, static_cast<int>(h * 0.5));
  offBtn->alpha = 0.75;
  addChild(onBtn);
  addChild(offBtn);
  // set runs before the callback, so isOn() already gives the new state inside it.
  onBtn->on(pf::ev::Click, [this](pf::Event&) {
    set(false);
    if (onChange_) onChange_(false);
  });
  offBtn->on(pf::ev::Click, [this](pf::Event&) {
    set(true);
    if (onChange_) onChange_(true);
  });
  set(on);
}

void Toggle::set(bool on) {
  on_ = on;
  onBtn->visible = on;
  offBtn->visible = !on;
}

Slider::Slider(double w, double value, std::function<void(double)> onChange,
               std::function<void(double)> onRelease)
    : trackWidth(w), onChange_(std::move(onChange)), onRelease_(std::move(onRelease)) {
  constexpr double kTrackH = 10, kKnobR = 15;
  track = pf::Shape::roundRect(0, -kTrackH / 2, w, kTrackH, kTrackH, kTrackH, 0x1E1912, 1);
  fill = pf::Shape::roundRect(0, -kTrackH / 2, w, kTrackH, kTrackH, kTrackH, kRim, 1);
  knob = pf::Shape::circle(0, 0, kKnobR, kRimOver, 1);
  // A generous strip over the whole track takes presses (the knob is small).
  auto strip = [w] { return pf::Shape::rect(-kKnobR, -kKnobR - 4, w + 2 * kKnobR, 2 * kKnobR + 8, 0, 0); };
  // Each strip is 38 high and reaches 15 past both ends of the track, so the knob can be grabbed
  // at 0 and 1 as well. It is added last, above the drawn parts.
  handle = std::make_shared<pf::Button>(strip(), strip(), strip(), strip());
  for (auto* s : {&track, &fill, &knob}) (*s)->mouseEnabled = false;
  addChild(track);
  addChild(fill);
  addChild(knob);
  addChild(handle);
  handle->on(pf::ev::MouseDown, [this](pf::Event& e) {
    follow(e.stageX);
    // Move and release are heard on the stage, so a drag goes on after the pointer leaves the
    // strip. The zero ids keep a second press from registering them twice.
    if (moveId_ == 0)
      moveId_ = pf::stage().on(pf::ev::MouseMove, [this](pf::Event& ev) { follow(ev.stageX); });
    if (upId_ == 0) upId_ = pf::stage().on(pf::ev::MouseUp, [this](pf::Event&) { endDrag(); });
  });
  set(value);
}

Slider::~Slider() {
  // Both listeners capture this, so a slider destroyed in the middle of a drag has to take them
  // off the stage.
  if (moveId_) pf::stage().off(pf::ev::MouseMove, moveId_);
  if (upId_) pf::stage().off(pf::ev::MouseUp, upId_);
}

void Slider::set(double v) {
  value_ = std::clamp(v, 0.0, 1.0);
  knob->x = value_ * trackWidth;
  fill->box.w = std::max(0.0, value_ * trackWidth);
  fill->visible = value_ > 0.01;
}

void Slider::step(int dir) {
  if (dir == 0) return;
  // To the next whole tenth that way, so that ten steps from anywhere reach an end.
  const double at = value_ / keyStep;
  // From 0.34, up gives 0.4 and down gives 0.3. The 1e-6 absorbs rounding: 0.3 / 0.1 comes out
  // just below 3, and a bare floor would land on 0.3 again instead of 0.4.
  const double tenths = dir > 0 ? std::floor(at + 1e-6) + 1 : std::ceil(at - 1e-6) - 1;
  const double v = std::clamp(tenths * keyStep, 0.0, 1.0);
  // At an end the clamp gives the same value back, and neither callback runs.
  if (v == value_) return;
  set(v);
  if (onChange_) onChange_(value_);
  if (onRelease_) onRelease_(value_);
}

void Slider::follow(double stageX) {
  const double lx = globalToLocal({stageX, 0}).x;
  const double v = std::clamp(lx / trackWidth, 0.0, 1.0);
  // Dragging on beyond an end clamps to the value already set, so onChange is not repeated.
  if (v == value_) return;
  set(v);
  if (onChange_) onChange_(value_);
}

void Slider::endDrag() {
  if (moveId_) pf::stage().off(pf::ev::MouseMove, moveId_);
  if (upId_) pf::stage().off(pf::ev::MouseUp, upId_);
  // Zero marks the listeners as gone: the next press registers them anew and the destructor leaves
  // them alone. onRelease follows even if the press changed nothing.
  moveId_ = upId_ = 0;
  if (onRelease_) onRelease_(value_);
}

void UiKit::fingerSized(pf::Button& b, double minSide) {
  if (!b.hitState) return;
  pf::Node& hit = *b.hitState;
  // Measured in screen units through every parent's scale, which is why the button must already be
  // in its place.
  const pf::Rect r = hit.boundsThrough(b.globalTransform() * hit.localTransform());
  const double side = std::min(r.w, r.h);
  if (side <= 0 || side >= minSide) return;
  // One factor serves both axes: an 80 x 20 area with minSide 40 becomes 160 x 40. A second call
  // then finds the side large enough and changes nothing.
  hit.setScale(hit.scaleX * minSide / side);
}

pf::Rect UiKit::backgroundBox(const pf::Rect& r) {
  constexpr double kPictureW = 1136, kPictureH = 640;  // the generator's background size
  const double k = DeviceProfile::gameHeight / kPictureH;
  // Negative where the screen is narrower than the scaled picture: at 480 x 320, k is 0.5 and left
  // is (480 - 568) / 2 = -44, so x = 100 in the picture lands at 6.
  const double left = (DeviceProfile::gameWidth - kPictureW * k) / 2;
  return {left + r.x * k, r.y * k, r.w * k, r.h * k};
}

// cover and box are both written without a check, so neither may be null. A 480 x 320 screen
// scales the box by min(0.83, 0.71) = 0.71 where the plain rule would give 0.5.
std::shared_ptr<pf::Bitmap> UiKit::panelFrame(pf::Node& panel, std::shared_ptr<pf::Shape>* cover,
                                              pf::NodePtr* box) {
  constexpr double kDesignHeight = 640;  // the panels are laid out for a 640-high screen
  *cover = pf::Shape::rect(0, 0, DeviceProfile::gameWidth, DeviceProfile::gameHeight, 0x000000, 0.55);
  panel.addChild(*cover);
  *box = std::make_shared<pf::Node>();
  (*box)->x = DeviceProfile::gameWidth / 2;
  (*box)->y = DeviceProfile::gameHeight / 2;
  // The small screen's panel fills more of it, so that its text stays readable.
  const double gw = DeviceProfile::gameWidth, gh = DeviceProfile::gameHeight;
  (*box)->setScale(gh < 480 ? std::min(gw / 580, gh / 450) : gh / kDesignHeight);
  // Added after the cover, so the box and its contents are drawn above the dimming.
  panel.addChild(*box);
  auto pic = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData("windowBG.png"), true);
  if (pic->image) {
    // A small-set frame is half size: bring it back to the panel's units.
    pic->setScale(1 / DeviceProfile::imageScale());
    // Uses the scale set just above, so that has to come first: a picture 300 wide at image scale
    // 0.5 is doubled and starts at -300.
    pic->x = -pic->image->width() * pic->scaleX / 2.0;
    pic->y = -pic->image->height() * pic->scaleY / 2.0;
  } else {
    (*box)->addChild(pf::Shape::roundRect(-280, -220, 560, 440, 40, 40, 0x3A2A1A, 0.95));
  }
  (*box)->addChild(pic);
  return pic;
}

}  // namespace mv
