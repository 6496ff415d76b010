// The reference of the window's CPU figure: a plain SDL window of the same
// size, renderer and texture as the program's, that wakes 18.2 times a
// second as the program's timer does and shows one changed picture a second
// (the program's clock). Runs until killed.
// Usage: bench_sdl_reference [scale]

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : 2;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (renderer == nullptr) return 1;
  SDL_RenderSetLogicalSize(renderer, 640, 480);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  // The program's texture: the window's layout where that is ARGB8888,
  // else XRGB8888, and no blending.
  const uint32_t format = SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_ARGB8888
                              ? SDL_PIXELFORMAT_ARGB8888
                              : SDL_PIXELFORMAT_RGB888;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  if (texture == nullptr) return 1;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  std::vector<uint32_t> pixels(640 * 480, 0xFF0000AAu);
  uint32_t next = SDL_GetTicks();
  uint32_t lastShown = 0;
  for (uint32_t tick = 0;; ++tick) {
    next += 55;
    SDL_Event e;
    const int32_t wait = static_cast<int32_t>(next - SDL_GetTicks());
    if (SDL_WaitEventTimeout(&e, wait > 0 ? wait : 0)) {
      if (e.type == SDL_QUIT) break;
      while (SDL_PollEvent(&e)) {
      }
    }
    const uint32_t now = SDL_GetTicks();
    if (now - lastShown >= 1000) {
      lastShown = now;
      // A clock's worth of changed rows, as the program's clock changes.
      for (int y = 8; y < 20; ++y)
        for (int x = 560; x < 630; ++x) pixels[y * 640 + x] ^= 0x00FFFFFFu;
      SDL_Rect band{0, 8, 640, 12};
      SDL_UpdateTexture(texture, &band, pixels.data() + 8 * 640, 640 * 4);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
