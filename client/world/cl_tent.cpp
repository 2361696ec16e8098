// Temporary entities the game sends with svc_temp_entity: order
// confirmations, missiles on a fixed arc, floating texts (free or bound to
// an entity), blinking entity indicators and terrain deformations. They are
// kept in fixed tables and added to every drawn view; nothing goes back to
// the server.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/world/cl_world.h"
#include "common/core/com.h"
#include "common/map/cm.h"

enum {
  TE_CONFIRM_GREEN = 2,
  TE_MISSILE = 3,
  TE_CONFIRM_RED = 4,
  TE_FLOATING_TEXT = 5,
  TE_INDICATOR = 6,
  TE_DEFORM_ADD = 7,
  TE_DEFORM_STOP = 8,
  TE_DEFORM_CLEAR = 9,
  TE_BOUND_TEXT = 10,
};

constexpr int MAX_MISSILES = 64;
constexpr int MAX_INDICATORS = 32;
constexpr int MAX_FLOATING_TEXTS = 128;
constexpr int CONFIRMATIONS = 16;
constexpr int INDICATOR_BUCKETS = 64;
constexpr int32_t INDICATOR_LIFE_MS = 1100;
constexpr int32_t INDICATOR_BLINK_MS = 600;
constexpr int32_t CONFIRMATION_LIFE_MS = 1000;

struct missile_t {
  uint32_t active;
  float position[3];
  float angle;  // radians
  float speed;  // units per second
  uint32_t model;
  int32_t start, end;  // ms
};

struct indicator_t {
  uint8_t active;
  int32_t entity;
  uint32_t color;
  uint32_t time;
};

struct floating_text_t {
  uint8_t active;
  float position[3];
  char text[128];
  uint8_t color[4];  // r, g, b, a
  uint32_t font;
  int32_t start, duration, fade_start;
  float velocity[2];
  int32_t key, id;
  uint32_t player_mask;
  int32_t followed;
  float height;
  uint8_t bound, persistent, world_units;
};

struct tents_t {
  missile_t missiles[MAX_MISSILES];
  indicator_t indicators[MAX_INDICATORS];
  floating_text_t texts[MAX_FLOATING_TEXTS];
};
static tents_t tents;

struct confirmation_t {
  float x, y, z;
  uint32_t time;
  uint32_t color;
};
static confirmation_t cl_confs[CONFIRMATIONS];
static uint32_t cl_confcounter;

static struct {
  uint8_t buckets[INDICATOR_BUCKETS];  // 1-based indicator numbers
  uint32_t count;
  int32_t time;
  uint8_t valid;
} indicator_lookup;

void CL_ClearTEnts() {
  memset(&tents, 0, sizeof(tents));
  memset(cl_confs, 0, sizeof(cl_confs));
  cl_confcounter = 0;
  memset(&indicator_lookup, 0, sizeof(indicator_lookup));
}

static missile_t *CL_AllocMissile() {
  for (missile_t &missile : tents.missiles)
    if (!missile.active) return &missile;
  return &tents.missiles[0];
}

void CL_AllocateConfirmationObject(const float point[3], uint32_t color) {
  confirmation_t &conf = cl_confs[cl_confcounter++ & (CONFIRMATIONS - 1)];
  conf.x = point[0];
  conf.y = point[1];
  conf.z = point[2];
  conf.time = static_cast<uint32_t>(cl.time);
  conf.color = color;
}

static void read_text_block(sizebuf_t *message, floating_text_t *text) {
  MSG_ReadStringN(message, text->text, sizeof(text->text));
  uint32_t color = static_cast<uint32_t>(MSG_ReadLong(message));
  for (int i = 0; i < 4; i++) text->color[i] = static_cast<uint8_t>(color >> (8 * i));
  int font = MSG_ReadShort(message);
  text->font = font >= 1 && font <= 255 ? static_cast<uint32_t>(font) : 0;
  int32_t duration = MSG_ReadLong(message);
  text->duration = duration < 0 ? 0 : duration;
  int32_t fade = MSG_ReadLong(message);
  text->fade_start = fade < 0 ? 0 : fade > text->duration ? text->duration : fade;
  text->velocity[0] = MSG_ReadFloat(message);
  text->velocity[1] = MSG_ReadFloat(message);
}

// The first free record, else the one that started longest ago.
static floating_text_t *free_or_oldest_text() {
  floating_text_t *oldest = &tents.texts[0];
  for (floating_text_t &text : tents.texts) {
    if (!text.active) return &text;
    if (text.start < oldest->start) oldest = &text;
  }
  return oldest;
}

static void parse_missile(sizebuf_t *message) {
  float position[3];
  MSG_ReadPos(message, position);
  int model = MSG_ReadShort(message);
  int speed = MSG_ReadShort(message);
  int flight = MSG_ReadShort(message);
  float angle = MSG_ReadAngle(message);
  // A flight of no time has nowhere to fly: it would divide by zero.
  if (flight <= 0) return;
  missile_t &missile = *CL_AllocMissile();
  missile = missile_t{};
  memcpy(missile.position, position, sizeof(position));
  missile.angle = angle;
  missile.speed = static_cast<float>(speed);
  missile.model = model >= 0 && model < MAX_MODELS ? static_cast<uint32_t>(model) : 0;
  missile.start = cl.time;
  missile.end = cl.time + flight;
  missile.active = 1;
}

static void parse_floating_text(sizebuf_t *message) {
  float position[3];
  MSG_ReadPos(message, position);
  floating_text_t &text = *free_or_oldest_text();
  text = floating_text_t{};
  memcpy(text.position, position, sizeof(position));
  read_text_block(message, &text);
  text.start = cl.time;
  text.active = text.text[0] && text.duration != 0;
}

static void parse_indicator(sizebuf_t *message) {
  int32_t entity = MSG_ReadLong(message);
  uint32_t color = static_cast<uint32_t>(MSG_ReadLong(message));
  if (entity < 1 || entity > 32767) return;
  indicator_t *chosen = nullptr;
  for (indicator_t &indicator : tents.indicators) {
    if (!indicator.active || indicator.entity == entity) {
      chosen = &indicator;
      break;
    }
  }
  if (!chosen) {
    chosen = &tents.indicators[0];
    for (indicator_t &indicator : tents.indicators)
      if (static_cast<int32_t>(indicator.time - chosen->time) < 0) chosen = &indicator;
  }
  chosen->entity = entity;
  chosen->color = color;
  chosen->time = static_cast<uint32_t>(cl.time);
  chosen->active = (color >> 24) != 0;
  indicator_lookup.valid = 0;
}

static void parse_bound_text(sizebuf_t *message) {
  int key = MSG_ReadShort(message);
  int32_t id = MSG_ReadLong(message);
  int mode = MSG_ReadByte(message);
  floating_text_t fields{};
  if (mode == 1) {
    // The fields are read whatever becomes of them, so the message stays
    // aligned.
    fields.player_mask = static_cast<uint32_t>(MSG_ReadLong(message));
    MSG_ReadPos(message, fields.position);
    fields.followed = MSG_ReadLong(message);
    fields.height = MSG_ReadFloat(message);
    read_text_block(message, &fields);
    fields.persistent = MSG_ReadByte(message) ? 1 : 0;
  }
  if (key < 0) return;
  floating_text_t *found = nullptr;
  for (floating_text_t &text : tents.texts)
    if (text.active && text.bound && text.key == key) {
      found = &text;
      break;
    }
  int32_t start = cl.time;
  if (found) {
    if (mode == 0) {
      if (found->id == id) found->active = 0;
      return;
    }
    if (mode != 1) return;
    if (found->id == id) start = found->start;
  } else {
    if (mode != 1) return;
    found = free_or_oldest_text();
  }
  *found = fields;
  found->key = key;
  found->id = id;
  found->bound = 1;
  found->world_units = 1;
  found->start = start;
  found->active = found->text[0] && found->font != 0;
}

void CL_ParseTEnt(sizebuf_t *message) {
  int type = MSG_ReadByte(message);
  float position[3];
  switch (type) {
    case TE_CONFIRM_GREEN:
    case TE_CONFIRM_RED:
      MSG_ReadPos(message, position);
      CL_AllocateConfirmationObject(position, type == TE_CONFIRM_GREEN ? 0xff00ff00u : 0xff0000ffu);
      break;
    case TE_MISSILE: parse_missile(message); break;
    case TE_FLOATING_TEXT: parse_floating_text(message); break;
    case TE_INDICATOR: parse_indicator(message); break;
    case TE_DEFORM_ADD: {
      r_deformation_t deformation{};
      deformation.id = static_cast<uint32_t>(MSG_ReadLong(message));
      deformation.kind = static_cast<uint32_t>(MSG_ReadByte(message));
      for (float &value : deformation.values) value = MSG_ReadFloat(message);
      for (uint32_t &time : deformation.times) {
        int32_t value = MSG_ReadLong(message);
        time = value < 0 ? 0 : static_cast<uint32_t>(value);
      }
      deformation.flags = static_cast<uint32_t>(MSG_ReadByte(message));
      if (re.AddTerrainDeformation) re.AddTerrainDeformation(&deformation);
      break;
    }
    case TE_DEFORM_STOP: {
      uint32_t id = static_cast<uint32_t>(MSG_ReadLong(message));
      uint32_t time = static_cast<uint32_t>(MSG_ReadLong(message));
      if (re.StopTerrainDeformation) re.StopTerrainDeformation(id, time);
      break;
    }
    case TE_DEFORM_CLEAR:
      if (re.ClearTerrainDeformations) re.ClearTerrainDeformations();
      break;
    case TE_BOUND_TEXT: parse_bound_text(message); break;
    default: Com_Error(ERR_DATA, "CL_ParseTEnt: bad type %d", type); break;
  }
}

static void CL_AddConfirmations() {
  if (!cl.order_marker_model) return;
  for (const confirmation_t &conf : cl_confs) {
    int32_t age = cl.time - static_cast<int32_t>(conf.time);
    if (!conf.time && !conf.color) continue;
    if (age < 0 || age > CONFIRMATION_LIFE_MS) continue;
    render_entity_t entity{};
    entity.origin[0] = conf.x;
    entity.origin[1] = conf.y;
    entity.origin[2] = CM_GetHeightAtPoint(conf.x, conf.y) + 8.0f;
    entity.model = cl.order_marker_model;
    entity.scale = 1.0f;
    entity.flags = 0x400160;
    entity.ground_offset = 8.0f;
    entity.frame = entity.oldframe = static_cast<uint32_t>(age);
    entity.tint = conf.color;
    entity.tint_sent = 1;
    entity.current_z = entity.origin[2];
    entity.visible = 1;
    V_AddEntity(&entity);
  }
}

// Where a missile is at a time: the straight flight plus an arc of 200
// units at its middle.
void CL_MissilePosition(const float start[3], float angle, float speed, int32_t start_ms, int32_t end_ms,
                        int32_t now, float out[3]) {
  float elapsed = static_cast<float>(now - start_ms);
  float span = static_cast<float>(end_ms - start_ms);
  float fraction = span > 0.0f ? elapsed / span : 1.0f;
  fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
  float travelled = speed * elapsed / 1000.0f;
  out[0] = start[0] + std::cos(angle) * travelled;
  out[1] = start[1] + std::sin(angle) * travelled;
  out[2] = start[2] + 200.0f * std::sqrt(1.0f - 2.0f * std::fabs(fraction - 0.5f));
}

static void CL_AddMissiles() {
  for (missile_t &missile : tents.missiles) {
    if (!missile.active) continue;
    if (missile.end < cl.time) {
      missile.active = 0;
      continue;
    }
    render_entity_t entity{};
    CL_MissilePosition(missile.position, missile.angle, missile.speed, missile.start, missile.end, cl.time,
                       entity.origin);
    entity.model = missile.model < MAX_MODELS ? cl.model_handles[missile.model] : 0;
    entity.scale = 1.0f;
    entity.angle = missile.angle;
    entity.current_z = entity.origin[2];
    entity.visible = 1;
    V_AddEntity(&entity);
  }
}

void CL_AddTEnts() {
  CL_AddConfirmations();
  CL_AddMissiles();
}

static void rebuild_indicator_lookup() {
  memset(indicator_lookup.buckets, 0, sizeof(indicator_lookup.buckets));
  indicator_lookup.count = 0;
  for (int i = 0; i < MAX_INDICATORS; i++) {
    indicator_t &indicator = tents.indicators[i];
    if (!indicator.active) continue;
    int32_t age = cl.time - static_cast<int32_t>(indicator.time);
    // An indicator from another clock (the time went back) is as good as
    // gone.
    if (age < 0 || age > INDICATOR_LIFE_MS) {
      indicator.active = 0;
      continue;
    }
    uint32_t bucket = (static_cast<uint32_t>(indicator.entity) * 49) % INDICATOR_BUCKETS;
    while (indicator_lookup.buckets[bucket]) bucket = (bucket + 1) % INDICATOR_BUCKETS;
    indicator_lookup.buckets[bucket] = static_cast<uint8_t>(i + 1);
    indicator_lookup.count++;
  }
  indicator_lookup.time = cl.time;
  indicator_lookup.valid = 1;
}

// Whether an indicator set at `set` shows at `now`: 300 ms on, 300 ms off,
// for up to 1100 ms.
bool CL_IndicatorLit(int32_t set, int32_t now) {
  int32_t age = now - set;
  return age >= 0 && age <= INDICATOR_LIFE_MS && age % INDICATOR_BLINK_MS < INDICATOR_BLINK_MS / 2;
}

void CL_ApplyIndicator(render_entity_t *entity) {
  if (!indicator_lookup.valid || indicator_lookup.time != cl.time) rebuild_indicator_lookup();
  if (!indicator_lookup.count || !entity->number) return;
  uint32_t bucket = (entity->number * 49) % INDICATOR_BUCKETS;
  for (int probe = 0; probe < INDICATOR_BUCKETS && indicator_lookup.buckets[bucket]; probe++) {
    const indicator_t &indicator = tents.indicators[indicator_lookup.buckets[bucket] - 1];
    if (indicator.active && static_cast<uint32_t>(indicator.entity) == entity->number) {
      if (CL_IndicatorLit(static_cast<int32_t>(indicator.time), cl.time))
        for (int i = 0; i < 4; i++) entity->indicator[i] = static_cast<uint8_t>(indicator.color >> (8 * i));
      return;
    }
    bucket = (bucket + 1) % INDICATOR_BUCKETS;
  }
}

// The alpha factor of a fading text; 0..1 whatever the times, so a
// persistent text past its time stays faded out instead of wrapping.
float CL_FloatingTextAlpha(int32_t elapsed, int32_t duration, int32_t fade_start) {
  if (elapsed < fade_start || fade_start >= duration) return 1.0f;
  float factor = static_cast<float>(duration - elapsed) / static_cast<float>(duration - fade_start);
  return factor < 0.0f ? 0.0f : factor > 1.0f ? 1.0f : factor;
}

void CL_DrawTEnts() {
  const canvas_t *canvas = CL_Canvas();
  for (floating_text_t &text : tents.texts) {
    if (!text.active) continue;
    int32_t elapsed = cl.time - text.start;
    if (!text.persistent && text.duration != 0 && elapsed >= text.duration) {
      text.active = 0;
      continue;
    }
    float position[3] = {text.position[0], text.position[1], text.position[2]};
    if (text.bound) {
      int32_t player = cl.playerstate.number;
      if (player < 0 || player > 31 || !((text.player_mask >> player) & 1)) continue;
      if (text.followed >= 0 && text.followed <= 32767 && cl.entities[text.followed].current.model) {
        const float *origin = cl.entities[text.followed].current.origin;
        position[0] = origin[0];
        position[1] = origin[1];
        position[2] = origin[2] + text.height;
      }
    }
    r_handle_t font = text.font < MAX_FONTS ? cl.font_handles[text.font] : 0;
    float at[2];
    if (!font || !re.DrawText || !SCR_ProjectWorldPoint(position, at)) continue;
    if (elapsed < 0) elapsed = 0;
    float alpha = CL_FloatingTextAlpha(elapsed, text.duration, text.fade_start);
    uint32_t a = static_cast<uint32_t>(text.color[3] * alpha + 0.5f);
    float dx = text.velocity[0] * static_cast<float>(elapsed) / 1000.0f;
    float dy = text.velocity[1] * static_cast<float>(elapsed) / 1000.0f;
    float px = canvas->pixel_width ? canvas->width / static_cast<float>(canvas->pixel_width) : 0.0f;
    float py = canvas->pixel_height ? 0.6f / static_cast<float>(canvas->pixel_height) : 0.0f;
    if (text.world_units) {
      at[0] += dx;
      at[1] -= dy;
    } else {
      at[0] += dx * px;
      at[1] -= dy * py;
    }
    ui_text_t record{};
    record.font = font;
    record.text = text.text;
    record.max_width = canvas->width;
    record.max_height = 0.6f;
    record.rect = ui_rect_t{at[0] + 3 * px, at[1] + py, 0, 0};
    record.color = a << 24;
    re.DrawText(&record);
    record.rect = ui_rect_t{at[0], at[1], 0, 0};
    record.color = a << 24 | static_cast<uint32_t>(text.color[2]) << 16 | static_cast<uint32_t>(text.color[1]) << 8 |
                   text.color[0];
    re.DrawText(&record);
  }
}
