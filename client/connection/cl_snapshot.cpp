// Snapshots into world state: the frame header and its delta base from a
// history of 16 applied frames, the extras after it (weather, effects,
// tints, terrain mask), baselines, the delta list of entities, the two
// entity lists the view walks, and the switch to the active state.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

struct frame_history_t {
  uint8_t valid;
  int32_t frame;
  uint32_t count;
  entity_state_t *states;  // the active, then the model-less entities
  player_state_t playerstate;
};
static_assert(sizeof(frame_history_t) == 304);

static frame_history_t cl_frame_history[UPDATE_BACKUP];
static uint32_t cl_frame_history_next;
uint8_t cl_nodelta_requested;

constexpr uint32_t REMOVE_BIT = 0x80000000u;

static void raise_generation(cl_entity_t &entity) {
  entity.generation++;
  if (entity.generation == 0) entity.generation = 1;
}

bool CL_EntityEmpty(const entity_state_t *state) { return !state->model && !state->sound && !state->event; }

static bool valid_number(int number) { return number >= 0 && number < MAX_CL_ENTITIES; }

void CL_AddActiveEntity(int number) {
  if (!valid_number(number) || !cl.entities[number].current.model || cl.active_slot[number]) return;
  cl.active_entities[cl.num_active++] = static_cast<uint32_t>(number);
  cl.active_slot[number] = cl.num_active;
}

// Unordered lists: the last element moves into the hole.
static void remove_from(uint32_t *list, uint32_t *count, uint32_t *slots, int number) {
  uint32_t slot = slots[number];
  if (!slot) return;
  uint32_t last = list[--*count];
  list[slot - 1] = last;
  slots[last] = slot;
  slots[number] = 0;
}

void CL_RemoveActiveEntity(int number) {
  if (valid_number(number)) remove_from(cl.active_entities, &cl.num_active, cl.active_slot, number);
}

void CL_ListModelless(int number) {
  if (!valid_number(number)) return;
  const entity_state_t &state = cl.entities[number].current;
  bool belongs = !state.model && (state.sound || state.event);
  if (belongs && !cl.modelless_slot[number]) {
    cl.modelless_entities[cl.num_modelless++] = static_cast<uint32_t>(number);
    cl.modelless_slot[number] = cl.num_modelless;
  } else if (!belongs) {
    remove_from(cl.modelless_entities, &cl.num_modelless, cl.modelless_slot, number);
  }
}

void CL_ClearEntity(int number) {
  if (!valid_number(number)) return;
  CL_RemoveActiveEntity(number);
  cl_entity_t &entity = cl.entities[number];
  raise_generation(entity);
  entity.current = entity_state_t{};
  entity.previous = entity_state_t{};
  entity.tint = 0xffffffffu;
  entity.tint_set = 0;
  CL_ListModelless(number);
}

static void clear_listed_entities() {
  while (cl.num_active) CL_ClearEntity(static_cast<int>(cl.active_entities[cl.num_active - 1]));
  while (cl.num_modelless) CL_ClearEntity(static_cast<int>(cl.modelless_entities[cl.num_modelless - 1]));
}

void CL_ResetFrameHistory() {
  for (frame_history_t &slot : cl_frame_history) {
    free(slot.states);
    MSG_FreePlayerState(&slot.playerstate);
    memset(&slot, 0, sizeof(slot));
  }
  cl_frame_history_next = 0;
  cl_nodelta_requested = 0;
  cl.frame_valid = 0;
  cl_frame_discard = 0;
}

void CL_EntityEvent(const entity_state_t *state) {
  if (!state->event || !state->sound || state->sound >= MAX_SOUNDS) return;
  const char *path = cl.configstrings[CS_SOUNDS + state->sound];
  if (path[0]) S_PlaySoundAt(path, state->origin);
}

static const frame_history_t *find_history(int32_t frame) {
  for (const frame_history_t &slot : cl_frame_history)
    if (slot.valid && slot.frame == frame) return &slot;
  return nullptr;
}

static void apply_delta_base(int32_t previous_frame, bool previous_valid) {
  if (cl.deltaframe == -1) {
    // A full frame lists everything the player may see: what the
    // baselines listed before it goes too, or units the server culls for
    // this player would stand on the map at their starting places. After an
    // applied frame the old player state goes as well.
    clear_listed_entities();
    if (previous_valid) {
      MSG_FreePlayerState(&cl.playerstate);
      cl.playerstate = player_state_t{};
    }
    return;
  }
  if (previous_valid && cl.deltaframe == previous_frame) return;
  if (const frame_history_t *base = find_history(cl.deltaframe)) {
    clear_listed_entities();
    MSG_CopyPlayerState(&cl.playerstate, &base->playerstate);
    for (uint32_t i = 0; i < base->count; i++) {
      int number = base->states[i].number & 0x7fff;
      cl_entity_t &entity = cl.entities[number];
      entity.current = entity.previous = base->states[i];
      entity.last_frame = cl.deltaframe;
      raise_generation(entity);
      CL_AddActiveEntity(number);
      CL_ListModelless(number);
    }
    return;
  }
  fprintf(stderr, "CL_ParseFrame: delta base frame %d is not held (last applied %d)\n", cl.deltaframe,
          previous_frame);
  if (!Netchan_IsSequenced(&cls.netchan)) return;
  cl.serverframe = previous_frame;
  cl.frame_valid = previous_valid;
  cl_frame_discard = 1;
  if (!cl_nodelta_requested) {
    sizebuf_t *reliable = Netchan_Reliable(&cls.netchan);
    MSG_WriteByte(reliable, clc_user_command);
    MSG_WriteString(reliable, "nodelta");
    cl_nodelta_requested = 1;
  }
}

static void activate() {
  cls.state = CLS_ACTIVE;
  Cbuf_InsertFromDefer();
  cl.playerstate.client_ui_state = 0;
  SCR_EndLoadingPlaque();
  MemFree(cl.loading_payload.data);
  cl.loading_payload = sizebuf_t{};
  CL_FreeLayoutLayer(LAYER_LOADING);
  CL_SetGameplayInput();
  CL_WindowSyncPause();  // a pausing window that came with the sign-on
}

// The extras after the frame header; false abandons the rest.
static bool parse_extras(sizebuf_t *message) {
  uint32_t flags = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t weather = flags & 0x1fff;
  if (weather > MAX_CL_WEATHER || MSG_Remaining(message) < weather * sizeof(r_weather_t)) {
    fprintf(stderr, "CL_ParseFrame: invalid weather snapshot count=%u\n", weather);
    return false;
  }
  MSG_Read(message, cl.weather, weather * static_cast<uint32_t>(sizeof(r_weather_t)));
  cl.num_weather = weather;
  cl.num_effects = 0;
  if (flags & 0x2000) {
    uint32_t count = static_cast<uint16_t>(MSG_ReadShort(message));
    if (count > MAX_CL_EFFECTS || MSG_Remaining(message) < count * sizeof(r_effect_t)) return false;
    MSG_Read(message, cl.effects, count * static_cast<uint32_t>(sizeof(r_effect_t)));
    cl.num_effects = count;
  }
  if (flags & 0x8000) {
    uint32_t count = static_cast<uint16_t>(MSG_ReadShort(message));
    if (count > MAX_CL_ENTITIES || MSG_Remaining(message) < count * 6) return false;
    for (uint32_t i = 0; i < cl.num_active; i++) cl.entities[cl.active_entities[i]].tint_set = 0;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t number = static_cast<uint16_t>(MSG_ReadShort(message));
      uint32_t color = static_cast<uint32_t>(MSG_ReadLong(message));
      if (number & 0x8000) continue;
      cl.entities[number].tint = color;
      cl.entities[number].tint_set = 1;
    }
  }
  if (flags & 0x4000) return CL_ParseTerrainMaskChunk(message);
  return true;
}

void CL_ParseFrame(sizebuf_t *message) {
  CL_SignonAnswered(SIGNON_ANSWER_FRAME);
  int32_t previous_frame = cl.serverframe;
  bool previous_valid = cl.frame_valid != 0;
  cl.serverframe = MSG_ReadLong(message);
  cl.servertime = MSG_ReadLong(message);
  cl.deltaframe = MSG_ReadLong(message);
  cl.frame_valid = 1;
  cl_frame_discard = 0;
  cl.time = cl.servertime;

  int32_t ui_state = cl.playerstate.client_ui_state;
  apply_delta_base(previous_frame, previous_valid);
  cl.playerstate.client_ui_state = ui_state;

  if (cls.state != CLS_ACTIVE && cl.prepared) activate();

  for (uint32_t i = 0; i < cl.num_active; i++) {
    cl_entity_t &entity = cl.entities[cl.active_entities[i]];
    entity.previous = entity.current;
  }
  if (!parse_extras(message)) CL_Abandon(message);
}

void CL_ParseBaseline(sizebuf_t *message) {
  uint32_t mask;
  int number = MSG_ReadEntityBits(message, &mask);
  if (!valid_number(number)) {
    fprintf(stderr, "CL_ParseBaseline: bad entity %u\n", static_cast<unsigned>(number));
    CL_Abandon(message);
    return;
  }
  cl_entity_t &entity = cl.entities[number];
  entity.baseline = entity_state_t{};
  entity.baseline.scale = 1.0f;
  MSG_ReadDeltaEntity(message, &entity.baseline, number, mask);
  entity.current = entity.previous = entity.baseline;
  // A baseline without a model over a listed entity takes it off the list.
  if (entity.current.model)
    CL_AddActiveEntity(number);
  else
    CL_RemoveActiveEntity(number);
  CL_ListModelless(number);
}

static void store_history() {
  frame_history_t &slot = cl_frame_history[cl_frame_history_next++ & UPDATE_MASK];
  slot.valid = 0;
  uint32_t count = cl.num_active + cl.num_modelless;
  auto *states = static_cast<entity_state_t *>(realloc(slot.states, (count ? count : 1) * sizeof(entity_state_t)));
  if (!states) return;
  slot.states = states;
  for (uint32_t i = 0; i < cl.num_active; i++) states[i] = cl.entities[cl.active_entities[i]].current;
  for (uint32_t i = 0; i < cl.num_modelless; i++)
    states[cl.num_active + i] = cl.entities[cl.modelless_entities[i]].current;
  slot.count = count;
  MSG_CopyPlayerState(&slot.playerstate, &cl.playerstate);
  slot.frame = cl.serverframe;
  slot.valid = 1;
}

void CL_ParsePacketEntities(sizebuf_t *message) {
  int debug = Cvar_Integer("cl_debug_entities", 0);
  int count = 0, added = 0, removed = 0, changed = 0, previous = -1;
  while (MSG_Remaining(message) >= 6) {
    uint32_t bits;
    int number = MSG_ReadEntityBits(message, &bits);
    if (!valid_number(number)) {
      fprintf(stderr,
              "CL_ReadPacketEntities: bad entity %d bits=0x%x count=%d previous=%d read=%u size=%u frame=%d\n",
              number, bits, count, previous, message->readcount, message->cursize, cl.serverframe);
      CL_Abandon(message);
      return;
    }
    if (number == 0 && bits == 0) break;
    count++;
    previous = number;
    cl_entity_t &entity = cl.entities[number];
    if (cl_frame_discard) {
      entity_state_t scratch = entity.current;
      MSG_ReadDeltaEntity(message, &scratch, number, bits);
      continue;
    }
    if (bits & REMOVE_BIT) {
      if (debug >= 1)
        fprintf(stderr, "CL entity remove frame=%d ent=%d model=%u class=%u origin=(%.1f %.1f %.1f)\n",
                cl.serverframe, number, entity.current.model, static_cast<unsigned>(entity.current.class_id),
                entity.current.origin[0], entity.current.origin[1], entity.current.origin[2]);
      removed++;
      CL_ClearEntity(number);
      continue;
    }
    // One off the list appears now, even when its baseline has the model.
    bool listed = cl.active_slot[number] != 0;
    if (CL_EntityEmpty(&entity.current)) entity.current = entity.baseline;
    uint16_t old_model = listed ? entity.current.model : 0;
    int32_t old_class = entity.current.class_id;
    entity.previous = entity.current;
    MSG_ReadDeltaEntity(message, &entity.current, number, bits);
    const entity_state_t &now = entity.current;
    if (old_model && !now.model) {
      CL_RemoveActiveEntity(number);
    } else if (!old_model && now.model) {
      raise_generation(entity);
      CL_AddActiveEntity(number);
      added++;
      if (debug >= 1)
        fprintf(stderr, "CL entity add frame=%d ent=%d model=%u class=%u origin=(%.1f %.1f %.1f) radius=%.1f\n",
                cl.serverframe, number, now.model, static_cast<unsigned>(now.class_id), now.origin[0],
                now.origin[1], now.origin[2], now.radius);
    } else if (old_model && (old_model != now.model || old_class != now.class_id)) {
      changed++;
      if (debug >= 1)
        fprintf(stderr, "CL entity change frame=%d ent=%d model=%u->%u class=%u->%u\n", cl.serverframe, number,
                old_model, now.model, static_cast<unsigned>(old_class), static_cast<unsigned>(now.class_id));
    }
    CL_ListModelless(number);
    if (now.event) CL_EntityEvent(&now);
    // Absent from the previous frame: it appears where it is, no sliding.
    if (entity.last_frame != cl.serverframe - 1) entity.previous = entity.current;
    entity.last_frame = cl.serverframe;
  }
  if (cl_frame_discard) {
    cl_frame_discard = 0;
    return;
  }
  if (cl.deltaframe == -1) cl_nodelta_requested = 0;
  if (cls.netchan.remote.type == ADDR_IP) store_history();
  if (debug >= 2 && (added || removed || changed))
    fprintf(stderr, "CL entity summary frame=%d packet=%d add=%d remove=%d change=%d\n", cl.serverframe, count, added,
            removed, changed);
}
