// The launcher page's input: focus by Tab and by the move table, hidden
// buttons skipped, the settings dialog, controller buttons, and the view of
// the updater's status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "launcher/la_test_kit.h"
#include "launcher/kit/kit.h"
#include "launcher/page/la_local.h"

namespace {

class LauncherInput : public ::testing::Test {
 protected:
  void SetUp() override {
    la_test::InitCore();
    CL_LauncherDecide(0, nullptr, &switches_, notice_, sizeof(notice_));  // registers the variables
    ln = launcher_state_t{};
    ln.focus = LB_PLAY;
    ln.hover = ln.title_hover = ln.settings_hover = -1;
    ln.install.ok = 1;
    ln.install.tft = 1;
    Cvar_Set("cl_launcher", "1");
    Cvar_Set("cl_launcher_music", "1");
  }
  static SDL_Event Key(SDL_Keycode key, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
  }
  static SDL_Event Pad(uint8_t button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = button;
    return e;
  }
  launcher_switches_t switches_;
  char notice_[352];
};

std::vector<int> TabOrder(int from, bool backwards, int steps) {
  ln.focus = from;
  std::vector<int> order{from};
  for (int i = 0; i < steps; i++) {
    CL_LauncherTab(backwards);
    order.push_back(ln.focus);
  }
  return order;
}

TEST_F(LauncherInput, TabSkipsHiddenButtons) {
  ln.editor_present = 0;
  ln.update_button_shown = 0;
  EXPECT_EQ(TabOrder(LB_PLAY, false, 4), (std::vector<int>{2, 3, 6, 7, 0}));
  EXPECT_EQ(TabOrder(LB_FOLDER, true, 1), (std::vector<int>{6, 3}));
  EXPECT_EQ(TabOrder(LB_ROC, true, 2), (std::vector<int>{0, 7, 6}));
  ln.editor_present = 1;
  ln.update_button_shown = 1;
  EXPECT_EQ(TabOrder(LB_PLAY, false, 8), (std::vector<int>{2, 3, 4, 5, 6, 7, 0, 1, 2}));
}

struct MoveCase {
  int from, move;
  bool editor, update;
  int to;
};

TEST_F(LauncherInput, ArrowsFollowTheMoveTable) {
  const MoveCase cases[] = {
      {LB_ROC, MOVE_RIGHT, false, false, LB_FOLDER},  // Editor hidden: one further
      {LB_ROC, MOVE_RIGHT, true, false, LB_EDITOR},
      {LB_PLAY, MOVE_DOWN, false, false, LB_PLAY},  // the update button hidden, and below it too
      {LB_PLAY, MOVE_DOWN, false, true, LB_UPDATE},
      {LB_PLAY, MOVE_RIGHT, false, false, LB_SETTINGS},
      {LB_SETTINGS, MOVE_RIGHT, false, false, LB_NOTES},
      {LB_NOTES, MOVE_UP, false, false, LB_FOLDER},
      {LB_NOTES, MOVE_LEFT, false, false, LB_PLAY},
      {LB_FOLDER, MOVE_LEFT, false, false, LB_ROC},  // Editor hidden: what is left of Editor
      {LB_FOLDER, MOVE_LEFT, true, false, LB_EDITOR},
      {LB_EDITOR, MOVE_LEFT, true, false, LB_ROC},
      {LB_TFT, MOVE_UP, false, false, LB_ROC},
      {LB_ROC, MOVE_UP, false, false, LB_ROC},
      {LB_UPDATE, MOVE_UP, false, true, LB_PLAY},
  };
  for (const MoveCase &c : cases) {
    ln.editor_present = c.editor;
    ln.update_button_shown = c.update;
    ln.focus = c.from;
    CL_LauncherMove(c.move);
    EXPECT_EQ(ln.focus, c.to) << "from " << c.from << " move " << c.move;
  }
}

TEST_F(LauncherInput, KeysMoveAndActivateOnThePage) {
  ln.editor_present = 0;
  SDL_Event tab = Key(SDLK_TAB), back = Key(SDLK_TAB, KMOD_LSHIFT), right = Key(SDLK_RIGHT);
  CL_LauncherEvent(&tab);
  EXPECT_EQ(ln.focus, LB_SETTINGS);
  EXPECT_TRUE(ln.keyboard_mode);
  CL_LauncherEvent(&back);
  EXPECT_EQ(ln.focus, LB_PLAY);
  CL_LauncherEvent(&right);
  EXPECT_EQ(ln.focus, LB_SETTINGS);
  SDL_Event enter = Key(SDLK_RETURN);
  CL_LauncherEvent(&enter);
  EXPECT_TRUE(ln.settings_open);
  EXPECT_EQ(ln.settings_focus, 0);
  EXPECT_EQ(ln.settings_hover, -1);
}

TEST_F(LauncherInput, TheSettingsDialogTogglesAndCloses) {
  ln.settings_open = 1;
  SDL_Event down = Key(SDLK_DOWN), up = Key(SDLK_UP), tab = Key(SDLK_TAB), space = Key(SDLK_SPACE),
            left = Key(SDLK_LEFT), escape = Key(SDLK_ESCAPE);
  CL_LauncherEvent(&space);  // row 0: Start the game directly
  EXPECT_STREQ(Cvar_String("cl_launcher", ""), "0");
  EXPECT_TRUE(ln.config_dirty);
  CL_LauncherEvent(&left);  // Left activates a row too
  EXPECT_STREQ(Cvar_String("cl_launcher", ""), "1");
  CL_LauncherEvent(&down);
  CL_LauncherEvent(&space);  // row 1: Music
  EXPECT_STREQ(Cvar_String("cl_launcher_music", ""), "0");
  CL_LauncherEvent(&tab);
  CL_LauncherEvent(&tab);  // clamped at Done, no wrap
  EXPECT_EQ(ln.settings_focus, 2);
  CL_LauncherEvent(&left);  // not on Done
  EXPECT_TRUE(ln.settings_open);
  CL_LauncherEvent(&up);
  CL_LauncherEvent(&up);
  CL_LauncherEvent(&up);
  EXPECT_EQ(ln.settings_focus, 0);
  CL_LauncherEvent(&escape);
  EXPECT_FALSE(ln.settings_open);
  ln.settings_open = 1;
  ln.settings_focus = 2;
  SDL_Event a = Pad(SDL_CONTROLLER_BUTTON_A);
  CL_LauncherEvent(&a);  // Done
  EXPECT_FALSE(ln.settings_open);
  ln.settings_open = 1;
  SDL_Event y = Pad(SDL_CONTROLLER_BUTTON_Y);
  CL_LauncherEvent(&y);
  EXPECT_FALSE(ln.settings_open);
}

TEST_F(LauncherInput, ControllerButtonsOnThePage) {
  SDL_Event y = Pad(SDL_CONTROLLER_BUTTON_Y), b = Pad(SDL_CONTROLLER_BUTTON_B), pad = Pad(SDL_CONTROLLER_BUTTON_DPAD_UP);
  CL_LauncherEvent(&pad);
  EXPECT_EQ(ln.focus, LB_TFT);
  EXPECT_TRUE(look.controller_present);
  CL_LauncherEvent(&y);
  EXPECT_TRUE(ln.settings_open);
  ln.settings_open = 0;
  CL_LauncherEvent(&b);
  EXPECT_TRUE(ln.quit);
  look.controller_present = 0;
}

TEST_F(LauncherInput, EditionButtonsFollowTheFolder) {
  ln.edition = 1;
  CL_LauncherActivate(LB_ROC);
  EXPECT_EQ(ln.edition, 0);
  EXPECT_STREQ(Cvar_String("cl_launcher_expansion", ""), "0");
  EXPECT_TRUE(ln.config_dirty);
  ln.install.tft = 0;
  CL_LauncherActivate(LB_TFT);  // the folder has no Frozen Throne: nothing
  EXPECT_EQ(ln.edition, 0);
  ln.install.tft = 1;
  CL_LauncherActivate(LB_TFT);
  EXPECT_EQ(ln.edition, 1);
  EXPECT_STREQ(Cvar_String("cl_launcher_expansion", ""), "1");
  ln.install.ok = 0;
  EXPECT_FALSE(CL_LauncherButtonEnabled(LB_ROC));
  EXPECT_FALSE(CL_LauncherButtonEnabled(LB_PLAY));
  EXPECT_TRUE(CL_LauncherButtonEnabled(LB_SETTINGS));
  EXPECT_TRUE(CL_LauncherButtonEnabled(LB_FOLDER));
}

TEST_F(LauncherInput, TheWindowButtonsAndWindowEvents) {
  ln.title_buttons[0] = ui_rect_t{0.9f, 0, 0.1f, 0.03f};
  look.unit = 0.001f;
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = 950;
  press.button.y = 10;
  ln.keyboard_mode = 1;
  CL_LauncherEvent(&press);
  EXPECT_TRUE(ln.quit);
  EXPECT_FALSE(ln.keyboard_mode);
  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  for (auto [event, minimized, unfocused] :
       {std::tuple{SDL_WINDOWEVENT_MINIMIZED, 1, 0}, {SDL_WINDOWEVENT_RESTORED, 0, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, 1}, {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0}}) {
    window.window.event = static_cast<uint8_t>(event);
    CL_LauncherEvent(&window);
    EXPECT_EQ(ln.minimized, minimized) << int(event);
    EXPECT_EQ(ln.unfocused, unfocused) << int(event);
  }
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 960;
  motion.motion.y = 20;
  CL_LauncherEvent(&motion);
  EXPECT_EQ(ln.title_hover, 0);
  EXPECT_TRUE(ln.pointer_inside);
  EXPECT_FLOAT_EQ(ln.pointer[0], 0.96f);
  window.window.event = SDL_WINDOWEVENT_LEAVE;
  CL_LauncherEvent(&window);
  EXPECT_FALSE(ln.pointer_inside);
  look.unit = 0;
}

TEST_F(LauncherInput, LauncherCommandsActOnlyWhileThePageRuns) {
  CL_LauncherRegister();
  launcher_active = 0;
  Cmd_ExecuteString("launcher_quit");
  EXPECT_FALSE(ln.quit);
  launcher_active = 1;
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("launcher_button z");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher_button: a, b, x, y, start, up, down, left or right\n");
  Cmd_ExecuteString("launcher_quit");
  EXPECT_TRUE(ln.quit);
  launcher_active = 0;
}

struct ViewCase {
  const char *name;
  update_status_t status;
  const char *text, *label;
  uint32_t action;
  float progress;
};

update_status_t Status(uint32_t state, std::function<void(update_status_t &)> fill = nullptr) {
  update_status_t s{};
  s.state = state;
  snprintf(s.running, sizeof(s.running), "%s", "0.3.0");
  s.check_allowed = 1;
  if (fill) fill(s);
  return s;
}

TEST(LauncherUpdateView, EachStateHasItsTextAndAction) {
  const ViewCase cases[] = {
      {"checking", Status(UPDATE_NONE, [](update_status_t &s) { s.checking = 1; }), "Looking for a newer release...",
       "Check Now", 0, -1},
      {"newest", Status(UPDATE_NONE, [](update_status_t &s) { s.release_read = 1; }),
       "Gorvane 0.3.0 is the newest release.", "Check Now", 1, -1},
      {"a development build",
       Status(UPDATE_NONE, [](update_status_t &s) { s.release_read = 1, snprintf(s.running, 32, "dev"); }),
       "A development build: it does not update itself.", "Check Now", 1, -1},
      {"skipped",
       Status(UPDATE_NONE, [](update_status_t &s) { s.check_allowed = 0, snprintf(s.skip_reason, 96, "cl_update_check is 0"); }),
       "No update check: cl_update_check is 0.", "Check Now", 0, -1},
      {"unread", Status(UPDATE_NONE), "The newest release could not be read.", "Check Now", 1, -1},
      {"available, LAN games need it",
       Status(UPDATE_AVAILABLE, [](update_status_t &s) { s.can_install = 1, s.protocol_differs = 1, snprintf(s.tag, 32, "v0.4.0"); }),
       "Gorvane v0.4.0 is out: LAN games need it.", "Update", 2, -1},
      {"available, cannot install",
       Status(UPDATE_AVAILABLE, [](update_status_t &s) { snprintf(s.tag, 32, "v0.4.0"), snprintf(s.cannot_install, 96, "Flatpak updates it"); }),
       "Gorvane v0.4.0 is out. This copy cannot update itself (Flatpak updates it).", "Releases", 4, -1},
      {"downloading",
       Status(UPDATE_DOWNLOADING, [](update_status_t &s) { s.percent = 42, snprintf(s.tag, 32, "v0.4.0"); }),
       "Downloading Gorvane v0.4.0: 42%", "Update", 0, 0.42f},
      {"ready", Status(UPDATE_READY, [](update_status_t &s) { snprintf(s.tag, 32, "v0.4.0"); }),
       "Gorvane v0.4.0 is ready: restart to finish the update.", "Restart", 3, -1},
      {"installed by a game this page started",
       Status(UPDATE_INSTALLED, [](update_status_t &s) { s.install_offered = 1, snprintf(s.tag, 32, "v0.4.0"); }),
       "Gorvane v0.4.0 is installed.", "Restart", 3, -1},
      {"failed, offered again",
       Status(UPDATE_FAILED, [](update_status_t &s) { s.install_offered = 1, snprintf(s.error, 160, "the disk is full"); }),
       "The update failed: the disk is full.", "Try Again", 2, -1},
      {"failed", Status(UPDATE_FAILED, [](update_status_t &s) { snprintf(s.error, 160, "no"); }),
       "The update failed: no.", "Releases", 4, -1},
      {"updates off", Status(UPDATE_NONE, [](update_status_t &s) { s.updates_off = 1, s.check_allowed = 0; }),
       "Updates are off: no release key.", "Releases", 4, -1},
      {"updates off, a failed apply still says why",
       Status(UPDATE_FAILED, [](update_status_t &s) { s.updates_off = 1, snprintf(s.error, 160, "no key"); }),
       "The update failed: no key.", "Releases", 4, -1},
      {"a failed check keeps the newer release",
       Status(UPDATE_AVAILABLE, [](update_status_t &s) {
         s.can_install = 1, snprintf(s.tag, 32, "v0.4.0"), snprintf(s.check_error, 160, "no answer");
       }),
       "Gorvane v0.4.0 is out. The last check failed.", "Update", 2, -1},
      {"a failed check says so",
       Status(UPDATE_NONE, [](update_status_t &s) { s.release_read = 1, snprintf(s.check_error, 160, "no update.json in /f"); }),
       "The last check failed: no update.json in /f.", "Check Now", 1, -1},
  };
  for (const ViewCase &c : cases) {
    SCOPED_TRACE(c.name);
    launcher_update_view_t view;
    CL_LauncherUpdateView(&c.status, &view);
    EXPECT_STREQ(view.text, c.text);
    EXPECT_STREQ(view.label, c.label);
    EXPECT_EQ(view.action, c.action);
    EXPECT_FLOAT_EQ(view.progress, c.progress);
  }
}

}  // namespace
