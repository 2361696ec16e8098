// Stand-in for the menu module: a plain start screen that lists the maps
// and the LAN servers through the engine's imports, enough to start or
// join a game with the keyboard (Up and Down choose, Enter starts, R asks
// the LAN again) or the mouse.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/api/menu_api.h"

namespace {

menu_import_t mi;

enum entry_kind_t { ENTRY_MAP, ENTRY_SERVER, ENTRY_REFRESH, ENTRY_QUIT };
struct entry_t {
  entry_kind_t kind;
  int index;  // the map's or the server's
  std::string label;
};

struct menu_state_t {
  bool shown = false;
  bool disconnected = false;  // shown as "menu_disconnected"
  std::vector<std::string> maps;
  std::vector<entry_t> entries;
  int selected = 0;
  int last_refresh = 0;
  bool refresh_due = true;
  std::string lobby;
  std::string chat;
  ui_rect_t rows[64]{};
  int row_count = 0;
};
menu_state_t state;

constexpr float ROW_HEIGHT = 0.026f;
constexpr float TEXT_HEIGHT = 0.018f;
constexpr float LEFT = 0.1f;

renderer_api_t *renderer() { return mi.Renderer ? mi.Renderer() : nullptr; }

void read_maps() {
  state.maps.clear();
  std::vector<char> buffer(65536);
  int count = mi.GetFileList ? mi.GetFileList("Maps", "", buffer.data(), static_cast<int>(buffer.size())) : 0;
  const char *name = buffer.data();
  for (int i = 0; i < count && *name; i++) {
    state.maps.emplace_back(name);
    name += strlen(name) + 1;
  }
}

void build_entries() {
  state.entries.clear();
  for (size_t i = 0; i < state.maps.size(); i++)
    state.entries.push_back({ENTRY_MAP, static_cast<int>(i), "Start " + state.maps[i]});
  int servers = mi.LANCount ? mi.LANCount() : 0;
  for (int i = 0; i < servers; i++) {
    lan_server_t server{};
    if (!mi.LANServer || !mi.LANServer(i, &server)) continue;
    char label[320];
    snprintf(label, sizeof(label), "Join %s (%s) %u/%u at %s", server.hostname, server.mapname, server.players,
             server.max_players, server.address);
    state.entries.push_back({ENTRY_SERVER, i, label});
  }
  state.entries.push_back({ENTRY_REFRESH, 0, "Look for LAN games"});
  state.entries.push_back({ENTRY_QUIT, 0, "Quit"});
  if (state.selected >= static_cast<int>(state.entries.size())) state.selected = static_cast<int>(state.entries.size()) - 1;
  if (state.selected < 0) state.selected = 0;
}

void refresh_lan() { state.refresh_due = true; }

void show(bool disconnected) {
  state.shown = true;
  state.disconnected = disconnected;
  state.selected = 0;
  read_maps();
  refresh_lan();
  build_entries();
}

void Menu_Main_f() { show(false); }
void Menu_Disconnected_f() { show(true); }

void activate(const entry_t &entry) {
  char command[600];
  switch (entry.kind) {
    case ENTRY_MAP:
      snprintf(command, sizeof(command), "map \"%s\"\n", state.maps[entry.index].c_str());
      mi.AddText(command);
      break;
    case ENTRY_SERVER:
      if (mi.LANConnect) mi.LANConnect(entry.index);
      break;
    case ENTRY_REFRESH: refresh_lan(); break;
    case ENTRY_QUIT: mi.AddText("quit\n"); break;
  }
}

void text(renderer_api_t *re, const char *line, float x, float y, float height, uint32_t color) {
  ui_text_t record{};
  record.text = line;
  record.rect = ui_rect_t{x, y, 0.7f, height};
  record.color = color;
  record.max_height = 1.33f;
  record.font_height = height;
  re->DrawText(&record);
}

void M_Init() {
  mi.AddMenuCommand("menu_main", Menu_Main_f);
  mi.AddMenuCommand("menu_disconnected", Menu_Disconnected_f);
}

void M_Shutdown() { state.shown = false; }

void M_Draw(int time) {
  renderer_api_t *re = renderer();
  if (!re || !re->FillRect || !re->DrawText) return;
  // Ask the LAN again now and then, so new hosts show up by themselves.
  if (state.shown && (state.refresh_due || time - state.last_refresh >= 5000)) {
    state.refresh_due = false;
    state.last_refresh = time;
    if (mi.LANRefresh) mi.LANRefresh();
  }
  if (state.shown) build_entries();
  ui_rect_t screen = re->ScreenRect ? re->ScreenRect() : ui_rect_t{0, 0, 0.8f, 0.6f};
  re->FillRect(screen, 0xff201810);
  text(re, "Gorvane", LEFT, 0.05f, 0.04f, 0xff40c6ff);
  char version[64];
  snprintf(version, sizeof(version), "version %s", mi.Version ? mi.Version : "");
  text(re, version, LEFT, 0.1f, 0.014f, 0xff99908b);
  float y = 0.14f;
  if (state.disconnected) {
    const char *reason = mi.CvarString ? mi.CvarString("cl_disconnect_reason", "") : "";
    char line[320];
    snprintf(line, sizeof(line), "Disconnected: %s", *reason ? reason : "the connection ended.");
    text(re, line, LEFT, y, TEXT_HEIGHT, 0xff5666ff);
    y += ROW_HEIGHT;
  }
  if (!state.lobby.empty()) {
    text(re, state.lobby.c_str(), LEFT, y, TEXT_HEIGHT, 0xffc1b9b4);
    y += ROW_HEIGHT;
  }
  y += 0.01f;
  state.row_count = 0;
  for (size_t i = 0; i < state.entries.size() && state.row_count < 64; i++) {
    ui_rect_t row{LEFT - 0.01f, y - 0.004f, 0.62f, ROW_HEIGHT};
    if (static_cast<int>(i) == state.selected) re->FillRect(row, 0xff5a4030);
    text(re, state.entries[i].label.c_str(), LEFT, y, TEXT_HEIGHT, 0xffffffff);
    state.rows[state.row_count++] = row;
    y += ROW_HEIGHT;
  }
  if (state.maps.empty())
    text(re, "No maps in the data folder's Maps.", LEFT, y + 0.01f, 0.014f, 0xff99908b);
  text(re, "Up/Down choose, Enter starts, R looks for LAN games", LEFT, 0.56f, 0.014f, 0xff99908b);
  if (!state.chat.empty()) text(re, state.chat.c_str(), LEFT, 0.53f, 0.014f, 0xffc1b9b4);
}

// Key numbers: Enter 13, Escape 27, arrows 140 to 143.
void M_KeyEvent(int key, int, int down, uint32_t) {
  if (!down || state.entries.empty()) return;
  int count = static_cast<int>(state.entries.size());
  switch (key) {
    case 140: state.selected = (state.selected + count - 1) % count; break;
    case 141: state.selected = (state.selected + 1) % count; break;
    case 13:
    case ' ': activate(state.entries[state.selected]); break;
    case 'r':
    case 'R': refresh_lan(); break;
    case 27:
      if (state.disconnected) show(false);
      break;
    default: break;
  }
}

void M_TextInput(const char *) {}

void M_MouseEvent(int kind, int x, int y, int button, int) {
  renderer_api_t *re = renderer();
  if (!re || !re->ScreenRect || !re->DrawableSize) return;
  uint64_t size = re->DrawableSize();
  float width = static_cast<float>(static_cast<uint32_t>(size)), height = static_cast<float>(size >> 32);
  if (width <= 0 || height <= 0) return;
  ui_rect_t screen = re->ScreenRect();
  float cx = screen.x + x / width * screen.w, cy = screen.y + y / height * screen.h;
  for (int i = 0; i < state.row_count; i++) {
    const ui_rect_t &row = state.rows[i];
    if (cx < row.x || cx > row.x + row.w || cy < row.y || cy > row.y + row.h) continue;
    state.selected = i;
    if (kind == MENU_MOUSE_RELEASE && button == 1 && i < static_cast<int>(state.entries.size()))
      activate(state.entries[i]);
    return;
  }
}

void M_LobbySetup(const lobby_setup_t *setup) {
  if (!setup) return;
  char line[400];
  snprintf(line, sizeof(line), "Lobby: %s (%s), %u slots", setup->map_name, setup->map_path, setup->slot_count);
  state.lobby = line;
}

void M_LobbyChat(const char *line, int) { state.chat = line ? line : ""; }

// The stand-in menu has no gamepad pointer targets.
bool M_GamepadTarget(int, float, float, float *, float *) { return false; }

}  // namespace

extern "C" menu_api_t M_GetAPI(menu_import_t import) {
  mi = import;  // the engine's table is a copy for this module
  menu_api_t api{};
  api.Init = M_Init;
  api.Shutdown = M_Shutdown;
  api.Draw = M_Draw;
  api.KeyEvent = M_KeyEvent;
  api.TextInput = M_TextInput;
  api.MouseEvent = M_MouseEvent;
  api.GamepadTarget = M_GamepadTarget;
  api.LobbySetup = M_LobbySetup;
  api.LobbyChat = M_LobbyChat;
  return api;
}
