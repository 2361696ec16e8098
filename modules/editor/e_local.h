// The stand-in map editor: a module of the editor interface that records
// every event it is handed, draws a plain frame and uses its imports once.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "common/api/editor_api.h"

constexpr int E_RECENT = 16;

struct e_state_t {
  const editor_import_t *import;
  char map[256];
  bool quit;
  uint32_t frames;
  int32_t x, y;  // the pointer, as the events told it
  uint32_t buttons;
  uint16_t mods;
  uint32_t maps, files;
  char recent[E_RECENT][80];  // the last events, newest last
  uint32_t recent_count;
};
extern e_state_t e;

// The event log: the file GVN_EDITOR_LOG names, one line an entry.
void E_LogOpen();
void E_LogClose();
void E_Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Logs an event and keeps it among the recent ones.
void E_LogEvent(const SDL_Event *event);

void E_Draw();
