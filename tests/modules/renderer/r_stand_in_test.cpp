// The stand-in renderer through its table: every slot is there, calls are
// recorded with their arguments as they were at the call, text measures
// the same every time, images decode or show as boxes, drawing, picking
// and the ground queries share one top-down mapping, and the terrain seen
// through a camera is the same picture whether it is drawn again or kept.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/api/renderer_api.h"
#include "common/api/shared.h"
#include "modules/renderer/r_record.h"
#include "support/test_support.h"

namespace {

// The files the renderer reads, served from memory.
std::map<std::string, std::string> files;

int ReadFileQ3(const char *name, void **buffer) {
  auto found = files.find(name);
  if (found == files.end()) return -1;
  if (buffer) {
    char *copy = static_cast<char *>(malloc(found->second.size() + 1));
    memcpy(copy, found->second.data(), found->second.size());
    copy[found->second.size()] = 0;
    *buffer = copy;
  }
  return static_cast<int>(found->second.size());
}
void FreeFile(void *buffer) { free(buffer); }
const char *CvarString(const char *name, const char *fallback) { return strcmp(name, "r_window") == 0 ? "0" : fallback; }
void Printf(const char *, ...) {}

renderer_api_t &Renderer() {
  static renderer_api_t re = [] {
    renderer_import_t import{};
    import.FS_ReadFileQ3 = ReadFileQ3;
    import.FS_FreeFile = FreeFile;
    import.Cvar_String = CvarString;
    import.Printf = Printf;
    renderer_api_t api = R_GetAPI(import);
    api.Init(640, 480);
    return api;
  }();
  return re;
}

// An uncompressed 24-bit TGA, bottom-up rows of blue, green, red.
std::string Tga(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::string bytes(18, '\0');
  bytes[2] = 2;
  bytes[12] = static_cast<char>(width);
  bytes[14] = static_cast<char>(height);
  bytes[16] = 24;
  for (int i = 0; i < width * height; i++) bytes += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  return bytes;
}

// A w3e terrain of width x height vertices, 128 apart, from (x, y).
std::string Terrain(uint32_t width, uint32_t height, float x, float y, uint16_t raw_height) {
  std::string bytes = "W3E!";
  auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char *>(&v), 4); };
  u32(11);
  bytes += 'L';
  u32(0);
  u32(1);
  bytes += "Ldrt";
  u32(0);
  u32(width);
  u32(height);
  bytes.append(reinterpret_cast<const char *>(&x), 4);
  bytes.append(reinterpret_cast<const char *>(&y), 4);
  for (uint32_t i = 0; i < width * height; i++) {
    uint16_t h = raw_height, water = 8192;
    bytes.append(reinterpret_cast<const char *>(&h), 2);
    bytes.append(reinterpret_cast<const char *>(&water), 2);
    bytes += {'\0', '\0', '\2'};  // layer 2
  }
  return bytes;
}

struct Pixel {
  uint8_t r, g, b;
};

// The drawable as a PPM screenshot, read back.
std::vector<Pixel> Screen(int *width, int *height) {
  gvn_test::TempDir dir;
  std::string path = dir / "screen.ppm";
  EXPECT_TRUE(Renderer().Screenshot(path.c_str()));
  std::string bytes;
  gvn_test::ReadFile(path, &bytes);
  int max = 0, used = 0;
  sscanf(bytes.c_str(), "P6\n%d %d\n%d\n%n", width, height, &max, &used);
  std::vector<Pixel> pixels(static_cast<size_t>(*width) * *height);
  memcpy(pixels.data(), bytes.data() + used, pixels.size() * 3);
  return pixels;
}

// A frame of the world with these entities (a camera matrix is the
// caller's to add).
refdef_t World(render_entity_t *entities, uint32_t count) {
  refdef_t refdef{};
  refdef.world = 1;
  refdef.entities = entities;
  refdef.num_entities = count;
  return refdef;
}

TEST(StandInRenderer, EverySlotIsFilled) {
  renderer_api_t api = Renderer();
  void *slots[64];
  memcpy(slots, &api, sizeof(slots));
  for (int i = 0; i < 64; i++) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

TEST(StandInRenderer, CallsAreRecordedAsTheyWereMade) {
  renderer_api_t &re = Renderer();
  R_RecordStart();
  char text[] = "first words";
  ui_text_t record{};
  record.text = text;
  record.rect = {0.1f, 0.2f, 0.3f, 0.05f};
  record.color = 0xffffffff;
  record.font_height = 0.02f;
  re.BeginFrame();
  re.DrawText(&record);
  strcpy(text, "later words");
  re.FillRect({0, 0, 0.8f, 0.6f}, 0xff102030);
  re.EndFrame();
  re.DrawRect({0.1f, 0.1f, 0.2f, 0.2f}, 0xffffffff);
  R_RecordStop();
  ASSERT_EQ(R_RecordFrameCount(), 1);
  ASSERT_EQ(R_RecordCallCount(0), 4);
  int slot = -1;
  EXPECT_STREQ(R_RecordCall(0, 1, &slot), "DrawText \"first words\" 0.1000 0.2000 0.3000 0.0500 color=0xffffffff height=0.0200");
  EXPECT_EQ(slot, 42);
  EXPECT_STREQ(R_RecordCall(0, 2, &slot), "FillRect 0.0000 0.0000 0.8000 0.6000 0xff102030");
  EXPECT_EQ(slot, 27);
  EXPECT_STREQ(R_RecordCall(0, 3, nullptr), "EndFrame draws=2");
  EXPECT_EQ(R_RecordCallCount(1), 1) << "the open frame";
  EXPECT_EQ(R_RecordCall(0, 4, nullptr), nullptr);
}

struct MeasureCase {
  const char *text;
  float height;
  uint32_t flags;
  float max_width;
  float w, h;
};

TEST(StandInRenderer, TextMeasuresTheSameEveryTime) {
  // A character is 6/8 of the font height wide, a line the font height.
  const MeasureCase cases[] = {
      {"abc", 0.016f, 0, 0, 0.036f, 0.016f},
      {"", 0.016f, 0, 0, 0.0f, 0.016f},
      {"two\nlines!", 0.016f, 0, 0, 0.072f, 0.032f},
      {"wrap these words", 0.008f, UI_TEXT_WRAP, 0.06f, 0.06f, 0.016f},
      {"wrap these words", 0.008f, 0, 0.06f, 0.096f, 0.008f},
  };
  for (const MeasureCase &c : cases) {
    SCOPED_TRACE(c.text);
    ui_text_t record{};
    record.text = c.text;
    record.font_height = c.height;
    record.flags = c.flags;
    record.max_width = c.max_width;
    ui_size_t size = Renderer().MeasureText(&record);
    EXPECT_NEAR(size.w, c.w, 1e-6);
    EXPECT_NEAR(size.h, c.h, 1e-6);
    ui_size_t again = Renderer().MeasureText(&record);
    EXPECT_EQ(size.w, again.w);
  }
}

TEST(StandInRenderer, ImagesAreDecodedOrDrawnAsLabelledBoxes) {
  renderer_api_t &re = Renderer();
  files["Textures\\Red.tga"] = Tga(2, 3, 255, 0, 0);
  r_handle_t red = re.RegisterImage("Textures\\Red.tga");
  r_handle_t missing = re.RegisterImage("Textures\\Missing.blp");
  ASSERT_NE(red, 0u);
  ASSERT_NE(missing, 0u);
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(re.ImageSize(red, &w, &h));
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 3u);
  EXPECT_FALSE(re.ImageSize(missing, &w, &h));

  re.BeginFrame();
  re.DrawImage(red, {0.0f, 0.0f, 0.4f, 0.3f}, {0, 0, 1, 1}, 0xffffffff);
  re.DrawImage(missing, {0.4f, 0.3f, 0.4f, 0.3f}, {0, 0, 1, 1}, 0xff00ff00);
  int width, height;
  std::vector<Pixel> screen = Screen(&width, &height);
  re.EndFrame();
  ASSERT_EQ(width, 640);
  const Pixel &inside = screen[100 * width + 100];
  EXPECT_EQ(inside.r, 255);
  EXPECT_EQ(inside.g, 0);
  // The box: a green frame with a tinted inside.
  const Pixel &edge = screen[240 * width + 400];
  EXPECT_EQ(edge.g, 255);
  EXPECT_EQ(edge.r, 0);
  re.ReleaseImage(red);
  EXPECT_FALSE(re.ImageSize(red, &w, &h));
}

TEST(StandInRenderer, ScreenshotsAreWrittenAsPngOrPpm) {
  renderer_api_t &re = Renderer();
  re.BeginFrame();
  re.FillRect({0, 0, 0.8f, 0.6f}, 0xff0000ff);
  int width, height;
  std::vector<Pixel> screen = Screen(&width, &height);
  EXPECT_EQ(screen[0].r, 255);
  EXPECT_EQ(screen[0].b, 0);
  gvn_test::TempDir dir;
  std::string png = dir / "shot.png";
  EXPECT_TRUE(re.Screenshot(png.c_str()));
  re.EndFrame();
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(png, &bytes));
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(re.Screenshot((dir.path() + "/no/such/folder/x.png").c_str()));
}

TEST(StandInRenderer, DrawingPickingAndTheGroundShareOneMapping) {
  renderer_api_t &re = Renderer();
  // 5 x 5 vertices from (-256, -256): the world is 512 units square, fitted
  // into the 640 x 480 drawable at 480/512 pixels a unit, centred.
  files["war3map.w3e"] = Terrain(5, 5, -256, -256, 8192 + 4 * 100);
  re.LoadWorld("Maps\\Test.w3x");
  EXPECT_TRUE(re.PointOnTerrain(0, 0));
  EXPECT_FALSE(re.PointOnTerrain(300, 0));
  EXPECT_FLOAT_EQ(re.GroundHeightAt(10, -20), 100 + 2 * 128 - 256);

  render_entity_t entities[2] = {};
  entities[0].number = 7;
  entities[0].radius = 16;
  entities[1].number = 9;
  entities[1].origin[0] = 128;
  entities[1].origin[1] = 128;
  entities[1].radius = 16;
  refdef_t refdef = World(entities, 2);
  re.BeginFrame();
  re.RenderFrame(&refdef);
  re.EndFrame();
  const float scale = 480.0f / 512.0f;
  EXPECT_EQ(re.PickEntity(320, 240), 7u);
  EXPECT_EQ(re.PickEntity(320 + 128 * scale, 240 - 128 * scale), 9u);
  EXPECT_EQ(re.PickEntity(320 + 64 * scale, 240), 0u);
  float ground[3];
  ASSERT_TRUE(re.ScreenToGround(320 + 128 * scale, 240 + 64 * scale, ground));
  EXPECT_NEAR(ground[0], 128, 0.01);
  EXPECT_NEAR(ground[1], -64, 0.01);
  EXPECT_FLOAT_EQ(ground[2], re.GroundHeightAt(128, -64));
  EXPECT_FALSE(re.ScreenToGround(10, 10, ground)) << "outside the map";
  uint32_t numbers[4];
  EXPECT_EQ(re.EntitiesInRect({300, 100, 160, 160}, numbers, 4), 2u);
  EXPECT_EQ(re.EntitiesInRect({300, 200, 40, 60}, numbers, 4), 1u);
  EXPECT_EQ(numbers[0], 7u);

  // The minimap maps the same bounds onto its own rectangle.
  re.DrawMinimap({0.0f, 0.4f, 0.2f, 0.2f}, nullptr);
  float world[2];
  ASSERT_TRUE(re.MinimapToWorld(80, 400, world));  // its centre in pixels
  EXPECT_NEAR(world[0], 0, 0.5);
  EXPECT_NEAR(world[1], 0, 0.5);
  float point[2];
  ASSERT_TRUE(re.WorldToMinimap(0, 0, point));
  EXPECT_NEAR(point[0], 0.1f, 1e-4);
  EXPECT_NEAR(point[1], 0.5f, 1e-4);
  re.LoadWorld(nullptr);
  EXPECT_FALSE(re.PointOnTerrain(0, 0));
}

// A white text drawn at the top left, 64 pixels high (8 pixels a font unit,
// 48 a character), as the screen shows it.
std::vector<Pixel> ScreenWithText(const char *text, float width, int *screen_width) {
  renderer_api_t &re = Renderer();
  re.BeginFrame();
  ui_text_t record{};
  record.text = text;
  record.rect = {0.0f, 0.0f, width, 0.08f};
  record.color = 0xffffffff;
  record.font_height = 0.08f;
  re.DrawText(&record);
  int height;
  std::vector<Pixel> screen = Screen(screen_width, &height);
  re.EndFrame();
  return screen;
}

TEST(StandInRenderer, TextLeavesGlyphsOnTheScreen) {
  int width;
  std::vector<Pixel> screen = ScreenWithText("I", 0.2f, &width);
  // The I's stem is column 2 of its glyph, rows 0 to 6.
  EXPECT_EQ(screen[20 * width + 20].r, 255);
  EXPECT_EQ(screen[20 * width + 4].r, 0);
  EXPECT_EQ(screen[60 * width + 20].r, 0) << "below the glyph";
}

// A "g" stands in the x-height of the other small letters and reads apart
// from a "9", which starts at the top of its cell.
TEST(StandInRenderer, TheSmallGIsNoNine) {
  int width;
  std::vector<Pixel> screen = ScreenWithText("g9o", 0.4f, &width);
  auto lit = [&](int character, int column, int row) {
    return screen[(row * 8 + 4) * width + character * 48 + column * 8 + 4].r == 255;
  };
  for (int row : {0, 1}) {
    EXPECT_FALSE(lit(0, 2, row)) << "g, row " << row;
    EXPECT_FALSE(lit(2, 2, row)) << "o, row " << row;
  }
  EXPECT_TRUE(lit(1, 2, 0)) << "9 starts at the top";
  EXPECT_TRUE(lit(0, 2, 2)) << "g's bowl starts where o's does";
  EXPECT_TRUE(lit(2, 2, 2));
}

// The letters that reach below the line do so, into the cell's last row;
// "9" and "o" stay on the line.
TEST(StandInRenderer, DescendersReachBelowTheLine) {
  int width;
  std::vector<Pixel> screen = ScreenWithText("gjpqy9o", 0.8f, &width);
  auto lit_row = [&](int character, int row) {
    for (int column = 0; column < 5; column++)
      if (screen[(row * 8 + 4) * width + character * 48 + column * 8 + 4].r == 255) return true;
    return false;
  };
  for (int character = 0; character < 5; character++) EXPECT_TRUE(lit_row(character, 7)) << "gjpqy"[character];
  EXPECT_FALSE(lit_row(5, 7)) << "9";
  EXPECT_FALSE(lit_row(6, 7)) << "o";
}

// Text is UTF-8: a character the font has no glyph for is one mark, as is
// each byte that starts no character; texts measure the same way.
TEST(StandInRenderer, EachCharacterWithoutAGlyphIsOneMark) {
  renderer_api_t &re = Renderer();
  auto width_of = [&](const char *text) {
    ui_text_t record{};
    record.text = text;
    record.font_height = 0.08f;
    return re.MeasureText(&record).w;
  };
  EXPECT_FLOAT_EQ(width_of("\xc3\xa9t\xc3\xa9"), width_of("ete"));
  EXPECT_FLOAT_EQ(width_of("\xe2\x82\xac\xf0\x9f\x98\x80"), width_of("ab"));
  EXPECT_FLOAT_EQ(width_of("a\xff\xc3"), width_of("abc")) << "bytes that start none: one mark each";
  // Wrapping counts characters too: four of them fit the width of four.
  ui_text_t wrapped{};
  wrapped.text = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  wrapped.font_height = 0.08f;
  wrapped.max_width = width_of("abcd") * 1.01f;
  wrapped.flags = UI_TEXT_WRAP;
  EXPECT_FLOAT_EQ(re.MeasureText(&wrapped).h, 0.08f) << "one line";
  int screen_width;
  std::vector<Pixel> screen = ScreenWithText("a\xc3\xa9", 0.4f, &screen_width);
  auto lit = [&](int character, int column, int row) {
    return screen[(row * 8 + 4) * screen_width + character * 48 + column * 8 + 4].r == 255;
  };
  EXPECT_TRUE(lit(1, 0, 0) && lit(1, 4, 0) && lit(1, 0, 3) && lit(1, 4, 6)) << "the mark: a box";
  for (int column = 0; column < 5; column++)
    for (int row = 0; row < 8; row++) EXPECT_FALSE(lit(2, column, row)) << "no second mark";
}

// A w3e terrain whose heights rise from west to east and from south to
// north, so that its picture has something to show.
std::string SlopedTerrain(uint32_t side) {
  std::string flat = Terrain(side, side, -64.0f * (side - 1), -64.0f * (side - 1), 8192);
  size_t heights = flat.size() - static_cast<size_t>(side) * side * 7;
  for (uint32_t i = 0; i < side * side; i++) {
    uint16_t h = static_cast<uint16_t>(8192 + 4 * (40 * (i % side) + 25 * (i / side)));
    memcpy(&flat[heights + i * 7], &h, 2);
  }
  return flat;
}

// The frame of a world seen through a camera over a point, as the screen
// shows it; `drawn_first` puts an invisible rectangle on the frame first.
std::vector<Pixel> ThroughCamera(float x, float y, bool drawn_first) {
  renderer_api_t &re = Renderer();
  float projection[16], view[16], eye[3] = {x, y - 900.0f, 1400.0f}, target[3] = {x, y, 0}, up[3] = {0, 0, 1};
  Matrix4_perspective(projection, 60.0f, 640.0f / 480.0f, 10.0f, 10000.0f);
  Matrix4_lookAt(view, eye, target, up);
  refdef_t refdef{};
  refdef.world = 1;
  Matrix4_multiply(projection, view, refdef.view_projection);
  re.BeginFrame();
  if (drawn_first) re.FillRect({0.0f, 0.0f, 0.01f, 0.01f}, 0x00000000);
  re.RenderFrame(&refdef);
  int width, height;
  std::vector<Pixel> screen = Screen(&width, &height);
  re.EndFrame();
  return screen;
}

bool Same(const std::vector<Pixel> &a, const std::vector<Pixel> &b) {
  return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(Pixel)) == 0;
}

TEST(StandInRenderer, TerrainThroughACameraIsTheSameKeptOrDrawnAgain) {
  renderer_api_t &re = Renderer();
  files["war3map.w3e"] = SlopedTerrain(33);
  re.LoadWorld("Maps\\Test.w3x");
  // Drawn on the cleared frame (kept for the next frame), again from what
  // was kept, and directly on a frame already drawn on.
  std::vector<Pixel> first = ThroughCamera(0, 0, false), kept = ThroughCamera(0, 0, false),
                     direct = ThroughCamera(0, 0, true);
  EXPECT_TRUE(Same(first, kept));
  EXPECT_TRUE(Same(first, direct));
  size_t like_the_corner = 0;
  for (const Pixel &p : first) like_the_corner += memcmp(&p, &first[0], sizeof(Pixel)) == 0;
  EXPECT_LT(like_the_corner, first.size() / 2) << "the slopes show";
  EXPECT_GT(first[first.size() / 2].g, 0) << "terrain in the middle";
  // The camera moves: the terrain follows, as drawn directly.
  std::vector<Pixel> panned = ThroughCamera(700, 300, false);
  EXPECT_FALSE(Same(first, panned));
  EXPECT_TRUE(Same(panned, ThroughCamera(700, 300, true)));
  EXPECT_TRUE(Same(first, ThroughCamera(0, 0, false))) << "and back";
  // Another terrain under the same camera.
  files["war3map.w3e"] = Terrain(33, 33, -2048, -2048, 8192);
  re.LoadWorld("Maps\\Test.w3x");
  std::vector<Pixel> flat = ThroughCamera(0, 0, false);
  EXPECT_FALSE(Same(first, flat));
  EXPECT_TRUE(Same(flat, ThroughCamera(0, 0, true)));
  re.LoadWorld(nullptr);
}

TEST(StandInRenderer, AFrameIsBlackUnderWhatIsDrawnOnIt) {
  renderer_api_t &re = Renderer();
  re.BeginFrame();
  re.FillRect({0, 0, 0.8f, 0.6f}, 0xff3366cc);
  re.EndFrame();
  re.BeginFrame();
  re.FillRect({0.0f, 0.0f, 0.4f, 0.6f}, 0xff0000ff);  // the left half, opaque
  re.FillRect({0.4f, 0.0f, 0.4f, 0.3f}, 0x800000ff);  // the top right quarter, half covered
  int width, height;
  std::vector<Pixel> screen = Screen(&width, &height);
  re.EndFrame();
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * width + x]; };
  EXPECT_EQ(at(100, 100).r, 255);
  EXPECT_EQ(at(100, 100).b, 0);
  EXPECT_NEAR(at(500, 100).r, 128, 1);
  EXPECT_EQ(at(500, 100).g, 0);
  EXPECT_EQ(at(500, 400).r, 0) << "nothing drawn there: black, not the last frame";
  EXPECT_EQ(at(500, 400).b, 0);
  re.BeginFrame();
  std::vector<Pixel> empty = Screen(&width, &height);
  re.EndFrame();
  EXPECT_EQ(empty[0].r + empty[0].g + empty[0].b, 0);
}


// The recorded calls of the last closed frame that begin with a name.
std::vector<std::string> LastFrameCalls(const std::string &name) {
  std::vector<std::string> calls;
  int frame = R_RecordFrameCount() - 1;
  for (int i = 0; i < R_RecordCallCount(frame); i++) {
    std::string call = R_RecordCall(frame, i, nullptr);
    if (call.rfind(name, 0) == 0) calls.push_back(call);
  }
  return calls;
}

// Seen from above, a unit its player has selected wears a green ring that
// no unselected mark has, whatever its colour; a neutral unit (colour
// index 16) is drawn in a colour of no player of a two-player game.
TEST(StandInRenderer, ASelectedUnitIsRingedInGreen) {
  renderer_api_t &re = Renderer();
  files["war3map.w3e"] = Terrain(5, 5, -256, -256, 8192);
  re.LoadWorld("Maps\\Test.w3x");
  render_entity_t entities[3] = {};
  const float xs[3] = {-128, 0, 128};
  for (int i = 0; i < 3; i++) {
    entities[i].number = 10 + i;
    entities[i].origin[0] = xs[i];
    entities[i].radius = 16;
  }
  entities[1].flags = 0x1;  // selected (renderfx bit 0)
  entities[2].color_index = 16;
  refdef_t refdef = World(entities, 3);
  re.BeginFrame();
  re.RenderFrame(&refdef);
  int width, height;
  std::vector<Pixel> screen = Screen(&width, &height);
  re.EndFrame();
  const float scale = 480.0f / 512.0f;
  // Pixels on the row a little above the marks' centres (their facing
  // lines run east from the centre).
  auto at = [&](float wx, float dx) {
    return screen[static_cast<size_t>(237) * width + static_cast<int>(320 + wx * scale + dx)];
  };
  float ring = 16 * scale + 4;  // just outside the mark
  Pixel selected = at(0, ring), plain = at(-128, ring), neutral = at(128, 0);
  EXPECT_GT(selected.g, 200);
  EXPECT_LT(selected.r, 100);
  EXPECT_LT(plain.g, 200) << "no ring round an unselected mark";
  EXPECT_GT(at(-128, 0).r, 200) << "player 0's red";
  EXPECT_GT(neutral.r, 150);
  EXPECT_GT(neutral.g, 150) << "the neutral colour is no player's red or blue";
  re.LoadWorld(nullptr);
}

// The minimap shows every unit of the frame, the one the camera looks away
// from too, at the place a click on it finds, and the ground the camera
// sees as an outline.
TEST(StandInRenderer, TheMinimapShowsEveryUnitAndTheCamerasView) {
  renderer_api_t &re = Renderer();
  files["war3map.w3e"] = Terrain(33, 33, -2048, -2048, 8192);
  re.LoadWorld("Maps\\Test.w3x");
  float projection[16], view[16], eye[3] = {0, -900.0f, 1400.0f}, target[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  Matrix4_perspective(projection, 60.0f, 640.0f / 480.0f, 10.0f, 10000.0f);
  Matrix4_lookAt(view, eye, target, up);
  render_entity_t entities[2] = {};
  entities[0].number = 5;  // in view
  entities[0].radius = 32;
  entities[1].number = 6;  // far behind the camera
  entities[1].origin[0] = -1800;
  entities[1].origin[1] = -1900;
  entities[1].radius = 32;
  entities[1].flags = 0x1;
  refdef_t refdef = World(entities, 2);
  Matrix4_multiply(projection, view, refdef.view_projection);
  R_RecordStart();
  re.BeginFrame();
  re.RenderFrame(&refdef);
  const ui_rect_t minimap{0.0f, 0.4f, 0.2f, 0.2f};  // 160 x 160 pixels at (0, 320)
  re.DrawMinimap(minimap, nullptr);
  int width, height;
  std::vector<Pixel> screen = Screen(&width, &height);
  re.EndFrame();
  R_RecordStop();
  EXPECT_EQ(re.PickEntity(0, 0), 0u);
  std::vector<std::string> dots = LastFrameCalls("MinimapDot ");
  ASSERT_EQ(dots.size(), 2u);
  unsigned number;
  float x, y;
  ASSERT_EQ(sscanf(dots[1].c_str(), "MinimapDot %u %f %f", &number, &x, &y), 3);
  EXPECT_EQ(number, 6u);
  EXPECT_NE(dots[1].find(" selected"), std::string::npos);
  // A click on the dot is a click on the unit's place.
  float world[2];
  ASSERT_TRUE(re.MinimapToWorld(x, y, world));
  EXPECT_NEAR(world[0], -1800, 4096.0 / 160);
  EXPECT_NEAR(world[1], -1900, 4096.0 / 160);
  Pixel dot = screen[static_cast<size_t>(y) * width + static_cast<int>(x)];
  EXPECT_GT(dot.r, 200) << "the dot in its player's colour";
  // The view: a trapezoid round the camera's target, wider at the far edge.
  std::vector<std::string> outline = LastFrameCalls("MinimapView ");
  ASSERT_EQ(outline.size(), 1u);
  float c[8];
  ASSERT_EQ(sscanf(outline[0].c_str(), "MinimapView %f %f %f %f %f %f %f %f", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                   &c[6], &c[7]),
            8);
  EXPECT_LT(c[6], 0);
  EXPECT_GT(c[4], 0);
  EXPECT_GT(c[1], 0) << "the far edge beyond the target";
  EXPECT_LT(c[5], 0) << "the near edge before it";
  EXPECT_GT(c[2] - c[0], c[4] - c[6]);
  // Its near edge is drawn in white on the minimap.
  float near_y = 320 + (2048 - c[5]) * 160 / 4096.0f;
  int white = 0;
  for (int dy = -1; dy <= 1; dy++)
    for (int px = 60; px < 100; px++) {
      const Pixel &p = screen[static_cast<size_t>(near_y + dy) * width + px];
      white += p.r > 200 && p.g > 200 && p.b > 200;
    }
  EXPECT_GT(white, 20);
  re.LoadWorld(nullptr);
}

}  // namespace
