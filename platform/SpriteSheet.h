// Texture atlases and batched sprite-sheet layers. A layer's sprites are
// gathered into one vertex buffer by an explicit render() call and drawn with
// one SDL_RenderGeometry call per atlas texture; between render() calls the
// layer shows what was last gathered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Image.h"
#include "platform/SoftwareBlit.h"

namespace pf {

// One frame of an atlas: the packed rectangle and its untrimmed box.
struct AtlasFrame {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // rectangle in the packed image
  int frameX = 0, frameY = 0;               // trim offset (SubTexture frameX/Y)
  int frameWidth = 0, frameHeight = 0;      // untrimmed size (= width/height if untrimmed)
};

// A packed image with its SubTexture frame list.
class Atlas {
 public:
  // Parses the XML frame description; null and *error on a bad document.
  static std::shared_ptr<Atlas> create(std::shared_ptr<Image> image, const std::string& xml,
                                       std::string* error = nullptr);
  const std::shared_ptr<Image>& image() const { return image_; }
  const std::vector<AtlasFrame>& frames() const { return frames_; }
  // Indices of every frame whose name begins with prefix, in atlas order.
  std::vector<int> framesWithPrefix(const std::string& prefix) const;
  // Where frame i's rectangle has any alpha, and where it is opaque all
  // through (worked out on first use).
  struct Shape {
    TexelHull hull;
    OpaqueCore core;
  };
  const Shape& shape(int i) const;

 private:
  std::shared_ptr<Image> image_;
  std::vector<AtlasFrame> frames_;
  mutable std::vector<Shape> shapes_;
  mutable std::vector<bool> shapeKnown_;
};

class SLGroup;

// A node of a layer's sprite tree. rotation is in radians.
class SLNode : public std::enable_shared_from_this<SLNode> {
 public:
  virtual ~SLNode() = default;
  double x = 0, y = 0;
  double scaleX = 1, scaleY = 1;
  double rotation = 0;
  double alpha = 1;
  bool visible = true;
  void setScale(double s) { scaleX = scaleY = s; }
  SLGroup* parent() const { return parent_; }
  void removeFromParent();

 private:
  friend class SLGroup;
  SLGroup* parent_ = nullptr;
};
using SLNodePtr = std::shared_ptr<SLNode>;

// A group of sprites; children are drawn in order, later ones on top.
class SLGroup : public SLNode {
 public:
  ~SLGroup() override;             // children still held elsewhere lose their parent link
  void addChild(SLNodePtr child);  // moves it from its old group, on top
  void addChildAt(SLNodePtr child, size_t index);
  void removeChild(SLNode* child);  // ignores non-children
  void removeChildren();
  size_t numChildren() const { return children_.size(); }
  SLNode* childAt(size_t i) const { return children_.at(i).get(); }
  int childIndex(const SLNode* child) const;
  bool contains(const SLNode* child) const { return childIndex(child) >= 0; }
  const std::vector<SLNodePtr>& children() const { return children_; }

 private:
  std::vector<SLNodePtr> children_;
};
using SLGroupPtr = std::shared_ptr<SLGroup>;

// A still sprite: the first atlas frame whose name begins with a name,
// centred on its origin (by the untrimmed box).
class SLSprite : public SLNode {
 public:
  SLSprite(std::shared_ptr<Atlas> atlas, const std::string& name);
  const std::shared_ptr<Atlas>& atlas() const { return atlas_; }
  // Atlas frame index shown now, or -1 when the name matched nothing.
  virtual int atlasFrame() const;

 protected:
  std::shared_ptr<Atlas> atlas_;
  std::vector<int> frames_;
};

// An animated clip of every frame whose name begins with a name, at a frame
// rate, looping or played once (a clip played once stops on its last frame).
// The frame follows the platform clock while playing. A new clip plays from
// its first frame; a clip played once stops playing when its last frame has
// been shown for one frame's time, and play() continues from the frame shown
// (setFrame(0) first to run it again).
class SLClip : public SLSprite {
 public:
  SLClip(std::shared_ptr<Atlas> atlas, const std::string& name, double fps, bool loop = true);
  bool loop;
  double fps;
  void play();
  void stop();
  bool isPlaying() const;
  // Shows frame i (0-based; clamped to the last frame); keeps playing state.
  void setFrame(int i);
  int currentFrame() const;  // 0-based
  int numFrames() const { return static_cast<int>(frames_.size()); }
  int atlasFrame() const override;

 private:
  int startFrame_ = 0;
  double startMs_ = 0;
  bool playing_ = false;
};
using SLClipPtr = std::shared_ptr<SLClip>;

// A batched layer on one atlas. view() is the display node to put in the
// tree; root() is the sprite tree.
class SpriteLayer {
 public:
  explicit SpriteLayer(std::shared_ptr<Atlas> atlas);
  const std::shared_ptr<Atlas>& atlas() const { return atlas_; }
  SLGroup& root() { return *root_; }
  const SLGroupPtr& rootPtr() const { return root_; }
  NodePtr view() const;  // defined where LayerView is complete
  // Gathers the visible sprites into the vertex buffer (no allocation once
  // the buffer has grown to size). Only this changes what the layer shows.
  void render();
  size_t spriteCount() const;  // sprites gathered by the last render()
  size_t batchCount() const;   // draw calls the gathered sprites need (one per run of a texture)

 private:
  class LayerView;
  std::shared_ptr<Atlas> atlas_;
  SLGroupPtr root_;
  std::shared_ptr<LayerView> view_;
};

}  // namespace pf
