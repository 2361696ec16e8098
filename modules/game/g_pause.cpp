// Pauses: each player's own, held until that player sends "pause 0",
// leaves, or has held it for game_pause_seconds (a minute); the game stands
// still while anyone holds one, and everyone is told who paused and why a
// pause ended. A pause that ran out is not taken up again until its player
// has sent "pause 0", so no one player holds the game for long.
#include <cstdio>
#include <cstring>

#include "modules/game/g_local.h"

namespace {
struct pause_t {
  bool held;
  bool spent;  // ran out: a new pause needs "pause 0" first
  double since, limit;  // ms on the engine's clock, which runs while paused
};
pause_t pauses[G_MAX_CLIENTS];

double now() { return game.gi.Milliseconds ? game.gi.Milliseconds() : 0; }

void say(int32_t slot, const char *what) {
  char line[160];
  const char *name = G_PlayerName(slot);
  if (name)
    snprintf(line, sizeof(line), "%s %s", name, what);
  else
    snprintf(line, sizeof(line), "Player %d %s", slot + 1, what);
  G_PrintToAll(line);
}

void apply() {
  bool any = false;
  for (const pause_t &pause : pauses) any = any || pause.held;
  if (game.gi.SetPaused) game.gi.SetPaused(any);
}

void end(int32_t slot, const char *why) {
  if (!pauses[slot].held) return;
  pauses[slot].held = false;
  say(slot, why);
  apply();
}
}  // namespace

void G_PauseCommand(int32_t slot, bool on) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return;
  pause_t &pause = pauses[slot];
  if (!on) {
    pause.spent = false;
    end(slot, "resumed the game.");
    return;
  }
  if (pause.held || pause.spent || !game.clients[slot].begun) return;
  pause.held = true;
  pause.since = now();
  pause.limit = 1000.0 * G_CvarInt("game_pause_seconds", 60, 1, 3600);
  say(slot, "paused the game.");
  apply();
}

void G_PauseLeave(int32_t slot) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return;
  pauses[slot].spent = false;
  end(slot, "left; their pause is over.");
}

void G_PauseFrame() {
  double time = now();
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) {
    if (!pauses[slot].held || time - pauses[slot].since < pauses[slot].limit) continue;
    pauses[slot].spent = true;
    end(slot, "held the pause too long; the game goes on.");
  }
}

void G_PauseReset() {
  bool any = false;
  for (const pause_t &pause : pauses) any = any || pause.held;
  memset(pauses, 0, sizeof(pauses));
  if (any && game.gi.SetPaused) game.gi.SetPaused(false);
}
