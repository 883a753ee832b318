#include "menu/StageSelector.h"

#include <algorithm>
#include <cstdio>

#include "balls/InGameBase.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "core/Services.h"
#include "core/SoundManager.h"
#include "events/GameEvent.h"
#include "platform/Aside.h"
#include "platform/Trace.h"
#include "platform/Tween.h"
#include "ui/UiKit.h"
#include "utils/Tools.h"

namespace mv {

namespace {

constexpr int kLastPlayableLevel = 25;
constexpr int kFirstBonusThumb = 26;  // 26-30 are open but never shown
// Each frame the follower closes this share of its distance to the strip.
constexpr double kFollowDivisor = 1.8;
// Strip-minus-follower beyond this counts as a flick.
constexpr double kFlickSpeed = 3;

std::string thumbName(int level) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "th%04d.png", level);
  return buf;
}

}  // namespace

std::vector<std::string> StageSelector::thumbnailNames() {
  std::vector<std::string> names;
  for (int level = 1; level <= pageCount * perPage; ++level) names.push_back(thumbName(level));
  return names;
}

StageSelector::StageSelector() {
  visible = true;  // the menu hides it at once; no screen change to report yet

  bg = std::make_shared<pf::Node>();
  auto pic = Tools::createScreenBackground("stageSelector.jpg");
  bg->addChild(pic);
  addChild(bg);

  if (DeviceProfile::device == "iPad2") {
    oriX = 130, oriY = 280, stripScale_ = 1;
  } else if (DeviceProfile::device == "iPad3") {
    oriX = 130, oriY = 560, stripScale_ = 2;
  } else if (DeviceProfile::device == "iPhone4" || DeviceProfile::device == "iPhone5") {
    oriX = 120, oriY = 240, stripScale_ = 1;
  } else {
    oriX = 0, oriY = 240, stripScale_ = 1;
  }
  // The small set's thumbnails are half size: so are the gaps and the row.
  const double u = DeviceProfile::imageScale();
  oriY *= u;

  thumbLayer = std::make_shared<pf::Node>();
  thumbLayer->y = oriY;
  thumbLayer->setScale(stripScale_);
  addChild(thumbLayer);

  double pageWidth = 0;
  for (int p = 0; p < pageCount; ++p) {
    auto page = std::make_shared<pf::Node>();
    double thW = 0, thH = 0;
    for (int j = 0; j < perPage; ++j) {
      const int level = p * perPage + j + 1;
      const std::string name = thumbName(level);
      auto th = std::make_shared<ThumbBTN>(Tools::createButton({name, name, name, name}));
      th->level = level;
      if (thW <= 0) {
        thW = th->width();
        thH = th->height();
      }
      if (thWidth < 0) thWidth = th->width();
      th->x = (j % 3) * (thW + thumbGap * u);
      th->y = (j / 3) * (thH + thumbGap * u);
      th->homeX = th->x;
      ThumbBTN* raw = th.get();
      if (th->btn) th->btn->on(pf::ev::Click, [this, raw](pf::Event&) { HHH(*raw); });
      page->addChild(th);
      thumbButtons.push_back(th);
    }
    if (p == 0) pageWidth = page->width();
    page->x = p * (pageWidth + pageGap * u);
    thumbLayer->addChild(page);
  }
  grpWid = pageWidth;
  if (thWidth > 0) {
    // Thumbnails are centred on their origins, hence the half thumbnail.
    oriX = thWidth * stripScale_ / 2 + (DeviceProfile::gameWidth - grpWid * stripScale_) / 2;
  }
  thumbLayer->x = oriX;
  if (thumbButtons.size() > 3) {
    const pf::Rect row2 = thumbButtons[3]->boundsInParent();
    stripBottom_ = oriY + (row2.y + row2.h) * stripScale_;
    stripMiddle_ = oriY + (row2.y + row2.h - thumbButtons[0]->height()) / 2 * stripScale_;
  }
  createPaging();

  // Clamped into 0..29 where it is read: no stored value can lock level 1.
  const int cleared = Progress::clearedNum(Progress::store.get());
  const int openTo = std::clamp(cleared + 1, 0, static_cast<int>(thumbButtons.size()));
  for (int k = 0; k < openTo; ++k) thumbButtons[k]->setLock(false);
  for (size_t k = kFirstBonusThumb - 1; k < thumbButtons.size(); ++k) {
    thumbButtons[k]->setLock(false);
    thumbButtons[k]->visible = false;
  }
  // The last level alone on its page: in the page's middle rather than in a
  // corner beside five empty slots.
  if (thumbButtons.size() >= static_cast<size_t>(kLastPlayableLevel) && thumbButtons.size() > 4) {
    ThumbBTN& last = *thumbButtons[kLastPlayableLevel - 1];
    last.x = last.homeX = thumbButtons[1]->x;
    last.y = (thumbButtons[0]->y + thumbButtons[4]->y) / 2;
  }
  refreshMarks();
}

void StageSelector::refreshMarks() {
  const int cleared = Progress::clearedNum(Progress::store.get());
  for (auto& th : thumbButtons) {
    const bool done = th->level <= std::min(cleared, kLastPlayableLevel);
    th->setCleared(done, done ? Progress::bestScore(Progress::store.get(), th->level) : -1);
  }
}

pf::Rect StageSelector::titleBox() const {
  // "CHOOSE A STAGE" as the background picture paints it (a 1136x640 picture
  // scaled to the height and centred across).
  return UiKit::backgroundBox({300, 30, 540, 70});
}

void StageSelector::goBack() {
  highlightLevel = 0;
  nav.clear();
  deActivate();
  hide();
}

StageSelector::~StageSelector() {
  deActivate();
  pf::Tweens::stopTarget(thumbLayer.get());
}

void StageSelector::activate() {
  if (frameId_ == 0) frameId_ = pf::stage().onFrame([this] { loop(); });
  if (touchId_ == 0) touchId_ = on(pf::ev::MouseDown, [this](pf::Event& e) { onTouch(e); });
}

void StageSelector::deActivate() {
  if (frameId_ != 0) pf::stage().offFrame(frameId_);
  if (touchId_ != 0) off(pf::ev::MouseDown, touchId_);
  frameId_ = touchId_ = 0;
  if (moveId_ != 0) pf::stage().off(pf::ev::MouseMove, moveId_);
  if (upId_ != 0) pf::stage().off(pf::ev::MouseUp, upId_);
  moveId_ = upId_ = 0;
  isDown = false;
}

void StageSelector::show() {
  visible = true;
  // A level is likely next: its atlases decode while the player chooses.
  if (pf::asideHasThreads()) DeviceProfile::prefetchAtlases();
  refreshMarks();
  Services::traceScreen("stageSelector", true);
}

void StageSelector::hide() {
  visible = false;
  highlightLevel = 0;
  nav.clear();
  Services::traceScreen("stageSelector", false);
}

double StageSelector::pageX(int page) const {
  return oriX - page * (grpWid + pageGap * DeviceProfile::imageScale()) * stripScale_;
}

void StageSelector::createPaging() {
  // Sized for a 640-unit-high screen, like the menus' other controls, but
  // never smaller than a fingertip (40 units) on the small screen.
  const double s = DeviceProfile::gameHeight / 640;
  const double gw = DeviceProfile::gameWidth, gh = DeviceProfile::gameHeight;
  constexpr double kFinger = 40;
  // Dots between the painted frame's lower edge (at 88% of the height at
  // every shape: the picture is scaled to the height) and the bottom edge.
  const double dotY = std::max(stripBottom_ + 20 * s, gh * 0.94);
  const double dotStep = std::max(34 * s, kFinger);
  const double dotHit = std::max(17 * s, kFinger / 2);
  dotsLayer = std::make_shared<pf::Node>();
  addChild(dotsLayer);
  for (int p = 0; p < pageCount; ++p) {
    auto face = [s](unsigned rim, unsigned fill) {
      auto n = std::make_shared<pf::Node>();
      n->addChild(pf::Shape::circle(0, 0, 9 * s, rim, 1));
      n->addChild(pf::Shape::circle(0, 0, 6 * s, fill, 1));
      return n;
    };
    auto dot = std::make_shared<pf::Button>(face(0xC9A24A, 0x2A241C), face(0xFFE08A, 0x3B3328),
                                            face(0xFFE08A, 0x1E1912), pf::Shape::circle(0, 0, dotHit, 0, 0));
    dot->name = "pageDot" + std::to_string(p + 1);
    dot->x = gw / 2 + (p - (pageCount - 1) / 2.0) * dotStep;
    dot->y = dotY;
    dot->on(pf::ev::Click, [this, p](pf::Event&) { goToPage(p); });
    dotsLayer->addChild(dot);
    pageDots.push_back(dot);
  }
  currentDot = pf::Shape::circle(0, 0, 6 * s, 0xFFE08A, 1);
  currentDot->mouseEnabled = false;
  dotsLayer->addChild(currentDot);

  // Arrows at both sides of the strip where the frame leaves room for them,
  // else at both ends of the row of dots.
  // The picture keeps the screen's scale; a small screen's arrow takes a
  // fingertip's press around it.
  const double arrowScale = s;
  const double r = 26 * arrowScale;
  prevBtn = UiKit::roundButton("\xE2\x97\x80", 26, 24);  // U+25C0
  nextBtn = UiKit::roundButton("\xE2\x96\xB6", 26, 24);  // U+25B6
  prevBtn->name = "prevPage";
  nextBtn->name = "nextPage";
  for (auto* b : {&prevBtn, &nextBtn}) {
    (*b)->setScale(arrowScale);
    (*b)->hitState = pf::Shape::circle(0, 0, std::max(26.0, kFinger / 2 / arrowScale), 0, 0);
    addChild(*b);
  }
  const double pageLeft = oriX - thWidth * stripScale_ / 2;
  const double frameLeft = pageLeft - 32 * s;  // the painted frame's outer edge
  if (frameLeft >= 2 * r + 12 * s) {
    prevBtn->x = r + 8 * s;
    nextBtn->x = gw - r - 8 * s;
    prevBtn->y = nextBtn->y = stripMiddle_;
  } else {
    const double reach = (pageCount - 1) / 2.0 * dotStep + dotHit + std::max(r, kFinger / 2) + 4 * s;
    prevBtn->x = gw / 2 - reach;
    nextBtn->x = gw / 2 + reach;
    prevBtn->y = nextBtn->y = dotY;
  }
  prevBtn->on(pf::ev::Click, [this](pf::Event&) { goToPage(currentID - 1); });
  nextBtn->on(pf::ev::Click, [this](pf::Event&) { goToPage(currentID + 1); });

  // Back, in the corner left of the title.
  const double backScale = std::max(s, kFinger / 44);
  backBtn = UiKit::plateButton("BACK", 100, 44, 22);
  backBtn->name = "back";
  backBtn->setScale(backScale);
  backBtn->x = 8 * s + 50 * backScale;
  backBtn->y = std::max(8 * s + 22 * backScale, titleBox().y + titleBox().h / 2);
  backBtn->on(pf::ev::Click, [this](pf::Event&) { goBack(); });
  addChild(backBtn);
  updatePaging();
}

void StageSelector::updatePaging() {
  if (currentDot && currentID >= 0 && currentID < static_cast<int>(pageDots.size())) {
    currentDot->x = pageDots[static_cast<size_t>(currentID)]->x;
    currentDot->y = pageDots[static_cast<size_t>(currentID)]->y;
  }
  // An arrow with no page beyond it is shown faint and takes no clicks.
  auto arm = [](pf::Button& b, bool on) {
    b.enabled = on;
    b.alpha = on ? 1 : 0.35;
  };
  if (prevBtn) arm(*prevBtn, currentID > 0);
  if (nextBtn) arm(*nextBtn, currentID < pageCount - 1);
}

void StageSelector::goToPage(int page) {
  page = std::clamp(page, 0, pageCount - 1);
  currentID = page;
  pf::Tweens::stopTarget(thumbLayer.get());
  pf::Tweens::to(thumbLayer.get(), {{&thumbLayer->x, pageX(currentID)}}, glideSeconds, pf::Ease::QuadOut);
  updatePaging();
  pf::trace("stagePage", {{"page", pf::jsonInt(currentID)}, {"dragged", pf::jsonBool(false)}});
}

double StageSelector::dragThreshold() const { return DeviceProfile::device == "iPad3" ? 4 : 2; }

double StageSelector::localX(const pf::Event& e) const { return globalToLocal({e.stageX, e.stageY}).x; }

void StageSelector::loop() {
  if (isDown) fx += (thumbLayer->x - fx) / kFollowDivisor;
  for (auto& th : thumbButtons)
    if (th->shakeFrames > 0) th->stepShake();
  placeHighlight();
}

void StageSelector::onTouch(pf::Event& e) {
  pf::Tweens::stopTarget(thumbLayer.get());  // the strip stays where it is
  memoryX = localX(e);
  memoryTHX = thumbLayer->x;
  fx = thumbLayer->x;
  isDown = true;
  moved = false;
  if (moveId_ == 0) moveId_ = pf::stage().on(pf::ev::MouseMove, [this](pf::Event& ev) { onMove(ev); });
  if (upId_ == 0) upId_ = pf::stage().on(pf::ev::MouseUp, [this](pf::Event& ev) { onRelease(ev); });
}

void StageSelector::onMove(pf::Event& e) {
  if (!isDown) return;
  const double travel = localX(e) - memoryX;
  if (std::abs(travel) >= dragThreshold()) {
    moved = true;
    thumbLayer->x = memoryTHX + travel;
  }
}

void StageSelector::onRelease(pf::Event& /*e*/) {
  isDown = false;
  if (moveId_ != 0) pf::stage().off(pf::ev::MouseMove, moveId_);
  if (upId_ != 0) pf::stage().off(pf::ev::MouseUp, upId_);
  moveId_ = upId_ = 0;
  if (moved) {
    const double speed = thumbLayer->x - fx;
    if (speed < -kFlickSpeed) ++currentID;
    if (speed > kFlickSpeed) --currentID;
    currentID = std::clamp(currentID, 0, pageCount - 1);
  }
  pf::Tweens::to(thumbLayer.get(), {{&thumbLayer->x, pageX(currentID)}}, glideSeconds, pf::Ease::QuadOut);
  updatePaging();
  pf::trace("stagePage", {{"page", pf::jsonInt(currentID)}, {"dragged", pf::jsonBool(moved)}});
}

void StageSelector::HHH(ThumbBTN& th) {
  if (moved) return;
  if (th.locked) {
    // Closed: say so with a shake and a dull knock.
    th.shake();
    SoundManager::playSound("hit");
    pf::trace("lockedTap", {{"level", pf::jsonInt(th.level)}});
    return;
  }
  if (th.level > kLastPlayableLevel) return;
  deActivate();
  // The selector stays in sight until the level starts (a few frames on),
  // and hides with the menu then.
  GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("play")}, {"level", th.level}}, true);
  if (parent()) parent()->dispatch(ev);
}

}  // namespace mv
