// Small drawn widgets for the menus' newer controls (settings, page arrows):
// stone plates with a gold rim and a label, built on the platform Button so
// that they take the pointer, hover and focus like every picture button.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Display.h"

namespace mv {

class UiKit {
 public:
  // The game's text font (the embedded TTF).
  static std::shared_ptr<pf::Font> font();
  // A text field centred on x (box of width w), top at y, ignoring the pointer.
  static std::shared_ptr<pf::TextField> label(const std::string& s, int size, unsigned rgb, double x,
                                              double y, double w,
                                              pf::TextField::Align align = pf::TextField::Align::Center);
  // A w x h plate button centred on its origin, showing the label.
  static std::shared_ptr<pf::Button> plateButton(const std::string& text, double w, double h, int textSize);
  // A round button of radius r centred on its origin, showing a glyph.
  static std::shared_ptr<pf::Button> roundButton(const std::string& glyph, double r, int textSize);
  // Stretches a button's hit area about its centre until both its sides are
  // at least minSide screen units (a fingertip on the small screen); the
  // picture stays as it is. Call once the button is placed and scaled.
  static void fingerSized(pf::Button& b, double minSide = 40);
  // Screen box of a region of a full-screen background picture, given in the
  // picture's own 1136x640 units (the picture is scaled to the screen's
  // height and centred across): where a painted title lies.
  static pf::Rect backgroundBox(const pf::Rect& inPicture);
  // What the menu's panels share: a screen-wide dimming cover and, centred on
  // the screen, a box in units of a 640-high screen holding the window frame
  // (a plain rounded plate where the frame picture is missing). Both are added
  // to panel; returns the frame picture (its image null when missing).
  static std::shared_ptr<pf::Bitmap> panelFrame(pf::Node& panel, std::shared_ptr<pf::Shape>* cover,
                                                pf::NodePtr* box);
};

// An on/off switch: a plate that reads "ON" or "OFF"; a click flips it and
// calls onChange with the new state.
class Toggle : public pf::Node {
 public:
  Toggle(double w, double h, bool on, std::function<void(bool)> onChange);
  void set(bool on);  // without calling onChange
  bool isOn() const { return on_; }
  std::shared_ptr<pf::Button> onBtn, offBtn;

 private:
  bool on_ = false;
  std::function<void(bool)> onChange_;
};

// A horizontal slider from 0 to 1: a press or drag on the track sets the
// value; onChange gets every new value, onRelease the final one. The track's
// strip is a button, so the keyboard highlight can stand on it and step it.
class Slider : public pf::Node {
 public:
  Slider(double w, double value, std::function<void(double)> onChange, std::function<void(double)> onRelease);
  ~Slider() override;
  void set(double v);  // without callbacks
  double value() const { return value_; }
  // Moves the value a tenth toward dir's sign (a key's step), with both callbacks.
  void step(int dir);
  static constexpr double keyStep = 0.1;
  std::shared_ptr<pf::Shape> track, fill, knob;
  std::shared_ptr<pf::Button> handle;  // the strip over the track that takes presses
  double trackWidth = 0;

 private:
  void follow(double stageX);
  void endDrag();
  double value_ = 0;
  std::function<void(double)> onChange_, onRelease_;
  pf::ListenerId moveId_ = 0, upId_ = 0;
};

}  // namespace mv
