// The view: one render entity per visible entity, interpolated between the
// last two snapshots, and the snapshot extras, handed to the renderer once
// per drawn frame; the sound listener and the entities' looping sounds
// follow it. The camera matrices, decals, build-placement cells,
// missiles and lighting come later; the renderer maps the world itself.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"

static render_entity_t render_entities[MAX_RENDER_ENTITIES];
static refdef_t refdef;
static int32_t last_time = -1;

void V_Shutdown() {}

static float lerp(float from, float to, float fraction) { return from + (to - from) * fraction; }

// Along the shorter way; from is moved by a turn when that is nearer.
float LerpRotation(float from, float to, float fraction) {
  constexpr float TWO_PI_F = 6.2831853f;
  if (to < 0.0f) to += TWO_PI_F;
  float plain = std::fabs(to - from), up = std::fabs(to - (from + TWO_PI_F)), down = std::fabs(to - (from - TWO_PI_F));
  if (!(plain < up && plain < down)) from = up < down ? from + TWO_PI_F : from - TWO_PI_F;
  return lerp(from, to, fraction);
}

// Entity flag bits and the render flag bits they become.
static const uint32_t render_flag_table[][2] = {
    {0x1, 0x200},         {0x2, 0x400},         {0x4, 0x1000},         {0x10, 0x20000},
    {0x20, 0x40000},      {0x40, 0x2000},       {0x80, 0x80000},       {0x200, 0x100000},
    {0x400, 0x200000},    {0x800, 0x400000},    {0x1000, 0x800000},    {0x10000, 0x1000000},
    {0x20000, 0x2000000}, {0x40000, 0x4000000}, {0x80000, 0x10000000}, {0x100000, 0x20000000},
};

static uint32_t render_flags(const entity_state_t &state) {
  uint32_t flags = state.renderfx;
  for (const auto &row : render_flag_table)
    if (static_cast<uint32_t>(state.flags) & row[0]) flags |= row[1];
  return flags;
}

static r_handle_t model_handle(uint32_t index) { return index < MAX_MODELS ? cl.model_handles[index] : 0; }
static r_handle_t image_handle(uint32_t index) { return index < MAX_IMAGES ? cl.image_handles[index] : 0; }

static const char *entity_name(uint32_t name) {
  if (name < 1 || name > 448) return nullptr;
  uint32_t n = name - 1;
  return cl.configstrings[CS_ENTITY_NAMES + n / ENTITY_NAMES_PER_SLOT] + (n % ENTITY_NAMES_PER_SLOT) * ENTITY_NAME_SIZE;
}

static void add_entity(const cl_entity_t &entity, uint32_t number, float fraction) {
  if (refdef.num_entities >= MAX_RENDER_ENTITIES) return;
  const entity_state_t &now = entity.current, &before = entity.previous;
  render_entity_t &r = render_entities[refdef.num_entities++];
  r = render_entity_t{};
  for (int i = 0; i < 3; i++) r.origin[i] = lerp(before.origin[i], now.origin[i], fraction);
  r.angle = LerpRotation(before.angle, now.angle, fraction);
  r.scale = lerp(before.scale, now.scale, fraction);
  if (!(r.scale > 0.0f)) r.scale = 1.0f;
  r.model = model_handle(now.model);
  r.effect_model = model_handle(now.effect);
  r.image = image_handle(now.image);
  r.name = entity_name(now.name);
  r.number = number;
  r.generation = static_cast<uint32_t>(entity.generation);
  r.player = now.player;
  uint32_t color_bits = (static_cast<uint32_t>(now.stats) & 0xff) >> 3;
  r.color_index = color_bits ? color_bits - 1 : now.player;
  r.frame = static_cast<uint32_t>(now.frame);
  r.oldframe = static_cast<uint32_t>(before.frame);
  r.flags = render_flags(now);
  r.stats = static_cast<uint8_t>(now.stats);
  r.effect_flags = now.effect_flags;
  r.hover_value = static_cast<uint32_t>(now.hover_value);
  r.radius = now.radius;
  r.splat_image = image_handle(static_cast<uint32_t>(now.splat) & 0xffff);
  r.splat_size = static_cast<float>(static_cast<uint32_t>(now.splat) >> 16);
  r.ground_offset = now.ground_offset;
  r.current_z = now.origin[2];
  r.visible = 1;
  r.shadow_image = image_handle(now.shadow);
  for (int i = 0; i < 4; i++)
    r.shadow_rect[i] = static_cast<float>((static_cast<uint32_t>(now.shadow_rect) >> (8 * i)) & 0xff) * 4.0f;
  r.tint = entity.tint_set ? entity.tint : 0xffffffffu;
  r.tint_sent = entity.tint_set;
  if ((static_cast<uint32_t>(now.flags) & 0x200000) && now.hover_value) {
    r.label_index = static_cast<uint32_t>(now.hover_value - 1);
    r.label = r.name;
  }
  if (now.model2 >= 1 && now.model2 < MAX_MODELS && refdef.num_entities < MAX_RENDER_ENTITIES) {
    render_entity_t &second = render_entities[refdef.num_entities++];
    second = r;
    second.model = model_handle(now.model2);
    second.image = 0;
    second.name = nullptr;
    second.number = 0;
    second.frame = second.oldframe = 0;
    second.scale = 1.0f;
    second.stats = 0;
    memset(second.indicator, 0, sizeof(second.indicator));
    second.flags = (second.flags & ~0x200000u) | 0x40u;
    if (now.renderfx & 0x80) second.origin[2] += 2.5f * now.radius;
  }
}

static void copy_view(const cl_view_t &from, r_view_t *to) {
  memcpy(to->origin, from.origin, sizeof(to->origin));
  memcpy(to->angles, from.angles, sizeof(to->angles));
  memcpy(to->offset, from.offset, sizeof(to->offset));
  memcpy(to->eye_offset, from.eye_offset, sizeof(to->eye_offset));
  to->distance = from.distance;
  to->znear = from.znear;
  to->zfar = from.zfar;
  to->fov = from.fov;
}

void V_RenderView() {
  if (cl.time < last_time || last_time < 0) {
    refdef.time = static_cast<uint32_t>(cl.time);
    refdef.frametime = 0;
  } else {
    refdef.frametime = static_cast<uint32_t>(cl.time - last_time);
    refdef.time += refdef.frametime;
  }
  float fraction = static_cast<float>(cl.time - cl.servertime) / 100.0f;
  fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
  refdef.lerp = fraction;
  copy_view(cl.previous_view, &refdef.previous_view);
  copy_view(cl.current_view, &refdef.current_view);
  for (int i = 0; i < 3; i++) refdef.target[i] = lerp(cl.previous_view.origin[i], cl.current_view.origin[i], fraction);
  for (int i = 0; i < 16; i++) refdef.view_projection[i] = refdef.light_matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;

  // The listener stands at the view origin facing the view's direction; its
  // right hand is a quarter turn clockwise of that.
  float facing = cl.playerstate.viewangles[2] * 3.14159265f / 180.0f;
  float right[2] = {std::sin(facing), -std::cos(facing)};
  S_SetListener(cl.playerstate.vieworigin, right);

  refdef.num_entities = 0;
  refdef.entities = render_entities;
  S_BeginLoopingSounds();
  for (uint32_t i = 0; i < cl.num_active; i++) {
    uint32_t number = cl.active_entities[i];
    const entity_state_t &state = cl.entities[number].current;
    if (state.sound >= 1 && state.sound < MAX_SOUNDS && state.event == 0 &&
        cl.configstrings[CS_SOUNDS + state.sound][0])
      S_UpdateLoopingSound(static_cast<int32_t>(number), cl.configstrings[CS_SOUNDS + state.sound], state.origin, 1, 1);
    add_entity(cl.entities[number], number, fraction);
  }
  S_EndLoopingSounds();
  refdef.weather = cl.weather;
  refdef.num_weather = cl.num_weather;
  refdef.effects = cl.effects;
  refdef.num_effects = cl.num_effects;
  refdef.fog = cl.fog[2];
  refdef.fog_width = cl.fog_width;
  refdef.fog_height = cl.fog_height;
  refdef.fog_revision = cl.fog_revision;
  refdef.terrain_mask = cl.terrain_mask;
  refdef.mask_width = cl.mask_width;
  refdef.mask_height = cl.mask_height;
  refdef.mask_origin[0] = cl.mask_origin[0];
  refdef.mask_origin[1] = cl.mask_origin[1];
  refdef.mask_cell = cl.mask_cell;
  refdef.mask_revision = cl.mask_revision;
  refdef.scene_color[0] = refdef.scene_color[1] = refdef.scene_color[2] = refdef.scene_color[3] = 1.0f;
  refdef.daytime = static_cast<float>(cl.playerstate.stats[16]) / 65535.0f;
  refdef.stat24 = static_cast<uint16_t>(cl.playerstate.stats[24]);
  refdef.world = 1;
  if (re.RenderFrame) re.RenderFrame(&refdef);
  if (cl.dragging && re.DrawRect) re.DrawRect(cl.drag_rect, 0xff00ff00);
  last_time = cl.time;
}
