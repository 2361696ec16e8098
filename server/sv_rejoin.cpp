// Rejoin holds of LAN games: the game id and the per-player slots that let a
// player who lost the connection come back into the same seat. The holds
// themselves (credentials after "begin", holding a dropped player's seat,
// giving it up, the "rejoin" key of "connect") are not kept yet: a returning
// player joins as a new one.
#include <cstring>
#include <ctime>

#include "server/server.h"

namespace {
uint64_t random_state;
bool random_seeded;

uint64_t splitmix_mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
}  // namespace

uint64_t SV_RejoinRandom() {
  if (!random_seeded) {
    random_seeded = true;
    random_state = (static_cast<uint64_t>(time(nullptr)) << 32) ^ static_cast<uint64_t>(clock()) ^
                   static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&random_state));
  }
  random_state += svs.realtime + 0x9e3779b97f4a7c15ull;
  uint64_t value = splitmix_mix(random_state);
  return value ? value : 1;
}

void SV_RejoinReset(bool draw_game_id) {
  memset(&svs.rejoin, 0, sizeof(svs.rejoin));
  for (rejoin_slot_t &slot : svs.rejoin.slots) slot.client = LOBBY_NONE;
  if (draw_game_id) svs.rejoin.game_id = SV_RejoinRandom();
}

uint32_t SV_RejoinHeldCount() {
  uint32_t count = 0;
  for (const rejoin_slot_t &slot : svs.rejoin.slots)
    if (slot.held && !slot.given_up) count++;
  return count;
}

bool SV_RejoinConnect(netadr_t, const char *, uint32_t) { return false; }
void SV_RejoinBegin(client_t *) {}
void SV_RejoinDrop(client_t *) {}
void SV_RejoinFrame() {}
