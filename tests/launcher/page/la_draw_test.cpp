// What the launcher page draws, as the stand-in renderer records it, for a
// first start without a folder, a news list longer than the panel and a
// maximized window; each frame is compared with a recorded draw log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "launcher/kit/kit.h"
#include "launcher/la_test_kit.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"
#include "support/test_support.h"

namespace {

class LauncherDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    la_test::StartRenderer(1280, 720);
    ln = launcher_state_t{};
    ln.focus = LB_PLAY;
    ln.hover = ln.title_hover = ln.settings_hover = -1;
    ln.page_active = 1;
    look = launcher_look_t{};
    setup = setup_state_t{};
    browse = browse_state_t{};
    if (!upd.lock) {
      upd.lock = SDL_CreateMutex();
      made_lock_ = true;
    }
  }
  void TearDown() override {
    SDL_LockMutex(upd.lock);
    upd.news_flag = 0;
    upd.news = update_news_t{};
    SDL_UnlockMutex(upd.lock);
    if (made_lock_) {
      SDL_DestroyMutex(upd.lock);
      upd.lock = nullptr;
    }
    if (re.SetWindowState) re.SetWindowState(0);
    CL_SetupClose();
    ln = launcher_state_t{};
  }
  // One frame of the page; the canvas changes and font registrations are
  // left out (the kit's own tests cover them).
  static std::string Frame() {
    std::vector<std::string> calls = la_test::Record([] {
      re.BeginFrame();
      ASSERT_TRUE(CL_SetupLayout(re.DrawableSize()));
      CL_LauncherDraw();
      re.EndFrame();
    });
    std::string log;
    for (const std::string &call : calls)
      if (call.rfind("SetCanvas", 0) != 0 && call.rfind("RegisterFont", 0) != 0) log += call + "\n";
    return log;
  }
  bool made_lock_ = false;
  static void UseFolder(const char *path) {
    ln.install = wc3data_install_t{};
    snprintf(ln.install.path, sizeof(ln.install.path), "%s", path);
    ln.install.ok = ln.install.tft = ln.install.local = ln.install.patch = 1;
    snprintf(ln.install.version, sizeof(ln.install.version), "%s", "1.26.0.6401");
    ln.edition = 1;
  }
};

TEST_F(LauncherDraw, AFirstStartWithoutAFolder) {
  gvn_test::TempDir home;
  la_test::ScopedEnv set_home("HOME", home.path().c_str());
  la_test::ScopedEnv no_given("WARCRAFT_III_PATH", nullptr);
  la_test::ScopedEnv no_prefix("WINEPREFIX", nullptr);
  CL_SetupOpen("", false);
  ln.setup_open = 1;
  ln.settings_open = 1;  // the setup page wins: the dialog under it is not drawn
  ln.page_active = 0;
  std::string log = Frame();
  EXPECT_NE(log.find("FillRect 0.0000 0.0000 1.0667 0.6000 0x96000000"), std::string::npos) << "the page is veiled";
  EXPECT_NE(log.find("\"Warcraft III Not Found\""), std::string::npos);
  EXPECT_NE(log.find("\"No Warcraft III folder chosen\""), std::string::npos);
  EXPECT_NE(log.find("\"Quit\""), std::string::npos);
  EXPECT_EQ(log.find("\"Settings\""), std::string::npos) << "no settings dialog under the setup page";
  la_test::ExpectGolden("page/golden/no_folder.txt", log);
}

// On the window of an 800 x 600 desktop every text of the setup page stays
// above its buttons and inside its dialog, and none is cut to nothing.
TEST_F(LauncherDraw, TheSetupPageFitsTheWindowOfASmallDesktop) {
  gvn_test::TempDir home;
  la_test::ScopedEnv set_home("HOME", home.path().c_str());
  la_test::ScopedEnv no_given("WARCRAFT_III_PATH", nullptr);
  la_test::ScopedEnv no_prefix("WINEPREFIX", nullptr);
  re.SetVideoMode(720, 405);
  CL_SetupOpen("", false);
  ln.setup_open = 1;
  ln.page_active = 0;
  std::string log = Frame();
  re.SetVideoMode(1280, 720);
  float k = 405.0f / 2000.0f / 0.6f, buttons_top = setup.buttons[0].y * k;
  int texts = 0;
  for (size_t at = log.find("DrawText \""); at != std::string::npos; at = log.find("DrawText \"", at + 1)) {
    size_t close = log.find("\" ", at + 10);
    std::string text = log.substr(at + 10, close - at - 10);
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(sscanf(log.c_str() + close + 2, "%f %f %f %f", &x, &y, &w, &h), 4) << text;
    bool step = text.rfind("This game needs", 0) == 0 || text.rfind("Install", 0) == 0 || text.rfind("Put that", 0) == 0;
    if (!step) continue;
    texts++;
    EXPECT_LE(y + h, buttons_top) << text;
    EXPECT_NE(text, "...");
  }
  EXPECT_EQ(texts, 4) << log;
}

TEST_F(LauncherDraw, NewsLongerThanThePanel) {
  UseFolder("/home/player/Games/Warcraft III");
  SDL_LockMutex(upd.lock);
  upd.news_flag = 1;
  upd.news = update_news_t{};
  snprintf(upd.news.tag, sizeof(upd.news.tag), "%s", "v0.4.0");
  snprintf(upd.news.title, sizeof(upd.news.title), "%s", "Faster loading and a new map browser");
  upd.news.count = 14;
  for (uint32_t i = 0; i < upd.news.count; i++)
    snprintf(upd.news.entries[i], sizeof(upd.news.entries[i]),
             "Entry %u: a change long enough to take two lines of the news column in this window.", i + 1);
  SDL_UnlockMutex(upd.lock);
  std::string log = Frame();
  EXPECT_NE(log.find("\"GORVANE v0.4.0\""), std::string::npos);
  EXPECT_NE(log.find("\"Entry 1: "), std::string::npos);
  size_t more = log.find(" more in the release notes\"");
  ASSERT_NE(more, std::string::npos);
  EXPECT_EQ(log.find("\"Entry 14: "), std::string::npos);
  EXPECT_NE(log.find("\"Release Notes\""), std::string::npos);
  EXPECT_NE(log.find("\"Reign of Chaos + The Frozen Throne (1.26.0)\""), std::string::npos);
  la_test::ExpectGolden("page/golden/news_overflow.txt", log);

  // Without art the panel is at least 0.16667 high, even for a short news.
  SDL_LockMutex(upd.lock);
  upd.news.count = 1;
  upd.news.title[0] = 0;
  SDL_UnlockMutex(upd.lock);
  log = Frame();
  EXPECT_NE(log.find("FillRect 0.2933 0.0967 0.7467 0.1667 0xfc26201e"), std::string::npos) << log;
  EXPECT_EQ(log.find(" more in the release notes\""), std::string::npos);
}

TEST_F(LauncherDraw, AMaximizedWindow) {
  UseFolder("/media/deck/SD/Warcraft III");
  re.SetWindowState(1);
  ln.title_hover = 1;
  std::string log = Frame();
  EXPECT_NE(log.find("\"Restore\""), std::string::npos);
  EXPECT_EQ(log.find("\"Maximize\""), std::string::npos);
  EXPECT_NE(log.find("DrawPanel 0.0 0.0 1142.0 40.0 kind=1 radius=6.0"), std::string::npos) << log;
  la_test::ExpectGolden("page/golden/maximized.txt", log);
  re.SetWindowState(0);
  log = Frame();
  EXPECT_NE(log.find("\"Maximize\""), std::string::npos);
}

TEST_F(LauncherDraw, ButtonsAreHitWhereTheyWereDrawn) {
  UseFolder("/games/wc3");
  ln.editor_present = 1;
  Frame();
  EXPECT_NEAR(ln.buttons[LB_PLAY].x, 0.02667f, 1e-5);
  EXPECT_NEAR(ln.buttons[LB_PLAY].w, 0.16667f, 1e-5);
  EXPECT_GT(ln.buttons[LB_EDITOR].w, 0.0f);
  EXPECT_GT(ln.buttons[LB_FOLDER].x, ln.buttons[LB_EDITOR].x + ln.buttons[LB_EDITOR].w);
  EXPECT_EQ(ln.buttons[LB_UPDATE].w, 0.0f);  // no action: hidden and never hit
  ln.editor_present = 0;
  Frame();
  EXPECT_EQ(ln.buttons[LB_EDITOR].w, 0.0f);
  // A pointer over Play hovers it.
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = static_cast<int>((ln.buttons[LB_PLAY].x + 0.01f) / look.unit);
  motion.motion.y = static_cast<int>((ln.buttons[LB_PLAY].y + 0.01f) / look.unit);
  CL_LauncherEvent(&motion);
  EXPECT_EQ(ln.hover, LB_PLAY);
}

}  // namespace
