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
  std::vector<int> joined;
  int refreshes = 0;
  std::vector<lan_server_t> servers;
};
FakeEngine engine;

void AddMenuCommand(const char *name, menu_command_t function) { engine.commands[name] = function; }
bool AddText(const char *text) {
  engine.added_text.emplace_back(text);
  return true;
}
int GetFileList(const char *directory, const char *, char *buffer, int size) {
  if (strcmp(directory, "Maps") != 0) return 0;
  const char names[] = "Maps\\Demo.w3x\0Maps\\Other.w3m\0";
  if (size < static_cast<int>(sizeof(names))) return 0;
  memcpy(buffer, names, sizeof(names));
  return 2;
}
void LANRefresh() { engine.refreshes++; }
int LANCount() { return static_cast<int>(engine.servers.size()); }
bool LANServer(int index, lan_server_t *out) {
  if (index < 0 || index >= LANCount()) return false;
  *out = engine.servers[index];
  return true;
}
void LANConnect(int index) { engine.joined.push_back(index); }
const char *CvarString(const char *, const char *fallback) { return fallback; }

void DrawText(const ui_text_t *text) { engine.drawn.emplace_back(text->text); }
void FillRect(ui_rect_t, uint32_t) {}
ui_rect_t ScreenRect() { return {0, 0, 0.8f, 0.6f}; }
uint64_t DrawableSize() { return 640ull | 480ull << 32; }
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

}  // namespace
