// The least a start-up to the first menu frame can cost here: SDL started as
// the headless game starts it, the ball atlas decoded, the menu music opened
// for streaming and started, one frame drawn into a surface of the game's
// size. bench_run times it beside the game, so the start-up figure is a
// ratio to what this machine can do at all.
//
// With --window it opens a real window of that size on the display in
// DISPLAY instead, draws into the window's own surface and presents it once:
// the floor of the windowed start-up and of the windowed memory.
//
//   bench_floor_start [--window] DATA_FOLDER
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const bool window = argc > 1 && std::string(argv[1]) == "--window";
  if (argc < (window ? 3 : 2)) {
    std::fprintf(stderr, "usage: bench_floor_start [--window] DATA_FOLDER\n");
    return 2;
  }
  const std::string data = std::string(argv[window ? 2 : 1]) + "/";
  if (!window) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_AUDIO | (window ? SDL_INIT_VIDEO : 0)) != 0)
    return 1;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return 1;

  SDL_Surface* atlas = IMG_Load((data + "assets/spritesheets/VidevOroz-hd.png").c_str());
  // Read through an RWops, so that the format comes from the bytes (Ogg), not the name.
  Mix_Music* music = Mix_LoadMUS_RW(SDL_RWFromFile((data + "snd/sounds/menu.mp3").c_str(), "rb"), 1);
  if (!atlas || !music) return 1;
  Mix_PlayMusic(music, -1);

  // The game's own frame size on its default profile.
  const int w = 1136, h = 640;
  SDL_Window* win = nullptr;
  SDL_Surface* frame = nullptr;
  if (window) {
    // The window's own pixels (X11 shared memory), as the game shows its software frames; SDL would
    // otherwise back the window surface with a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win = SDL_CreateWindow("bench_floor_start", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
    frame = win ? SDL_GetWindowSurface(win) : nullptr;
  } else {
    frame = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  }
  if (!frame) return 1;
  SDL_FillRect(frame, nullptr, 0);
  SDL_BlitSurface(atlas, nullptr, frame, nullptr);
  if (win && SDL_UpdateWindowSurface(win) != 0) return 1;
  SDL_PumpEvents();

  // The window owns its surface.
  if (win)
    SDL_DestroyWindow(win);
  else
    SDL_FreeSurface(frame);
  Mix_HaltMusic();
  Mix_FreeMusic(music);
  SDL_FreeSurface(atlas);
  Mix_CloseAudio();
  Mix_Quit();
  IMG_Quit();
  SDL_Quit();
  return 0;
}
