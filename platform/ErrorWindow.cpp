/*
 * Hands the text to SDL's message box with no parent window, so it works even before SDL is
 * initialised.
 */
#include "platform/ErrorWindow.h"

#include <SDL.h>

#include "platform/Log.h"

namespace pf {

bool showErrorWindow(const std::string& title, const std::string& message) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0)
    return true;
  log(std::string("Cannot show the message window: ") + SDL_GetError());
  return false;
}

}  // namespace pf
