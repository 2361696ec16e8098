// "click_at <x> <y>" for scripted UI tests: a pointer move and one left
// click at a window position, queued as SDL events for the next pump.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "client/client.h"
#include "common/core/cmd.h"

void CL_ClickAt_f() {
  if (Cmd_Argc() != 3) {
    Cmd_Eprintf("usage: click_at <x> <y>\n");
    return;
  }
  int x = atoi(Cmd_Argv(1));
  int y = atoi(Cmd_Argv(2));
  // Events go to the window that has the focus, else to the first window.
  SDL_Window *window = SDL_GetKeyboardFocus();
  if (!window) window = SDL_GetWindowFromID(1);
  Uint32 id = window ? SDL_GetWindowID(window) : 0;

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = id;
  motion.motion.x = x;
  motion.motion.y = y;
  SDL_PushEvent(&motion);
  for (Uint32 type : {static_cast<Uint32>(SDL_MOUSEBUTTONDOWN), static_cast<Uint32>(SDL_MOUSEBUTTONUP)}) {
    SDL_Event button{};
    button.type = type;
    button.button.windowID = id;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    button.button.clicks = 1;
    button.button.x = x;
    button.button.y = y;
    SDL_PushEvent(&button);
  }
}
