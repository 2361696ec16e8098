// The view: once per drawn frame, the view definition for the renderer:
// the time and interpolation fraction, the camera, one render entity per
// visible entity (interpolated between the last two snapshots), missiles
// and confirmations, the cursor's building with its placement cells, the
// decals, the snapshot extras and the scene's lighting. Then the floating
// texts and the drag box over it. Without a world it shows the menus'
// scene from a fixed camera.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/sound/sound.h"
#include "client/world/cl_world.h"
#include "common/api/shared.h"
#include "common/core/cvar.h"
#include "common/map/cm.h"

constexpr uint32_t MAX_DECALS = 32;
constexpr uint32_t MAX_BUILD_CELLS = 1024;

static struct {
  render_entity_t entities[MAX_RENDER_ENTITIES];
  uint32_t num_entities;
  r_decal_t decals[MAX_DECALS];
  uint32_t num_decals;
  r_build_cell_t cells[MAX_BUILD_CELLS];
  uint32_t num_cells;
} view_state;
static refdef_t refdef;
static int32_t last_time;
static bool view_started;

void V_CameraTarget(float target[3]);
void V_LightMatrix(const float target[3], float out[16]);
void V_MenuCamera(float view_projection[16], float light[16]);
bool CL_PointerPosition(float out[2]);

refdef_t *V_Refdef() { return &refdef; }

// The layouts project world points through the last 3D view of a game.
const refdef_t *V_CurrentRefdef() { return cls.state == CLS_ACTIVE && cl.prepared ? &refdef : nullptr; }

// The fraction of the screen below the 3D view: the bottom of its viewport,
// 0 while the view fills the screen.
float V_ViewBottomOffset() {
  const refdef_t *view = V_CurrentRefdef();
  if (!view || !(view->viewport[0].h > 0.0f) || !(view->viewport[0].y > 0.0f)) return 0.0f;
  return view->viewport[0].y < 1.0f ? view->viewport[0].y : 0.0f;
}

void V_Shutdown() {}

const render_entity_t *V_RenderEntities(uint32_t *count) {
  *count = view_state.num_entities;
  return view_state.entities;
}

const render_entity_t *V_RenderEntityOf(uint32_t number) {
  if (!number) return nullptr;
  for (uint32_t i = 0; i < view_state.num_entities; i++)
    if (view_state.entities[i].number == number) return &view_state.entities[i];
  return nullptr;
}

void V_AddEntity(const render_entity_t *entity) {
  if (view_state.num_entities >= MAX_RENDER_ENTITIES) return;
  view_state.entities[view_state.num_entities++] = *entity;
}

void V_AddDecal(const r_decal_t *decal) {
  if (view_state.num_decals >= MAX_DECALS) return;
  view_state.decals[view_state.num_decals++] = *decal;
}

// Along the shorter way; from is moved by a turn when that is nearer.
float LerpRotation(float from, float to, float fraction) {
  constexpr float TWO_PI_F = 6.2831853f;
  if (to < 0.0f) to += TWO_PI_F;
  float plain = std::fabs(to - from), up = std::fabs(to - (from + TWO_PI_F)), down = std::fabs(to - (from - TWO_PI_F));
  if (!(plain < up && plain < down)) from = up < down ? from + TWO_PI_F : from - TWO_PI_F;
  return LerpNumber(from, to, fraction);
}

// Entity flag bits and the render flag bits they become.
static const uint32_t render_flag_table[][2] = {
    {0x1, 0x200},          {0x2, 0x400},          {0x4, 0x1000},         {0x10, 0x20000},
    {0x20, 0x40000},       {0x40, 0x2000},        {0x80, 0x80000},       {0x200, 0x100000},
    {0x400, 0x200000},     {0x800, 0x400000},     {0x1000, 0x800000},    {0x10000, 0x1000000},
    {0x20000, 0x2000000},  {0x40000, 0x4000000},  {0x80000, 0x10000000}, {0x100000, 0x20000000},
};

static uint32_t render_flags(const entity_state_t &state) {
  uint32_t flags = state.renderfx;
  for (const auto &row : render_flag_table)
    if (static_cast<uint32_t>(state.flags) & row[0]) flags |= row[1];
  return flags;
}

static r_handle_t model_handle(uint32_t index) { return index < MAX_MODELS ? cl.model_handles[index] : 0; }
static r_handle_t image_handle(uint32_t index) { return index < MAX_IMAGES ? cl.image_handles[index] : 0; }

static void log_paused_build(const entity_state_t &now, const entity_state_t &before, uint32_t number, float fraction,
                             uint32_t flags) {
  static uint32_t last_log[MAX_CL_ENTITIES];
  uint32_t time = CL_RealTime();
  if (last_log[number] && time - last_log[number] < 1000) return;
  last_log[number] = time ? time : 1;
  fprintf(stderr, "CL_BUILD paused-render ent=%u model=%u time=%d frame=%u oldframe=%u lerp=%.3f flags=0x%08x\n", number,
          now.model, cl.time, static_cast<unsigned>(now.frame), static_cast<unsigned>(before.frame), fraction, flags);
}

static void add_entity(const cl_entity_t &entity, uint32_t number, float fraction, bool debug) {
  const entity_state_t &now = entity.current, &before = entity.previous;
  if (now.sound >= 1 && now.sound < MAX_SOUNDS && !now.event && cl.configstrings[CS_SOUNDS + now.sound][0])
    S_UpdateLoopingSound(static_cast<int32_t>(number), cl.configstrings[CS_SOUNDS + now.sound], now.origin, 1.0f, 1.0f);
  if (view_state.num_entities >= MAX_RENDER_ENTITIES) return;
  render_entity_t r{};
  for (int i = 0; i < 3; i++) r.origin[i] = LerpNumber(before.origin[i], now.origin[i], fraction);
  r.angle = LerpRotation(before.angle, now.angle, fraction);
  r.scale = LerpNumber(before.scale, now.scale, fraction);
  if (!(r.scale > 0.0f)) r.scale = 1.0f;
  r.model = model_handle(now.model);
  r.effect_model = model_handle(now.effect);
  r.image = image_handle(now.image);
  r.name = CL_EntityName(now.name);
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
  if (debug && (now.flags & 0x80000)) log_paused_build(now, before, number, fraction, r.flags);
  CL_ApplyIndicator(&r);
  V_AddEntity(&r);
  if (now.model2 >= 1 && now.model2 < MAX_MODELS) {
    render_entity_t second = r;
    second.model = model_handle(now.model2);
    second.image = 0;
    second.name = nullptr;
    second.label = nullptr;
    second.number = 0;
    second.frame = second.oldframe = 0;
    second.scale = 1.0f;
    second.stats = 0;
    memset(second.indicator, 0, sizeof(second.indicator));
    second.flags = (second.flags & ~0x200000u) | 0x40u;
    if (now.renderfx & 0x80) second.origin[2] += 2.5f * now.radius;
    V_AddEntity(&second);
  }
}

// The ground under the pointer, for the cursor's building and its splat.
static bool pointer_ground(float out[3]) {
  float pointer[2];
  return CL_PointerPosition(pointer) && re.ScreenToGround && re.ScreenToGround(pointer[0], pointer[1], out);
}

static void add_build_cells(const entity_state_t &cursor, const float point[2], bool blocked) {
  uint32_t w = cursor.pathing_width, h = cursor.pathing_height;
  if (!w || !h || static_cast<uint64_t>(w) * h > MAX_BUILD_CELLS - view_state.num_cells) return;
  uint32_t first = view_state.num_cells;
  uint8_t forbidden = static_cast<uint8_t>(cursor.pathing_preview >> 16);
  uint8_t required = static_cast<uint8_t>(cursor.pathing_preview >> 24);
  float left = point[0] - 16.0f * w, bottom = point[1] - 16.0f * h;
  for (uint32_t j = 0; j < h; j++)
    for (uint32_t i = 0; i < w; i++) {
      r_build_cell_t &cell = view_state.cells[view_state.num_cells++];
      cell.x0 = left + 32.0f * i;
      cell.y0 = bottom + 32.0f * j;
      cell.x1 = cell.x0 + 32.0f;
      cell.y1 = cell.y0 + 32.0f;
      cm_point_t centre{cell.x0 + 16.0f, cell.y0 + 16.0f};
      uint8_t pathing = 0;
      bool mapped = CM_GetPathingFlagsAt(&centre, &pathing);
      float at[2] = {centre.x, centre.y};
      pathing = CL_GameModifyBuildPathing(at, pathing);
      bool free = mapped && !blocked && !CL_GameBuildPathingBlocked(at, pathing, forbidden, required);
      cell.color = free ? 0xa600ff00u : 0xa60000ffu;
    }
  if (blocked) return;
  uint32_t except = static_cast<uint32_t>(cursor.pathing_preview) & 0xffff;
  for (uint32_t k = 0; k < cl.num_active; k++) {
    uint32_t number = cl.active_entities[k];
    const entity_state_t &state = cl.entities[number].current;
    if (number == except || !(state.radius > 0.0f) || (state.flags & 0x80)) continue;
    for (uint32_t c = first; c < view_state.num_cells; c++) {
      r_build_cell_t &cell = view_state.cells[c];
      // The nearest point of the cell to the circle's centre.
      float nx = std::fmax(cell.x0, std::fmin(state.origin[0], cell.x1));
      float ny = std::fmax(cell.y0, std::fmin(state.origin[1], cell.y1));
      float dx = state.origin[0] - nx, dy = state.origin[1] - ny;
      if (dx * dx + dy * dy < state.radius * state.radius) cell.color = 0xa60000ffu;
    }
  }
}

static void add_cursor_entity() {
  const entity_state_t *cursor = cl.cursor_entity;
  if (!cursor || !cursor->model) return;
  float ground[3];
  if (!pointer_ground(ground)) return;
  float point[2];
  if (cursor->pathing_width && cursor->pathing_height) {
    point[0] = std::floor(ground[0] / 64.0f) * 64.0f + ((cursor->pathing_width & 2) ? 32.0f : 0.0f);
    point[1] = std::floor(ground[1] / 64.0f) * 64.0f + ((cursor->pathing_height & 2) ? 32.0f : 0.0f);
  } else {
    point[0] = std::floor(ground[0] / 32.0f) * 32.0f;
    point[1] = std::floor(ground[1] / 32.0f) * 32.0f;
  }
  render_entity_t r{};
  r.origin[0] = point[0];
  r.origin[1] = point[1];
  r.origin[2] = CM_GetHeightAtPoint(point[0], point[1]);
  r.model = model_handle(cursor->model);
  r.angle = cursor->angle;
  r.scale = cursor->scale > 0.0f ? cursor->scale : 1.0f;
  r.player = cursor->player;
  r.tint = 0xffffffffu;
  r.current_z = r.origin[2];
  r.visible = 1;
  bool blocked = CL_GameBuildCursorBlocked(point);
  add_build_cells(*cursor, point, blocked);
  V_AddEntity(&r);
}

static void set_cursor_splat(r_decal_t *reserved) {
  refdef.splat_size = 0.0f;
  if (!reserved) return;
  reserved->size = 0.0f;
  int32_t image = cl.cursor_splat_image;
  float size = cl.cursor_splat_size;
  if (image < 1 || image >= MAX_IMAGES || !cl.image_handles[image] || !std::isfinite(size) || !(size > 0.0f)) return;
  float ground[3];
  if (CL_MouseOverGameplayUI() || !pointer_ground(ground)) return;
  *reserved = r_decal_t{ground[0], ground[1], cl.image_handles[image], 0xb4ffffffu, size};
  refdef.splat_position[0] = ground[0];
  refdef.splat_position[1] = ground[1];
  refdef.splat_size = size;
}

static void set_listener() {
  const player_state_t &ps = cl.playerstate;
  float yaw = ps.viewangles[2] * 3.14159265f / 180.0f;
  float right[3] = {std::sin(yaw), -std::cos(yaw), 0.0f};
  S_SetListener(ps.vieworigin, right);
}

static void store_lists() {
  refdef.entities = view_state.entities;
  refdef.num_entities = view_state.num_entities;
  refdef.decals = view_state.decals;
  refdef.num_decals = view_state.num_decals;
  refdef.cells = view_state.cells;
  refdef.num_cells = view_state.num_cells;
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

static void render_menu_scene() {
  refdef = refdef_t{};
  V_MenuCamera(refdef.view_projection, refdef.light_matrix);
  refdef.time = static_cast<uint32_t>(cl.time);
  V_UpdateEnvironmentLighting(false);
  if (re.RenderFrame) re.RenderFrame(&refdef);
}

void V_RenderView() {
  if (cls.state != CLS_ACTIVE || !cl.prepared) {
    render_menu_scene();
    return;
  }
  bool paused = Cvar_Integer("paused", 0) != 0;
  // 1. Time: a clock that went back (a new map) starts the view time anew.
  if (!view_started || cl.time < last_time) {
    refdef.time = static_cast<uint32_t>(cl.time);
    refdef.frametime = 0;
    view_started = true;
  } else if (paused) {
    refdef.frametime = 0;
  } else {
    refdef.frametime = static_cast<uint32_t>(cl.time - last_time);
    refdef.time += refdef.frametime;
  }
  if (!paused) {
    float fraction = static_cast<float>(cl.time - cl.servertime) / 100.0f;
    fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
    refdef.lerp = fraction;
    set_listener();
    copy_view(cl.previous_view, &refdef.previous_view);
    copy_view(cl.current_view, &refdef.current_view);
    Matrix4_getCameraMatrix(refdef.view_projection);
    V_CameraTarget(refdef.target);
    V_LightMatrix(refdef.target, refdef.light_matrix);
    refdef.stat24 = static_cast<uint16_t>(cl.playerstate.stats[24]);

    view_state.num_entities = view_state.num_decals = view_state.num_cells = 0;
    S_BeginLoopingSounds();
    bool debug = Cvar_Integer("cl_debug_entities", 0) != 0;
    for (uint32_t i = 0; i < cl.num_active; i++) {
      uint32_t number = cl.active_entities[i];
      add_entity(cl.entities[number], number, fraction, debug);
    }
    S_EndLoopingSounds();
    CL_AddTEnts();
    add_cursor_entity();
    store_lists();
  }
  // 7, 8: the reserved decal for the cursor splat, set every frame.
  r_decal_t *reserved = nullptr;
  refdef.decals = view_state.decals;
  if (view_state.num_decals < MAX_DECALS) {
    reserved = &view_state.decals[view_state.num_decals];
    refdef.num_decals = view_state.num_decals + 1;
  }
  set_cursor_splat(reserved);
  refdef.world = 1;
  V_UpdateEnvironmentLighting(true);
  SCR_SetupViewBlend(&refdef, &cl.playerstate, cl.image_handles);
  if (re.RenderFrame) re.RenderFrame(&refdef);
  CL_DrawTEnts();
  if (cl.dragging && re.DrawRect && re.DrawableSize && re.ScreenRect) {
    // The box is kept in pointer pixels; the renderer draws canvas units.
    uint64_t size = re.DrawableSize();
    float width = static_cast<float>(size & 0xffffffffu), height = static_cast<float>(size >> 32);
    ui_rect_t screen = re.ScreenRect();
    const ui_rect_t &box = cl.drag_rect;
    if (width > 0.0f && height > 0.0f)
      re.DrawRect(ui_rect_t{screen.x + std::fmin(box.x, box.x + box.w) / width * screen.w,
                            screen.y + std::fmin(box.y, box.y + box.h) / height * screen.h,
                            std::fabs(box.w) / width * screen.w, std::fabs(box.h) / height * screen.h},
                  0xff00ff00);
  }
  last_time = cl.time;
}
