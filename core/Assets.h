// The asset catalogue: every picture, sound, text and font under its id
// (its path), with its kind. Files live in the data folder beside the game
// (pf::dataPath()), each under its id.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Aside.h"
#include "platform/Display.h"
#include "platform/Image.h"
#include "platform/Sound.h"

namespace mv {

class Assets {
 public:
  // Kinds: "image", "text", "sound", "music", "font".
  // The image of an id of kind image; cached (same object each call) when
  // useCache, a fresh copy otherwise. A miss logs a line and yields null.
  static std::shared_ptr<pf::Image> getBitmapData(const std::string& id, bool useCache = true);
  // The image of an id shared by everyone who holds it (no copy, no decode
  // again while one is held), or the cached one; decoded afresh once the
  // last holder let it go. For pictures nobody paints on.
  static std::shared_ptr<pf::Image> getSharedBitmapData(const std::string& id);
  // Lets go of the pixels of the shared pictures drawn under node that
  // nothing outside it holds (their sizes stay), for a screen that hides;
  // a picture drawn again decodes again (Image::surface), and
  // prefetchReleased has that start aside beforehand.
  static void releasePictures(const pf::Node& node);
  // Starts decoding the released shared pictures under node beside the
  // game's thread, for a screen about to show.
  static void prefetchReleased(const pf::Node& node);
  // Starts reading and decoding these pictures beside the game's thread (pf::pictureLane);
  // the next getBitmapData of such an id takes the result (waiting for it if
  // need be), with the same log lines as a decode of its own.
  static void prefetchImages(const std::vector<std::string>& ids);
  // The same on a lane of the caller's choice.
  static void prefetchImages(const std::vector<std::string>& ids, pf::AsideLane& lane);
  // A new sound for an id of kind sound or music; streamed: read from its
  // file and decoded as it plays (pf::Sound::streamFromFile), for the long
  // music pieces.
  static std::shared_ptr<pf::Sound> getSound(const std::string& id, bool streamed = false);
  // The font of an id: one object per id, kept until the cache is cleared.
  static std::shared_ptr<pf::Font> getFont(const std::string& id);
  static std::optional<std::string> getBytes(const std::string& id);
  static std::optional<std::string> getText(const std::string& id);
  // The same without the log line: a miss says why in *why, for a caller that
  // reports it in a line of its own.
  static std::optional<std::string> getText(const std::string& id, std::string* why);

  // The kind of a registered id, or empty.
  static std::string kindOf(const std::string& id);
  // Every registered id, in registration order.
  static const std::vector<std::string>& ids();
  // The folder the files are read from (default pf::dataPath()).
  static void setRoot(const std::string& dir);
  static const std::string& root();
  static void clearCache();
};

}  // namespace mv
