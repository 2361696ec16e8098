// Stand-in for the menu module: a plain start screen that lists the maps
// and the LAN servers through the engine's imports, enough to start or
// join a game with the keyboard (Up and Down choose, Enter starts, R asks
// the LAN again) or the mouse. While a connection is made, a map comes down
// or a lobby waits, it shows that and offers to cancel it (Escape too).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/api/menu_api.h"

namespace {

menu_import_t mi;

enum entry_kind_t { ENTRY_MAP, ENTRY_SERVER, ENTRY_REFRESH, ENTRY_QUIT, ENTRY_CANCEL };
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
  std::string selected_key;  // the chosen entry, kept across list changes
  int first_row = 0;         // the entry in the top row, when not all fit
  int last_refresh = 0;
  bool refresh_due = true;
  std::string status;  // the engine's connection status when last drawn
  std::string note;    // what the last cancel ended, until the next connection
  std::string lobby;
  std::string chat;
  ui_rect_t rows[64]{};
  int row_entry[64]{};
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

// What identifies an entry across rebuilds: a map by its name, a game by
// its host's address, whatever its place in the list.
std::string entry_key(const entry_t &entry) {
  switch (entry.kind) {
    case ENTRY_MAP: return "map " + state.maps[entry.index];
    case ENTRY_SERVER: {
      lan_server_t server{};
      if (mi.LANServer && mi.LANServer(entry.index, &server)) return std::string("server ") + server.address;
      return "server";
    }
    case ENTRY_REFRESH: return "refresh";
    case ENTRY_QUIT: return "quit";
    case ENTRY_CANCEL: return "cancel";
  }
  return "";
}

void choose(int index) {
  state.selected = index;
  state.selected_key = index >= 0 && index < static_cast<int>(state.entries.size())
                           ? entry_key(state.entries[index])
                           : std::string();
}

// The engine's word on the connection: "" while there is none.
std::string connection_status() { return mi.CvarString ? mi.CvarString("cl_status", "") : ""; }
std::string cvar(const char *name) { return mi.CvarString ? mi.CvarString(name, "") : ""; }

// What cancelling the connection ends, as the entry says it.
std::string cancel_label() {
  std::string step = cvar("cl_status_step");
  if (step == "connecting") return "Cancel connecting";
  if (step == "downloading") return "Cancel the download and leave the lobby";
  if (step == "lobby") return "Leave the lobby";
  if (step == "hosting") return "Close the lobby";
  return "Disconnect";
}

void build_entries() {
  state.entries.clear();
  if (!state.status.empty()) {
    // While connected the menu offers only what ends it: starting or
    // joining something else would leave the lobby without a word.
    state.entries.push_back({ENTRY_CANCEL, 0, cancel_label()});
    state.entries.push_back({ENTRY_QUIT, 0, "Quit"});
  } else {
    for (size_t i = 0; i < state.maps.size(); i++)
      state.entries.push_back({ENTRY_MAP, static_cast<int>(i), "Start " + state.maps[i]});
    int servers = mi.LANCount ? mi.LANCount() : 0;
    for (int i = 0; i < servers; i++) {
      lan_server_t server{};
      if (!mi.LANServer || !mi.LANServer(i, &server)) continue;
      state.entries.push_back({ENTRY_SERVER, i, ""});
    }
    state.entries.push_back({ENTRY_REFRESH, 0, "Look for LAN games"});
    state.entries.push_back({ENTRY_QUIT, 0, "Quit"});
  }
  // The selection stays on the same map or game when others come or go.
  int count = static_cast<int>(state.entries.size());
  for (int i = 0; i < count; i++)
    if (!state.selected_key.empty() && entry_key(state.entries[i]) == state.selected_key) {
      state.selected = i;
      return;
    }
  choose(state.selected >= count ? count - 1 : state.selected < 0 ? 0 : state.selected);
}

void refresh_lan() { state.refresh_due = true; }

void show(bool disconnected) {
  state.shown = true;
  state.disconnected = disconnected;
  if (connection_status().empty()) {
    // A lobby shown before belonged to the last connection; the current
    // one's may have come before the menu showed.
    state.lobby.clear();
    state.chat.clear();
  }
  state.first_row = 0;
  state.selected_key.clear();
  state.selected = 0;
  read_maps();
  refresh_lan();
  build_entries();
  choose(0);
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
    case ENTRY_CANCEL: {
      std::string label = cancel_label();
      state.note = label == "Cancel connecting"   ? "The connection was cancelled."
                   : label == "Disconnect"        ? "You disconnected."
                   : label == "Leave the lobby" ? "You left the lobby."
                   : label == "Close the lobby" ? "You closed the lobby."
                                                  : "The download was cancelled and you left the lobby.";
      mi.AddText("disconnect\n");
      break;
    }
  }
}

ui_text_t text_record(const char *line, float x, float y, float width, float height, uint32_t color) {
  ui_text_t record{};
  record.text = line;
  record.rect = ui_rect_t{x, y, width, height};
  record.color = color;
  record.max_height = 1.33f;
  record.font_height = height;
  return record;
}

// The width a line takes on screen, in canvas units. Glyphs scale with the
// canvas's height: on a window wider than the canvas's shape they take
// fewer canvas units across than measured.
float text_width(renderer_api_t *re, const char *line, float height) {
  if (!re->MeasureText) return 0.0f;
  ui_text_t record = text_record(line, 0, 0, 0, height, 0);
  float width = re->MeasureText(&record).w;
  if (re->DrawableSize && re->ScreenRect) {
    uint64_t size = re->DrawableSize();
    float pw = static_cast<float>(static_cast<uint32_t>(size)), ph = static_cast<float>(size >> 32);
    ui_rect_t screen = re->ScreenRect();
    if (pw > 0 && ph > 0 && screen.w > 0 && screen.h > 0) width *= (ph / screen.h) / (pw / screen.w);
  }
  return width;
}

// A line that does not fit the width is cut, with "..." at its end.
std::string fitted(renderer_api_t *re, const char *line, float width, float height) {
  std::string whole = line;
  if (text_width(re, line, height) <= width) return whole;
  size_t low = 0, high = whole.size();
  while (low < high) {
    size_t middle = (low + high + 1) / 2;
    if (text_width(re, (whole.substr(0, middle) + "...").c_str(), height) <= width)
      low = middle;
    else
      high = middle - 1;
  }
  return whole.substr(0, low) + "...";
}

// Draws a line from x to the screen's right margin, cut to fit there.
void text(renderer_api_t *re, const char *line, float x, float y, float height, uint32_t color) {
  ui_rect_t screen = re->ScreenRect ? re->ScreenRect() : ui_rect_t{0, 0, 0.8f, 0.6f};
  float width = screen.x + screen.w - x - 0.02f;
  std::string shown = fitted(re, line, width, height);
  ui_text_t record = text_record(shown.c_str(), x, y, width, height, color);
  re->DrawText(&record);
}

// Draws a line broken at spaces over as many lines as it needs to fit, at
// most `lines`; returns the height it took.
float paragraph(renderer_api_t *re, const std::string &line, float x, float y, uint32_t color, int lines = 3) {
  ui_rect_t screen = re->ScreenRect ? re->ScreenRect() : ui_rect_t{0, 0, 0.8f, 0.6f};
  float width = screen.x + screen.w - x - 0.02f;
  size_t start = 0;
  int drawn = 0;
  while (start < line.size() && drawn < lines) {
    size_t end = line.size();
    while (drawn < lines - 1 && end > start &&
           text_width(re, line.substr(start, end - start).c_str(), TEXT_HEIGHT) > width) {
      size_t space = line.rfind(' ', end - 1);
      if (space == std::string::npos || space <= start) break;
      end = space;
    }
    text(re, line.substr(start, end - start).c_str(), x, y + drawn * ROW_HEIGHT, TEXT_HEIGHT, color);
    drawn++;
    start = end;
    while (start < line.size() && line[start] == ' ') start++;
  }
  return drawn * ROW_HEIGHT;
}

void M_Init() {
  mi.AddMenuCommand("menu_main", Menu_Main_f);
  mi.AddMenuCommand("menu_disconnected", Menu_Disconnected_f);
  // Run once this program opened a lobby of its own: the start screen then
  // shows that lobby (once its setup comes) and what closes it.
  mi.AddMenuCommand("menu_host_lobby", Menu_Main_f);
}

void M_Shutdown() { state.shown = false; }

// A LAN game's row: what it is (join or rejoin, the host's name), its map,
// its players and its address. A long host name or map is what gets cut,
// and on a narrow screen left out, so the address that tells two games
// apart stays whole. A lobby (no game id) counts its players against its
// slots, not against the server's room.
std::string server_label(renderer_api_t *re, const lan_server_t &server, float width) {
  std::string action = server.rejoin ? "Rejoin " : "Join ";
  char tail[160];
  uint32_t seats = !server.game[0] && server.slots ? server.slots : server.max_players;
  snprintf(tail, sizeof(tail), "%u/%u at %s", server.players, seats, server.address);
  auto fits = [&](const std::string &line) { return text_width(re, line.c_str(), TEXT_HEIGHT) <= width; };
  auto room = [&](const std::string &rest) { return width - text_width(re, rest.c_str(), TEXT_HEIGHT); };
  std::string host = server.hostname, map = server.mapname;
  std::string line = action + host + " (" + map + ") " + tail;
  if (fits(line)) return line;
  // The map cut, the name whole; the name cut, the map whole; both cut;
  // the name cut without the map.
  line = action + host + " (" + fitted(re, map.c_str(), room(action + host + " () " + tail), TEXT_HEIGHT) + ") " + tail;
  if (fits(line) && line.find(" (...)") == std::string::npos) return line;
  line = action + fitted(re, host.c_str(), room(action + " (" + map + ") " + tail), TEXT_HEIGHT) + " (" + map + ") " +
         tail;
  if (fits(line) && line.find(action + "...") != 0) return line;
  float shared = room(action + " () " + tail) / 2;
  std::string cut_host = fitted(re, host.c_str(), shared, TEXT_HEIGHT);
  line = action + cut_host + " (" + fitted(re, map.c_str(), shared, TEXT_HEIGHT) + ") " + tail;
  if (fits(line) && line.find(action + "...") != 0) return line;
  line = action + fitted(re, host.c_str(), room(action + " " + tail), TEXT_HEIGHT) + " " + tail;
  if (fits(line) && line.find(action + "...") != 0) return line;
  return action + tail;
}

// The help line's keys, shorter when the screen is narrow, and the place in
// a long list, which is never what gets cut.
std::string help_line(renderer_api_t *re, float width, int count, int fit) {
  char place[64] = "";
  if (count > fit)
    snprintf(place, sizeof(place), " (%d-%d of %d)", state.first_row + 1, state.first_row + state.row_count, count);
  bool connected = !state.status.empty();
  const char *const keys[] = {
      connected ? "Up/Down choose, Enter chooses, Escape cancels"
                : "Up/Down choose, Enter starts, R looks for LAN games",
      connected ? "Enter chooses, Escape cancels" : "Up/Down, Enter starts, R: LAN",
  };
  for (const char *text : keys) {
    std::string line = std::string(text) + place;
    if (text_width(re, line.c_str(), 0.014f) <= width) return line;
  }
  return std::string(keys[1]) + place;
}

void M_Draw(int time) {
  renderer_api_t *re = renderer();
  if (!re || !re->FillRect || !re->DrawText) return;
  std::string status = connection_status();
  // A connection from the command line comes before any menu command:
  // the player still gets the menu, with the connection's status.
  if (!state.shown && !status.empty()) show(false);
  if (state.shown && status != state.status) {
    // A new connection replaces the reason the last one ended with; a
    // download that finished may have brought a map.
    if (!status.empty()) {
      state.disconnected = false;
      state.note.clear();
    }
    if (status.empty()) state.lobby.clear();
    bool changed_view = status.empty() != state.status.empty();
    state.status = status;
    read_maps();
    if (changed_view) {
      // The list becomes another: its first entry is chosen (while
      // connected, what ends the connection).
      build_entries();
      choose(0);
    }
  }
  // Ask the LAN again now and then, so new hosts show up by themselves.
  if (state.shown && (state.refresh_due || time - state.last_refresh >= 5000)) {
    if (!state.refresh_due) read_maps();
    state.refresh_due = false;
    state.last_refresh = time;
    if (mi.LANRefresh) mi.LANRefresh();
  }
  if (state.shown) build_entries();
  ui_rect_t screen = re->ScreenRect ? re->ScreenRect() : ui_rect_t{0, 0, 0.8f, 0.6f};
  re->FillRect(screen, 0xff201810);
  const float left = screen.x + LEFT, right = screen.x + screen.w - 0.02f;
  const float bottom = screen.y + screen.h;
  text(re, "Gorvane", left, screen.y + 0.05f, 0.04f, 0xff40c6ff);
  char version[64];
  snprintf(version, sizeof(version), "version %s", mi.Version ? mi.Version : "");
  text(re, version, left, screen.y + 0.1f, 0.014f, 0xff99908b);
  float y = screen.y + 0.14f;
  if (!status.empty()) {
    y += paragraph(re, status, left, y, 0xff9be0ff);
    // A lobby whose map could not be downloaded: why, and what to do.
    std::string failed = cvar("cl_download_error");
    if (!failed.empty()) y += paragraph(re, failed, left, y, 0xff5666ff, 5);
  } else if (state.disconnected) {
    const char *reason = mi.CvarString ? mi.CvarString("cl_disconnect_reason", "") : "";
    y += paragraph(re, std::string("Disconnected: ") + (*reason ? reason : "the connection ended."), left, y,
                   0xff5666ff);
  } else if (!state.note.empty()) {
    y += paragraph(re, state.note, left, y, 0xff9be0ff);
  }
  if (!state.lobby.empty() && !status.empty()) {
    text(re, state.lobby.c_str(), left, y, TEXT_HEIGHT, 0xffc1b9b4);
    y += ROW_HEIGHT;
  }
  y += 0.01f;
  // The rows that fit above the chat and help lines; the list scrolls to
  // keep the chosen entry in view.
  const float list_end = bottom - 0.08f;
  int count = static_cast<int>(state.entries.size());
  int fit = static_cast<int>((list_end - y) / ROW_HEIGHT);
  if (fit < 1) fit = 1;
  if (fit > 64) fit = 64;
  if (state.selected < state.first_row) state.first_row = state.selected;
  if (state.selected >= state.first_row + fit) state.first_row = state.selected - fit + 1;
  if (state.first_row > count - fit) state.first_row = count - fit > 0 ? count - fit : 0;
  state.row_count = 0;
  for (int i = state.first_row; i < count && state.row_count < fit; i++) {
    ui_rect_t row{left - 0.01f, y - 0.004f, right - left + 0.01f, ROW_HEIGHT};
    if (i == state.selected) re->FillRect(row, 0xff5a4030);
    const entry_t &entry = state.entries[i];
    lan_server_t server{};
    std::string label = entry.label;
    if (entry.kind == ENTRY_SERVER && mi.LANServer && mi.LANServer(entry.index, &server))
      label = server_label(re, server, right - left);
    text(re, label.c_str(), left, y, TEXT_HEIGHT, 0xffffffff);
    state.row_entry[state.row_count] = i;
    state.rows[state.row_count++] = row;
    y += ROW_HEIGHT;
  }
  if (state.maps.empty() && status.empty())
    text(re, "No maps in the data folder's Maps.", left, y + 0.01f, 0.014f, 0xff99908b);
  text(re, help_line(re, right - left, count, fit).c_str(), left, bottom - 0.04f, 0.014f, 0xff99908b);
  if (!state.chat.empty()) text(re, state.chat.c_str(), left, bottom - 0.07f, 0.014f, 0xffc1b9b4);
}

// Key numbers: Enter 13, Escape 27, arrows 140 to 143.
void M_KeyEvent(int key, int, int down, uint32_t) {
  if (!down || state.entries.empty()) return;
  int count = static_cast<int>(state.entries.size());
  switch (key) {
    case 140: choose((state.selected + count - 1) % count); break;
    case 141: choose((state.selected + 1) % count); break;
    case 13:
    case ' ': activate(state.entries[state.selected]); break;
    case 'r':
    case 'R':
      if (state.status.empty()) refresh_lan();
      break;
    case 27:
      if (!state.status.empty())
        activate(entry_t{ENTRY_CANCEL, 0, ""});
      else if (state.disconnected)
        show(false);
      else
        state.note.clear();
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
    int entry = state.row_entry[i];
    if (entry >= static_cast<int>(state.entries.size())) return;
    choose(entry);
    if (kind == MENU_MOUSE_RELEASE && button == 1) activate(state.entries[entry]);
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
