// The application icon: the vortex with a chain of balls rolling into it on
// a gold-framed temple stone, in the sizes a desktop's icon theme wants.
#pragma once

#include <string>
#include <vector>

namespace ag {

// The icon sizes in pixels.
const std::vector<int>& iconSizes();
// Writes DIR/hicolor/NxN/apps/NAME.png for every size.
void makeIcons(const std::string& dir, const std::string& name);
// The sizes in a Windows icon file.
const std::vector<int>& icoSizes();
// Writes the Windows icon file PATH: every size of icoSizes() as a PNG image.
void makeIco(const std::string& path);

}  // namespace ag
