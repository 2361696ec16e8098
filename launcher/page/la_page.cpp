// The launcher page: whether it is needed at all, its console variables and
// commands, its window, the frame loop it runs until closed, and what it
// leaves behind (the chosen folder in `data`, the configuration written).
#include <SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "launcher/kit/kit.h"
#include "launcher/la_text.h"
#include "launcher/launcher.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"

launcher_state_t ln;
uint8_t launcher_active;

const char *const launcher_direct[LAUNCHER_DIRECT] = {"-play", "-data", "-data=*", "+map", "+menu_*",
                                                      "+load", "-connect", "+connect", "+test"};
const char *const launcher_setting_names[2] = {"Start the game directly", "Music"};
const launcher_button_name_t launcher_button[LAUNCHER_BUTTON_NAMES] = {
    {"a", 0}, {"b", 1}, {"x", 2}, {"y", 3}, {"start", 6}, {"up", 11}, {"down", 12}, {"left", 13}, {"right", 14}};

bool (*la_editor_present)() = CL_EditorPresent;

// A display to open the window on: the page never runs where no window can
// be shown (a scripted run, a server without one), the program goes on.
static bool have_display() {
  for (const char *name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char *value = getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// A window a person can see: a display, and not one of SDL's drivers that
// draw nowhere.
static bool window_seen() {
  const char *driver = getenv("SDL_VIDEODRIVER");
  if (driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0)) return false;
  return have_display();
}

// Game data of someone's own making: an archive or a Maps folder in it. A
// folder without either holds nothing the game could play.
static void note_game_data(const char *name, const char *, bool is_directory, bool is_file, void *user) {
  size_t length = strlen(name);
  if ((is_directory && strcasecmp(name, "Maps") == 0) || (is_file && length > 4 && strcasecmp(name + length - 4, ".mpq") == 0))
    *static_cast<bool *>(user) = true;
}

static bool holds_game_data(const char *folder) {
  bool found = false;
  FS_ForEachDiskEntry(folder, note_game_data, &found);
  return found;
}

// The folder the decision judged, shown by the page when it was good.
static wc3data_install_t decided_install;

bool CL_LauncherMatchesDirect(const char *argument) {
  for (const char *pattern : launcher_direct) {
    size_t length = strlen(pattern);
    if (pattern[length - 1] == '*' ? strncmp(argument, pattern, length - 1) == 0 : strcmp(argument, pattern) == 0)
      return true;
  }
  return false;
}

static void register_variables() {
  Cvar_GetD("cl_launcher", "1", CVAR_ARCHIVE,
            "the launcher at the start (docs/first-run-setup.md): 1=show, 0=start the game directly");
  Cvar_GetD("cl_launcher_expansion", "1", CVAR_ARCHIVE,
            "the launcher's edition: 1=The Frozen Throne when the install has it, 0=Reign of Chaos");
  Cvar_GetD("cl_launcher_music", "1", CVAR_ARCHIVE, "the launcher's music (the edition's main-menu theme): 1=on, 0=off");
}

// Where the page is not shown after all, "-editor" with the editor beside
// the program still runs the editor; anything else goes on to the game.
int CL_LauncherWithoutPage(const launcher_switches_t *sw) {
  return sw->editor && ln.editor_present ? LAUNCHER_EDITOR : LAUNCHER_GAME;
}

int CL_LauncherDecide(int argc, char **argv, launcher_switches_t *sw, char *notice, size_t notice_size) {
  *sw = launcher_switches_t{};
  if (notice_size) notice[0] = 0;
  char data[256];
  LA_CopyText(data, sizeof(data), Cvar_String("data", ""));
  register_variables();
  if (Cvar_Integer("dedicated", 0) != 0) return LAUNCHER_GAME;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (!a) continue;
    if (strcmp(a, "-launcher") == 0) sw->launcher = 1;
    if (strcmp(a, "-setup") == 0) sw->setup = 1;
    if (strcmp(a, "-editor") == 0) sw->editor = 1;
    if (strcmp(a, "-tft") == 0 || strcmp(a, "-roc") == 0) sw->edition_switch = 1;
    if (strcmp(a, "-data") == 0 || strncmp(a, "-data=", 6) == 0) sw->data_switch = 1;
    if (CL_LauncherMatchesDirect(a)) sw->direct = 1;
  }
  int result = -1;
  wc3data_install_t &probe = decided_install;
  bool good = data[0] && WC3Data_Probe(data, &probe);
  ln = launcher_state_t{};
  ln.editor_present = !CL_SetupGameMode() && la_editor_present();
  if (good) {
    if (ln.editor_present && sw->editor)
      result = LAUNCHER_EDITOR;
    else if (sw->launcher || sw->setup || (!ln.editor_present && sw->editor))
      ;  // the page with this folder; -editor stays only without an editor
    else if (sw->direct || Cvar_Integer("cl_launcher", 1) == 0)
      result = LAUNCHER_GAME;
    else
      sw->editor = 0;
  } else if (data[0] && (sw->direct || (sw->editor && ln.editor_present)) && FS_DirectoryExists(data) &&
             (!window_seen() || holds_game_data(data))) {
    // The command line names the folder and asks for the game or the
    // editor: a folder without the classic archives (game data of the
    // player's own making, a test's) is used as given. One with nothing to
    // play gets the setup page wherever a window can show it.
    fprintf(stderr, "CL_Launcher: %s holds no classic Warcraft III archives; starting as the command line asks\n",
            data);
    result = CL_LauncherWithoutPage(sw);
  } else {
    if (data[0] && probe.reforged)
      LA_Format(notice, notice_size < 352 ? notice_size : 352,
                "%s holds Warcraft III: Reforged. Choose the classic game files (the folder with War3.mpq).", data);
    else if (data[0])
      LA_Format(notice, notice_size < 352 ? notice_size : 352,
                "Your Warcraft III files are no longer in %s. Choose the folder again.", data);
    probe = wc3data_install_t{};
  }
  // A scripted run never waits on a page.
  if (result < 0 && Cvar_Integer("com_frame_limit", 0) > 0) result = CL_LauncherWithoutPage(sw);
  if (result < 0) return result;
  if (!sw->edition_switch && !sw->data_switch)
    Cvar_Set("fs_expansion", probe.tft && Cvar_Integer("cl_launcher_expansion", 1) != 0 ? "1" : "0");
  return result;
}

// ---- Commands ----------------------------------------------------------------------

static void Launcher_Pick_f() {
  if (!launcher_active) return;
  const char *folder = Cmd_ArgsFrom(1);
  if (!*folder) return;
  if (setup.open)
    CL_SetupUseFolder(folder);
  else
    CL_LauncherUseFolder(folder);
}

static void Launcher_Rescan_f() {
  if (launcher_active) CL_SetupRescan();
}

static void Launcher_Quit_f() {
  if (launcher_active) ln.quit = 1;
}

static void Launcher_Button_f() {
  if (!launcher_active) return;
  for (const launcher_button_name_t &b : launcher_button) {
    if (Cmd_Argc() != 2 || strcasecmp(Cmd_Argv(1), b.name) != 0) continue;
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = static_cast<uint8_t>(b.button);
    event.cbutton.state = SDL_PRESSED;
    event.cbutton.timestamp = SDL_GetTicks();
    if (SDL_PushEvent(&event) < 0) CL_LauncherEvent(&event);
    return;
  }
  Cmd_Eprintf("launcher_button: a, b, x, y, start, up, down, left or right\n");
}

void CL_Screenshot_f();

void CL_LauncherRegister() {
  if (!Cmd_Exists("launcher_pick")) Cmd_AddCommand("launcher_pick", Launcher_Pick_f);
  if (!Cmd_Exists("launcher_rescan")) Cmd_AddCommand("launcher_rescan", Launcher_Rescan_f);
  if (!Cmd_Exists("launcher_quit")) Cmd_AddCommand("launcher_quit", Launcher_Quit_f);
  if (!Cmd_Exists("launcher_button")) Cmd_AddCommand("launcher_button", Launcher_Button_f);
  if (!Cmd_Exists("screenshot")) Cmd_AddCommand("screenshot", CL_Screenshot_f);
}

// ---- The folder ----------------------------------------------------------------------

void CL_LauncherSetInstall(const wc3data_install_t *install) {
  ln.install = *install;
  ln.edition = install->tft && Cvar_Integer("cl_launcher_expansion", 1) != 0;
  ln.message[0] = 0;
  ln.focus = LB_PLAY;
  CL_SkinLoad(&ln.install);
  CL_SkinEdition(ln.edition);
}

void CL_LauncherUseFolder(const char *path) {
  wc3data_install_t record;
  if (CL_SetupProbeFolder(path, &record, ln.message, sizeof(ln.message))) CL_LauncherSetInstall(&record);
}

// ---- The window -----------------------------------------------------------------------

void CL_InitRendererWindowed() {
  char fullscreen[16], native[16];
  LA_CopyText(fullscreen, sizeof(fullscreen), Cvar_String("vid_fullscreen", "0"));
  LA_CopyText(native, sizeof(native), Cvar_String("vid_native", "0"));
  Cvar_Set("vid_fullscreen", "0");
  Cvar_Set("vid_native", "0");
  CL_InitRenderer();
  Cvar_Set("vid_fullscreen", fullscreen);
  Cvar_Set("vid_native", native);
}

static void open_controllers() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (SDL_IsGameController(i) && SDL_GameControllerOpen(i)) look.controller_present = 1;
}

void CL_LauncherWindowSize(int desktop_width, int desktop_height, int *width, int *height) {
  int w = desktop_width * 9 / 10, h = desktop_height * 3 / 4;
  bool wide = h * 16 / 9 <= w;
  *width = wide ? h * 16 / 9 : w;
  *height = wide ? h : w * 9 / 16;
}

void CL_LauncherShow(const launcher_switches_t &sw, const char *notice) {
  // -tft and -roc decide the edition before the theme sets fs_expansion.
  bool expansion_asked = Cvar_Integer("fs_expansion", 0) != 0;
  CL_LauncherRegister();
  launcher_active = 1;
  ln.title_hover = -1;
  ln.focus = LB_PLAY;
  ln.hover = -1;
  ln.settings_hover = -1;
  ln.page_active = 1;
  CL_InitRendererWindowed();
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && re.SetVideoMode) {
    int width = 0, height = 0;
    CL_LauncherWindowSize(mode.w, mode.h, &width, &height);
    re.SetVideoMode(width, height);
  }
  open_controllers();
  CL_UpdateInit();
  if (decided_install.ok) {
    CL_LauncherSetInstall(&decided_install);
    if (sw.edition_switch) {
      ln.edition = ln.install.tft && expansion_asked;
      CL_SkinEdition(ln.edition);
    }
    if (sw.setup) {
      CL_SetupOpen(notice, true);
      ln.setup_open = 1;
    }
  } else {
    CL_SetupOpen(notice, false);
    ln.setup_open = 1;
  }
  if (sw.editor && !ln.editor_present)
    LA_CopyText(ln.message, sizeof(ln.message),
                "This copy has no editor: its module (libeditor) is not beside the program.");
  fprintf(stderr, "CL_Launcher: %s\n", ln.install.ok ? ln.install.path : "no Warcraft III folder yet");
}

static bool over_title_button() { return ln.title_hover >= 0; }

static void update_cursor() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  bool hand = over_title_button() || (ln.page_active && ln.hover >= 0) ||
              (ln.settings_open && ln.settings_hover >= 0);
  if (hand == (ln.hand_shown != 0)) return;
  if (hand && !ln.hand_cursor) ln.hand_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  SDL_SetCursor(hand && ln.hand_cursor ? ln.hand_cursor : SDL_GetDefaultCursor());
  ln.hand_shown = hand;
}

bool CL_LauncherFrame() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) CL_LauncherEvent(&event);
  CL_ReapProcesses();
  CL_UpdateRecheck();
  Com_RunCommandFile();

  wc3data_install_t chosen;
  switch (CL_SetupState(&chosen)) {
    case SETUP_OPEN: ln.setup_open = 1; break;
    case SETUP_CHOSEN:
      ln.setup_open = 0;
      CL_LauncherSetInstall(&chosen);
      break;
    case SETUP_QUIT:
      ln.setup_open = 0;
      ln.quit = 1;
      break;
    default: ln.setup_open = 0; break;
  }
  ln.page_active = !ln.setup_open && !ln.settings_open;
  update_cursor();
  CL_SkinFrame(!ln.unfocused && !ln.minimized);

  if (!ln.minimized) {
    if (re.BeginFrame) re.BeginFrame();
    if (re.DrawableSize && CL_SetupLayout(re.DrawableSize())) {
      CL_LauncherDraw();
      CL_SkinCursor(ln.pointer_inside, ln.pointer[0], ln.pointer[1]);
    }
    CL_ScreenshotTake();
    if (re.EndFrame) re.EndFrame();
  }
  return !ln.quit;
}

int CL_LauncherClose() {
  bool data_changed = ln.install.ok && strcmp(Cvar_String("data", ""), ln.install.path) != 0;
  launcher_active = 0;
  if (ln.hand_cursor) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(ln.hand_cursor);
    ln.hand_cursor = nullptr;
  }
  ln.hand_shown = 0;
  CL_SetupClose();
  CL_SkinUnload();
  if (ln.install.ok) Cvar_Set("data", ln.install.path);
  CL_UpdateShutdown();
  if (data_changed || ln.config_dirty) Cmd_ExecuteString("writeconfig");
  fprintf(stderr, "CL_Launcher: closed %s\n", ln.install.ok ? ln.install.path : "");
  return LAUNCHER_CLOSED;
}

int CL_Launcher(int argc, char **argv) {
  CL_StartSelfInit();
  launcher_switches_t sw;
  char notice[352];
  int decided = CL_LauncherDecide(argc, argv, &sw, notice, sizeof(notice));
  if (decided >= 0) return decided;
  if (!have_display()) {
    fprintf(stderr, "CL_Launcher: no display for the launcher page; going on without it\n");
    return CL_LauncherWithoutPage(&sw);
  }
  CL_LauncherShow(sw, notice);
  while (CL_LauncherFrame()) SDL_Delay(ln.unfocused ? 100 : 16);
  return CL_LauncherClose();
}
