// The stand-in menu through its table and a fake engine: the commands it
// registers, the maps and LAN servers it lists through its imports, and
// starting or joining a game with the keyboard.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/api/menu_api.h"

namespace {

struct FakeEngine {
  std::map<std::string, menu_command_t> commands;
  std::vector<std::string> added_text;
  std::vector<std::string> drawn;
  std::vector<ui_text_t> drawn_records;  // their rectangles; text pointers are stale
  std::vector<int> joined;
  int refreshes = 0;
  std::vector<lan_server_t> servers;
  std::vector<std::string> maps = {"Maps\\Demo.w3x", "Maps\\Other.w3m"};
  std::map<std::string, std::string> cvars;
  ui_rect_t screen{0, 0, 0.8f, 0.6f};
};
FakeEngine engine;

void AddMenuCommand(const char *name, menu_command_t function) { engine.commands[name] = function; }
bool AddText(const char *text) {
  engine.added_text.emplace_back(text);
  return true;
}
int GetFileList(const char *directory, const char *, char *buffer, int size) {
  if (strcmp(directory, "Maps") != 0) return 0;
  std::string names;
  for (const std::string &map : engine.maps) names += map + '\0';
  names += '\0';
  if (size < static_cast<int>(names.size())) return 0;
  memcpy(buffer, names.data(), names.size());
  return static_cast<int>(engine.maps.size());
}
void LANRefresh() { engine.refreshes++; }
int LANCount() { return static_cast<int>(engine.servers.size()); }
bool LANServer(int index, lan_server_t *out) {
  if (index < 0 || index >= LANCount()) return false;
  *out = engine.servers[index];
  return true;
}
void LANConnect(int index) { engine.joined.push_back(index); }
const char *CvarString(const char *name, const char *fallback) {
  auto found = engine.cvars.find(name);
  return found == engine.cvars.end() ? fallback : found->second.c_str();
}

void DrawText(const ui_text_t *text) {
  engine.drawn.emplace_back(text->text);
  engine.drawn_records.push_back(*text);
}
void FillRect(ui_rect_t, uint32_t) {}
ui_rect_t ScreenRect() { return engine.screen; }
// 800 pixels to a canvas unit both ways (640 x 480 for the usual screen).
uint64_t DrawableSize() {
  return static_cast<uint64_t>(engine.screen.w * 800) | static_cast<uint64_t>(engine.screen.h * 800) << 32;
}
// Glyphs as wide as they are high, as the canvas's shape keeps them.
ui_size_t Measure(const char *text, float height) { return {strlen(text) * height, height}; }
ui_size_t MeasureText(const ui_text_t *text) { return Measure(text->text, text->font_height); }
renderer_api_t renderer = [] {
  renderer_api_t api{};
  api.DrawText = DrawText;
  api.FillRect = FillRect;
  api.ScreenRect = ScreenRect;
  api.DrawableSize = DrawableSize;
  return api;
}();
renderer_api_t *Renderer() { return &renderer; }

menu_api_t Menu() {
  menu_import_t import{};
  import.AddMenuCommand = AddMenuCommand;
  import.AddText = AddText;
  import.GetFileList = GetFileList;
  import.LANRefresh = LANRefresh;
  import.LANCount = LANCount;
  import.LANServer = LANServer;
  import.LANConnect = LANConnect;
  import.CvarString = CvarString;
  import.Renderer = Renderer;
  import.Version = "0.3.0";
  return M_GetAPI(import);
}

bool Drawn(const std::string &text) {
  for (const std::string &line : engine.drawn)
    if (line == text) return true;
  return false;
}

constexpr int ENTER = 13, DOWN = 141;

// A lobby's row counts its players against the lobby's slots; a lobby
// that has set none yet, and a game in progress, against the server's room.
TEST(StandInMenu, ALobbyRowCountsItsSlots) {
  struct Case {
    const char *game;
    uint32_t slots, max_players;
    const char *shown;
  };
  const Case cases[] = {
      {"", 2, 28, "Join Host (Maps\\Demo.w3x) 1/2 at 127.0.0.1:27910"},
      {"", 0, 28, "Join Host (Maps\\Demo.w3x) 1/28 at 127.0.0.1:27910"},
      {"00000000000000ab", 28, 12, "Rejoin Host (Maps\\Demo.w3x) 1/12 at 127.0.0.1:27910"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    engine = FakeEngine{};
    lan_server_t host{};
    strcpy(host.address, "127.0.0.1:27910");
    strcpy(host.hostname, "Host");
    strcpy(host.mapname, "Maps\\Demo.w3x");
    strcpy(host.game, c.game);
    host.rejoin = c.game[0] ? 1 : 0;
    host.players = 1;
    host.slots = c.slots;
    host.max_players = c.max_players;
    engine.servers.push_back(host);
    menu_api_t menu = Menu();
    menu.Init();
    engine.commands["menu_main"]();
    menu.Draw(0);
    EXPECT_TRUE(Drawn(c.shown));
    menu.Shutdown();
  }
}

TEST(StandInMenu, ListsMapsAndServersAndStartsByKeyboard) {
  engine = FakeEngine{};
  lan_server_t host{};
  strcpy(host.address, "127.0.0.1:27910");
  strcpy(host.hostname, "Host");
  strcpy(host.mapname, "Maps\\Demo.w3x");
  host.players = 1;
  host.max_players = 4;
  engine.servers.push_back(host);

  menu_api_t menu = Menu();
  void *slots[9];
  memcpy(slots, &menu, sizeof(slots));
  for (void *slot : slots) EXPECT_NE(slot, nullptr);
  menu.Init();
  ASSERT_EQ(engine.commands.count("menu_main"), 1u);
  ASSERT_EQ(engine.commands.count("menu_disconnected"), 1u);

  engine.commands["menu_main"]();
  menu.Draw(0);
  EXPECT_EQ(engine.refreshes, 1) << "the LAN is asked when the menu shows";
  EXPECT_TRUE(Drawn("Gorvane"));
  EXPECT_TRUE(Drawn("version 0.3.0"));
  EXPECT_TRUE(Drawn("Start Maps\\Demo.w3x"));
  EXPECT_TRUE(Drawn("Start Maps\\Other.w3m"));
  EXPECT_TRUE(Drawn("Join Host (Maps\\Demo.w3x) 1/4 at 127.0.0.1:27910"));

  menu.KeyEvent(ENTER, 0, 1, 0);
  EXPECT_EQ(engine.added_text, std::vector<std::string>{"map \"Maps\\Demo.w3x\"\n"});
  menu.KeyEvent(DOWN, 0, 1, 0);
  menu.KeyEvent(DOWN, 0, 1, 0);
  menu.KeyEvent(ENTER, 0, 0, 0);  // releases do nothing
  menu.KeyEvent(ENTER, 0, 1, 0);
  EXPECT_EQ(engine.joined, std::vector<int>{0});
  menu.KeyEvent('r', 0, 1, 0);
  menu.Draw(16);
  EXPECT_EQ(engine.refreshes, 2);
  menu.Draw(6000);
  EXPECT_EQ(engine.refreshes, 3) << "and again every five seconds";
  menu.KeyEvent(DOWN, 0, 1, 0);
  menu.KeyEvent(DOWN, 0, 1, 0);
  menu.KeyEvent(ENTER, 0, 1, 0);
  EXPECT_EQ(engine.added_text.back(), "quit\n");
  menu.Shutdown();
}

TEST(StandInMenu, TheDisconnectedMenuSaysWhy) {
  engine = FakeEngine{};
  menu_api_t menu = Menu();
  menu.Init();
  engine.commands["menu_disconnected"]();
  menu.Draw(0);
  EXPECT_TRUE(Drawn("Disconnected: the connection ended."));
  engine.drawn.clear();
  menu.KeyEvent(27, 0, 1, 0);
  menu.Draw(10);
  EXPECT_FALSE(Drawn("Disconnected: the connection ended."));
  EXPECT_TRUE(Drawn("No maps in the data folder's Maps.") || Drawn("Start Maps\\Demo.w3x"));
}

TEST(StandInMenu, AClickStartsTheEntryUnderIt) {
  engine = FakeEngine{};
  menu_api_t menu = Menu();
  menu.Init();
  engine.commands["menu_main"]();
  menu.Draw(0);
  // The first row starts 0.15 canvas units down: 120 of 480 pixels.
  menu.MouseEvent(MENU_MOUSE_PRESS, 100, 122, 1, 0);
  menu.MouseEvent(MENU_MOUSE_RELEASE, 100, 122, 1, 0);
  EXPECT_EQ(engine.added_text, std::vector<std::string>{"map \"Maps\\Demo.w3x\"\n"});
}

lan_server_t Server(const char *address, const char *hostname) {
  lan_server_t server{};
  snprintf(server.address, sizeof(server.address), "%s", address);
  snprintf(server.hostname, sizeof(server.hostname), "%s", hostname);
  snprintf(server.mapname, sizeof(server.mapname), "Maps\\Demo.w3x");
  server.max_players = 2;
  return server;
}

// Every line ends within the screen, at every shape of it, however long the
// host's texts; a long reason is broken over lines, not cut.
TEST(StandInMenu, EveryLineFitsTheScreen) {
  const ui_rect_t screens[] = {{0, 0, 0.8f, 0.6f}, {0, 0, 0.45f, 0.6f}, {-0.1f, 0, 1.07f, 0.6f}};
  for (const ui_rect_t &screen : screens) {
    SCOPED_TRACE(screen.w);
    engine = FakeEngine{};
    engine.screen = screen;
    engine.servers.push_back(Server("192.168.100.200:27910", "A host with a rather long name for the list of games"));
    engine.cvars["cl_disconnect_reason"] = "The map Maps\\Other.w3x is not here; a host sends its map only in its "
                                           "LAN lobby.";
    renderer.MeasureText = MeasureText;
    menu_api_t menu = Menu();
    menu.Init();
    engine.commands["menu_disconnected"]();
    menu.Draw(0);
    renderer.MeasureText = nullptr;
    std::string shown;
    for (size_t i = 0; i < engine.drawn.size(); i++) {
      const ui_text_t &record = engine.drawn_records[i];
      float right = record.rect.x + Measure(engine.drawn[i].c_str(), record.font_height).w;
      EXPECT_LE(right, screen.x + screen.w) << engine.drawn[i];
      shown += engine.drawn[i] + " ";
    }
    EXPECT_NE(shown.find("Join "), std::string::npos) << shown;
    if (screen.w >= 0.8f) {
      EXPECT_NE(shown.find("LAN lobby."), std::string::npos) << "the whole reason: " << shown;
      // What is cut of a game's row is its host's name, not its address.
      EXPECT_NE(shown.find(" 0/2 at 192.168.100.200:27910 "), std::string::npos) << shown;
    }
    if (screen.w > 1.0f) {
      EXPECT_NE(shown.find("Join A ho"), std::string::npos) << shown;
    }
  }
}

// The status line says what the connection does now: connecting, in a
// lobby, or why the last one ended, never an old reason over a new state.
TEST(StandInMenu, TheStatusLineIsCurrent) {
  engine = FakeEngine{};
  menu_api_t menu = Menu();
  menu.Init();
  engine.cvars["cl_disconnect_reason"] = "Connection to host timed out.";
  engine.commands["menu_disconnected"]();
  menu.Draw(0);
  EXPECT_TRUE(Drawn("Disconnected: Connection to host timed out."));
  struct Step {
    const char *status;     // cl_status
    bool lobby_setup;       // a setup arrives
    const char *shown;      // a line that must be drawn
    const char *not_shown;  // one that must not
  } steps[] = {
      {"Connecting to 127.0.0.1:27910...", false, "Connecting to 127.0.0.1:27910...",
       "Disconnected: Connection to host timed out."},
      {"Connected to 127.0.0.1:27910.", true, "Lobby: Duel (Maps\\Demo.w3x), 2 slots",
       "Disconnected: Connection to host timed out."},
      {"", false, "Start Maps\\Demo.w3x", "Lobby: Duel (Maps\\Demo.w3x), 2 slots"},
  };
  int time = 10;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.shown);
    engine.cvars["cl_status"] = step.status;
    if (step.lobby_setup) {
      lobby_setup_t setup{};
      snprintf(setup.map_path, sizeof(setup.map_path), "Maps\\Demo.w3x");
      snprintf(setup.map_name, sizeof(setup.map_name), "Duel");
      setup.slot_count = 2;
      menu.LobbySetup(&setup);
    }
    engine.drawn.clear();
    menu.Draw(time += 10);
    EXPECT_TRUE(Drawn(step.shown));
    EXPECT_FALSE(Drawn(step.not_shown));
  }
  // A silent host before any menu command: the menu shows with the status.
  engine = FakeEngine{};
  menu = Menu();
  menu.Init();
  engine.cvars["cl_status"] = "Connecting to 127.0.0.1:9...";
  menu.Draw(0);
  EXPECT_TRUE(Drawn("Connecting to 127.0.0.1:9..."));
  EXPECT_TRUE(Drawn("Quit"));
}

// A host that answers at once sends its lobby before the menu was first
// drawn or before its start command ran: the lobby stays shown, as it does
// once the menu shows; only a menu without a connection forgets it. A
// lobby this program opens runs "menu_host_lobby" before its setup comes.
TEST(StandInMenu, ALobbyThatCameFirstStaysShown) {
  struct Case {
    const char *name;
    const char *command;  // the start command (none: the menu is first drawn)
    bool command_first;   // it runs before the setup came, with no status yet
    const char *status, *step, *entry;
  } cases[] = {
      {"first drawn after the setup", nullptr, false, "Connected to 127.0.0.1:27910.", "lobby", "Leave the lobby"},
      {"started after the setup", "menu_main", false, "Connected to 127.0.0.1:27910.", "lobby", "Leave the lobby"},
      {"this program's own lobby", "menu_host_lobby", true, "Hosting a LAN lobby on port 27910.", "hosting",
       "Close the lobby"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    engine = FakeEngine{};
    menu_api_t menu = Menu();
    menu.Init();
    if (c.command_first) engine.commands[c.command]();
    engine.cvars["cl_status"] = c.status;
    engine.cvars["cl_status_step"] = c.step;
    lobby_setup_t setup{};
    snprintf(setup.map_path, sizeof(setup.map_path), "Maps\\Demo.w3x");
    snprintf(setup.map_name, sizeof(setup.map_name), "Duel");
    setup.slot_count = 2;
    menu.LobbySetup(&setup);
    if (c.command && !c.command_first) engine.commands[c.command]();
    menu.Draw(10);
    EXPECT_TRUE(Drawn("Lobby: Duel (Maps\\Demo.w3x), 2 slots"));
    EXPECT_TRUE(Drawn(c.status));
    EXPECT_TRUE(Drawn(c.entry));
    engine.cvars["cl_status"] = "";
    engine.commands["menu_disconnected"]();
    engine.drawn.clear();
    menu.Draw(20);
    EXPECT_FALSE(Drawn("Lobby: Duel (Maps\\Demo.w3x), 2 slots"));
  }
}

// Maps that arrive while the menu shows are listed; LAN games keep their
// place in the chosen entry when others come and go.
TEST(StandInMenu, TheListFollowsMapsAndKeepsTheChosenGame) {
  engine = FakeEngine{};
  engine.maps.clear();
  engine.servers = {Server("10.0.0.1:27910", "First"), Server("10.0.0.2:27910", "Second")};
  menu_api_t menu = Menu();
  menu.Init();
  engine.commands["menu_main"]();
  menu.Draw(0);
  EXPECT_TRUE(Drawn("No maps in the data folder's Maps."));
  menu.KeyEvent(DOWN, 0, 1, 0);  // on "Second"
  engine.servers.insert(engine.servers.begin(), Server("10.0.0.3:27910", "Third"));
  engine.maps = {"Maps\\Download\\Fetched.w3x"};
  engine.drawn.clear();
  menu.Draw(100);
  EXPECT_TRUE(Drawn("No maps in the data folder's Maps.")) << "not yet read again";
  engine.drawn.clear();
  menu.Draw(5200);
  EXPECT_TRUE(Drawn("Start Maps\\Download\\Fetched.w3x"));
  EXPECT_FALSE(Drawn("No maps in the data folder's Maps."));
  menu.KeyEvent(ENTER, 0, 1, 0);
  EXPECT_EQ(engine.joined, std::vector<int>{2}) << "Second, now the third server";
}

// More entries than rows: the list scrolls with the chosen entry, inside
// the screen above the help line.
TEST(StandInMenu, ALongListScrollsWithTheChoice) {
  engine = FakeEngine{};
  engine.maps.clear();
  for (int i = 0; i < 40; i++) engine.maps.push_back("Maps\\Map" + std::to_string(i) + ".w3x");
  menu_api_t menu = Menu();
  menu.Init();
  engine.commands["menu_main"]();
  for (int i = 0; i < 30; i++) menu.KeyEvent(DOWN, 0, 1, 0);
  engine.drawn.clear();
  engine.drawn_records.clear();
  menu.Draw(0);
  EXPECT_TRUE(Drawn("Start Maps\\Map30.w3x"));
  EXPECT_FALSE(Drawn("Start Maps\\Map0.w3x"));
  float help_y = 0;
  for (size_t i = 0; i < engine.drawn.size(); i++)
    if (engine.drawn[i].rfind("Up/Down", 0) == 0) help_y = engine.drawn_records[i].rect.y;
  ASSERT_GT(help_y, 0);
  for (size_t i = 0; i < engine.drawn.size(); i++)
    if (engine.drawn[i].rfind("Start ", 0) == 0) {
      EXPECT_LT(engine.drawn_records[i].rect.y + 0.026f, help_y);
    }
  menu.KeyEvent(ENTER, 0, 1, 0);
  EXPECT_EQ(engine.added_text.back(), "map \"Maps\\Map30.w3x\"\n");
}

// While a connection is made, a map comes down or a lobby waits, the menu
// offers only to end it, chosen at once: Enter or Escape ends it (the
// engine's "disconnect") and the menu says what ended. No map is started
// out of a lobby by an Enter meant for something else.
TEST(StandInMenu, AConnectionADownloadAndALobbyCanBeCancelled) {
  struct Case {
    const char *step;  // cl_status_step
    bool lobby;        // a lobby setup came
    const char *entry, *note;
    int key;
  } cases[] = {
      {"connecting", false, "Cancel connecting", "The connection was cancelled.", 27},
      {"downloading", true, "Cancel the download and leave the lobby",
       "The download was cancelled and you left the lobby.", 13},
      {"lobby", true, "Leave the lobby", "You left the lobby.", 27},
      {"hosting", true, "Close the lobby", "You closed the lobby.", 27},
      {"hosting", true, "Close the lobby", "You closed the lobby.", 13},
      {"connected", false, "Disconnect", "You disconnected.", 13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    engine = FakeEngine{};
    menu_api_t menu = Menu();
    menu.Init();
    engine.commands["menu_main"]();
    menu.KeyEvent(DOWN, 0, 1, 0);  // on a map of the list
    engine.cvars["cl_status"] = "Connected to 127.0.0.1:27910.";
    engine.cvars["cl_status_step"] = c.step;
    if (c.lobby) {
      lobby_setup_t setup{};
      snprintf(setup.map_name, sizeof(setup.map_name), "Duel");
      menu.LobbySetup(&setup);
    }
    menu.Draw(10);
    EXPECT_TRUE(Drawn(c.entry));
    EXPECT_FALSE(Drawn("Start Maps\\Demo.w3x")) << "nothing else to start meanwhile";
    menu.KeyEvent(c.key, 0, 1, 0);
    EXPECT_EQ(engine.added_text, std::vector<std::string>{"disconnect\n"});
    engine.cvars["cl_status"] = "";
    engine.cvars["cl_status_step"] = "";
    engine.drawn.clear();
    menu.Draw(20);
    EXPECT_TRUE(Drawn(c.note));
    EXPECT_TRUE(Drawn("Start Maps\\Demo.w3x"));
  }
}

// A lobby map that could not be downloaded: the reason and what to do show
// under the status, in full.
TEST(StandInMenu, AFailedDownloadShowsWhyAndWhatToDo) {
  engine = FakeEngine{};
  renderer.MeasureText = MeasureText;
  menu_api_t menu = Menu();
  menu.Init();
  engine.cvars["cl_status"] = "Connected to 127.0.0.1:27910.";
  engine.cvars["cl_status_step"] = "lobby";
  engine.cvars["cl_download_error"] =
      "The map download stalled. The host stopped sending it. Leave the lobby and join it again to try once more.";
  menu.Draw(0);
  renderer.MeasureText = nullptr;
  std::string shown;
  for (const std::string &line : engine.drawn) shown += line + " ";
  EXPECT_NE(shown.find("The map download stalled. The host stopped sending it. Leave the lobby and join it again to "
                       "try once more."),
            std::string::npos)
      << shown;
}

// The help line keeps the place in a long list whole on a small screen.
TEST(StandInMenu, TheHelpLineKeepsThePlaceInTheList) {
  engine = FakeEngine{};
  engine.maps.clear();
  for (int i = 0; i < 40; i++) engine.maps.push_back("Maps\\Map" + std::to_string(i) + ".w3x");
  renderer.MeasureText = MeasureText;
  menu_api_t menu = Menu();
  menu.Init();
  engine.commands["menu_main"]();
  menu.Draw(0);
  renderer.MeasureText = nullptr;
  bool found = false;
  for (const std::string &line : engine.drawn) found = found || line.find(" of 42)") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
