// The launcher page and the first-run setup page: their state, tables and
// the functions the page's files share.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "common/api/renderer_api.h"
#include "launcher/editor/editor.h"
#include "launcher/launcher.h"
#include "launcher/update/update.h"
#include "launcher/wc3data/wc3data.h"

// ---- Launcher page ---------------------------------------------------------

constexpr int LAUNCHER_BUTTONS = 8;
enum : int {
  LB_ROC = 0,
  LB_TFT = 1,
  LB_PLAY = 2,
  LB_SETTINGS = 3,
  LB_UPDATE = 4,
  LB_EDITOR = 5,
  LB_FOLDER = 6,
  LB_NOTES = 7,
};
enum : int { MOVE_UP = 0, MOVE_DOWN = 1, MOVE_LEFT = 2, MOVE_RIGHT = 3 };
constexpr uint32_t LAUNCHER_RESTART_MS = 1500;  // a second start within this is dropped
constexpr uint32_t LAUNCHER_STARTING_MS = 8000;  // "Starting..." after a start

struct launcher_state_t {
  wc3data_install_t install;
  uint8_t edition;  // 1 The Frozen Throne, 0 Reign of Chaos
  uint8_t editor_present;
  uint8_t update_button_shown;
  uint8_t quit;
  uint8_t page_active;
  uint8_t setup_open;
  uint8_t settings_open;
  int32_t focus;
  int32_t hover;
  int32_t settings_focus;
  int32_t settings_hover;
  char message[320];
  uint8_t config_dirty;
  ui_rect_t buttons[LAUNCHER_BUTTONS];
  ui_rect_t settings_rects[3];
  ui_rect_t title_buttons[3];  // Close, Maximize/Restore, Minimize
  int32_t title_hover;
  uint32_t start_time;  // ms of the last successful start, bit 0 set; 0 = never
  uint8_t started_editor;
  uint8_t keyboard_mode;
  uint8_t unfocused;
  uint8_t minimized;
  SDL_Cursor *hand_cursor;
  float pointer[2];
  uint8_t pointer_inside;
  uint8_t hand_shown;
};
extern launcher_state_t ln;
extern uint8_t launcher_active;

extern const int8_t launcher_moves[LAUNCHER_BUTTONS][4];
constexpr int LAUNCHER_DIRECT = 9;
extern const char *const launcher_direct[LAUNCHER_DIRECT];
extern const char *const launcher_setting_names[2];
struct launcher_button_name_t {
  const char *name;
  int button;  // SDL game-controller button number
};
constexpr int LAUNCHER_BUTTON_NAMES = 9;
extern const launcher_button_name_t launcher_button[LAUNCHER_BUTTON_NAMES];

struct launcher_update_view_t {
  char text[288];
  char label[32];
  uint32_t action;  // 0 none, 1 check, 2 install, 3 restart, 4 open the releases list
  float progress;   // -1: no bar
};

// What the command line asked of the launcher.
struct launcher_switches_t {
  uint8_t launcher, setup, editor;
  uint8_t edition_switch, data_switch, direct;
};

// Deciding: LAUNCHER_GAME or LAUNCHER_EDITOR to go on without the page, or
// -1 to show it (ln is then set up and the notice for the setup page made).
int CL_LauncherDecide(int argc, char **argv, launcher_switches_t *switches, char *notice, size_t notice_size);
int CL_LauncherWithoutPage(const launcher_switches_t *switches);
bool CL_LauncherMatchesDirect(const char *argument);
void CL_LauncherShow(const launcher_switches_t &switches, const char *notice);
bool CL_LauncherFrame();  // false once the page closes
int CL_LauncherClose();
void CL_LauncherRegister();

void CL_LauncherSetInstall(const wc3data_install_t *install);
void CL_LauncherUseFolder(const char *path);
void CL_LauncherEvent(const SDL_Event *event);
void CL_LauncherMove(int move);
void CL_LauncherTab(bool backwards);
void CL_LauncherActivate(int code);
void CL_LauncherSettingsActivate();
bool CL_LauncherButtonVisible(int code);
bool CL_LauncherButtonEnabled(int code);
void CL_LauncherStart(bool editor);
// The page's window on a desktop: 90% of its width and 75% of its height,
// at 16:9 within both.
void CL_LauncherWindowSize(int desktop_width, int desktop_height, int *width, int *height);
void CL_LauncherUpdateView(const update_status_t *status, launcher_update_view_t *view);
void CL_LauncherUpdateAction();
void CL_LauncherOpenNotes();
bool CL_LauncherStarting();  // within 8 s of the last successful start

// Page units per window pixel (the kit's, or the drawable's before the
// first frame).
float LA_Unit();

// Drawing.
void CL_LauncherDraw();
void CL_LauncherButton(int code, const char *label, uint32_t flags);
void CL_LauncherTip(ui_rect_t anchor, const char *text, bool above);
float CL_LauncherNews(bool draw, float top, float width);

// ---- First-run setup -----------------------------------------------------------

constexpr int SETUP_FOUND = 16;
constexpr int SETUP_ROWS = 5;
enum : uint32_t { SETUP_CLOSED = 0, SETUP_OPEN = 1, SETUP_CHOSEN = 2, SETUP_QUIT = 3 };

struct setup_state_t {
  wc3data_install_t found[SETUP_FOUND];
  uint32_t count;
  int32_t selected;  // -1 none
  int32_t focus;     // rows, then the four buttons
  char notice[512];
  uint8_t notice_error;
  uint8_t open;
  uint8_t has_folder;  // leaving is "Back" rather than "Quit"
  uint32_t result;     // 0 none, 2 chosen, 3 quit
  wc3data_install_t chosen;
  ui_rect_t rows[SETUP_ROWS];
  ui_rect_t buttons[4];
  int32_t hover;
};
extern setup_state_t setup;

constexpr int BROWSE_ENTRIES = 256;
constexpr int BROWSE_NAME = 96;
constexpr int BROWSE_ROWS = 16;
struct browse_state_t {
  uint8_t open;
  char path[256];
  uint32_t count;
  char entries[BROWSE_ENTRIES][BROWSE_NAME];
  uint8_t warcraft[BROWSE_ENTRIES];
  uint8_t reforged[BROWSE_ENTRIES];
  uint8_t current_warcraft;
  int32_t focus;  // 0 the up row, 1..count the entries, then the four buttons
  int32_t first_visible;
  int32_t visible_rows;
  ui_rect_t rows[BROWSE_ROWS];
  ui_rect_t buttons[4];
};
extern browse_state_t browse;

extern const char *const setup_pickers[2];

void CL_SetupOpen(const char *notice, bool has_folder);
uint32_t CL_SetupState(wc3data_install_t *out);
void CL_SetupClose();
bool CL_SetupEvent(const SDL_Event *event);
bool CL_SetupDrawPage();
void CL_SetupUseFolder(const char *path);
bool CL_SetupProbeFolder(const char *path, wc3data_install_t *out, char *message, size_t size);
void CL_SetupRescan();
bool CL_SetupGameMode();
void CL_SetupNotice(bool error, const char *format, ...) __attribute__((format(printf, 2, 3)));
int CL_SetupHit(float x, float y);
void CL_SetupScan();
void CL_SetupActivate(int index);
void CL_SetupMove(int dx, int dy);
int CL_SetupRowCount();
// The folder in a picker's output: its first line, without trailing '/'
// (a lone "/" stays); false for an empty answer (the player cancelled).
bool CL_SetupPickerAnswer(const char *output, size_t length, char *folder, size_t size);
// Runs the pickers; true with a folder the player chose.
bool CL_SetupRunPickers(char *folder, size_t size, bool *any_ran);
void CL_SetupChooseFolder();

void CL_BrowseOpen(const char *path);
void CL_BrowseUp();
void CL_BrowseActivate(int index);
void CL_BrowseMove(int dx, int dy);
void CL_BrowseClose();

// Spawns a program with the arguments (argv[0] included, null-ended) and
// this process's environment, descriptors above 2 closed in the child and
// its standard output optionally into a pipe; the process id, or -1 with
// the error number.
pid_t LA_Spawn(const char *path, char *const argv[], int *stdout_pipe, int *error);
// The editor module is beside the program (its host decides); the page asks
// through the pointer, which tests point elsewhere.
extern bool (*la_editor_present)();
