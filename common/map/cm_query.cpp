// Questions about the loaded map: ground and water height under a point,
// the pathing flags of its cell, the terrain's rectangle and the camera
// distances the map allows. Without a map each gives a neutral answer, and
// every coordinate, NaN and infinities included, gives a defined one.
#include <cmath>

#include "common/map/cm.h"

static float cm_w3_water_height;

void CM_W3SetWaterHeight(float value) { cm_w3_water_height = value; }
float CM_W3WaterHeight() { return cm_w3_water_height; }

float CM_GetCameraHeightOffset() { return -48.0f; }

static float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Clamps to [0, high]; NaN lands on 0 so it never reaches an integer
// conversion.
static float clamp_grid(float value, float high) {
  if (!(value > 0.0f)) return 0.0f;
  return value > high ? high : value;
}

static bool have_vertices(const cm_terrain_t *t) { return t && t->vertices && t->width && t->height; }

float CM_GetWar3MapVertexHeight(const cm_vertex_t &vertex) {
  int ground = (static_cast<int>(vertex.ground_height) - 8192) / 4;
  return static_cast<float>(ground + 128 * static_cast<int>(vertex.layer_height) - 256);
}

float CM_GetWar3MapVertexWaterHeight(const cm_vertex_t &vertex) {
  return (static_cast<float>(vertex.water_level) - 8192.0f) * 0.25f + 128.0f * cm_w3_water_height;
}

float CM_W3SampleHeight(float (*h)(const cm_vertex_t &), float x, float y, float without_terrain) {
  const cm_terrain_t *t = world.terrain;
  if (!have_vertices(t)) return without_terrain;
  float gx = clamp_grid((x - t->offset_x) / CM_CELL_SIZE, static_cast<float>(t->width - 1));
  float gy = clamp_grid((y - t->offset_y) / CM_CELL_SIZE, static_cast<float>(t->height - 1));
  uint32_t i = static_cast<uint32_t>(std::floor(gx));
  uint32_t j = static_cast<uint32_t>(std::floor(gy));
  float fx = gx - static_cast<float>(i), fy = gy - static_cast<float>(j);
  uint32_t i1 = i + 1 < t->width ? i + 1 : t->width - 1;
  uint32_t j1 = j + 1 < t->height ? j + 1 : t->height - 1;
  const cm_vertex_t *row0 = t->vertices + static_cast<size_t>(j) * t->width;
  const cm_vertex_t *row1 = t->vertices + static_cast<size_t>(j1) * t->width;
  return lerp(lerp(h(row0[i]), h(row0[i1]), fx), lerp(h(row1[i]), h(row1[i1]), fx), fy);
}

float CM_GetHeightAtPoint(float x, float y) { return CM_W3SampleHeight(CM_GetWar3MapVertexHeight, x, y, 0.0f); }

float CM_GetWaterHeightAtPoint(float x, float y) {
  return CM_W3SampleHeight(CM_GetWar3MapVertexWaterHeight, x, y, -3.4028235e38f);
}

cm_point_t CM_GetNormalizedMapPosition(float x, float y) {
  const cm_terrain_t *t = world.terrain;
  if (!t) return {0.0f, 0.0f};
  float span_x = CM_CELL_SIZE * static_cast<float>(t->width > 0 ? t->width - 1 : 0);
  float span_y = CM_CELL_SIZE * static_cast<float>(t->height > 0 ? t->height - 1 : 0);
  return {span_x > 0 ? (x - t->offset_x) / span_x : 0.0f, span_y > 0 ? (y - t->offset_y) / span_y : 0.0f};
}

cm_point_t CM_GetDenormalizedMapPosition(float u, float v) {
  const cm_terrain_t *t = world.terrain;
  if (!t) return {0.0f, 0.0f};
  float span_x = CM_CELL_SIZE * static_cast<float>(t->width > 0 ? t->width - 1 : 0);
  float span_y = CM_CELL_SIZE * static_cast<float>(t->height > 0 ? t->height - 1 : 0);
  return {t->offset_x + span_x * u, t->offset_y + span_y * v};
}

bool CM_GetPathingFlagsAt(const cm_point_t *point, uint8_t *flags) {
  if (flags) *flags = 0;
  if (!point || !cl_path.bytes || !cl_path.width || !cl_path.height) return false;
  cm_point_t uv = CM_GetNormalizedMapPosition(point->x, point->y);
  // Compared as doubles before any conversion: NaN and far points fail here.
  double column = std::floor(static_cast<double>(cl_path.width) * uv.x);
  double row = std::floor(static_cast<double>(cl_path.height) * uv.y);
  if (!(column >= 0.0 && column < cl_path.width && row >= 0.0 && row < cl_path.height)) return false;
  size_t cell = static_cast<size_t>(row) * cl_path.width + static_cast<size_t>(column);
  if (flags) *flags = cl_path.bytes[cell];
  return true;
}

cm_bounds_t CM_GetWorldBounds() {
  const cm_terrain_t *t = world.terrain;
  if (!t) return {0.0f, 0.0f, 0.0f, 0.0f};
  cm_point_t far = CM_GetDenormalizedMapPosition(1.0f, 1.0f);
  return {t->offset_x, t->offset_y, far.x, far.y};
}

int CM_GetCliffLevelAtPoint(float x, float y) {
  const cm_terrain_t *t = world.terrain;
  if (!have_vertices(t)) return 0;
  float gx = clamp_grid((x - t->offset_x) / CM_CELL_SIZE, static_cast<float>(t->width - 1));
  float gy = clamp_grid((y - t->offset_y) / CM_CELL_SIZE, static_cast<float>(t->height - 1));
  size_t i = static_cast<size_t>(std::floor(gx)), j = static_cast<size_t>(std::floor(gy));
  return t->vertices[j * t->width + i].layer_height;
}

// Clamps to the zoom limits; a NaN request takes the lower limit.
static float clamp_zoom(float value) {
  if (!(value >= CM_ZOOM_MIN)) return CM_ZOOM_MIN;
  return value > CM_ZOOM_MAX ? CM_ZOOM_MAX : value;
}

cm_zoom_policy_t W3_CameraZoomPolicy(float requested_default, float requested_max) {
  const map_info_t &info = world.info;
  float d = clamp_zoom(requested_default);
  float m = std::fmin(CM_ZOOM_MAX, std::fmax(requested_max, d));
  float n = CM_ZOOM_MIN;
  if (info.version >= 32 && (info.flags & MAP_FLAG_CAMERA_DEFAULT))
    d = clamp_zoom(static_cast<float>(info.camera_distance_default));
  if (info.version >= 32 && (info.flags & MAP_FLAG_CAMERA_MAX))
    m = clamp_zoom(static_cast<float>(info.camera_distance_max));
  if (info.version >= 33 && (info.flags & MAP_FLAG_CAMERA_MIN) &&
      static_cast<float>(info.camera_distance_min) >= CM_ZOOM_MIN) {
    n = std::fmin(static_cast<float>(info.camera_distance_min), CM_ZOOM_MAX);
    m = std::fmax(m, n);
  }
  return {n, std::fmax(n, std::fmin(d, m)), m};
}
