// The lobby's slots carried into the game's own copy of the map-info
// record when a match starts (the game's ApplyLobbySettings import): who
// plays which map player, as what, on which team, with which colour.
#include <cstdio>
#include <cstring>

#include "common/api/map_info.h"
#include "common/core/com.h"
#include "server/server.h"

namespace {
const char *slot_type_word(uint32_t type) {
  static const char *const words[] = {"open", "human", "computer", "closed"};
  return type < 4 ? words[type] : "unknown";
}

const char *player_type_word(int32_t type) {
  static const char *const words[] = {"none", "human", "computer", "neutral", "rescuable"};
  return type >= 0 && type < 5 ? words[type] : "unknown";
}

void clear_player_bit(map_info_t *info, uint32_t player) {
  if (!info->forces) return;
  for (uint32_t f = 0; f < info->force_count; f++) info->forces[f].players &= ~(1u << player);
}

// The force table grown to count entries, new ones zeroed; false when no
// memory is left (the table stays as it was).
bool grow_forces(map_info_t *info, uint32_t count) {
  if (info->forces && info->force_count >= count) return true;
  auto *table = static_cast<map_force_t *>(MemAlloc(sizeof(map_force_t) * count));
  if (!table) return false;
  if (info->forces) {
    memcpy(table, info->forces, sizeof(map_force_t) * info->force_count);
    MemFree(info->forces);
  }
  info->forces = table;
  info->force_count = count;
  return true;
}

void rename_player(map_player_t *player, const char *name) {
  size_t length = strlen(name);
  auto *copy = static_cast<char *>(MemAlloc(length + 1));
  if (!copy) return;
  memcpy(copy, name, length + 1);
  if (player->name) MemFree(player->name);
  player->name = copy;
}

void print_players(const map_info_t *info) {
  for (uint32_t i = 0; i < MAX_MAP_PLAYERS; i++) {
    const map_player_t &p = info->players[i];
    if (!p.present && !p.type) continue;
    uint32_t team = i;
    for (uint32_t f = 0; info->forces && f < info->force_count; f++) {
      if (info->forces[f].players & (1u << i)) {
        team = f;
        break;
      }
    }
    fprintf(stderr, "  map player %u: used=%d type=%s race=%u team=%u color=%u start=(%.1f %.1f) name=\"%s\"\n", i,
            p.lobby_applied, player_type_word(p.type), static_cast<uint32_t>(p.race), team,
            static_cast<uint32_t>(p.color), p.start_x, p.start_y, p.name ? p.name : "");
  }
}
}  // namespace

void PF_ApplyLobbySettings(map_info_t *info) {
  if (!info) return;
  for (int i = 0; i < MAX_MAP_PLAYERS; i++) {
    info->players[i].color = i;
    info->players[i].lobby_applied = 0;
    info->players[i].handicap = 0;
    info->players[i].difficulty = 0;
  }
  const lobby_t &lobby = svs.lobby;
  if (!lobby.active || lobby.slot_count == 0) return;
  for (uint32_t i = 0; i < MAX_MAP_PLAYERS; i++) {
    map_player_t &p = info->players[i];
    if (!p.present || p.type == 3 || p.type == 4) continue;
    p.type = 0;
    p.lobby_applied = 1;
    clear_player_bit(info, i);
  }
  for (uint32_t s = 0; s < lobby.slot_count && s < MAX_LOBBY_SLOTS; s++) {
    const lobby_slot_t &slot = lobby.slots[s];
    if (!slot.visible || slot.map_player > 27 || !info->players[slot.map_player].present) continue;
    map_player_t &p = info->players[slot.map_player];
    int32_t applied = slot.type == LOBBY_SLOT_COMPUTER                    ? 2
                      : slot.type == LOBBY_SLOT_PLAYER && slot.occupied ? 1
                                                                          : 0;
    fprintf(stderr,
            "  lobby slot %u: visible=%d occupied=%d client=%u map_player=%u slot_type=%s applied_type=%s race=%u "
            "team=%u color=%u difficulty=%u handicap=%u name=\"%s\"\n",
            s, slot.visible, slot.occupied, slot.client, slot.map_player, slot_type_word(slot.type),
            player_type_word(applied), slot.race, slot.team, slot.color, slot.difficulty, slot.handicap, slot.name);
    p.lobby_applied = 1;
    p.type = applied;
    p.race = static_cast<int32_t>(slot.race);
    p.color = static_cast<int32_t>(slot.color % 28);
    p.handicap = static_cast<int32_t>(slot.handicap);
    p.difficulty = static_cast<int32_t>(slot.difficulty);
    if (slot.name[0]) rename_player(&p, slot.name);
    if (applied == 0) {
      clear_player_bit(info, slot.map_player);
      continue;
    }
    if (slot.team > 27 || !grow_forces(info, slot.team + 1)) continue;
    clear_player_bit(info, slot.map_player);
    info->forces[slot.team].players |= 1u << slot.map_player;
  }
  print_players(info);
}
