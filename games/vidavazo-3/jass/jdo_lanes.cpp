// Per-player lanes: code that depends on the local player runs once per live
// player slot and keeps the answers side by side until they agree again.
#include <stdio.h>
#include <string.h>

#include "jdo_internal.h"

void *currentplayer;
void *currentunit;
void *currentenumunit;
void *currentenumplayer;

const char *const jass_limit_any =
    "has one answer for every player; a per-player condition counts as true when any player's is";
const char *const jass_limit_index = "of a nested dimension differs per player; read as 0";
const char *const jass_limit_return = "inside a per-player branch ends the function for every player";
const char *const jass_limit_native =
    "got a per-player argument and ran once per player; a shared object it changes keeps the last player's value";

int jass_lane_live(int slot) {
  if (!jass_host.PlayerBySlot) return 1;
  return jass_host.PlayerBySlot((uint32_t)slot) != nullptr;
}

int jass_current_lane(void) {
  if (!currentplayer || !jass_host.PlayerBySlot) return -1;
  for (int slot = 0; slot < JASS_LANES; slot++)
    if (jass_host.PlayerBySlot((uint32_t)slot) == currentplayer) return slot;
  return -1;
}

// Subjects already printed, kept as hashes in a fixed table: the list is
// process-wide and must not hold blocks of any state.
static uint32_t printed[1024];
static uint32_t printed_count;

void jass_perplayerlimit(const char *subject, const char *text) {
  if (!subject) subject = "?";
  uint32_t h = 0x811c9dc5u;
  for (const unsigned char *p = (const unsigned char *)subject; *p; p++) h = (h ^ *p) * 16777619u;
  if (h == 0) h = 1;
  uint32_t i = h & 1023u;
  for (uint32_t probes = 0; probes < 1024; probes++, i = (i + 1) & 1023u) {
    if (printed[i] == h) return;
    if (printed[i] == 0) break;
  }
  if (printed_count < 1024 && printed[i] == 0) {
    printed[i] = h;
    printed_count++;
  }
  fprintf(stderr, "JASS: %s %s\n", subject, text);
}

uint32_t jass_truthmask(jass_state_t *, const jass_value_t *value) {
  if (!value) return 0;
  if (!value->lanes) return jass_truth(value) ? JASS_LANE_MASK : 0;
  uint32_t mask = 0;
  int live = 0, all = 1;
  for (int i = 0; i < JASS_LANES; i++) {
    if (!jass_lane_live(i)) continue;
    live = 1;
    if (jass_truth(&value->lanes[i]))
      mask |= 1u << i;
    else
      all = 0;
  }
  return live && all ? JASS_LANE_MASK : mask;
}

void jass_collapse(jass_value_t *value) {
  if (!value || !value->lanes) return;
  jass_value_t *first = nullptr;
  for (int i = 0; i < JASS_LANES; i++) {
    if (!jass_lane_live(i)) continue;
    jass_value_t *lane = &value->lanes[i];
    if (lane->lanes || lane->elements) return;
    if (!first)
      first = lane;
    else if (!jass_samevalue(first, lane))
      return;
  }
  if (!first) return;
  jass_value_t *lanes = value->lanes;
  value->lanes = nullptr;
  value->data = first->data;
  value->info = first->info;
  first->data = nullptr;
  first->info = nullptr;
  for (int i = 0; i < JASS_LANES; i++) jass_setnull(&lanes[i]);
  jass_free(lanes);
}

static int make_lanes(jass_value_t *target) {
  if (target->lanes) return 1;
  auto *lanes = (jass_value_t *)jass_alloc(sizeof(jass_value_t) * JASS_LANES);
  if (!lanes) return 0;
  for (int i = 0; i < JASS_LANES; i++) lanes[i].type = target->type;
  target->lanes = lanes;
  return 1;
}

void jass_poplane(jass_state_t *state, jass_value_t *target, int lane) {
  if (!state || state->count == 0) return;
  jass_value_t *top = &state->stack[state->count - 1];
  if (!target->type) target->type = top->type;
  if (!make_lanes(target)) {
    jass_droptop(state);
    return;
  }
  jass_value_t *dst = &target->lanes[lane];
  if (top->lanes) {
    jass_copy(state, dst, &top->lanes[lane]);
    jass_droptop(state);
    return;
  }
  jass_setnull(dst);
  *dst = *top;
  memset(top, 0, sizeof(*top));
  state->count--;
}

void jass_pushlanes(jass_state_t *state, jass_value_t *target) {
  jass_value_t moved = *target;
  memset(target, 0, sizeof(*target));
  if (!moved.type) moved.type = &jass_types[JT_HANDLE];
  if (moved.lanes)
    for (int i = 0; i < JASS_LANES; i++)
      if (!moved.lanes[i].type) moved.lanes[i].type = moved.type;
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) {
    jass_setnull(&moved);
    return;
  }
  *slot = moved;
  jass_collapse(slot);
}

int jass_haslanes(jass_state_t *state, uint32_t first, uint32_t count) {
  for (uint32_t i = first; i < first + count && i < state->count; i++)
    if (state->stack[i].lanes) return 1;
  return 0;
}

void jass_assign_temporary(jass_state_t *state, jass_value_t *dst, jass_value_t *src, int shared) {
  if (!shared || jass_current_lane() < 0)
    jass_take(state, dst, src);
  else
    jass_assign(state, dst, src, shared);
}

void jass_assign(jass_state_t *state, jass_value_t *dst, const jass_value_t *src, int shared) {
  int lane = shared ? jass_current_lane() : -1;
  if (lane < 0) {
    jass_copy(state, dst, src);
    return;
  }
  jass_unpack(dst);  // a lane of an array holds its elements as records
  jass_unpack(const_cast<jass_value_t *>(src));
  const jass_value_t *value = src->lanes ? &src->lanes[lane] : src;
  if (dst->lanes) {
    jass_copy(state, &dst->lanes[lane], value);
    jass_collapse(dst);
    return;
  }
  if (!value->elements && !dst->elements && jass_samevalue(dst, value)) return;
  auto *lanes = (jass_value_t *)jass_alloc(sizeof(jass_value_t) * JASS_LANES);
  if (!lanes) return;
  for (int i = 0; i < JASS_LANES; i++) lanes[i].type = dst->type;
  // The old value moves into the assigned lane and the others copy it from
  // there: the variable owns every block at each step, so a copy cut short
  // by the work limit leaves nothing behind.
  if (dst->array) jass_forgetindex(dst);  // the elements about to move go without its table
  jass_ownbits(state, dst);               // an element's bits stay in its record
  lanes[lane].data = dst->data;
  lanes[lane].info = dst->info;
  lanes[lane].elements = dst->elements;
  dst->data = nullptr;
  dst->info = nullptr;
  dst->elements = nullptr;
  dst->lanes = lanes;
  for (int i = 0; i < JASS_LANES; i++)
    if (i != lane) jass_copy(state, &lanes[i], &lanes[lane]);
  jass_copy(state, &lanes[lane], value);
  jass_collapse(dst);
}

// The result slot stays on the stack while lanes run, so a runtime error in
// any of them leaves nothing behind that the stack cleanup does not free.
// Makes a player's lane current; false when no player holds the slot. A host
// without players runs every lane with no current player.
int jass_enterlane(int slot) {
  if (!jass_host.PlayerBySlot) {
    currentplayer = nullptr;
    return 1;
  }
  void *player = jass_host.PlayerBySlot((uint32_t)slot);
  if (!player) return 0;
  currentplayer = player;
  return 1;
}

// Replaces the stack from `first` with the lanes gathered in target_slot.
void jass_finishlanes(jass_state_t *state, uint32_t first, uint32_t target_slot) {
  jass_value_t target = state->stack[target_slot];
  memset(&state->stack[target_slot], 0, sizeof(jass_value_t));
  state->count = target_slot;
  jass_dropto(state, first);
  jass_pushlanes(state, &target);
}

int jass_callperplayer(jass_state_t *state, uint32_t function_slot, int n, const char *name) {
  uint32_t target_slot = state->count;
  jass_value_t *placeholder = jass_pushslot(state);
  if (!placeholder) return 0;
  int gathered = 0, player_argument = 0;
  for (int k = 1; k <= n; k++) {
    jass_value_t *a = &state->stack[function_slot + (uint32_t)k];
    if (a->lanes && a->type && a->type->name && !strcmp(a->type->name, "player")) player_argument = 1;
  }
  void *saved = currentplayer;
  for (int slot = 0; slot < JASS_LANES; slot++) {
    if (!jass_enterlane(slot)) continue;
    uint32_t base = state->count;
    jass_pushcopy(state, &state->stack[function_slot]);
    for (int k = 1; k <= n; k++) {
      jass_value_t *a = &state->stack[function_slot + (uint32_t)k];
      if (a->lanes) {
        jass_value_t *s = jass_pushslot(state);
        if (!s) break;
        s->type = a->type;
        jass_copy(state, s, &a->lanes[slot]);
      } else {
        jass_pushcopy(state, a);
      }
    }
    int results = jass_call(state, n);
    if (results > 0 && state->count > base) {
      jass_poplane(state, &state->stack[target_slot], slot);
      gathered = 1;
    }
    jass_dropto(state, base);
  }
  currentplayer = saved;
  if (gathered) {
    jass_finishlanes(state, function_slot, target_slot);
    return 1;
  }
  jass_dropto(state, function_slot);
  if (!player_argument) jass_perplayerlimit(name, jass_limit_native);
  return 0;
}

void jass_runperplayerif(jass_state_t *state, jass_token_t *branch, uint32_t mask) {
  void *saved = currentplayer;
  for (int slot = 0; slot < JASS_LANES; slot++) {
    if (!jass_enterlane(slot)) continue;
    if (mask & (1u << slot)) {
      eval_TOKENS(state, branch->body);
    } else {
      for (jass_token_t *b = branch->else_; b; b = b->else_) {
        if (!b->condition) {
          eval_TOKENS(state, b->body);
          break;
        }
        uint32_t base = state->count;
        int n = jass_dotoken(state, b->condition);
        int truth = n > 0 && state->count > base ? jass_toboolean(state, -1) : 0;
        jass_dropto(state, base);
        if (truth) {
          eval_TOKENS(state, b->body);
          break;
        }
      }
    }
    if (jass_thread_yielded(state)) break;
    if (jass_mustreturn(state)) {
      if (slot != JASS_LANES - 1) jass_perplayerlimit("return", jass_limit_return);
      break;
    }
  }
  currentplayer = saved;
}

int jass_pushlocalplayer(jass_state_t *state) {
  jass_type_t *type = find_type(state, "player");
  // Inside one player's lane the local player is that player: the whole
  // lanes value would run a native for every player from within one lane.
  if (jass_current_lane() >= 0) return jass_pushlighthandle(state, currentplayer, "player");
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  slot->type = type ? type : &jass_types[JT_HANDLE];
  if (!make_lanes(slot)) return 1;
  for (int i = 0; i < JASS_LANES; i++) {
    void *player = jass_host.PlayerBySlot ? jass_host.PlayerBySlot((uint32_t)i) : nullptr;
    if (!player) continue;
    auto *info = (jass_handleinfo_t *)jass_alloc(sizeof(jass_handleinfo_t));
    if (!info) continue;
    info->refs = 1;
    info->light = 1;
    info->type = slot->type;
    slot->lanes[i].data = player;
    slot->lanes[i].info = info;
  }
  jass_collapse(slot);
  return 1;
}

int jass_eachplayer(jass_state_t *state, int (*fn)(jass_state_t *state)) {
  if (!state || !fn || !jass_host.PlayerBySlot) return 0;
  uint32_t target_slot = state->count;
  if (!jass_pushslot(state)) return 0;
  void *saved = currentplayer;
  int filled = 0;
  for (int slot = 0; slot < JASS_LANES; slot++) {
    void *player = jass_host.PlayerBySlot((uint32_t)slot);
    if (!player) continue;
    currentplayer = player;
    uint32_t base = state->count;
    fn(state);
    if (state->count > base) {
      jass_poplane(state, &state->stack[target_slot], slot);
      filled = 1;
    }
    jass_dropto(state, base);
  }
  currentplayer = saved;
  if (!filled) {
    jass_dropto(state, target_slot);
    return 0;
  }
  jass_finishlanes(state, target_slot, target_slot);
  return 1;
}
