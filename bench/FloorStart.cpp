// The least a start-up to the first menu frame can cost here: SDL started as
// the headless game starts it, the ball atlas decoded, the menu music opened
// for streaming and started, one frame drawn into a surface of the game's
// size. bench_run times it beside the game, so the start-up figure is a
// ratio to what this machine can do at all.
//
//   bench_floor_start DATA_FOLDER
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_floor_start DATA_FOLDER\n");
    return 2;
  }
  const std::string data = std::string(argv[1]) + "/";
  SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0) return 1;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return 1;

  SDL_Surface* atlas = IMG_Load((data + "assets/spritesheets/VidevOroz-hd.png").c_str());
  // Read through an RWops, so that the format comes from the bytes (Ogg), not the name.
  Mix_Music* music = Mix_LoadMUS_RW(SDL_RWFromFile((data + "snd/sounds/menu.mp3").c_str(), "rb"), 1);
  if (!atlas || !music) return 1;
  Mix_PlayMusic(music, -1);

  // The game's own frame size on its default profile.
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 1136, 640, 32, SDL_PIXELFORMAT_RGBA32);
  if (!frame) return 1;
  SDL_FillRect(frame, nullptr, 0);
  SDL_BlitSurface(atlas, nullptr, frame, nullptr);
  SDL_PumpEvents();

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
