// Pauses: each player's own, held until that player sends "pause 0",
// leaves, or has held it for game_pause_seconds (a minute); the game stands
// still while anyone holds one, and everyone is told who paused and why a
// pause ended. A player whose pause ran out rests as long again before it
// may pause anew (what "pause 0" and "pause 1" sent at once would renew at
// once), so no one player holds the game for long. Every pause and its end
// is a line to everyone and the host's log, so a player may pause a few
// times at once and then once every PAUSE_EVERY_MS: toggling as fast as
// its commands go is no flood.
#include <cstdio>
#include <cstring>

#include "modules/game/g_local.h"

namespace {
constexpr double PAUSE_BURST = 3;
constexpr double PAUSE_EVERY_MS = 2000;

struct pause_t {
  bool held;
  double since, limit;  // ms on the engine's clock, which runs while paused
  double rest_until;    // after a pause that ran out: no new one before this
  bool counted;         // the allowance below has been started
  double allowance;     // pauses it may take now, at most PAUSE_BURST
  double allowance_at;  // when the allowance was last brought up to date
  bool told;            // told of a pause refused for coming too fast, this run
};
pause_t pauses[G_MAX_CLIENTS];

double now() { return game.gi.Milliseconds ? game.gi.Milliseconds() : 0; }

void apply() {
  bool any = false;
  for (const pause_t &pause : pauses) any = any || pause.held;
  if (game.gi.SetPaused) game.gi.SetPaused(any);
}

void end(int32_t slot, const char *why) {
  if (!pauses[slot].held) return;
  pauses[slot].held = false;
  G_PrintAboutPlayer(slot, why);
  apply();
}

// Takes one pause of the player's allowance; false when none is left.
bool take_allowance(pause_t *pause, double time) {
  if (!pause->counted) {
    pause->counted = true;
    pause->allowance = PAUSE_BURST;
  } else if (time > pause->allowance_at) {
    pause->allowance += (time - pause->allowance_at) / PAUSE_EVERY_MS;
    if (pause->allowance > PAUSE_BURST) pause->allowance = PAUSE_BURST;
  }
  pause->allowance_at = time;
  if (pause->allowance < 1) return false;
  pause->allowance -= 1;
  pause->told = false;
  return true;
}
}  // namespace

void G_PauseCommand(int32_t slot, bool on) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return;
  pause_t &pause = pauses[slot];
  if (!on) {
    end(slot, "resumed the game.");
    return;
  }
  if (pause.held || !game.clients[slot].begun) return;
  double time = now();
  if (time < pause.rest_until) {
    char line[128];
    snprintf(line, sizeof(line), "You held the pause too long; you may pause again in %d seconds.",
             static_cast<int>((pause.rest_until - time + 999) / 1000));
    G_TellPlayer(slot, line);
    return;
  }
  if (!take_allowance(&pause, time)) {
    if (!pause.told) G_TellPlayer(slot, "You are pausing too often; wait a moment before pausing again.");
    pause.told = true;
    return;
  }
  pause.held = true;
  pause.since = time;
  pause.limit = 1000.0 * G_CvarInt("game_pause_seconds", 60, 1, 3600);
  G_PrintAboutPlayer(slot, "paused the game.");
  apply();
}

void G_PauseLeave(int32_t slot) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return;
  end(slot, "left; their pause is over.");
}

void G_PauseFrame() {
  double time = now();
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) {
    pause_t &pause = pauses[slot];
    if (!pause.held || time - pause.since < pause.limit) continue;
    pause.rest_until = time + pause.limit;
    end(slot, "held the pause too long; the game goes on.");
  }
}

void G_PauseReset() {
  bool any = false;
  for (const pause_t &pause : pauses) any = any || pause.held;
  memset(pauses, 0, sizeof(pauses));
  if (any && game.gi.SetPaused) game.gi.SetPaused(false);
}
