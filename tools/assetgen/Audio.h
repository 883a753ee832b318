// The game's sounds: synthesised here and stored as Ogg Vorbis.
#pragma once

#include <string>
#include <vector>

namespace ag {

// Names of the sounds (without folder or extension), bgm first.
const std::vector<std::string>& soundNames();
// Synthesises one sound and writes snd/sounds/<name>.mp3 (Ogg Vorbis bytes:
// the players detect the format from the content).
void makeSound(const std::string& name);

}  // namespace ag
