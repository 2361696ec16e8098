// The launcher theme: mounts the chosen folder's archives while the page
// runs and reads the edition's assets (scene and logo models, a painting
// of four tiles, a font, an accent colour, menu music and two sounds) from
// console variables, or from an INI file that a variable points into.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "client/client.h"
#include "common/api/sheet.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "launcher/kit/kit.h"
#include "launcher/la_text.h"
#include "client/sound/sound.h"
#include "launcher/page/la_theme.h"

launcher_skin_t skin;

static uint32_t test_clock;
static bool test_clock_set;

uint32_t CL_LauncherNow() { return test_clock_set ? test_clock : SDL_GetTicks(); }

void CL_LauncherSetClock(uint32_t now, bool set) {
  test_clock = now;
  test_clock_set = set;
}

// Complaints about the theme are printed once each in a run.
static bool first_time(const std::string &what) {
  static std::set<std::string> told;
  return told.insert(what).second;
}

char *CL_SkinAsset(const char *key, char *buffer, size_t size) {
  if (!size) return buffer;
  buffer[0] = 0;
  if (!key) return buffer;
  char name[64];
  snprintf(name, sizeof(name), "cl_launcher_skin_%s_v%d", key, skin.edition);
  const char *value = Cvar_String(name, "");
  if (!*value) {
    snprintf(name, sizeof(name), "cl_launcher_skin_%s", key);
    value = Cvar_String(name, "");
  }
  if (value[0] == '@') {
    const char *entry = value + 1;
    const char *section = Cvar_String("cl_launcher_theme_section", "");
    char edition_key[128];
    snprintf(edition_key, sizeof(edition_key), "%s_V%d", entry, skin.edition);
    auto *ini = static_cast<const sheet_ini_t *>(skin.theme_file);
    const char *found = Stb_IniCacheFind(ini, section, edition_key);
    if (!found) found = Stb_IniCacheFind(ini, section, entry);
    if (!found) {
      if (first_time(std::string(entry) + "\n" + key))
        fprintf(stderr, "launcher: the theme names no %s for %s\n", entry, key);
      found = "";
    }
    value = found;
  }
  LA_CopyText(buffer, size, value);
  return buffer;
}

int CL_SkinVolume(const char *value) {
  if (!value || !*value) return 127;
  char *end = nullptr;
  double v = strtod(value, &end);
  if (end == value || std::isnan(v) || v > 1) return 127;
  if (v < 0) return 0;
  return static_cast<int>(v * 127);
}

// "R G B", three decimal integers of 0..255 with blanks between.
static bool parse_accent(const char *text, uint8_t out[3]) {
  const char *p = text;
  for (int i = 0; i < 3; i++) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p < '0' || *p > '9') return false;
    unsigned value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<unsigned>(*p++ - '0');
      if (value > 255) return false;
    }
    out[i] = static_cast<uint8_t>(value);
    if (i < 2 && *p != ' ' && *p != '\t') return false;
  }
  while (*p == ' ' || *p == '\t') p++;
  return *p == 0;
}

static void release_assets() {
  if (re.ReleaseModel) {
    if (skin.scene_model) re.ReleaseModel(skin.scene_model);
    if (skin.logo_model) re.ReleaseModel(skin.logo_model);
  }
  skin.scene_model = skin.logo_model = 0;
  for (r_handle_t &tile : skin.art) {
    if (tile && re.ReleaseImage) re.ReleaseImage(tile);
    tile = 0;
  }
}

void CL_SkinEdition(int edition) {
  if (!skin.loaded) return;
  skin.edition = skin.expansion_available && edition ? 1 : 0;
  Cvar_Set("fs_expansion", skin.edition ? "1" : "0");
  release_assets();
  char value[256];
  if (*CL_SkinAsset("scene", value, sizeof(value)) && re.RegisterModel) skin.scene_model = re.RegisterModel(value);
  if (*CL_SkinAsset("logo", value, sizeof(value)) && re.RegisterModel) skin.logo_model = re.RegisterModel(value);
  skin.last_scene_time = 0;
  skin.logo_start = CL_LauncherNow();

  CL_SkinAsset("art", value, sizeof(value));
  int tiles = 0;
  for (char *name = value; *value && tiles < 4;) {
    char *stop = strchr(name, ';');
    if (stop) *stop = 0;
    if (*name && re.RegisterImage) skin.art[tiles] = re.RegisterImage(name);
    tiles++;
    if (!stop) break;
    name = stop + 1;
  }
  if (*value && !skin.art[3] && first_time("art tiles"))
    fprintf(stderr, "launcher: the painting needs %u tiles separated by ';'\n", 4u);

  uint8_t rgb[3];
  if (parse_accent(CL_SkinAsset("accent", value, sizeof(value)), rgb)) {
    memcpy(skin.accent, rgb, 3);
    skin.accent[3] = 255;
  } else {
    memset(skin.accent, 0, sizeof(skin.accent));
  }
  CL_SkinAsset("font", skin.font, sizeof(skin.font));
  look.height = 0;  // the kit makes its fonts again at the next layout
  if (skin.music_playing) {
    skin.music_playing = 0;
    CL_SkinMusicFollow(true);
  }
}

// The kit draws with the theme's accent, font and scene through its own
// small interface.
static const kit_theme_t kit_theme = {CL_SkinAccent, CL_SkinFont, CL_SkinScene};

void CL_SkinLoad(const wc3data_install_t *install) {
  CL_SetupTheme(&kit_theme);
  if (skin.loaded || !install || !install->ok) return;
  struct {
    const char *name;
    bool wanted;
  } archives[3] = {{"War3.mpq", true}, {"War3x.mpq", install->tft != 0}, {"War3Patch.mpq", install->patch != 0}};
  bool main_mounted_before = FS_IsArchiveMounted("War3.mpq");
  for (int i = 0; i < 3; i++) {
    if (!archives[i].wanted || skin.archives[i] || FS_IsArchiveMounted(archives[i].name)) continue;
    char path[256];
    if (WC3Data_ArchivePath(install->path, archives[i].name, path, sizeof(path)))
      skin.archives[i] = FS_AddArchive(path);
  }
  if (!skin.archives[0] && !main_mounted_before) return;

  LA_CopyText(skin.saved_expansion, sizeof(skin.saved_expansion), Cvar_String("fs_expansion", "0"));
  skin.expansion_available = install->tft;
  if (skin.expansion_available) Cvar_Set("fs_expansion", "1");
  skin.loaded = 1;

  const char *theme = Cvar_String("cl_launcher_theme", "");
  if (*theme) {
    sheet_ini_t *ini = nullptr;
    if (Stb_IniCacheLoad(&ini, theme))
      skin.theme_file = ini;
    else if (first_time(std::string("theme file ") + theme))
      fprintf(stderr, "launcher: no theme file %s%s; its keys stay empty\n", theme,
              theme[0] == '/' ? " among the game's files (a theme is a game path, not a disk path)" : "");
  }
  skin.sound = S_Init();
  if (!skin.sound && first_time("sound device")) fprintf(stderr, "launcher: no sound device; the launcher stays silent\n");
  CL_MusicInit();
  char value[256];
  if (*CL_SkinAsset("start_sound", value, sizeof(value))) skin.start_sound_due = (CL_LauncherNow() + 400) | 1;
  CL_SkinEdition(skin.expansion_available);
}

void CL_SkinMusicFollow(bool active) {
  if (skin.sound && active && Cvar_Integer("cl_launcher_music", 1) != 0) {
    if (skin.music_playing) return;
    skin.music_playing = 1;
    char music[256], volume[64];
    if (!*CL_SkinAsset("music", music, sizeof(music))) {
      skin.music_playing = 0;
      return;
    }
    CL_MusicSetVolume(CL_SkinVolume(CL_SkinAsset("music_volume", volume, sizeof(volume))));
    CL_MusicPlayMenu(music);
  } else if (skin.music_playing) {
    skin.music_playing = 0;
    CL_MusicStopMenu();
  }
}

void CL_SkinFrame(bool active) {
  uint32_t now = CL_LauncherNow();
  if (skin.start_sound_due && static_cast<int32_t>(now - skin.start_sound_due) >= 0) {
    skin.start_sound_due = 0;
    char value[256];
    if (skin.sound && *CL_SkinAsset("start_sound", value, sizeof(value))) S_PlaySoundFile(value);
  }
  CL_SkinMusicFollow(active);
  if (skin.sound) CL_MusicUpdate();
}

void CL_SkinClick() {
  char value[96];
  if (skin.sound && *CL_SkinAsset("click", value, sizeof(value))) S_PlaySoundByName(value);
}

bool CL_SkinHasArt() { return skin.art[0] && skin.art[1] && skin.art[2] && skin.art[3]; }

const char *CL_SkinFont() { return skin.font[0] ? skin.font : nullptr; }

uint32_t CL_SkinAccent() {
  if (!skin.accent[3]) return SKIN_FALLBACK_ACCENT;
  return 0xff000000u | static_cast<uint32_t>(skin.accent[2]) << 16 | static_cast<uint32_t>(skin.accent[1]) << 8 |
         skin.accent[0];
}

bool CL_SkinLogo(float x, float y) {
  if (!skin.logo_model || !re.DrawSprite) return false;
  ui_sprite_t sprite{};
  sprite.model = skin.logo_model;
  sprite.animation = "Stand";
  sprite.x = x;
  sprite.y = y;
  sprite.frame = &skin.logo_start;
  sprite.scope = reinterpret_cast<uintptr_t>(&skin.logo_model);
  re.DrawSprite(&sprite);
  CL_SceneFDF();
  return true;
}

// "left top width" as three floats, the width above 0.
static bool parse_view(const char *text, float out[3]) {
  const char *p = text;
  for (int i = 0; i < 3; i++) {
    char *end = nullptr;
    double v = strtod(p, &end);
    if (end == p || !std::isfinite(v)) return false;
    out[i] = static_cast<float>(v);
    p = end;
  }
  while (*p == ' ' || *p == '\t') p++;
  return *p == 0 && out[2] > 0;
}

bool CL_SkinArt(ui_rect_t rect) {
  if (!CL_SkinHasArt() || !re.ImageSize || !re.DrawImageEx) return false;
  uint32_t w[4], h[4];
  for (int j = 0; j < 4; j++)
    if (!re.ImageSize(skin.art[j], &w[j], &h[j])) return false;
  float W = static_cast<float>(w[0]) + static_cast<float>(w[1]);
  float H = static_cast<float>(h[0]) + static_cast<float>(h[2]);
  if (!(W > 0) || !(H > 0) || !(rect.w > 0) || !(rect.h > 0)) return false;

  float view[3] = {0, 0.3f, 1};
  char text[128];
  if (*CL_SkinAsset("art_view", text, sizeof(text)) && !parse_view(text, view)) {
    if (first_time(std::string("art_view ") + text))
      fprintf(stderr, "launcher: art_view \"%s\" is not \"left top width\"\n", text);
    view[0] = 0;
    view[1] = 0.3f;
    view[2] = 1;
  }
  float x0 = view[0] * W, visible_w = view[2] * W;
  float s = rect.w / visible_w;
  float v = std::fmin(H, rect.h / s);
  float y0 = std::fmin(view[1] * H, H - v);
  static const int tiles[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int j = 0; j < 4; j++) {
    float tx = static_cast<float>(w[0]) * tiles[j][0], ty = static_cast<float>(h[0]) * tiles[j][1];
    float tw = static_cast<float>(w[j]), th = static_cast<float>(h[j]);
    float a = std::fmax(tx, x0), a2 = std::fmin(tx + tw, x0 + visible_w);
    float b = std::fmax(ty, y0), b2 = std::fmin(ty + th, y0 + v);
    if (!(a2 > a) || !(b2 > b) || !(tw > 0) || !(th > 0)) continue;
    ui_image_t image{};
    image.image = skin.art[j];
    image.kind = UI_IMAGE_PLAIN;
    image.rect = ui_rect_t{rect.x + (a - x0) * s, rect.y + (b - y0) * s, (a2 - a) * s, (b2 - b) * s};
    image.uv = ui_rect_t{(a - tx) / tw, (b - ty) / th, (a2 - a) / tw, (b2 - b) / th};
    image.color = 0xffffffff;
    re.DrawImageEx(&image);
  }
  return true;
}

void CL_SkinScene() {
  if (!skin.loaded || !skin.scene_model || !re.SetupModelEntity || !re.RenderFrame) return;
  uint32_t now = CL_LauncherNow();
  render_entity_t entity{};
  if (re.SetupModelEntity(&entity, skin.scene_model, "Stand")) {
    entity.flags = 0x860;
    entity.number = 32766;
    entity.scale = 1.0f;
    refdef_t scene{};
    scene.entities = &entity;
    scene.num_entities = 1;
    scene.time = now;
    scene.frametime = skin.last_scene_time && now >= skin.last_scene_time ? now - skin.last_scene_time : 0;
    scene.render_flags = 108;
    scene.lerp = 1.0f;
    scene.daytime = 1.0f;
    re.RenderFrame(&scene);
    CL_SceneFDF();
  }
  skin.last_scene_time = now;
}

void CL_SkinCursor(bool inside, float x, float y) {
  bool drew = false;
  if (skin.loaded && inside && re.DrawCursor) {
    ui_cursor_t cursor{};
    cursor.x = x;
    cursor.y = y;
    cursor.no_target = cursor.hostile = cursor.neutral = cursor.opaque = 0xff;
    cursor.realtime = CL_LauncherNow();
    drew = re.DrawCursor(&cursor);
  }
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(drew ? SDL_DISABLE : SDL_ENABLE);
}

void CL_SkinUnload() {
  if (skin.music_playing) CL_MusicStopMenu();
  skin.music_playing = 0;
  if (skin.sound) {
    CL_MusicShutdown();
    S_Shutdown();
  }
  if (skin.theme_file) Stb_IniCacheFree(static_cast<sheet_ini_t *>(skin.theme_file));
  for (mpq_archive_t *archive : skin.archives)
    if (archive) FS_RemoveArchive(archive);
  if (skin.loaded) Cvar_Set("fs_expansion", skin.saved_expansion);
  release_assets();
  skin = launcher_skin_t{};
}
