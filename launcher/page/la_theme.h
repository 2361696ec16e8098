// The launcher theme: the chosen folder's archives mounted while the page
// runs, and the models, painting, font, accent, music and sounds named by
// console variables and an optional INI file for each edition.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/renderer_api.h"
#include "launcher/kit/kit.h"
#include "launcher/wc3data/wc3data.h"

struct mpq_archive_t;

constexpr uint32_t SKIN_FALLBACK_ACCENT = KIT_ACCENT;

struct launcher_skin_t {
  uint8_t loaded;
  uint8_t expansion_available;
  uint8_t edition;
  mpq_archive_t *archives[3];  // War3.mpq, War3x.mpq, War3Patch.mpq, each when the theme mounted it
  void *theme_file;            // the INI cache of the sheet library
  r_handle_t scene_model;
  r_handle_t logo_model;
  uint32_t last_scene_time;
  uint32_t logo_start;
  r_handle_t art[4];
  uint8_t accent[4];  // R, G, B, A; A = 0: the fallback
  char font[256];
  char saved_expansion[8];
  uint8_t sound;
  uint32_t start_sound_due;
  uint8_t music_playing;
};
extern launcher_skin_t skin;

void CL_SkinLoad(const wc3data_install_t *install);
void CL_SkinEdition(int edition);
char *CL_SkinAsset(const char *key, char *buffer, size_t size);
void CL_SkinFrame(bool active);
void CL_SkinMusicFollow(bool active);
void CL_SkinClick();
bool CL_SkinLogo(float x, float y);
bool CL_SkinArt(ui_rect_t rect);
bool CL_SkinHasArt();
const char *CL_SkinFont();
uint32_t CL_SkinAccent();
void CL_SkinCursor(bool inside, float x, float y);
void CL_SkinUnload();
// The scene model behind the page, when there is one (the kit draws it).
void CL_SkinScene();
// music_volume as the music player takes it (0..127).
int CL_SkinVolume(const char *value);

// The launcher's clock (SDL milliseconds); tests set their own.
uint32_t CL_LauncherNow();
void CL_LauncherSetClock(uint32_t now, bool set);
