// The world of the stand-in renderer: the map's terrain heights read from
// war3map.w3e, drawn from straight above with the entities as coloured
// marks, and the queries that go with that one fixed top-down mapping
// (ground heights, picking, screen to ground, the minimap).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/api/shared.h"
#include "modules/renderer/r_local.h"
#include "modules/renderer/r_record.h"

constexpr float CELL = 128.0f;

// The 24 player colours, 0xAABBGGRR, by colour index.
static const uint32_t player_colors[] = {
    0xff0303ff, 0xffff4200, 0xffb9e61c, 0xff81005e, 0xff00fcff, 0xff0e8afe, 0xff00c020, 0xffb05be5,
    0xff979695, 0xfff1bf7e, 0xff46620a, 0xff042a4a, 0xff00009b, 0xffc30000, 0xffffea00, 0xfffe00be,
    0xff87cdeb, 0xff8ba4f8, 0xff80ffbf, 0xffebb9dc, 0xff282828, 0xffffF0eb, 0xff1e7800, 0xff336fa4,
};
constexpr size_t PLAYER_COLORS = sizeof(player_colors) / sizeof(player_colors[0]);

uint32_t R_EntityColor(const render_entity_t &entity) {
  return entity.tint_sent ? entity.tint : player_colors[entity.color_index % PLAYER_COLORS];
}

void R_UnloadWorld() {
  r.camera = false;
  r.map.clear();
  r.terrain_width = r.terrain_height = 0;
  r.heights.clear();
  r.water.clear();
  if (r.terrain_texture) SDL_DestroyTexture(r.terrain_texture);
  r.terrain_texture = nullptr;
  R_DropTerrainView();
  r.marks.clear();
  r.dots.clear();
}

void R_DropTerrainView() {
  if (r.terrain_view) SDL_DestroyTexture(r.terrain_view);
  r.terrain_view = nullptr;
}

static uint32_t u32_at(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Heights from war3map.w3e (formats 11 and 12); false leaves no terrain.
static bool read_terrain(const uint8_t *data, uint32_t size) {
  uint32_t at = 0;
  auto need = [&](uint32_t n) { return at <= size && size - at >= n; };
  if (!need(13) || memcmp(data, "W3E!", 4) != 0) return false;
  uint32_t version = u32_at(data + 4);
  if (version != 11 && version != 12) return false;
  at = 13;  // magic, version, main tileset, custom flag
  for (int list = 0; list < 2; list++) {
    if (!need(4)) return false;
    uint32_t count = u32_at(data + at);
    at += 4;
    if (count > 256 || !need(count * 4)) return false;
    at += count * 4;
  }
  if (!need(16)) return false;
  uint32_t width = u32_at(data + at), height = u32_at(data + at + 4);
  float x, y;
  memcpy(&x, data + at + 8, 4);
  memcpy(&y, data + at + 12, 4);
  at += 16;
  uint32_t stride = version == 11 ? 7 : 8;
  if (width < 2 || height < 2 || width > 2049 || height > 2049 || !need(width * height * stride)) return false;
  r.terrain_width = width;
  r.terrain_height = height;
  r.terrain_x = x;
  r.terrain_y = y;
  r.heights.resize(static_cast<size_t>(width) * height);
  r.water.resize(r.heights.size());
  for (size_t i = 0; i < r.heights.size(); i++) {
    const uint8_t *v = data + at + i * stride;
    int ground = (static_cast<int>(v[0] | v[1] << 8) - 8192) / 4;
    int water_level = (v[2] | v[3] << 8) & 0x3fff;
    bool water = version == 11 ? (v[4] & 0x40) : ((v[4] | v[5] << 8) & 0x100);
    uint8_t layer = v[stride - 1] & 0x0f;
    float h = static_cast<float>(ground + 128 * layer - 256);
    r.heights[i] = h;
    r.water[i] = water && (water_level - 8192) * 0.25f > h;
  }
  return true;
}

static void R_LoadWorld(const char *map) {
  R_Record(2, "LoadWorld", "%s", map ? map : "(null)");
  R_UnloadWorld();
  if (!map || !r.ri.FS_ReadFileQ3) return;
  r.map = map;
  void *data = nullptr;
  int length = r.ri.FS_ReadFileQ3("war3map.w3e", &data);
  if (length > 0 && data && !read_terrain(static_cast<const uint8_t *>(data), static_cast<uint32_t>(length))) {
    if (r.ri.Printf) r.ri.Printf("R_LoadWorld: %s has no terrain this renderer reads\n", map);
  }
  if (data && r.ri.FS_FreeFile) r.ri.FS_FreeFile(data);
}

static void R_SetLoadingScreen(const char *text) {
  R_Record(3, "SetLoadingScreen", "%s", text ? text : "");
  r.loading_screen = text ? text : "";
}

r_bounds_t R_WorldBounds() {
  if (!r.terrain_width) return r_bounds_t{-2048.0f, -2048.0f, 2048.0f, 2048.0f};
  return r_bounds_t{r.terrain_x, r.terrain_y, r.terrain_x + (r.terrain_width - 1) * CELL,
                    r.terrain_y + (r.terrain_height - 1) * CELL};
}

// The bounds fitted into an area, keeping their aspect, north up.
struct r_mapping_t {
  r_bounds_t bounds;
  float scale, left, top;
};

static r_mapping_t mapping(const SDL_FRect &area) {
  r_bounds_t b = R_WorldBounds();
  float scale = std::min(area.w / (b.max_x - b.min_x), area.h / (b.max_y - b.min_y));
  if (!(scale > 0.0f)) scale = 1.0f;
  return r_mapping_t{b, scale, area.x + (area.w - (b.max_x - b.min_x) * scale) / 2.0f,
                     area.y + (area.h - (b.max_y - b.min_y) * scale) / 2.0f};
}

static SDL_FRect drawable() { return SDL_FRect{0, 0, static_cast<float>(r.width), static_cast<float>(r.height)}; }

static void to_area(const r_mapping_t &m, float x, float y, float *px, float *py) {
  *px = m.left + (x - m.bounds.min_x) * m.scale;
  *py = m.top + (m.bounds.max_y - y) * m.scale;
}

static void from_area(const r_mapping_t &m, float px, float py, float *x, float *y) {
  *x = m.bounds.min_x + (px - m.left) / m.scale;
  *y = m.bounds.max_y - (py - m.top) / m.scale;
}

// A world point through the camera to pixels; false behind the camera.
static bool project(float x, float y, float z, float *px, float *py) {
  float in[4] = {x, y, z, 1.0f}, clip[4];
  Matrix4_transform(r.view_projection, in, clip);
  if (!(clip[3] > 0.0001f)) return false;
  *px = (clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(r.width);
  *py = (0.5f - clip[1] / clip[3] * 0.5f) * static_cast<float>(r.height);
  return std::isfinite(*px) && std::isfinite(*py);
}

// The ray under a pixel meets the plane z = height at *t along it.
static bool unproject_to_plane(float px, float py, float height, float out[3]) {
  float ndc_x = px / static_cast<float>(r.width) * 2.0f - 1.0f, ndc_y = 1.0f - py / static_cast<float>(r.height) * 2.0f;
  float near_clip[4] = {ndc_x, ndc_y, -1.0f, 1.0f}, far_clip[4] = {ndc_x, ndc_y, 1.0f, 1.0f}, a[4], b[4];
  Matrix4_transform(r.inverse, near_clip, a);
  Matrix4_transform(r.inverse, far_clip, b);
  if (a[3] == 0.0f || b[3] == 0.0f) return false;
  for (int i = 0; i < 3; i++) a[i] /= a[3], b[i] /= b[3];
  float dz = b[2] - a[2];
  if (std::fabs(dz) < 1e-6f) return false;
  float t = (height - a[2]) / dz;
  if (t < 0.0f) return false;
  for (int i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * t;
  return std::isfinite(out[0]) && std::isfinite(out[1]);
}

void R_WorldToPixel(float x, float y, float *px, float *py) {
  if (r.camera && project(x, y, 0.0f, px, py)) return;
  to_area(mapping(drawable()), x, y, px, py);
}
void R_PixelToWorld(float px, float py, float *x, float *y) {
  float point[3];
  if (r.camera && unproject_to_plane(px, py, 0.0f, point)) {
    *x = point[0];
    *y = point[1];
    return;
  }
  from_area(mapping(drawable()), px, py, x, y);
}
float R_WorldScale() { return mapping(drawable()).scale; }

static SDL_Texture *terrain_texture() {
  if (r.terrain_texture || !r.terrain_width || !r.renderer) return r.terrain_texture;
  auto [low, high] = std::minmax_element(r.heights.begin(), r.heights.end());
  float span = *high - *low > 1.0f ? *high - *low : 1.0f;
  SDL_Surface *image =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(r.terrain_width), static_cast<int>(r.terrain_height), 32,
                                     SDL_PIXELFORMAT_ARGB8888);
  if (!image) return nullptr;
  for (uint32_t row = 0; row < r.terrain_height; row++) {
    // Row 0 of the terrain is its south edge; the picture's top is north.
    auto *pixels = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(image->pixels) +
                                                static_cast<size_t>(r.terrain_height - 1 - row) * image->pitch);
    for (uint32_t column = 0; column < r.terrain_width; column++) {
      size_t i = static_cast<size_t>(row) * r.terrain_width + column;
      float t = (r.heights[i] - *low) / span;
      uint32_t red = static_cast<uint32_t>(60 + 120 * t), green = static_cast<uint32_t>(90 + 110 * t),
               blue = static_cast<uint32_t>(40 + 60 * t);
      if (r.water[i]) red = 30, green = 70, blue = 150;
      pixels[column] = 0xff000000u | red << 16 | green << 8 | blue;
    }
  }
  r.terrain_texture = SDL_CreateTextureFromSurface(r.renderer, image);
  SDL_FreeSurface(image);
  return r.terrain_texture;
}

static float R_GroundHeightAt(float x, float y);

// The terrain as a grid of textured triangles seen through the camera.
static void draw_terrain_triangles() {
  SDL_Texture *texture = terrain_texture();
  r_bounds_t b = R_WorldBounds();
  constexpr int STEPS = 48;
  std::vector<SDL_Vertex> grid((STEPS + 1) * (STEPS + 1));
  std::vector<uint8_t> visible(grid.size());
  for (int j = 0; j <= STEPS; j++)
    for (int i = 0; i <= STEPS; i++) {
      float u = static_cast<float>(i) / STEPS, v = static_cast<float>(j) / STEPS;
      float x = b.min_x + (b.max_x - b.min_x) * u, y = b.min_y + (b.max_y - b.min_y) * v;
      SDL_Vertex &vertex = grid[j * (STEPS + 1) + i];
      vertex.color = texture ? SDL_Color{255, 255, 255, 255} : SDL_Color{32, 48, 32, 255};
      vertex.tex_coord = SDL_FPoint{u, 1.0f - v};
      visible[j * (STEPS + 1) + i] = project(x, y, R_GroundHeightAt(x, y), &vertex.position.x, &vertex.position.y);
    }
  std::vector<SDL_Vertex> triangles;
  triangles.reserve(STEPS * STEPS * 6);
  for (int j = 0; j < STEPS; j++)
    for (int i = 0; i < STEPS; i++) {
      int a = j * (STEPS + 1) + i, c[4] = {a, a + 1, a + STEPS + 2, a + STEPS + 1};
      if (!visible[c[0]] || !visible[c[1]] || !visible[c[2]] || !visible[c[3]]) continue;
      for (int k : {c[0], c[1], c[2], c[0], c[2], c[3]}) triangles.push_back(grid[k]);
    }
  if (!triangles.empty())
    SDL_RenderGeometry(r.renderer, texture, triangles.data(), static_cast<int>(triangles.size()), nullptr, 0);
}

// Whether two cameras see the same picture. A camera that stands still can
// come back a rounding step apart from frame to frame (a few units in the
// last place): that moves no vertex by a visible fraction of a pixel.
static bool same_camera(const float a[16], const float b[16]) {
  for (int i = 0; i < 16; i++)
    if (std::fabs(a[i] - b[i]) > 1e-6f * std::max(1.0f, std::fabs(b[i]))) return false;
  return true;
}

// The terrain through the camera. Drawn on the frame just cleared to black,
// it is the same picture as long as the camera, the drawable and the
// terrain stay: it is drawn once into a texture over the same black and
// copied from there, over every pixel, which also stands for the frame's
// clearing; in the frame's own pixel format, so that the copy is one of
// whole rows. On a frame already drawn on it is drawn directly.
static void draw_terrain_projected(bool frame_clear) {
  auto directly = [frame_clear] {
    if (frame_clear) R_ClearFrame();
    draw_terrain_triangles();
  };
  if (!frame_clear) {
    directly();
    return;
  }
  bool same = r.terrain_view && r.terrain_view_width == r.width && r.terrain_view_height == r.height &&
              same_camera(r.terrain_view_camera, r.view_projection);
  if (!same) {
    if (!r.terrain_view || r.terrain_view_width != r.width || r.terrain_view_height != r.height) {
      R_DropTerrainView();
      r.terrain_view =
          SDL_CreateTexture(r.renderer, r.frame->format->format, SDL_TEXTUREACCESS_TARGET, r.width, r.height);
      if (!r.terrain_view) {
        directly();
        return;
      }
      SDL_SetTextureBlendMode(r.terrain_view, SDL_BLENDMODE_NONE);
      r.terrain_view_width = r.width;
      r.terrain_view_height = r.height;
    }
    SDL_Texture *frame = SDL_GetRenderTarget(r.renderer);
    if (SDL_SetRenderTarget(r.renderer, r.terrain_view) != 0) {
      R_DropTerrainView();
      directly();
      return;
    }
    R_ClearFrame();  // the view's black is the frame's
    draw_terrain_triangles();
    SDL_SetRenderTarget(r.renderer, frame);
    memcpy(r.terrain_view_camera, r.view_projection, sizeof(r.view_projection));
  }
  SDL_RenderCopy(r.renderer, r.terrain_view, nullptr, nullptr);
}

// The ground the camera sees, as four world points (the drawable's corners
// in order, a top corner above the horizon moved down to where the ground
// begins); false without a camera.
static bool view_corners(float corners[4][2]) {
  if (!r.camera || r.width <= 0 || r.height <= 0) return false;
  const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
  const float at[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; i++) {
    float hit[3];
    bool found = false;
    for (float py = at[i][1]; !found && py <= h; py += h / 32.0f) found = unproject_to_plane(at[i][0], py, 0.0f, hit);
    if (!found) return false;
    corners[i][0] = hit[0];
    corners[i][1] = hit[1];
  }
  return true;
}

// The minimap's picture: the terrain, a dot for every entity of the last
// frame (a selected one ringed in white), and the outline of what the
// camera sees.
static void draw_minimap_marks(const r_mapping_t &m, const SDL_FRect &land) {
  SDL_Rect clip{static_cast<int>(land.x), static_cast<int>(land.y), static_cast<int>(std::ceil(land.w)),
                static_cast<int>(std::ceil(land.h))};
  SDL_RenderSetClipRect(r.renderer, &clip);
  for (const r_dot_t &dot : r.dots) {
    float x, y;
    to_area(m, dot.world_x, dot.world_y, &x, &y);
    float half = std::max(1.5f, dot.radius * m.scale);
    R_Record(36, "MinimapDot", "%u %.1f %.1f%s", dot.number, x, y, dot.selected ? " selected" : "");
    if (dot.selected) {
      SDL_FRect ring{x - half - 1.0f, y - half - 1.0f, 2.0f * half + 2.0f, 2.0f * half + 2.0f};
      R_FillRects(&ring, 1, 0xffffffff);
    }
    SDL_FRect mark{x - half, y - half, 2.0f * half, 2.0f * half};
    R_FillRects(&mark, 1, dot.color | 0xff000000u);
  }
  float corners[4][2];
  if (view_corners(corners)) {
    SDL_FPoint outline[5];
    for (int i = 0; i <= 4; i++) to_area(m, corners[i % 4][0], corners[i % 4][1], &outline[i].x, &outline[i].y);
    R_Record(36, "MinimapView", "%.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f", corners[0][0], corners[0][1], corners[1][0],
             corners[1][1], corners[2][0], corners[2][1], corners[3][0], corners[3][1]);
    R_SetColor(0xffffffff);
    SDL_RenderDrawLinesF(r.renderer, outline, 5);
  }
  SDL_RenderSetClipRect(r.renderer, nullptr);
}

void R_DrawWorldInto(const SDL_FRect &area, bool minimap) {
  if (!r.renderer) return;
  r_mapping_t m = mapping(area);
  SDL_FRect land{m.left, m.top, (m.bounds.max_x - m.bounds.min_x) * m.scale, (m.bounds.max_y - m.bounds.min_y) * m.scale};
  if (SDL_Texture *texture = terrain_texture()) {
    R_CopyScaled(texture, true, nullptr, &land);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);  // as the triangles take it
  } else {
    R_SetColor(0xff203020);
    SDL_RenderFillRectF(r.renderer, &land);
  }
  if (minimap) draw_minimap_marks(m, land);
}

static void circle_points(float x, float y, float radius, SDL_FPoint *points, int steps) {
  for (int i = 0; i <= steps; i++) {
    float a = 6.2831853f * i / steps;
    points[i] = {x + std::cos(a) * radius, y + std::sin(a) * radius};
  }
}

// A unit's mark: a disc in its colour with its facing, and, while its
// player has it selected, a bright green ring round it that no colour of a
// mark is mistaken for.
static void draw_mark(const render_entity_t &entity, const r_mark_t &mark) {
  uint32_t color = R_EntityColor(entity);
  SDL_Color fill{static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16), 230};
  constexpr int STEPS = 16;
  SDL_Vertex vertices[STEPS * 3];
  for (int i = 0; i < STEPS; i++) {
    float a0 = 6.2831853f * i / STEPS, a1 = 6.2831853f * (i + 1) / STEPS;
    vertices[i * 3] = {{mark.x, mark.y}, fill, {0, 0}};
    vertices[i * 3 + 1] = {{mark.x + std::cos(a0) * mark.radius, mark.y + std::sin(a0) * mark.radius}, fill, {0, 0}};
    vertices[i * 3 + 2] = {{mark.x + std::cos(a1) * mark.radius, mark.y + std::sin(a1) * mark.radius}, fill, {0, 0}};
  }
  SDL_RenderGeometry(r.renderer, nullptr, vertices, STEPS * 3, nullptr, 0);
  SDL_FPoint ring[STEPS * 2 + 1];
  circle_points(mark.x, mark.y, mark.radius, ring, STEPS);
  SDL_SetRenderDrawColor(r.renderer, 16, 16, 16, 255);
  SDL_RenderDrawLinesF(r.renderer, ring, STEPS + 1);
  if (entity.flags & R_FLAG_SELECTED) {
    SDL_SetRenderDrawColor(r.renderer, 40, 255, 60, 255);
    for (float gap = 3.0f; gap <= 5.0f; gap += 1.0f) {
      circle_points(mark.x, mark.y, mark.radius + gap, ring, STEPS * 2);
      SDL_RenderDrawLinesF(r.renderer, ring, STEPS * 2 + 1);
    }
  }
  // The facing: angle 0 looks east, angles turn toward north.
  SDL_SetRenderDrawColor(r.renderer, 0, 0, 0, 255);
  SDL_RenderDrawLineF(r.renderer, mark.x, mark.y, mark.x + std::cos(entity.angle) * mark.radius,
                      mark.y - std::sin(entity.angle) * mark.radius);
  if (entity.name && entity.name[0] && mark.radius >= 3.0f)
    R_DrawGlyphs(entity.name, strnlen(entity.name, 31), mark.x + mark.radius + 2, mark.y - 3, 1.0f, 0xffffffff);
}

// A portrait scene: its model, which this renderer cannot show, as a
// silhouette in the viewport (screen fractions from the bottom left): a
// building for a model under "Buildings", else a bust. The world's marks
// stay.
static void render_portrait(const refdef_t *refdef) {
  const ui_rect_t &v = refdef->viewport[0];
  const render_entity_t *entity = refdef->entities && refdef->num_entities ? refdef->entities : nullptr;
  R_Record(4, "RenderFrame", "portrait flags=0x%x viewport=%.4f %.4f %.4f %.4f model=%llu %s", refdef->render_flags,
           v.x, v.y, v.w, v.h, static_cast<unsigned long long>(entity ? entity->model : 0),
           entity && entity->animation ? entity->animation : "");
  R_CountDraw();
  if (!r.renderer || !entity) return;
  SDL_FRect box{v.x * r.width, (1.0f - v.y - v.h) * r.height, v.w * r.width, v.h * r.height};
  r_model_t *model = R_Model(entity->model);
  R_FillRects(&box, 1, 0xff302418);
  float cx = box.x + box.w / 2.0f, size = std::min(box.w, box.h);
  SDL_Color tone{200, 170, 110, 255};
  auto triangle = [&](SDL_FPoint a, SDL_FPoint b, SDL_FPoint c) {
    SDL_Vertex corners[3] = {{a, tone, {0, 0}}, {b, tone, {0, 0}}, {c, tone, {0, 0}}};
    SDL_RenderGeometry(r.renderer, nullptr, corners, 3, nullptr, 0);
  };
  bool building = model && strncasecmp(model->name.c_str(), "Buildings", 9) == 0;
  if (building) {
    // Walls and a roof.
    float bottom = box.y + box.h * 0.85f, wall = size * 0.55f;
    SDL_FRect walls{cx - wall / 2.0f, bottom - wall * 0.6f, wall, wall * 0.6f};
    R_FillRects(&walls, 1, 0xff6eaac8);
    triangle({cx - wall * 0.65f, walls.y}, {cx + wall * 0.65f, walls.y}, {cx, walls.y - wall * 0.5f});
  } else {
    // Shoulders and a head.
    float bottom = box.y + box.h * 0.95f, shoulder = size * 0.36f;
    triangle({cx - shoulder, bottom}, {cx + shoulder, bottom}, {cx, bottom - shoulder * 1.1f});
    constexpr int STEPS = 24;
    SDL_Vertex head[STEPS * 3];
    float hy = bottom - shoulder * 1.35f, hr = size * 0.17f;
    for (int i = 0; i < STEPS; i++) {
      float a0 = 6.2831853f * i / STEPS, a1 = 6.2831853f * (i + 1) / STEPS;
      head[i * 3] = {{cx, hy}, tone, {0, 0}};
      head[i * 3 + 1] = {{cx + std::cos(a0) * hr, hy + std::sin(a0) * hr}, tone, {0, 0}};
      head[i * 3 + 2] = {{cx + std::cos(a1) * hr, hy + std::sin(a1) * hr}, tone, {0, 0}};
    }
    SDL_RenderGeometry(r.renderer, nullptr, head, STEPS * 3, nullptr, 0);
  }
  R_SetColor(0xffd0b080);
  SDL_RenderDrawRectF(r.renderer, &box);
}

static void R_RenderFrame(const refdef_t *refdef) {
  if (!refdef) return;
  if (refdef->render_flags && refdef->viewport[0].w > 0.0f && refdef->viewport[0].h > 0.0f) {
    render_portrait(refdef);
    return;
  }
  R_Record(4, "RenderFrame", "world=%u entities=%u time=%u lerp=%.3f", refdef->world, refdef->num_entities,
           refdef->time, refdef->lerp);
  // Nothing drawn since BeginFrame: the terrain may stand for the clearing,
  // which is put in below where it does not.
  bool frame_clear = r.clear_pending;
  r.clear_pending = false;
  R_CountDraw();
  r.marks.clear();
  r.camera = refdef->world && !Matrix4_isIdentity(refdef->view_projection) &&
             Matrix4_invert(refdef->view_projection, r.inverse);
  if (r.camera) memcpy(r.view_projection, refdef->view_projection, sizeof(r.view_projection));
  uint32_t count = refdef->entities ? std::min(refdef->num_entities, MAX_RENDER_ENTITIES) : 0;
  float scale = R_WorldScale();
  std::vector<uint32_t> drawn;
  r.dots.clear();
  for (uint32_t i = 0; i < count; i++) {
    const render_entity_t &entity = refdef->entities[i];
    bool selected = entity.flags & R_FLAG_SELECTED;
    // The minimap shows every entity, seen by the camera or not.
    if (entity.number)
      r.dots.push_back({entity.number, entity.origin[0], entity.origin[1], entity.radius, R_EntityColor(entity),
                        selected});
    r_mark_t mark{entity.number, 0, 0, std::max(5.0f, entity.radius * scale), entity.player, entity.origin[0],
                  entity.origin[1]};
    bool seen = true;
    if (r.camera) {
      // The radius as the camera sees it there: the widest of two ground
      // offsets.
      float x1, y1, x2, y2;
      seen = project(entity.origin[0], entity.origin[1], entity.origin[2], &mark.x, &mark.y);
      float pixels = 0;
      if (seen && project(entity.origin[0] + entity.radius, entity.origin[1], entity.origin[2], &x1, &y1))
        pixels = std::hypot(x1 - mark.x, y1 - mark.y);
      if (seen && project(entity.origin[0], entity.origin[1] + entity.radius, entity.origin[2], &x2, &y2))
        pixels = std::max(pixels, std::hypot(x2 - mark.x, y2 - mark.y));
      mark.radius = std::max(4.0f, pixels);
    } else {
      R_WorldToPixel(entity.origin[0], entity.origin[1], &mark.x, &mark.y);
    }
    R_Record(4, "Entity", "%u model=%llu origin=%.1f %.1f %.1f player=%u color=%u at=%.0f %.0f%s%s", entity.number,
             static_cast<unsigned long long>(entity.model), entity.origin[0], entity.origin[1], entity.origin[2],
             entity.player, static_cast<unsigned>(entity.color_index % PLAYER_COLORS), mark.x, mark.y, seen ? "" : " unseen",
             selected ? " selected" : "");
    if (!seen) continue;
    r.marks.push_back(mark);
    drawn.push_back(i);
  }
  if (!r.renderer) return;
  if (refdef->world && r.camera) {
    draw_terrain_projected(frame_clear);
  } else {
    if (frame_clear) R_ClearFrame();
    if (refdef->world) R_DrawWorldInto(drawable(), false);
  }
  for (size_t i = 0; i < drawn.size(); i++) draw_mark(refdef->entities[drawn[i]], r.marks[i]);
}

static float R_GroundHeightAt(float x, float y) {
  if (!r.terrain_width) return 0.0f;
  float u = (x - r.terrain_x) / CELL, v = (y - r.terrain_y) / CELL;
  u = std::clamp(u, 0.0f, static_cast<float>(r.terrain_width - 1));
  v = std::clamp(v, 0.0f, static_cast<float>(r.terrain_height - 1));
  uint32_t u0 = std::min(static_cast<uint32_t>(u), r.terrain_width - 2);
  uint32_t v0 = std::min(static_cast<uint32_t>(v), r.terrain_height - 2);
  float fu = u - u0, fv = v - v0;
  auto h = [](uint32_t column, uint32_t row) { return r.heights[static_cast<size_t>(row) * r.terrain_width + column]; };
  float south = h(u0, v0) + (h(u0 + 1, v0) - h(u0, v0)) * fu;
  float north = h(u0, v0 + 1) + (h(u0 + 1, v0 + 1) - h(u0, v0 + 1)) * fu;
  return south + (north - south) * fv;
}

static bool R_PointOnTerrain(float x, float y) {
  if (!r.terrain_width) return false;
  r_bounds_t b = R_WorldBounds();
  return x >= b.min_x && x <= b.max_x && y >= b.min_y && y <= b.max_y;
}

static float R_CameraHeightAt(float x, float y) { return R_GroundHeightAt(x, y); }

// The topmost mark under the point, the last drawn first.
static uint32_t R_PickEntity(float x, float y) {
  for (size_t i = r.marks.size(); i-- > 0;) {
    const r_mark_t &mark = r.marks[i];
    float dx = x - mark.x, dy = y - mark.y;
    if (mark.number && dx * dx + dy * dy <= mark.radius * mark.radius) return mark.number;
  }
  return 0;
}

static bool R_ScreenToGround(float x, float y, float point[3]) {
  r_bounds_t b = R_WorldBounds();
  float wx, wy;
  if (r.camera) {
    // The plane at height 0 first, then the ground's height there, twice.
    float hit[3];
    if (!unproject_to_plane(x, y, 0.0f, hit)) return false;
    for (int i = 0; i < 2; i++)
      if (!unproject_to_plane(x, y, R_GroundHeightAt(hit[0], hit[1]), hit)) return false;
    wx = hit[0];
    wy = hit[1];
  } else {
    R_PixelToWorld(x, y, &wx, &wy);
  }
  if (wx < b.min_x || wx > b.max_x || wy < b.min_y || wy > b.max_y) return false;
  point[0] = wx;
  point[1] = wy;
  point[2] = R_GroundHeightAt(wx, wy);
  return true;
}

static bool R_ScreenToPanPlane(float x, float y, float point[3]) {
  if (r.camera) return unproject_to_plane(x, y, 0.0f, point);
  R_PixelToWorld(x, y, &point[0], &point[1]);
  point[2] = 0.0f;
  return true;
}

static bool R_MinimapToWorld(float x, float y, float point[2]) {
  if (!r.minimap_drawn) return false;
  SDL_FRect area = R_CanvasRect(r.minimap);
  if (x < area.x || y < area.y || x > area.x + area.w || y > area.y + area.h) return false;
  r_mapping_t m = mapping(area);
  from_area(m, x, y, &point[0], &point[1]);
  r_bounds_t b = m.bounds;
  return point[0] >= b.min_x && point[0] <= b.max_x && point[1] >= b.min_y && point[1] <= b.max_y;
}

static bool R_WorldToMinimap(float x, float y, float point[2]) {
  if (!r.minimap_drawn) return false;
  SDL_FRect area = R_CanvasRect(r.minimap);
  float px, py;
  to_area(mapping(area), x, y, &px, &py);
  // Back from pixels to canvas units.
  point[0] = r.canvas.x + px / static_cast<float>(r.width) * r.canvas.width;
  point[1] = r.canvas.y + py / static_cast<float>(r.height) * r.canvas.height;
  return true;
}

static uint32_t R_EntitiesInRect(ui_rect_t rect, uint32_t *numbers, uint32_t max) {
  float x0 = std::min(rect.x, rect.x + rect.w), x1 = std::max(rect.x, rect.x + rect.w);
  float y0 = std::min(rect.y, rect.y + rect.h), y1 = std::max(rect.y, rect.y + rect.h);
  uint32_t count = 0;
  for (const r_mark_t &mark : r.marks) {
    if (count >= max || !numbers) break;
    if (!mark.number || mark.x < x0 || mark.x > x1 || mark.y < y0 || mark.y > y1) continue;
    if (std::find(numbers, numbers + count, mark.number) == numbers + count) numbers[count++] = mark.number;
  }
  return count;
}

static bool R_EntityOverlayPoint(const render_entity_t *entity, float point[3]) {
  if (!entity) return false;
  point[0] = entity->origin[0];
  point[1] = entity->origin[1];
  point[2] = entity->origin[2] + std::max(entity->radius, 32.0f) * 2.0f;
  return true;
}

static void R_AddTerrainDeformation(const r_deformation_t *deformation) {
  if (deformation) R_Record(50, "AddTerrainDeformation", "%u kind=%u", deformation->id, deformation->kind);
}
static void R_StopTerrainDeformation(uint32_t id, uint32_t time) {
  R_Record(51, "StopTerrainDeformation", "%u %u", id, time);
}
static void R_ClearTerrainDeformations() { R_Record(52, "ClearTerrainDeformations", "%s", ""); }

void R_FillSlotsWorld(renderer_api_t *api) {
  api->LoadWorld = R_LoadWorld;
  api->SetLoadingScreen = R_SetLoadingScreen;
  api->RenderFrame = R_RenderFrame;
  api->GroundHeightAt = R_GroundHeightAt;
  api->CameraHeightAt = R_CameraHeightAt;
  api->PointOnTerrain = R_PointOnTerrain;
  api->PickEntity = R_PickEntity;
  api->ScreenToGround = R_ScreenToGround;
  api->ScreenToPanPlane = R_ScreenToPanPlane;
  api->MinimapToWorld = R_MinimapToWorld;
  api->WorldToMinimap = R_WorldToMinimap;
  api->EntitiesInRect = R_EntitiesInRect;
  api->EntityOverlayPoint = R_EntityOverlayPoint;
  api->AddTerrainDeformation = R_AddTerrainDeformation;
  api->StopTerrainDeformation = R_StopTerrainDeformation;
  api->ClearTerrainDeformations = R_ClearTerrainDeformations;
}
