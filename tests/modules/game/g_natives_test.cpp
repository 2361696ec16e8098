// The stand-in game run in process on a script of its own, with an import
// table that counts the blocks the game (and the runtime it hosts) holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/api/game_api.h"
#include "support/game_imports.h"
#include "support/test_support.h"

namespace {

// The assets the game may read, by name: the map's script (under every
// map's name) and, when a test puts them there, the data folder's scripts.
std::string script;
bool script_refused;  // the file system refuses to read the map's script it has
std::map<std::string, std::string> data_scripts;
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

bool give(const std::string &bytes, fs_asset_request_t *request) {
  request->data = mem_alloc(bytes.size() + 1);
  memcpy(request->data, bytes.data(), bytes.size());
  request->length = static_cast<uint32_t>(bytes.size());
  return true;
}

// Without scripts of the data folder's, the game falls back on its own
// declarations and Blizzard.j.
bool access_asset(const char *name, int kind, fs_asset_request_t *request) {
  auto found = data_scripts.find(name);
  if (found != data_scripts.end()) return kind == ASSET_EXISTS || give(found->second, request);
  const char *suffix = "\\war3map.j";
  size_t length = strlen(name), tail = strlen(suffix);
  if (length < tail || strcmp(name + length - tail, suffix) != 0) return false;
  if (kind == ASSET_EXISTS) return true;
  if (kind != ASSET_READ || script_refused) return false;
  return give(script, request);
}

game_api_t *Game() {
  static game_api_t *api = [] {
    // The game copies the table.
    game_import_t gi = gvn_test::GameImports({mem_alloc, mem_free, access_asset, get_time, set_time});
    return GetGameAPI(&gi);
  }();
  api->Init();  // again after a test shut it down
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

// What a map prints and reports while it starts and runs some frames.
struct MapRun {
  std::string out, err;
};

MapRun RunMap(const std::string &text, int frames) {
  script = text;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bool spawned = Game()->SpawnMap("Maps\\Published.w3x", nullptr);
  Frames(frames);
  MapRun run{testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  EXPECT_TRUE(spawned) << run.err;
  return run;
}

// What published maps do first, with each release's common.j and
// Blizzard.j in the data folder: the standard library's start (which reads
// the player counts from natives in the later release), a library's
// initialiser run by name, texts shown in the middle of a function, and a
// timer that fires after main ended.
TEST(GameScripts, MainRunsThePublishedMapsStartWithEachReleasesScripts) {
  struct Release {
    const char *folder;
    int players;
  } releases[] = {{"jass", 12}, {"jass-131", 24}};
  const std::string map =
      "globals\n"
      "    integer udg_inits = 0\n"
      "    timer udg_later = null\n"
      "endglobals\n"
      "function LibraryInit takes nothing returns nothing\n"
      "    set udg_inits = udg_inits + 1\n"
      "    call BJDebugMsg(\"library ready\")\n"
      "endfunction\n"
      "function Later takes nothing returns nothing\n"
      "    call BJDebugMsg(\"the timer fired with \" + I2S(udg_inits) + \" init\")\n"
      "endfunction\n"
      "function main takes nothing returns nothing\n"
      "    call InitBlizzard()\n"
      "    call ExecuteFunc(\"LibraryInit\")\n"
      "    call BJDebugMsg(\"players \" + I2S(bj_MAX_PLAYERS) + \", slots \" + I2S(bj_MAX_PLAYER_SLOTS))\n"
      "    set udg_later = CreateTimer()\n"
      "    call TimerStart(udg_later, 1.5, false, function Later)\n"
      "    call BJDebugMsg(\"main done\")\n"
      "endfunction\n";
  for (const Release &release : releases) {
    SCOPED_TRACE(release.folder);
    std::string folder = std::string(GVN_FIXTURES_DIR) + "/" + release.folder, common, blizzard;
    if (!gvn_test::ReadFile(folder + "/common.j", &common) || !gvn_test::ReadFile(folder + "/Blizzard.j", &blizzard))
      GTEST_SKIP() << "reference scripts not found";
    data_scripts = {{"Scripts\\common.j", common}, {"Scripts\\Blizzard.j", blizzard}};
    MapRun run = RunMap(map, 20);
    std::string slots = release.players == 12 ? "16" : "28";
    EXPECT_NE(run.out.find("library ready\nplayers " + std::to_string(release.players) + ", slots " + slots +
                           "\nmain done\n"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_NE(run.out.find("the timer fired with 1 init"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("JASS runtime error"), std::string::npos) << run.err;
  }
  data_scripts.clear();
  Game()->Shutdown();
}

// A function run by name runs at once as a thread of its own: the caller
// goes on when it first waits, and its rest follows when the wait is over.
// A name the script lacks is told once and changes nothing.
TEST(GameScripts, ExecuteFuncRunsTheFunctionAsAThreadOfItsOwn) {
  MapRun run = RunMap(
      "function Later takes nothing returns nothing\n"
      "    call BJDebugMsg(\"later starts\")\n"
      "    call TriggerSleepAction(0.5)\n"
      "    call BJDebugMsg(\"later ends\")\n"
      "endfunction\n"
      "function main takes nothing returns nothing\n"
      "    call ExecuteFunc(\"Later\")\n"
      "    call BJDebugMsg(\"main goes on\")\n"
      "    call ExecuteFunc(\"Missing\")\n"
      "    call ExecuteFunc(\"Missing\")\n"
      "    call BJDebugMsg(\"main done\")\n"
      "endfunction\n",
      10);
  EXPECT_NE(run.out.find("later starts\nmain goes on\nmain done\nlater ends\n"), std::string::npos) << run.out;
  EXPECT_EQ(gvn_test::CountOf(run.err, "ExecuteFunc: Missing is no function of the script\n"), 1u) << run.err;
  EXPECT_EQ(run.err.find("JASS runtime error"), std::string::npos) << run.err;
  Game()->Shutdown();
}

// Every native a script declares that the game does not give answers the
// zero of its type, and says so the first time it is called on each map.
TEST(GameScripts, ANativeTheGameDoesNotModelAnswersZeroAndSaysSoOncePerMap) {
  const std::string map =
      "native GetUnitLevel takes unit whichUnit returns integer\n"
      "native GetUnitName takes unit whichUnit returns string\n"
      "native IsUnitHidden takes unit whichUnit returns boolean\n"
      "native GetUnitAcquireRange takes unit whichUnit returns real\n"
      "native CreateGroup takes nothing returns group\n"
      "type group extends handle\n"
      "function Ask takes nothing returns nothing\n"
      "    local unit u = CreateUnit(Player(0), 'hfoo', 0.0, 0.0, 0.0)\n"
      "    call BJDebugMsg(\"level \" + I2S(GetUnitLevel(u)) + \" name [\" + GetUnitName(u) + \"] range \" + "
      "R2S(GetUnitAcquireRange(u)))\n"
      "    if not IsUnitHidden(u) and CreateGroup() == null then\n"
      "        call BJDebugMsg(\"false and null\")\n"
      "    endif\n"
      "endfunction\n"
      "function main takes nothing returns nothing\n"
      "    call Ask()\n"
      "    call TriggerSleepAction(0.2)\n"
      "    call Ask()\n"
      "endfunction\n";
  for (int map_start = 1; map_start <= 2; map_start++) {
    SCOPED_TRACE(map_start);
    MapRun run = RunMap(map, 5);
    EXPECT_EQ(gvn_test::CountOf(run.out, "level 0 name [] range 0.000\nfalse and null\n"), 2u) << run.out;
    for (const char *name : {"GetUnitLevel", "GetUnitName", "IsUnitHidden", "GetUnitAcquireRange", "CreateGroup"})
      EXPECT_EQ(gvn_test::CountOf(run.err, std::string(name) + " is not modelled by this game; it returns 0\n"), 1u)
          << run.err;
    EXPECT_EQ(run.err.find("JASS runtime error"), std::string::npos) << run.err;
  }
  Game()->Shutdown();
}

}  // namespace

namespace {

// A timer library of published maps: each timer's struct in an array at
// its handle id less 0x100000, set when it starts and read when it
// expires or is released early, through GetHandleId and through the return
// bug alike. More timers are made and destroyed than the array holds:
// destroyed ones give their ids back, so the index stays inside it.
TEST(GameScripts, TimersIndexAStructArrayByTheirHandleIds) {
  MapRun run = RunMap(
      "globals\n"
      "    integer array data\n"
      "    timer array started\n"
      "    integer done = 0\n"
      "    integer highest = 0\n"
      "    integer rounds = 0\n"
      "endglobals\n"
      "function H2I takes handle h returns integer\n"
      "    return h\n"
      "    return 0\n"
      "endfunction\n"
      "function Release takes timer t returns nothing\n"
      "    local integer i = H2I(t) - 0x100000\n"
      "    set done = done + data[i]\n"
      "    set data[i] = 0\n"
      "    call DestroyTimer(t)\n"
      "endfunction\n"
      "function OnExpire takes nothing returns nothing\n"
      "    call Release(GetExpiredTimer())\n"
      "endfunction\n"
      "function Start takes integer k returns nothing\n"
      "    local timer t = CreateTimer()\n"
      "    local integer i = GetHandleId(t) - 0x100000\n"
      "    if i > highest then\n"
      "        set highest = i\n"
      "    endif\n"
      "    set data[i] = 1\n"
      "    set started[k] = t\n"
      "    call TimerStart(t, 0.05, false, function OnExpire)\n"
      "endfunction\n"
      "function Round takes nothing returns nothing\n"
      "    local integer k = 0\n"
      "    loop\n"
      "        exitwhen k == 1320\n"
      "        call Start(k)\n"
      "        set k = k + 1\n"
      "    endloop\n"
      "    set k = 5\n"
      "    loop\n"
      "        exitwhen k == 1320\n"
      "        call Release(started[k])\n"
      "        set k = k + 1\n"
      "    endloop\n"
      "    set rounds = rounds + 1\n"
      "    if rounds == 200 then\n"
      "        call BJDebugMsg(\"done \" + I2S(done) + \", highest below \" + I2S((highest / 1000 + 1) * 1000))\n"
      "    endif\n"
      "endfunction\n"
      "function main takes nothing returns nothing\n"
      "    call TimerStart(CreateTimer(), 0.1, true, function Round)\n"
      "endfunction\n",
      202);
  // 264,000 timers, each released once, five a round on expiry (the last
  // round's after the count); the ids of no more than a round's and the
  // players' are in use at once.
  EXPECT_NE(run.out.find("done 263995, highest below 2000\n"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.err.find("JASS runtime error"), std::string::npos) << run.err;
  Game()->Shutdown();
}

// A destroyed trigger takes its timer events and markers with it: its
// action runs no more, and a thousand triggers made and destroyed leave
// the ids free.
TEST(GameScripts, ADestroyedTriggerTakesItsEventsWithIt) {
  MapRun run = RunMap(
      "globals\n"
      "    trigger ticking = null\n"
      "    integer ticks = 0\n"
      "endglobals\n"
      "function Tick takes nothing returns nothing\n"
      "    set ticks = ticks + 1\n"
      "endfunction\n"
      "function Yes takes nothing returns boolean\n"
      "    return true\n"
      "endfunction\n"
      "function main takes nothing returns nothing\n"
      "    local integer i = 0\n"
      "    local trigger t\n"
      "    local integer first = GetHandleId(CreateTimer())\n"
      "    set ticking = CreateTrigger()\n"
      "    call TriggerRegisterTimerEvent(ticking, 0.1, true)\n"
      "    call TriggerAddCondition(ticking, Condition(function Yes))\n"
      "    call TriggerAddAction(ticking, function Tick)\n"
      "    loop\n"
      "        exitwhen i == 1000\n"
      "        set t = CreateTrigger()\n"
      "        call TriggerRegisterTimerEvent(t, 0.1, true)\n"
      "        call TriggerAddAction(t, function Tick)\n"
      "        call DestroyTrigger(t)\n"
      "        set i = i + 1\n"
      "    endloop\n"
      "    call TriggerSleepAction(0.55)\n"
      "    call DestroyTrigger(ticking)\n"
      "    call BJDebugMsg(\"ticked \" + I2S(ticks))\n"
      "    call TriggerSleepAction(0.5)\n"
      "    call BJDebugMsg(\"still \" + I2S(ticks) + \", next id \" + I2S(GetHandleId(CreateTimer()) - first))\n"
      "endfunction\n",
      15);
  // The tick of the frame it was destroyed in had fired already. The new
  // timer takes the lowest free id: the destroyed trigger's, right after
  // the first timer's.
  EXPECT_NE(run.out.find("ticked 5\nstill 6, next id 1\n"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.err.find("JASS runtime error"), std::string::npos) << run.err;
  Game()->Shutdown();
}

}  // namespace
