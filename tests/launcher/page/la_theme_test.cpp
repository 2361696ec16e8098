// The launcher theme: assets by edition from variables and the INI file,
// the music volume and accent readings, the folder's archives mounted and
// put back, and the painting cut from its four tiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "common/api/sheet.h"
#include "common/core/cvar.h"
#include "client/sound/sound.h"
#include "common/files/fs.h"
#include "launcher/kit/kit.h"
#include "launcher/la_test_kit.h"
#include "launcher/page/la_theme.h"
#include "support/test_support.h"

namespace {

class Theme : public ::testing::Test {
 protected:
  void SetUp() override {
    la_test::InitCore();
    skin = launcher_skin_t{};
    for (const char *name : {"cl_launcher_skin_music", "cl_launcher_skin_music_v1", "cl_launcher_skin_music_v0",
                             "cl_launcher_skin_art", "cl_launcher_skin_accent", "cl_launcher_skin_art_view",
                             "cl_launcher_theme", "cl_launcher_theme_section"})
      Cvar_Set(name, "");
  }
  void TearDown() override {
    if (skin.theme_file) Stb_IniCacheFree(static_cast<sheet_ini_t *>(skin.theme_file));
    skin = launcher_skin_t{};
  }
  static std::string Asset(const char *key, int edition) {
    skin.edition = static_cast<uint8_t>(edition);
    char value[256];
    return CL_SkinAsset(key, value, sizeof(value));
  }
};

TEST_F(Theme, PerEditionVariablesWinOverThePlainOne) {
  Cvar_Set("cl_launcher_skin_music_v1", "Sound\\Music\\mp3Music\\TFT.mp3");
  Cvar_Set("cl_launcher_skin_music", "Sound\\Music\\mp3Music\\RoC.mp3");
  EXPECT_EQ(Asset("music", 1), "Sound\\Music\\mp3Music\\TFT.mp3");
  EXPECT_EQ(Asset("music", 0), "Sound\\Music\\mp3Music\\RoC.mp3");
  EXPECT_EQ(Asset("logo", 0), "");
}

TEST_F(Theme, AnAtNamesAnIniEntryByEdition) {
  const std::string ini =
      "; launcher theme\n[Other]\nMusic_V0=wrong\n[Launcher]\nMusic_V0 = Sound\\RoC.mp3\nMusic=Sound\\TFT.mp3\n";
  sheet_ini_t *cache = nullptr;
  ASSERT_TRUE(Stb_IniCacheParse(&cache, ini.data(), ini.size()));
  skin.theme_file = cache;
  Cvar_Set("cl_launcher_theme_section", "launcher");
  Cvar_Set("cl_launcher_skin_music", "@Music");
  EXPECT_EQ(Asset("music", 0), "Sound\\RoC.mp3");
  EXPECT_EQ(Asset("music", 1), "Sound\\TFT.mp3");
  Cvar_Set("cl_launcher_skin_music", "@Missing");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Asset("music", 1), "");
  EXPECT_EQ(Asset("music", 1), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: the theme names no Missing for music\n") << "once";
}

TEST_F(Theme, MusicVolumeReadings) {
  struct {
    const char *text;
    int volume;
  } cases[] = {{"0.5", 63}, {"2", 127}, {"-1", 0}, {"", 127}, {"1", 127}, {"0", 0}, {"loud", 127}, {"nan", 127}};
  for (const auto &c : cases) EXPECT_EQ(CL_SkinVolume(c.text), c.volume) << c.text;
}

TEST_F(Theme, AccentColours) {
  la_test::StartRenderer(640, 480);
  skin.loaded = 1;
  struct {
    const char *text;
    uint32_t color;
  } cases[] = {
      {"255 0 0", 0xff0000ffu}, {"10 20 30", 0xff1e140au}, {"  1\t2 3 ", 0xff030201u}, {"255 0", SKIN_FALLBACK_ACCENT},
      {"256 0 0", SKIN_FALLBACK_ACCENT}, {"red", SKIN_FALLBACK_ACCENT}, {"1 2 3 4", SKIN_FALLBACK_ACCENT},
      {"", SKIN_FALLBACK_ACCENT}, {"-1 2 3", SKIN_FALLBACK_ACCENT},
  };
  for (const auto &c : cases) {
    Cvar_Set("cl_launcher_skin_accent", c.text);
    CL_SkinEdition(0);
    EXPECT_EQ(CL_SkinAccent(), c.color) << c.text;
  }
  skin.loaded = 0;
}

TEST_F(Theme, APaintingNeedsFourTiles) {
  la_test::StartRenderer(640, 480);
  skin.loaded = 1;
  Cvar_Set("cl_launcher_skin_art", "a.tga;b.tga;c.tga");
  testing::internal::CaptureStderr();
  CL_SkinEdition(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: the painting needs 4 tiles separated by ';'\n");
  EXPECT_FALSE(CL_SkinHasArt());
  EXPECT_FALSE(CL_SkinArt(ui_rect_t{0, 0, 1, 0.125f}));
  skin.loaded = 0;
}

// Tiles of known sizes, and what DrawImageEx was given.
std::vector<ui_image_t> drawn_images;
bool tile_size(r_handle_t image, uint32_t *w, uint32_t *h) {
  static const uint32_t sizes[5][2] = {{0, 0}, {300, 200}, {100, 200}, {300, 50}, {100, 50}};
  if (image < 1 || image > 4) return false;
  *w = sizes[image][0];
  *h = sizes[image][1];
  return true;
}
void record_image(const ui_image_t *image) { drawn_images.push_back(*image); }

TEST_F(Theme, ThePaintingShowsItsViewOfTheTiles) {
  renderer_api_t saved = re;
  re.ImageSize = tile_size;
  re.DrawImageEx = record_image;
  for (int j = 0; j < 4; j++) skin.art[j] = static_cast<r_handle_t>(j + 1);
  skin.loaded = 1;
  // The painting is 400 x 250; the view starts at 0.3 of its height. A
  // rectangle 0.4 wide shows 400 pixels at 0.001 a pixel, 0.15 high: 150
  // pixels from y 75, 125 of the top tiles and 25 of the lower ones.
  drawn_images.clear();
  ASSERT_TRUE(CL_SkinArt(ui_rect_t{1.0f, 2.0f, 0.4f, 0.15f}));
  ASSERT_EQ(drawn_images.size(), 4u);
  EXPECT_NEAR(drawn_images[0].rect.x, 1.0f, 1e-6);
  EXPECT_NEAR(drawn_images[0].rect.y, 2.0f, 1e-6);
  EXPECT_NEAR(drawn_images[0].rect.w, 0.3f, 1e-6);
  EXPECT_NEAR(drawn_images[0].rect.h, 0.125f, 1e-5);
  EXPECT_NEAR(drawn_images[0].uv.y, 75.0f / 200, 1e-6);
  EXPECT_NEAR(drawn_images[0].uv.h, 125.0f / 200, 1e-6);
  EXPECT_NEAR(drawn_images[1].rect.x, 1.3f, 1e-6);
  EXPECT_NEAR(drawn_images[2].rect.y, 2.0f + 0.125f, 1e-5);
  EXPECT_NEAR(drawn_images[2].rect.h, 0.025f, 1e-5);
  EXPECT_NEAR(drawn_images[2].uv.y, 0.0f, 1e-6);
  EXPECT_NEAR(drawn_images[2].uv.h, 25.0f / 50, 1e-6);
  for (const ui_image_t &image : drawn_images) EXPECT_EQ(image.color, 0xffffffffu);
  // A view that does not parse is named once and the usual view is used.
  Cvar_Set("cl_launcher_skin_art_view", "left top");
  drawn_images.clear();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(CL_SkinArt(ui_rect_t{1.0f, 2.0f, 0.4f, 0.15f}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: art_view \"left top\" is not \"left top width\"\n");
  EXPECT_EQ(drawn_images.size(), 4u);
  // The right half only: the left tiles are not drawn.
  Cvar_Set("cl_launcher_skin_art_view", "0.75 0 0.25");
  drawn_images.clear();
  EXPECT_TRUE(CL_SkinArt(ui_rect_t{0, 0, 0.4f, 0.1f}));
  for (const ui_image_t &image : drawn_images) EXPECT_TRUE(image.image == 2 || image.image == 4) << image.image;
  re = saved;
  skin.loaded = 0;
  for (r_handle_t &tile : skin.art) tile = 0;
}

TEST_F(Theme, TheFoldersArchivesAreMountedWhileTheThemeRuns) {
  la_test::StartRenderer(640, 480);
  gvn_test::TempDir dir;
  la_test::MakeInstall(dir / "wc3", true);
  wc3data_install_t install;
  ASSERT_TRUE(WC3Data_Probe((dir / "wc3").c_str(), &install));
  Cvar_Set("fs_expansion", "0");
  Cvar_Set("cl_launcher_theme", "no-such-theme.ini");
  testing::internal::CaptureStderr();
  CL_SkinLoad(&install);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("launcher: no theme file no-such-theme.ini; its keys stay empty\n"), std::string::npos) << err;
  ASSERT_TRUE(skin.loaded);
  EXPECT_TRUE(FS_IsArchiveMounted("War3.mpq"));
  EXPECT_TRUE(FS_IsArchiveMounted("War3x.mpq"));
  EXPECT_TRUE(FS_IsArchiveMounted("War3Patch.mpq"));
  EXPECT_STREQ(Cvar_String("fs_expansion", ""), "1");
  CL_SkinEdition(0);
  EXPECT_STREQ(Cvar_String("fs_expansion", ""), "0");
  // A second folder while loaded changes nothing.
  CL_SkinLoad(&install);
  CL_SkinUnload();
  EXPECT_FALSE(FS_IsArchiveMounted("War3.mpq"));
  EXPECT_FALSE(FS_IsArchiveMounted("War3x.mpq"));
  EXPECT_STREQ(Cvar_String("fs_expansion", ""), "0") << "put back as it was";
  EXPECT_FALSE(skin.loaded);
  // A theme named by a disk path is told to be a game path.
  std::string disk = dir / "theme.ini";
  gvn_test::WriteFile(disk, "[Theme]\naccent=255 0 0\n");
  Cvar_Set("cl_launcher_theme", disk.c_str());
  testing::internal::CaptureStderr();
  CL_SkinLoad(&install);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("launcher: no theme file " + disk +
                     " among the game's files (a theme is a game path, not a disk path); its keys stay empty\n"),
            std::string::npos)
      << err;
  CL_SkinUnload();
  Cvar_Set("cl_launcher_theme", "");
  // A folder that is not good loads nothing.
  wc3data_install_t bad{};
  CL_SkinLoad(&bad);
  EXPECT_FALSE(skin.loaded);
}

TEST_F(Theme, TheMusicFollowsTheWindowAndTheSetting) {
  CL_MusicInit();
  skin.sound = 1;
  Cvar_Set("cl_launcher_music", "1");
  CL_SkinMusicFollow(true);
  EXPECT_FALSE(skin.music_playing) << "no music named";
  Cvar_Set("cl_launcher_skin_music", "Sound\\Music\\mp3Music\\Missing.mp3");
  CL_SkinMusicFollow(true);
  EXPECT_TRUE(skin.music_playing);
  CL_SkinMusicFollow(false);  // the window went to the background
  EXPECT_FALSE(skin.music_playing);
  CL_SkinMusicFollow(true);
  EXPECT_TRUE(skin.music_playing);
  Cvar_Set("cl_launcher_music", "0");
  CL_SkinMusicFollow(true);
  EXPECT_FALSE(skin.music_playing);
  Cvar_Set("cl_launcher_music", "1");
  skin.sound = 0;  // no audio device: silent
  CL_SkinMusicFollow(true);
  EXPECT_FALSE(skin.music_playing);
  CL_MusicShutdown();
}

TEST(SheetIni, SectionsKeysAndValues) {
  const std::string text =
      "\xef\xbb\xbfTop=1\n[ Launcher ]\r\nKey = a value \r\nkey=second\n; comment\n// also a comment\n# and this\n"
      "Quoted=\"  spaced  \"\nEmpty=\nnoequals\n=novalue\n[broken\nAfter=still Launcher\n[Next]\nKey=next\n";
  sheet_ini_t *ini = nullptr;
  ASSERT_TRUE(Stb_IniCacheParse(&ini, text.data(), text.size()));
  EXPECT_STREQ(Stb_IniCacheFind(ini, "", "top"), "1");
  EXPECT_STREQ(Stb_IniCacheFind(ini, "launcher", "KEY"), "a value");
  EXPECT_STREQ(Stb_IniCacheFind(ini, "Launcher", "Quoted"), "  spaced  ");
  EXPECT_STREQ(Stb_IniCacheFind(ini, "Launcher", "Empty"), "");
  EXPECT_STREQ(Stb_IniCacheFind(ini, "Launcher", "After"), "still Launcher");
  EXPECT_STREQ(Stb_IniCacheFind(ini, "Next", "Key"), "next");
  EXPECT_EQ(Stb_IniCacheFind(ini, "Launcher", "noequals"), nullptr);
  EXPECT_EQ(Stb_IniCacheFind(ini, "Launcher", ""), nullptr);
  EXPECT_EQ(Stb_IniCacheFind(ini, "Missing", "Key"), nullptr);
  EXPECT_EQ(Stb_IniCacheFind(nullptr, "Launcher", "Key"), nullptr);
  Stb_IniCacheFree(ini);
  EXPECT_FALSE(Stb_IniCacheLoad(&ini, "no/such/file.ini"));
  EXPECT_EQ(ini, nullptr);
}

}  // namespace
