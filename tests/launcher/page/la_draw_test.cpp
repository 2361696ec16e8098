// What the launcher page draws, as the stand-in renderer records it, for a
// first start without a folder, a news list longer than the panel and a
// maximized window; each frame is compared with a recorded draw log. The
// page, the setup page and the settings dialog on the windows of four
// desktops, from 800 x 600 up: no text over another or over a button, none
// past the window's edge or its dialog, none cut or below 8 pixels.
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
    upd.state = UPDATE_NONE;
    upd.newer = 0;
    upd.release = update_release_t{};
    upd.cannot_install[0] = 0;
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

// Where a frame's texts are inked, in page units: each text's measured size
// placed in its box by its alignment, with the height of one of its lines.
struct Inked {
  std::string text;
  ui_rect_t box;
  float line_pixels;
  bool over_veil;  // drawn after the veil of a dialog
};
std::vector<Inked> *inked;
bool veiled;
void (*drawn_text)(const ui_text_t *);
void (*drawn_fill)(ui_rect_t, uint32_t);

void InkText(const ui_text_t *t) {
  ui_size_t size = re.MeasureText(t);
  ui_text_t line = *t;
  line.text = "X";
  line.flags = 0;
  float k = look.text_scale, x = t->rect.x;
  if (t->align_h == 1) x += (t->rect.w - size.w) / 2;
  if (t->align_h == 2) x += t->rect.w - size.w;
  inked->push_back({t->text, ui_rect_t{x / k, t->rect.y / k, size.w / k, size.h / k},
                    re.MeasureText(&line).h / k / look.unit, veiled});
  drawn_text(t);
}

void InkFill(ui_rect_t r, uint32_t color) {
  if (color == 0x96000000u) veiled = true;
  drawn_fill(r, color);
}

bool Overlap(const ui_rect_t &a, const ui_rect_t &b) {
  constexpr float e = 1e-4f;
  return a.x + e < b.x + b.w && b.x + e < a.x + a.w && a.y + e < b.y + b.h && b.y + e < a.y + a.h;
}
bool Within(const ui_rect_t &inner, const ui_rect_t &outer) {
  constexpr float e = 1e-4f;
  return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.w <= outer.x + outer.w + e &&
         inner.y + inner.h <= outer.y + outer.h + e;
}
std::string Describe(const ui_rect_t &r) {
  char text[96];
  snprintf(text, sizeof(text), "{%.4f %.4f %.4f %.4f}", r.x, r.y, r.w, r.h);
  return text;
}

const char *const kNotice =
    "There is no War3.mpq in /home/player/Downloads/Warcraft III Frozen Throne. Choose the folder that contains "
    "War3.mpq, usually \"Warcraft III\" or \"Warcraft III (Legacy)\".";

enum Screen { MAIN_PAGE, SETTINGS, FIRST_START, FOLDER_FOUND };

class LauncherScreens : public LauncherDraw {
 protected:
  // The page as a player meets it: a folder, the editor, a notice, the
  // release news and an update this copy cannot install.
  void FillPage() {
    UseFolder("/home/player/Games/Warcraft III");
    ln.editor_present = 1;
    snprintf(ln.message, sizeof(ln.message), "%s", kNotice);
    SDL_LockMutex(upd.lock);
    upd.news_flag = 1;
    upd.news = update_news_t{};
    snprintf(upd.news.tag, sizeof(upd.news.tag), "%s", "v0.4.0");
    snprintf(upd.news.title, sizeof(upd.news.title), "%s", "Faster loading and a new map browser");
    const char *entries[] = {"Maps load in half the time on a hard disk.",
                             "The map browser searches the map site and downloads maps into your Maps folder.",
                             "Controllers work on the launcher page and in the menus."};
    for (const char *entry : entries) snprintf(upd.news.entries[upd.news.count++], UPD_NEWS_TEXT, "%s", entry);
    upd.state = UPDATE_AVAILABLE;
    upd.newer = 1;
    snprintf(upd.release.tag, sizeof(upd.release.tag), "%s", "v0.4.0");
    snprintf(upd.cannot_install, sizeof(upd.cannot_install), "%s", "its folders are not a release's");
    SDL_UnlockMutex(upd.lock);
  }
  // One frame, with where each of its texts is inked.
  static std::vector<Inked> InkedFrame() {
    std::vector<Inked> texts;
    inked = &texts;
    veiled = false;
    drawn_text = re.DrawText;
    drawn_fill = re.FillRect;
    re.DrawText = InkText;
    re.FillRect = InkFill;
    Frame();
    re.DrawText = drawn_text;
    re.FillRect = drawn_fill;
    inked = nullptr;
    return texts;
  }
  // The controls of a screen, whose labels lie inside them.
  static std::vector<ui_rect_t> Controls(Screen screen) {
    std::vector<ui_rect_t> controls;
    auto add = [&](const ui_rect_t *rects, int count) {
      for (int i = 0; i < count; i++)
        if (rects[i].w > 0) controls.push_back(rects[i]);
    };
    if (screen == MAIN_PAGE) add(ln.buttons, 8);
    if (screen == SETTINGS) add(ln.settings_rects, 3);
    if (screen == FIRST_START || screen == FOLDER_FOUND) {
      add(setup.rows, SETUP_ROWS);
      add(setup.buttons, 4);
    }
    add(ln.title_buttons, 3);
    return controls;
  }
};

// A status longer than its corner keeps its whole first sentence; the whole
// status shows in a tip while the pointer is over it.
TEST_F(LauncherScreens, ALongStatusKeepsItsSentencesAndShowsWholeInATip) {
  const std::string whole =
      "\"Gorvane v0.4.0 is out. This copy cannot update itself (its folders are not a release's).\"";
  FillPage();
  std::string log = Frame();
  EXPECT_NE(log.find("DrawText \"Gorvane v0.4.0 is out.\" "), std::string::npos) << log;
  EXPECT_EQ(log.find(whole), std::string::npos);
  ln.pointer_inside = 1;
  ln.pointer[0] = 0.05f;
  ln.pointer[1] = 0.57f;
  log = Frame();
  EXPECT_NE(log.find("DrawText \"Gorvane v0.4.0 is out.\" "), std::string::npos);
  EXPECT_NE(log.find(whole), std::string::npos) << log;
  ln.page_active = 0;  // under a dialog the page shows no tips
  EXPECT_EQ(Frame().find(whole), std::string::npos);
}

// Each status the updater gives, and the note after Play, on the window of
// each desktop from 640 x 480 up: shown whole, or (where its corner has no
// room) its first sentence or that sentence's head; only the note, on the
// smallest window, lacks a line and is cut after a word (the whole is in the
// tip). Inside the window, clear of the update button, 8 pixels high or
// more.
TEST_F(LauncherScreens, EveryStatusFitsItsCornerOnTheWindowOfEachDesktop) {
  struct Case {
    const char *name;
    void (*set)();
    const char *whole;
    const char *shorter;  // what a small window may show instead; null: the whole always
    bool after_play = false;
  };
  auto release = [](uint32_t state) {
    upd.state = state;
    upd.newer = 1;
    snprintf(upd.release.tag, sizeof(upd.release.tag), "%s", "v0.4.0");
    upd.release.protocol = PROTOCOL_VERSION;
  };
  static decltype(release) *set_release = &release;
  const Case cases[] = {
      {"available", [] { (*set_release)(UPDATE_AVAILABLE); }, "Gorvane v0.4.0 is out.", nullptr},
      {"available, LAN games need it",
       [] {
         (*set_release)(UPDATE_AVAILABLE);
         upd.release.protocol = PROTOCOL_VERSION + 1;
       },
       "Gorvane v0.4.0 is out: LAN games need it.", "Gorvane v0.4.0 is out."},
      {"available, cannot install",
       [] {
         (*set_release)(UPDATE_AVAILABLE);
         snprintf(upd.cannot_install, sizeof(upd.cannot_install), "%s", "its folders are not a release's");
       },
       "Gorvane v0.4.0 is out. This copy cannot update itself (its folders are not a release's).",
       "Gorvane v0.4.0 is out."},
      {"downloading",
       [] {
         (*set_release)(UPDATE_DOWNLOADING);
         upd.percent = 42;
       },
       "Downloading Gorvane v0.4.0: 42%", nullptr},
      {"ready", [] { (*set_release)(UPDATE_READY); }, "Gorvane v0.4.0 is ready: restart to finish the update.",
       "Gorvane v0.4.0 is ready."},
      {"installed", [] { (*set_release)(UPDATE_INSTALLED); }, "Gorvane v0.4.0 is installed.", nullptr},
      {"the newest", [] { upd.release_read = 1; }, "Gorvane 0.3.0 is the newest release.", nullptr},
      {"unread", [] {}, "The newest release could not be read.", nullptr},
      {"failed",
       [] {
         (*set_release)(UPDATE_FAILED);
         snprintf(upd.error, sizeof(upd.error), "%s",
                  "gorvane-0.4.0-linux-x86_64.tar.gz does not match the release's SHA-256");
       },
       "The update failed: gorvane-0.4.0-linux-x86_64.tar.gz does not match the release's SHA-256.",
       "The update failed."},
      {"a failed check", [] { snprintf(upd.check_error, sizeof(upd.check_error), "%s", "no answer"); },
       "The last check failed: no answer.", nullptr},
      {"updates off", [] { upd.no_key = 1; }, "Updates are off: no release key.", nullptr},
      {"after Play", [] { (*set_release)(UPDATE_AVAILABLE); }, "Warcraft III is starting in its own window.",
       "Warcraft III is starting in its...", true},
  };
  const struct {
    int width, height;
  } desktops[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 800}, {1920, 1080}};
  for (const auto &desktop : desktops) {
    int width = 0, height = 0;
    CL_LauncherWindowSize(desktop.width, desktop.height, &width, &height);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(desktop.width) + "x" + std::to_string(desktop.height));
      ln = launcher_state_t{};
      ln.hover = ln.title_hover = ln.settings_hover = -1;
      ln.page_active = 1;
      UseFolder("/home/player/Games/Warcraft III");
      if (c.after_play) ln.start_time = CL_LauncherNow() | 1;
      SDL_LockMutex(upd.lock);
      upd.state = UPDATE_NONE;
      upd.newer = upd.release_read = upd.no_key = 0;
      upd.percent = 0;
      upd.release = update_release_t{};
      upd.error[0] = upd.check_error[0] = upd.cannot_install[0] = 0;
      upd.version_ok = 1;
      snprintf(upd.feed_folder, sizeof(upd.feed_folder), "%s", "/no/such/feed");  // a manual check is allowed
      c.set();
      SDL_UnlockMutex(upd.lock);
      re.SetVideoMode(width, height);
      std::vector<Inked> texts = InkedFrame();
      ui_rect_t button = ln.buttons[LB_UPDATE], window{0, 0, look.page_width, 0.6f};
      std::string shown;
      for (const Inked &t : texts) {
        if (t.box.x > 0.26667f || t.box.y < 0.54f || (button.w > 0 && Within(t.box, button))) continue;
        shown += (shown.empty() ? "" : " ") + t.text;
        EXPECT_TRUE(Within(t.box, window)) << "\"" << t.text << "\" " << Describe(t.box) << " leaves the window";
        EXPECT_FALSE(button.w > 0 && Overlap(t.box, button)) << "\"" << t.text << "\" runs over the update button";
        EXPECT_GE(t.line_pixels, 8.0f - 1e-3f) << t.text;
      }
      EXPECT_TRUE(shown == c.whole || (c.shorter && shown == c.shorter)) << "shown: " << shown;
    }
  }
  SDL_LockMutex(upd.lock);
  upd.feed_folder[0] = 0;
  upd.version_ok = 0;
  upd.no_key = 0;
  upd.release_read = 0;
  upd.error[0] = upd.check_error[0] = 0;
  SDL_UnlockMutex(upd.lock);
  re.SetVideoMode(1280, 720);
}

TEST_F(LauncherScreens, EveryScreenReadsCleanlyOnTheWindowOfEachDesktop) {
  gvn_test::TempDir home;
  la_test::ScopedEnv set_home("HOME", home.path().c_str());
  la_test::ScopedEnv no_given("WARCRAFT_III_PATH", nullptr);
  la_test::ScopedEnv no_prefix("WINEPREFIX", nullptr);
  std::string empty_home = home / "empty", found_home = home / "found";
  gvn_test::MakeDirs(empty_home);
  la_test::MakeInstall(found_home + "/Games/Warcraft III", true, "1.26.0.6401");
  const struct {
    int width, height;
  } desktops[] = {{800, 600}, {1024, 768}, {1280, 800}, {1920, 1080}};
  const struct {
    Screen screen;
    const char *name;
    std::vector<std::string> whole;  // texts drawn uncut
  } screens[] = {
      {MAIN_PAGE, "the page",
       {"Play", "Reign of Chaos", "The Frozen Throne", "Editor", "Change Folder", "Releases", "Release Notes",
        "Reign of Chaos + The Frozen Throne (1.26.0)", "GORVANE v0.4.0",
        "Faster loading and a new map browser", kNotice}},
      {SETTINGS, "the settings dialog", {"Settings", "Start the game directly", "Music", "On", "Off", "Done"}},
      {FIRST_START, "the setup page at the first start",
       {"Warcraft III Not Found", "Select", "Choose Folder...", "Search Again", "Quit", "Battle.net", "CD",
        "Steam Deck", "Put that folder on the SD card or in Games in your home folder, then choose Search Again."}},
      {FOLDER_FOUND, "the setup page with a folder found",
       {"Select Warcraft III", "Select", "Choose Folder...", "Search Again", "Back",
        "Reign of Chaos + The Frozen Throne (1.26.0)"}},
  };
  for (const auto &desktop : desktops) {
    int width = 0, height = 0;
    CL_LauncherWindowSize(desktop.width, desktop.height, &width, &height);
    for (const auto &s : screens) {
      SCOPED_TRACE(std::string(s.name) + " on " + std::to_string(desktop.width) + "x" +
                   std::to_string(desktop.height) + " (" + std::to_string(width) + "x" + std::to_string(height) + ")");
      ln = launcher_state_t{};
      ln.focus = LB_PLAY;
      ln.hover = ln.title_hover = ln.settings_hover = -1;
      ln.page_active = 1;
      CL_SetupClose();
      FillPage();
      if (s.screen == SETTINGS) {
        ln.settings_open = 1;
        ln.page_active = 0;
      }
      if (s.screen == FIRST_START || s.screen == FOLDER_FOUND) {
        la_test::ScopedEnv scan_home("HOME", (s.screen == FIRST_START ? empty_home : found_home).c_str());
        CL_SetupOpen("", s.screen == FOLDER_FOUND);
        ln.setup_open = 1;
        ln.page_active = 0;
      }
      re.SetVideoMode(width, height);
      std::vector<Inked> texts = InkedFrame();
      ASSERT_EQ(look.height, static_cast<uint32_t>(height));

      bool dialog = s.screen != MAIN_PAGE;
      ui_rect_t window{0, 0, look.page_width, 0.6f};
      ui_rect_t settings_panel{look.page_width / 2 - 0.23f, 0.14f, 0.46f, 0.3f};
      ui_rect_t setup_dialog{look.column_left + 0.07f, 0.03f, 0.66f, 0.515f};
      std::vector<ui_rect_t> controls = Controls(s.screen);
      std::vector<const Inked *> shown;
      for (const Inked &t : texts)
        if (!dialog || t.over_veil) shown.push_back(&t);
      for (const Inked *t : shown) {
        EXPECT_TRUE(Within(t->box, window)) << "\"" << t->text << "\" " << Describe(t->box) << " leaves the window";
        EXPECT_GE(t->line_pixels, 8.0f - 1e-3f) << t->text;
        bool title_bar = t->box.y + t->box.h <= 0.03333f + 1e-4f;
        if (dialog && !title_bar) {
          EXPECT_TRUE(Within(t->box, s.screen == SETTINGS ? settings_panel : setup_dialog))
              << "\"" << t->text << "\" " << Describe(t->box) << " leaves its dialog";
        }
        for (const ui_rect_t &c : controls) {
          EXPECT_TRUE(Within(t->box, c) || !Overlap(t->box, c))
              << "\"" << t->text << "\" " << Describe(t->box) << " runs over the control " << Describe(c);
        }
        for (const Inked *other : shown) {
          if (other < t) {
            EXPECT_FALSE(Overlap(t->box, other->box))
                << "\"" << t->text << "\" " << Describe(t->box) << " over \"" << other->text << "\" "
                << Describe(other->box);
          }
        }
      }
      for (const std::string &whole : s.whole) {
        bool found = false;
        for (const Inked *t : shown) found = found || t->text == whole;
        EXPECT_TRUE(found) << "\"" << whole << "\" is not drawn whole";
      }
    }
  }
  re.SetVideoMode(1280, 720);
  CL_SkinUnload();  // the found folder's theme
}

}  // namespace
