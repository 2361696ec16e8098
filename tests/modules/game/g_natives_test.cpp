// The stand-in game run in process on a script of its own, with an import
// table that counts the blocks the game (and the runtime it hosts) holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/api/game_api.h"
#include "support/game_imports.h"

namespace {

std::string script;
bool script_refused;  // the file system refuses to read the script it has
uint32_t game_time;
long live_blocks;

void *mem_alloc(size_t size) {
  live_blocks++;
  return calloc(1, size ? size : 1);
}
void mem_free(void *block) {
  if (!block) return;
  live_blocks--;
  free(block);
}
uint32_t get_time() { return game_time; }
void set_time(uint32_t ms) { game_time = ms; }

// The map's script is the only asset: the game falls back on its own
// declarations.
bool access_asset(const char *name, int kind, fs_asset_request_t *request) {
  const char *suffix = "\\war3map.j";
  size_t length = strlen(name), tail = strlen(suffix);
  if (length < tail || strcmp(name + length - tail, suffix) != 0) return false;
  if (kind == ASSET_EXISTS) return true;
  if (kind != ASSET_READ || script_refused) return false;
  request->data = mem_alloc(script.size() + 1);
  memcpy(request->data, script.data(), script.size());
  request->length = static_cast<uint32_t>(script.size());
  return true;
}

game_api_t *Game() {
  static game_api_t *api = [] {
    // The game copies the table.
    game_import_t gi = gvn_test::GameImports({mem_alloc, mem_free, access_asset, get_time, set_time});
    game_api_t *made = GetGameAPI(&gi);
    made->Init();
    return made;
  }();
  return api;
}

void Frames(int count) {
  for (int i = 0; i < count; i++) {
    game_time += 100;
    Game()->RunFrame();
  }
}

// Each frame the script makes a hundred handles of one kind, held in a
// local of the type given, converts each to its integer and destroys it;
// one more of the kind stays alive. After 200 frames it says whether the
// live one still converts back and the last destroyed one no longer does.
std::string CycleScript(const std::string &kind, const std::string &held, const std::string &make,
                        const std::string &destroy) {
  return "globals\n"
         "    " + kind + " keep = null\n"
         "    integer keepid = 0\n"
         "    integer last = 0\n"
         "endglobals\n"
         "function H2I takes handle h returns integer\n"
         "    return h\n"
         "    return 0\n"
         "endfunction\n"
         "function I2H takes integer i returns " + kind + "\n"
         "    return i\n"
         "    return null\n"
         "endfunction\n"
         "function Cycle takes nothing returns nothing\n"
         "    local integer i = 0\n"
         "    local " + held + " h\n"
         "    loop\n"
         "        exitwhen i == 100\n"
         "        set h = " + make + "\n"
         "        set last = H2I(h)\n"
         "        call " + destroy + "(h)\n"
         "        set i = i + 1\n"
         "    endloop\n"
         "endfunction\n"
         "function main takes nothing returns nothing\n"
         "    local integer frame = 0\n"
         "    set keep = " + make + "\n"
         "    set keepid = H2I(keep)\n"
         "    loop\n"
         "        call Cycle()\n"
         "        set frame = frame + 1\n"
         "        if frame == 200 then\n"
         "            if I2H(keepid) == keep then\n"
         "                call BJDebugMsg(\"alive converts back\")\n"
         "            endif\n"
         "            if I2H(last) == null then\n"
         "                call BJDebugMsg(\"destroyed converts to null\")\n"
         "            endif\n"
         "        endif\n"
         "        call TriggerSleepAction(0.1)\n"
         "    endloop\n"
         "endfunction\n";
}

TEST(GameNatives, ADestroyedHandleIsForgottenByTheReturnBug) {
  struct Case {
    const char *kind, *held, *make, *destroy;
  } cases[] = {
      {"unit", "unit", "CreateUnit(Player(0), 'hfoo', 64.0, 32.0, 0.0)", "RemoveUnit"},
      {"timer", "timer", "CreateTimer()", "DestroyTimer"},
      {"trigger", "trigger", "CreateTrigger()", "DestroyTrigger"},
      // Destroyed through a wider type than its own, as scripts without a
      // checker may.
      {"unit", "handle", "CreateUnit(Player(0), 'hfoo', 64.0, 32.0, 0.0)", "RemoveUnit"},
      {"timer", "handle", "CreateTimer()", "DestroyTimer"},
      {"trigger", "agent", "CreateTrigger()", "DestroyTrigger"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " held as " + c.held);
    script = CycleScript(c.kind, c.held, c.make, c.destroy);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Game()->SpawnMap("Maps\\Cycles.w3x", nullptr));
    Frames(20);
    long settled = live_blocks;
    Frames(190);
    long after = live_blocks;
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // 19,000 handles converted since: none of them is still held.
    EXPECT_EQ(after, settled);
    EXPECT_NE(out.find("alive converts back"), std::string::npos) << out << err;
    EXPECT_NE(out.find("destroyed converts to null"), std::string::npos) << out << err;
    EXPECT_EQ(err.find("JASS runtime error"), std::string::npos) << err;
  }
  Game()->Shutdown();
}

// A map whose script does not load is named in what the game says, and a
// script the file system refused is not said to be missing.
TEST(GameNatives, AScriptThatDoesNotLoadIsToldWithItsMap) {
  struct Case {
    const char *name;
    std::string script;
    bool refused, spawns;
    std::string said;
  } cases[] = {
      {"refused by the file system", "function main takes nothing returns nothing\nendfunction\n", true, true,
       "G_ScriptLoad: Maps\\Told.w3x: its war3map.j was not read (the file system's line above says why); the map "
       "runs without a script\n"},
      {"not parsed", "function main takes nothing returns nothing\nfoo\nendfunction\n", false, false,
       "G_ScriptLoad: Maps\\Told.w3x\\war3map.j: parse error\n"},
  };
  if (!Game()->edicts) Game()->Init();  // another test shut it down
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    script = c.script;
    script_refused = c.refused;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Game()->SpawnMap("Maps\\Told.w3x", nullptr), c.spawns);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(err.find("has no war3map.j"), std::string::npos) << err;
  }
  script_refused = false;
  Game()->Shutdown();
}

}  // namespace
