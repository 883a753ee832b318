/*
 * Draws one modal dialog on the stage and turns keys and pointer events into a single answer.
 * openAlert builds a tree of nodes and keeps it in the box that current() holds; a non-null box is
 * what "a dialog is up" means to the other functions. alertKey and alertPointer move the highlight
 * in that box or end it through finish, which takes the tree off the stage and passes the chosen
 * index to the callback. Input arriving with no dialog up is ignored.
 */
#include "platform/Alert.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/App.h"
#include "platform/Display.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/Trace.h"

namespace pf {

namespace {

// The game's stone and gold, as its menus' panels and plates are drawn.
constexpr unsigned kRim = 0xC9A24A, kRimHot = 0xFFE08A, kStone = 0x3B3328, kStoneDark = 0x2A241C;
constexpr unsigned kText = 0xFFE9A0, kFrame = 0xFFD040;
constexpr double kButtonW = 150, kButtonH = 56, kButtonGap = 40, kRimW = 4;

// The game's own font when its data is there (the shell also runs without
// it), else a common system font.
std::shared_ptr<Font> alertFont() {
  // The search runs once, at the first label; a failed search is remembered too, so the log line
  // appears once and later labels also get a null font.
  static std::shared_ptr<Font> font = [] {
    for (const std::string& path : {dataPath() + "assets/fonts/Ovrelda.ttf",
                                    std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
                                    std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}) {
      std::ifstream in(filePath(path), std::ios::binary);
      if (!in) continue;
      std::ostringstream ss;
      ss << in.rdbuf();
      if (auto f = Font::fromBytes(ss.str())) return f;
    }
    log("Alert: no font found; the dialog shows no words");
    return std::shared_ptr<Font>();
  }();
  return font;
}

std::shared_ptr<TextField> label(const std::string& text, int size, double cx, double y, double w) {
  auto t = std::make_shared<TextField>(alertFont(), size, kText);
  t->setAlign(TextField::Align::Center);
  t->setWidth(w);
  t->setText(text);
  // cx is the middle of the text box, while x is its left edge.
  t->x = cx - w / 2;
  t->y = y;
  t->mouseEnabled = false;
  return t;
}

// buttons and frames run in parallel: the same index names a button, its frame and the answer
// given to done. highlight is -1 when there are no buttons.
struct AlertBox {
  std::shared_ptr<Node> root;
  std::vector<std::shared_ptr<Button>> buttons;
  std::vector<std::shared_ptr<Node>> frames;  // the highlight's frame round each button
  std::function<void(int)> done;
  int highlight = 0;
  // The button the pointer went down on, kept until the release.
  std::shared_ptr<Button> pressed;
};

std::unique_ptr<AlertBox>& current() {
  static std::unique_ptr<AlertBox> box;
  return box;
}

void showHighlight(AlertBox& b) {
  for (size_t i = 0; i < b.buttons.size(); ++i) {
    b.buttons[i]->highlighted = static_cast<int>(i) == b.highlight;
    if (i < b.frames.size()) b.frames[i]->visible = b.buttons[i]->highlighted;
  }
}

// A gold rim round a stone face, as the menus' plates.
std::shared_ptr<Node> plate(double x, double y, double w, double h, double r, unsigned rim, unsigned stone) {
  auto n = std::make_shared<Node>();
  n->addChild(Shape::roundRect(x, y, w, h, r, r, rim, 1));
  // Both the inset and the smaller corner radius use kRimW, so the rim keeps its width round the
  // corners.
  n->addChild(
      Shape::roundRect(x + kRimW, y + kRimW, w - 2 * kRimW, h - 2 * kRimW, r - kRimW, r - kRimW, stone, 1));
  return n;
}

// The keyboard highlight's frame, the one the game's screens draw.
std::shared_ptr<Node> frame(double w, double h) {
  constexpr double line = 4, gap = 3;
  // The origin is the button's centre. For a 150 by 56 button the frame starts at -82, -35 and
  // measures 164 by 70, leaving 3 units of gap inside a 4 unit line.
  const double x0 = -w / 2 - gap - line, y0 = -h / 2 - gap - line;
  const double fw = w + 2 * (gap + line), fh = h + 2 * (gap + line);
  auto n = std::make_shared<Node>();
  n->mouseEnabled = false;
  n->addChild(Shape::rect(x0, y0, fw, line, kFrame, 1));
  n->addChild(Shape::rect(x0, y0 + fh - line, fw, line, kFrame, 1));
  n->addChild(Shape::rect(x0, y0, line, fh, kFrame, 1));
  n->addChild(Shape::rect(x0 + fw - line, y0, line, fh, kFrame, 1));
  return n;
}

void finish(int choice) {
  // The box leaves current() before the callback runs, so done may open another alert at once, and
  // a second finish finds nothing to answer.
  std::unique_ptr<AlertBox> box = std::move(current());
  if (!box) return;
  box->root->removeFromParent();
  if (box->done) box->done(choice);
}

std::shared_ptr<Button> makeButton(const std::string& text) {
  auto face = [&](unsigned rim, unsigned stone) {
    // Drawn round the origin, so a button's x and y place its centre and scaling keeps it there.
    return plate(-kButtonW / 2, -kButtonH / 2, kButtonW, kButtonH, 24, rim, stone);
  };
  auto b = std::make_shared<Button>(face(kRim, kStone), face(kRimHot, kStone), face(kRimHot, kStoneDark),
                                    face(kRim, kStone));
  b->addChild(label(text, 26, 0, -17, kButtonW));
  return b;
}

Button* buttonAt(AlertBox& b, double x, double y) {
  // The point goes through each button's own transform, so the dialog's scale and position need no
  // handling here.
  for (auto& btn : b.buttons)
    if (btn->hitsGeometry(btn->globalToLocal({x, y}))) return btn.get();
  return nullptr;
}

}  // namespace

void openAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               std::function<void(int)> done) {
  if (current()) {
    // One dialog at a time: a second request while one is up is dismissed.
    log("Alert \"" + title + "\" while another is up: dismissed");
    if (done) done(-1);
    return;
  }
  auto box = std::make_unique<AlertBox>();
  box->done = std::move(done);
  const double fw = stage().frameWidth, fh = stage().frameHeight;
  box->root = std::make_shared<Node>();
  box->root->name = "alert";
  // Covers the whole frame: nothing under the dialog reacts.
  auto cover = Shape::rect(0, 0, fw, fh, 0x000000, 1);
  cover->alpha = 0.55;
  box->root->addChild(cover);
  // Sized for the frame's height, never smaller than fingers need on the small screen.
  const double k = std::clamp(fh / 640, 0.75, 2.0);
  const double pw = std::min(fw - 40, 600.0 * k), ph = 260 * k;
  const double cx = fw / 2, top = (fh - ph) / 2;
  box->root->addChild(plate(cx - pw / 2, top, pw, ph, 36 * k, kRim, kStone));
  // The title names the dialog for the log and the trace; the player reads
  // the message, a line at a time.
  box->root->addChild(label(message, static_cast<int>(28 * k), cx, top + 34 * k, pw - 40 * k));
  const double rowW = buttons.size() * kButtonW + (buttons.size() - 1) * kButtonGap;
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto b = makeButton(buttons[i]);
    b->setScale(k);
    // Centres the row on cx. Two buttons at scale 1 make a row 340 wide, with centres 95 to the
    // left and right of cx.
    b->x = cx + (-rowW / 2 + kButtonW / 2 + i * (kButtonW + kButtonGap)) * k;
    b->y = top + ph - (30 + kButtonH / 2) * k;
    auto f = frame(kButtonW, kButtonH);
    // As a child of the button, the frame follows its position and scale.
    b->addChild(f);
    box->root->addChild(b);
    box->buttons.push_back(b);
    box->frames.push_back(f);
  }
  // The harmless answer first: the last button (NO).
  box->highlight = buttons.empty() ? -1 : static_cast<int>(buttons.size()) - 1;
  showHighlight(*box);
  stage().addChild(box->root);
  trace("alertOpen", {{"title", jsonString(title)}, {"highlight", jsonInt(box->highlight)}});
  current() = std::move(box);
}

bool alertShowing() { return current() != nullptr; }

int alertHighlight() { return current() ? current()->highlight : -1; }

void alertKey(int keyCode) {
  AlertBox* b = current().get();
  if (!b) return;
  const int n = static_cast<int>(b->buttons.size());
  switch (keyCode) {
    case SDLK_LEFT:
      if (b->highlight > 0) --b->highlight;
      break;
    case SDLK_RIGHT:
      if (b->highlight < n - 1) ++b->highlight;
      break;
    case SDLK_TAB:
      // Tab wraps from the last button to the first, while the arrows stop at the ends. The test
      // on n avoids a remainder by zero.
      if (n > 0) b->highlight = (b->highlight + 1) % n;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
      // finish destroys the box b points to, so the answering cases return before the highlight is
      // redrawn below.
      finish(b->highlight);
      return;
    case SDLK_ESCAPE:
      // Escape gives the last button's index, or -1 without buttons; KeyBack dismisses with -1
      // whatever the buttons are.
      finish(n - 1);
      return;
    case KeyBack:
      finish(-1);
      return;
    default:
      return;
  }
  showHighlight(*b);
  trace("alertHighlight", {{"highlight", jsonInt(b->highlight)}});
}

void alertPointer(double x, double y, bool press, bool release) {
  AlertBox* b = current().get();
  if (!b) return;
  Button* over = buttonAt(*b, x, y);
  // Hovering moves the same highlight the keys move; leaving the buttons keeps it where it was.
  if (over) {
    for (size_t i = 0; i < b->buttons.size(); ++i)
      if (b->buttons[i].get() == over && b->highlight != static_cast<int>(i)) {
        b->highlight = static_cast<int>(i);
        showHighlight(*b);
      }
  }
  if (press) b->pressed = over ? std::static_pointer_cast<Button>(over->shared_from_this()) : nullptr;
  if (release) {
    // Moving the pointer out clears the press even when the release misses, and keeps the button
    // alive while finish destroys the box.
    auto pressed = std::move(b->pressed);
    // Only a release over the button that was pressed counts. The loop above has already set
    // highlight to that button's index.
    if (pressed && pressed.get() == over) finish(b->highlight);
  }
}

}  // namespace pf
