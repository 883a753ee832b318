// The level-choice screen: a strip of five pages of six thumbnails, swiped a
// page at a time; a tap on an open thumbnail of levels 1-25 starts that level.
// The last page holds level 25 alone, in its middle: the five slots after it
// are kept but never shown. A back button in the corner returns to the menu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "ui/KeyNav.h"
#include "ui/ThumbBTN.h"

namespace mv {

class StageSelector : public pf::Node {
 public:
  static constexpr int pageCount = 5;
  static constexpr int perPage = 6;
  // The picture names of every thumbnail, first page first.
  static std::vector<std::string> thumbnailNames();
  static constexpr double pageGap = 140;  // between two pages of the strip
  static constexpr double thumbGap = 30;  // between two thumbnails of a page
  static constexpr double glideSeconds = 0.3;

  StageSelector();
  ~StageSelector() override;
  StageSelector(const StageSelector&) = delete;
  StageSelector& operator=(const StageSelector&) = delete;

  // Starts / stops listening to frames and presses.
  void activate();
  void deActivate();
  bool isActive() const { return frameId_ != 0; }
  void show();
  void hide();

  // The strip's x for a page (where the glide takes it).
  double pageX(int page) const;
  // Press threshold in units before a press becomes a drag.
  double dragThreshold() const;
  double stripScale() const { return stripScale_; }

  std::vector<std::shared_ptr<ThumbBTN>> thumbButtons;  // element k: level k + 1
  pf::NodePtr bg;
  pf::NodePtr thumbLayer;  // the strip
  double oriX = 0, oriY = 0;
  double grpWid = 0;
  double thWidth = -1;
  int currentID = 0;
  bool isDown = false;
  bool moved = false;
  double memoryX = 0;
  double memoryTHX = 0;
  double fx = 0;  // lags behind the strip's x to tell the swipe's direction

  // Frame handler and pointer handlers.
  void loop();
  void onTouch(pf::Event& e);
  void onMove(pf::Event& e);
  void onRelease(pf::Event& e);
  // A thumbnail's click.
  void HHH(ThumbBTN& th);
  // Glides to a page (clamped), as the arrows and the page dots do.
  void goToPage(int page);

  // Page dots under the strip (tappable) and arrows at both sides.
  pf::NodePtr dotsLayer;
  std::vector<std::shared_ptr<pf::Button>> pageDots;
  std::shared_ptr<pf::Shape> currentDot;
  std::shared_ptr<pf::Button> prevBtn, nextBtn;
  // Top-left corner: back to the main menu, as Escape.
  std::shared_ptr<pf::Button> backBtn;
  // Goes back to the main menu, which lies under the selector.
  void goBack();
  // Marks every cleared level with its best score (the store may have
  // changed since the last time the selector was shown).
  void refreshMarks();
  // Screen box of the title painted in the background picture.
  pf::Rect titleBox() const;

  // ---- Keys and the wheel (StageSelectorKeys.cpp) ----
  // Glides to a page (clamped to the five).
  void turnTo(int page);
  // A key while the selector is shown; false when it means nothing here.
  // Left/Right and Page Up/Down turn pages; the arrows move a highlight over
  // the open thumbnails (crossing to the next page at an edge), Return
  // starts the highlighted level, Escape goes back to the main menu.
  bool onKey(int keyCode);
  // Positive steps (away from the player) turn back a page.
  void onWheel(double steps);
  // The highlighted level (0: none) and the frame drawn around it, or around
  // the open thumbnail under the pointer.
  int highlightLevel = 0;
  pf::NodePtr hiliteMC;
  // The highlight on the selector's own buttons (the back button); it and
  // highlightLevel are never both set.
  KeyNav nav;
  void placeHighlight();
  // An open thumbnail whose tap starts a level.
  bool playable(int level) const;

 private:
  double localX(const pf::Event& e) const;
  void createPaging();
  // Marks the current page's dot and greys an arrow with nothing beyond it.
  void updatePaging();
  double stripBottom_ = 0;  // screen y of the strip's lower edge
  double stripMiddle_ = 0;  // screen y between the two rows
  double stripScale_ = 1;
  pf::ListenerId frameId_ = 0;
  pf::ListenerId touchId_ = 0;
  pf::ListenerId moveId_ = 0;
  pf::ListenerId upId_ = 0;
};

}  // namespace mv
