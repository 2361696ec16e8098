// Where keys go: the game, the console, the chat line or the menus, and
// whether the player may give orders right now.
#include <SDL.h>

#include <cstdio>

#include "client/client.h"
#include "client/input/input.h"

bool SCR_LayoutModalActive();
bool CL_WindowModalActive();

void CL_SetGameplayInput() {
  if (cls.key_dest != key_game)
    fprintf(stderr, "CL_SetGameplayInput: switching key_dest %d -> key_game\n", static_cast<int>(cls.key_dest));
  cls.key_dest = key_game;
  if (CL_WindowTextInputActive())
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

void CL_SetGameplayBindings() {
  CL_SetGameplayInput();
  cls.netchan.remote.type = ADDR_LOOPBACK;
}

void CL_SetMenuBindings() {
  if (CON_SetReturnKeyDest(key_menu)) return;
  cls.key_dest = key_menu;
  SDL_StartTextInput();
}

void CL_SetTransientTextInput(bool on) {
  if (cls.key_dest != key_game) return;
  if (on)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

bool CL_GameplayInputReady() {
  return CL_InputInitialized() && input.focused && cls.key_dest == key_game && cls.state == CLS_ACTIVE &&
         cl.playerstate.client_ui_state == 0 && !SCR_LayoutModalActive() && !CL_WindowModalActive();
}
