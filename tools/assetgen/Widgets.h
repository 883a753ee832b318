// Buttons, window, titles, labels and the small pictures of the play screen.
#pragma once

namespace ag {

void makeMenuButtons();
void makeWindow();
void makeWindowButtons();
void makePlayScreenParts();
void makeSparePictures();  // held in the desktop's set though no screen shows them

}  // namespace ag
