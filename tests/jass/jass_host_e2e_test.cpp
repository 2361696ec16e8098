// End to end: the built library as a host sees it (its dynamic section and
// symbols), and jhost checking and running real scripts, each run in its
// own process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jh_savefile.h"
#include "support/test_support.h"

using gvn_test::RunResult;
using gvn_test::TempDir;

namespace {

const std::string kCommon = std::string(GVN_FIXTURES_DIR) + "/jass/common.j";
const std::string kBlizzard = std::string(GVN_FIXTURES_DIR) + "/jass/Blizzard.j";

// The outside game's own scripts are read where the machine keeps them; a
// checkout that cannot see them skips the tests that need them.
#define REQUIRE_REFERENCE_SCRIPTS()                                                         \
  do {                                                                                      \
    if (!gvn_test::Exists(kCommon) || !gvn_test::Exists(kBlizzard))                          \
      GTEST_SKIP() << "reference scripts not found; configure with -DGVN_FIXTURES_DIR=...";  \
  } while (0)

// An editor-style melee map.
const char kMeleeMap[] =
    "globals\ntrigger gg_trg_Melee_Initialization = null\nreal array udg_reals\nendglobals\n"
    "function InitGlobals takes nothing returns nothing\nlocal integer i = 0\nloop\n"
    "exitwhen (i > 1)\nset udg_reals[i] = 0\nset i = i + 1\nendloop\nendfunction\n"
    "function Trig_Melee_Initialization_Actions takes nothing returns nothing\n"
    "call MeleeStartingVisibility()\ncall MeleeStartingHeroLimit()\ncall MeleeGrantHeroItems()\n"
    "call MeleeStartingResources()\ncall MeleeClearExcessUnits()\ncall MeleeStartingUnits()\n"
    "call MeleeStartingAI()\ncall MeleeInitVictoryDefeat()\ncall BJDebugMsg(\"melee\")\nendfunction\n"
    "function InitTrig_Melee_Initialization takes nothing returns nothing\n"
    "set gg_trg_Melee_Initialization = CreateTrigger()\n"
    "call TriggerAddAction(gg_trg_Melee_Initialization, function Trig_Melee_Initialization_Actions)\n"
    "endfunction\n"
    "function main takes nothing returns nothing\n"
    "call SetCameraBounds(-3328.0 + GetCameraMargin(CAMERA_MARGIN_LEFT), -3584.0, 3328.0, 3072.0, "
    "-3328.0, 3072.0, 3328.0, -3584.0)\n"
    "call SetDayNightModels(\"Environment\\\\DNC\\\\A.mdl\", \"B.mdl\")\ncall InitBlizzard()\n"
    "call InitGlobals()\ncall InitTrig_Melee_Initialization()\n"
    "call ConditionalTriggerExecute(gg_trg_Melee_Initialization)\nendfunction\n"
    "function config takes nothing returns nothing\ncall SetMapName(\"Map\")\ncall SetPlayers(1)\n"
    "call SetTeams(1)\ncall SetGamePlacement(MAP_PLACEMENT_USE_MAP_SETTINGS)\n"
    "call DefineStartLocation(0, -1536.0, 1024.0)\ncall SetPlayerSlotAvailable(Player(0), MAP_CONTROL_USER)\n"
    "call InitGenericPlayerSlots()\nendfunction\n";

// Timers, trigger events with conditions, waits (with the thread's own loop
// index across them), locations, a unit, boolean expressions held in a
// global, a function run by name that waits: a map script's working parts.
const char kClockwork[] =
    "globals\ninteger ticks = 0\ntimer clock = null\ntrigger periodic = null\ntrigger expired = null\n"
    "boolexpr both = null\nlocation array spots\nunit hero = null\nstring trail = \"\"\nendglobals\n"
    "function Small takes nothing returns boolean\nreturn ticks < 40\nendfunction\n"
    "function Even takes nothing returns boolean\nreturn ModuloInteger(ticks, 2) == 0\nendfunction\n"
    "function OnClock takes nothing returns nothing\nset ticks = ticks + 1\nif ticks == 25 then\n"
    "call DestroyTimer(GetExpiredTimer())\ncall BJDebugMsg(\"clock stopped\")\nendif\nendfunction\n"
    "function Counted takes nothing returns nothing\nset bj_forLoopAIndex = 1\nloop\nexitwhen bj_forLoopAIndex > 3\n"
    "call BJDebugMsg(\"count \" + I2S(bj_forLoopAIndex) + \" at \" + I2S(ticks))\ncall PolledWait(0.45)\n"
    "set bj_forLoopAIndex = bj_forLoopAIndex + 1\nendloop\nendfunction\n"
    "function OnPeriodic takes nothing returns nothing\nlocal location l = spots[ModuloInteger(ticks, 4)]\n"
    "call BJDebugMsg(\"periodic \" + I2S(ticks) + \" x \" + R2S(GetLocationX(l)) + \" on \" + "
    "I2S(GetUnitTypeId(hero)))\ncall Counted()\nendfunction\n"
    "function OnExpire takes nothing returns nothing\ncall BJDebugMsg(\"expired \" + I2S(ticks))\n"
    "call TriggerSleepAction(1.0)\ncall BJDebugMsg(\"after expiry \" + I2S(ticks))\nendfunction\n"
    "function Later takes nothing returns nothing\ncall TriggerSleepAction(0.7)\nset trail = trail + \"later\"\n"
    "call BJDebugMsg(trail)\nendfunction\n"
    "function main takes nothing returns nothing\nlocal integer i = 0\nloop\nexitwhen i >= 5\n"
    "set spots[i] = Location(i * 10.0, 0)\nset i = i + 1\nendloop\n"
    "set hero = CreateUnit(Player(0), 'Hpal', 0, 0, 0)\nset clock = CreateTimer()\n"
    "call TimerStart(clock, 0.1, true, function OnClock)\n"
    "set both = And(Condition(function Small), Condition(function Even))\nset periodic = CreateTrigger()\n"
    "call TriggerRegisterTimerEvent(periodic, 0.5, true)\ncall TriggerAddCondition(periodic, both)\n"
    "call TriggerAddAction(periodic, function OnPeriodic)\nset expired = CreateTrigger()\n"
    "call TriggerRegisterTimerExpireEvent(expired, clock)\ncall TriggerAddCondition(expired, Condition(function Even))\n"
    "call TriggerAddAction(expired, function OnExpire)\ncall ExecuteFunc(\"Later\")\ncall BJDebugMsg(\"main done\")\n"
    "endfunction\n";

// Timers made, started and destroyed as a run goes on, one restarted from
// its own expiry and one destroyed while a global holds it: after a load,
// timers are filed and told apart as in the run that was not cut.
const char kTimerChurn[] =
    "globals\ntimer keep = null\ntimer gone = null\ninteger n = 0\nendglobals\n"
    "function Tick takes nothing returns nothing\nset n = n + 1\n"
    "call TimerStart(keep, 0.2, false, function Tick)\nendfunction\n"
    "function Late takes nothing returns nothing\nset n = n + 100\nendfunction\n"
    "function main takes nothing returns nothing\nlocal integer i = 0\nset keep = CreateTimer()\n"
    "call TimerStart(keep, 0.2, false, function Tick)\nloop\nexitwhen i == 30\nset gone = CreateTimer()\n"
    "call TimerStart(gone, 0.1, false, function Late)\nif ModuloInteger(i, 3) != 0 then\ncall DestroyTimer(gone)\n"
    "endif\ncall TriggerSleepAction(0.1)\ncall BJDebugMsg(I2S(i) + \" \" + I2S(n))\nset i = i + 1\nendloop\n"
    "endfunction\n";

// Whole arrays given arrays of other types (and of their own), globals and
// locals, which then hold the type they were given.
const char kRetypedArrays[] =
    "globals\ninteger array c\nreal array h\nstring array s\nstring array t\ninteger array d\n"
    "location array l\nhandle array g\ninteger n = 0\nendglobals\n"
    "function Step takes nothing returns nothing\nset n = n + 1\nset c[5] = n\nset t[2] = t[2] + \"x\"\n"
    "call BJDebugMsg(R2S(c[1]) + \" \" + R2S(c[5]) + \" \" + I2S(h[2] / 2) + \" \" + t[2] + \" \" + "
    "R2S(GetLocationX(g[1])))\nendfunction\n"
    "function main takes nothing returns nothing\nlocal integer array la\nlocal real array lh\n"
    "set h[1] = 2.5\nset c = h\nset d[2] = 9\nset h = d\nset s[1] = \"one\"\nset t = s\n"
    "set l[1] = Location(1.5, 2.5)\nset g = l\nset lh[1] = 3.5\nset la = lh\n"
    "call TimerStart(CreateTimer(), 0.1, true, function Step)\ncall TriggerSleepAction(0.25)\n"
    "set la[2] = 7\ncall TriggerSleepAction(0.25)\ncall BJDebugMsg(R2S(la[1]) + \" \" + R2S(la[2]))\n"
    "endfunction\n";

// Handles through the return bug and GetHandleId: locations (blocks the
// runtime owns), units, players and function handles, before and after a
// thread waits (and a save is loaded in between). The removed location
// never goes through the return bug: the table would save it as a removed
// handle once and as null after a reload, and the resumed saves would
// differ in bytes though not in meaning.
const char kHandleIds[] =
    "globals\nlocation g = null\ninteger gid = 0\ninteger cid = 0\nhandle held = null\nboolexpr never = null\n"
    "endglobals\n"
    "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
    "function I2L takes integer i returns location\nreturn i\nreturn null\nendfunction\n"
    "function I2BE takes integer i returns boolexpr\nreturn i\nreturn null\nendfunction\n"
    "function Never takes nothing returns boolean\nreturn false\nendfunction\n"
    "function Later takes nothing returns nothing\nlocal integer fresh\nlocal trigger t = CreateTrigger()\n"
    "call TriggerSleepAction(1.0)\n"
    "call JhostDump(I2L(gid) == g)\ncall JhostDump(GetLocationX(I2L(gid)))\ncall JhostDump(GetHandleId(g) == gid)\n"
    "set fresh = H2I(Location(0, 0))\ncall JhostDump(fresh > gid and fresh > cid)\n"
    "call JhostDump(GetHandleId(Condition(function Later)) == cid)\n"
    "call JhostDump(held == Condition(function Later))\n"
    // A condition handed out before the wait (and a save loaded in it) is
    // still the function; a trigger passed as one is none.
    "call TriggerAddCondition(t, never)\ncall JhostDump(TriggerEvaluate(t))\n"
    "set t = CreateTrigger()\ncall TriggerAddCondition(t, I2BE(H2I(t)))\ncall JhostDump(TriggerEvaluate(t))\n"
    "endfunction\n"
    "function main takes nothing returns nothing\nlocal location a = Location(1, 2)\n"
    "local location b = Location(3, 4)\nlocal integer ia = H2I(a)\n"
    "local unit u = CreateUnit(Player(0), 'hfoo', 0, 0, 0)\n"
    "set g = Location(7, 8)\nset gid = H2I(g)\n"
    "call JhostDump(ia != 0 and gid != 0 and ia != gid)\ncall JhostDump(ia == GetHandleId(a))\n"
    "call JhostDump(H2I(b) != ia and H2I(b) != gid and H2I(u) != H2I(b))\n"
    "call JhostDump(I2L(ia) == a)\ncall JhostDump(I2L(H2I(b)) == b)\n"
    "call MoveLocation(I2L(ia), 5, 6)\ncall JhostDump(GetLocationX(a))\n"
    "call JhostDump(GetHandleId(Player(3)) - GetHandleId(Player(0)))\n"
    "set cid = GetHandleId(Condition(function Later))\nset held = Condition(function Later)\n"
    "call JhostDump(cid != 0 and cid == H2I(Condition(function Later)))\nset never = Condition(function Never)\n"
    "set a = Location(9, 9)\nset ia = GetHandleId(a)\ncall RemoveLocation(a)\n"
    "call JhostDump(GetHandleId(a) == ia)\ncall JhostDump(GetHandleId(null))\n"
    "call ExecuteFunc(\"Later\")\nendfunction\n";

// Thousands of locations beside short strings, whose blocks are a
// location's size too, made and given back interleaved: every location
// still held keeps its id, its string neighbours their texts.
const char kManyLocations[] =
    "globals\nstring array words\nlocation array spots\ninteger array ids\nendglobals\n"
    "function main takes nothing returns nothing\nlocal integer i = 0\nlocal integer bad = 0\n"
    "local integer n = 3000\n"
    "loop\nexitwhen i >= n\nset words[i] = I2S(i)\nset spots[i] = Location(i, 0)\n"
    "set ids[i] = GetHandleId(spots[i])\nif ids[i] == 0 then\nset bad = bad + 1\nendif\nset i = i + 1\nendloop\n"
    // Two of three go, strings and locations by turns.
    "set i = 0\nloop\nexitwhen i >= n\nif ModuloInteger(i, 3) != 0 then\nset words[i] = null\n"
    "call RemoveLocation(spots[i])\nset spots[i] = null\nendif\nset i = i + 1\nendloop\n"
    "set i = 0\nloop\nexitwhen i >= n\nif ModuloInteger(i, 3) == 0 and (GetHandleId(spots[i]) != ids[i] or "
    "words[i] != I2S(i) or GetLocationX(spots[i]) != i) then\nset bad = bad + 1\nendif\nset i = i + 1\nendloop\n"
    "call JhostDump(bad)\ncall JhostDump(GetHandleId(Location(1, 1)) > ids[n - 1])\nendfunction\n";

// jhost's save files, as the shared framing reads them.
const char kJhostMagic[] = "JHOSTSAV";
const uint32_t kJhostVersion = 3;

class JassHost : public ::testing::Test {
 protected:
  std::string Script(const std::string &name, const std::string &text) {
    std::string path = dir_ / name;
    gvn_test::WriteFile(path, text);
    return path;
  }
  RunResult Jhost(std::vector<std::string> args) { return gvn_test::Run("jhost", args); }
  TempDir dir_;
};

TEST_F(JassHost, LibraryNeedsOnlyLibcAndExportsExactlyItsInterface) {
  std::vector<std::string> libraries = gvn_test::NeededLibraries(gvn_test::BuildPath("libjass.so"));
  ASSERT_FALSE(libraries.empty());
  for (const std::string &library : libraries) {
    // A sanitizer build links the sanitizer runtimes as well.
    bool sanitizer = library.find("asan") != std::string::npos || library.find("ubsan") != std::string::npos;
    if (library != "libc.so.6" && !sanitizer) ADD_FAILURE() << "needs " << library;
  }
  RunResult dynamic = gvn_test::Run("/usr/bin/readelf", {"-d", gvn_test::BuildPath("libjass.so")});
  EXPECT_NE(dynamic.out.find("SYMBOLIC"), std::string::npos) << "linked without -Bsymbolic";

  RunResult symbols = gvn_test::Run("/usr/bin/readelf", {"--dyn-syms", "-W", gvn_test::BuildPath("libjass.so")});
  ASSERT_EQ(symbols.status, 0);
  std::set<std::string> functions, objects;
  std::istringstream lines(symbols.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
    if (ndx == "UND" || bind != "GLOBAL") continue;
    name = name.substr(0, name.find('@'));
    (type == "FUNC" ? functions : objects).insert(name);
  }
  std::ifstream map(std::string(GVN_SOURCE_DIR) + "/games/vidavazo-3/jass/jass.map");
  std::set<std::string> listed;
  std::string word;
  std::string map_line;
  while (std::getline(map, map_line)) {
    std::istringstream words(map_line);
    if (map_line.rfind("    ", 0) == 0 && words >> word && word.back() == ';' && word != "*;")
      listed.insert(word.substr(0, word.size() - 1));
  }
  EXPECT_EQ(functions.size(), 161u);
  EXPECT_EQ(objects.size(), 10u);
  std::set<std::string> exported = functions;
  exported.insert(objects.begin(), objects.end());
  EXPECT_EQ(exported, listed);
  for (const char *name : {"currentplayer", "currentunit", "currentenumunit", "currentenumplayer", "jass_types",
                           "jass_operators", "keywords", "function_keywords", "jass_parse_error", "token_writers"})
    EXPECT_TRUE(objects.count(name)) << name;
}

TEST_F(JassHost, HostNamesCannotReplaceTheLibrarysOwn) {
  RunResult probe = gvn_test::Run("jass_interpose_probe", {});
  EXPECT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out, "42\n");
  EXPECT_EQ(probe.err, "JASS runtime error: integer division by zero\n");
}

TEST_F(JassHost, StandardScriptsCheckClean) {
  REQUIRE_REFERENCE_SCRIPTS();
  RunResult result = Jhost({"check", kCommon, kBlizzard});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
}

TEST_F(JassHost, CheckPrintsRowsInLoadOrder) {
  std::string a = Script("a.j", "globals\ninteger shared = 1\nendglobals\nfunction helper takes integer x returns nothing\nendfunction\n");
  std::string b = Script("b.j",
                         "function main takes nothing returns nothing\ncall helper()\nset shared = 2\n"
                         "call nowhere()\nendfunction\nfunction helper takes nothing returns nothing\nendfunction\n");
  std::string c = Script("c.j", "function broken takes nothing returns nothing\nif x then\n");
  RunResult result = Jhost({"check", a, b, c});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, b + ":2: ARG_COUNT 'helper'\n" + b + ":4: UNDECLARED_IDENTIFIER 'nowhere'\n" + b +
                            ":6: REDEFINITION 'helper'\n" + c + ":3: endif expected at line 3\n");
  EXPECT_EQ(Jhost({"check", a}).status, 0);
  EXPECT_EQ(Jhost({"check", dir_ / "missing.j"}).status, 2);
}

// What is no script to check is said, with what stands there, and fails:
// a FIFO or a device never blocks or fills memory, a folder and an empty
// file do not pass as a clean script.
TEST_F(JassHost, CheckRefusesWhatIsNoScript) {
  std::string fifo = dir_ / "pipe.j", folder = dir_ / "folder.j", empty = Script("empty.j", "");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  gvn_test::MakeDirs(folder);
  const struct {
    std::string path, err;
  } cases[] = {
      {fifo, "jhost: cannot read " + fifo + ": it is a FIFO, not a regular file\n"},
      {"/dev/zero", "jhost: cannot read /dev/zero: it is a device, not a regular file\n"},
      {folder, "jhost: cannot read " + folder + ": it is a folder, not a regular file\n"},
      {empty, "jhost: " + empty + " is empty: there is no script to check\n"},
      {dir_ / "missing.j", "jhost: cannot read " + (dir_ / "missing.j") + ": " + strerror(ENOENT) + "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    RunResult result = Jhost({"check", c.path});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(JassHost, RunsBlizzardFunctions) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("war3map.j",
                           "globals\ninteger udg_count = 0\nendglobals\n"
                           "function Trig_Actions takes nothing returns nothing\nset udg_count = udg_count + 1\n"
                           "call BJDebugMsg(\"timer fired \" + I2S(udg_count))\nendfunction\n"
                           "function main takes nothing returns nothing\nlocal trigger t = CreateTrigger()\n"
                           "local location l = Location(3.0, 4.5)\n"
                           "call BJDebugMsg(\"max \" + I2S(IMaxBJ(3, 9)) + \" \" + R2S(RAbsBJ(-GetLocationY(l))))\n"
                           "call BJDebugMsg(I2S(ModuloInteger(-7, 5)) + \" \" + I2S(S2I(\"12\") * 2) + \" \" + R2S(S2R(\"2.5\")))\n"
                           "call TriggerRegisterTimerEventPeriodic(t, 0.25)\n"
                           "call TriggerAddAction(t, function Trig_Actions)\n"
                           "call RemoveLocation(l)\nendfunction\n");
  RunResult result = Jhost({"run", kCommon, kBlizzard, map, "--frames", "5", "--frame-ms", "100"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "max 9 4.500\n3 24 2.500\ntimer fired 1\ntimer fired 2\n");
  EXPECT_NE(result.err.find("jhost: live blocks after close: 0"), std::string::npos) << result.err;
}

TEST_F(JassHost, AnEditorStyleMapRunsConfigAndMain) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("war3map.j", kMeleeMap);
  RunResult check = Jhost({"check", kCommon, kBlizzard, map});
  EXPECT_EQ(check.status, 0) << check.out;
  RunResult result = Jhost({"run", kCommon, kBlizzard, map, "--frames", "30"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "melee\n");
  result = Jhost({"run", kCommon, kBlizzard, map, "--entry", "config", "--players", "0,1,2,3,4,5,6,7,8,9,10,11"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST_F(JassHost, LanesWithLiveSlotsZeroAndThree) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("lanes.j",
                           "globals\ninteger g = 0\nplayer local_player\nendglobals\n"
                           "function main takes nothing returns nothing\n"
                           "set local_player = GetLocalPlayer()\ncall JhostDump(local_player)\n"
                           "call JhostDump(GetLocalPlayer() == Player(0))\n"
                           "if GetLocalPlayer() == Player(0) then\nset g = 1\nelse\nset g = 2\n"
                           "call DisplayTextToPlayer(GetLocalPlayer(), 0, 0, \"only three\")\nendif\ncall JhostDump(g)\n"
                           "if GetLocalPlayer() == Player(0) then\nset g = 7\nelse\nset g = 7\nendif\ncall JhostDump(g)\n"
                           "call JhostDump(GetPlayerId(GetLocalPlayer()) * 10)\n"
                           "if GetLocalPlayer() == Player(3) or true then\ncall JhostDump(\"all\")\nendif\n"
                           "call DisplayTextToPlayer(GetLocalPlayer(), 0, 0, \"to each\")\n"
                           "call DisplayTextToPlayer(Player(3), 0, 0, \"to three\")\n"
                           "call DisplayTextToPlayer(Player(5), 0, 0, \"to nobody\")\n"
                           "endfunction\n");
  RunResult result = Jhost({"run", kCommon, kBlizzard, map, "--players", "0,3"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "dump [0] player 0\ndump [3] player 3\n"
            "dump [0] boolean true\ndump [3] boolean false\n"
            "only three\n"
            "dump [0] integer 1\ndump [3] integer 2\n"
            "dump integer 7\n"
            "dump [0] integer 0\ndump [3] integer 30\n"
            "dump string \"all\"\n"
            "to each\nto each\nto three\n");
  EXPECT_NE(result.err.find("JASS: JhostDump got a per-player argument and ran once per player"), std::string::npos)
      << result.err;

  // A single live player folds at once.
  result = Jhost({"run", kCommon, kBlizzard, map, "--players", "3"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "dump player 3\n");
}

TEST_F(JassHost, PerPlayerReturnAndLimits) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("ret.j",
                           "function pick takes nothing returns integer\n"
                           "if GetLocalPlayer() == Player(0) then\nreturn 1\nendif\nreturn 2\nendfunction\n"
                           "function main takes nothing returns nothing\ncall JhostDump(pick())\ncall JhostDump(pick())\n"
                           "endfunction\n");
  RunResult result = Jhost({"run", kCommon, map, "--players", "0,3"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "dump integer 1\ndump integer 1\n");
  size_t first = result.err.find("JASS: return inside a per-player branch ends the function for every player\n");
  EXPECT_NE(first, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("JASS: return", first + 1), std::string::npos) << "printed twice";
}

TEST_F(JassHost, RawcodeSwapsAndTheReturnBug) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("units.j",
                           "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
                           "function I2U takes integer i returns unit\nreturn i\nreturn null\nendfunction\n"
                           "function main takes nothing returns nothing\n"
                           "local unit u = CreateUnit(Player(0), 'hfoo', 0, 0, 0)\nlocal unit v = CreateUnit(Player(0), 5, 0, 0, 0)\n"
                           "call JhostDump(u)\ncall JhostDump(GetUnitTypeId(u) == 'hfoo')\ncall JhostDump(GetUnitTypeId(v))\n"
                           "call JhostDump(I2U(H2I(u)) == u)\ncall JhostDump(I2U(H2I(v)) == u)\nendfunction\n");
  RunResult result = Jhost({"run", kCommon, map});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string first = "dump unit #";
  ASSERT_EQ(result.out.rfind(first, 0), 0u) << result.out;
  size_t id_end = result.out.find(' ', first.size());
  ASSERT_NE(id_end, std::string::npos);
  EXPECT_EQ(result.out.substr(id_end), " hfoo\ndump boolean true\ndump integer 5\ndump boolean true\ndump boolean false\n");
}

TEST_F(JassHost, EveryHandleHasAnIdAndLocationsSurviveTheReturnBug) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("ids.j", kHandleIds);
  RunResult result = Jhost({"run", kCommon, kBlizzard, map, "--frames", "12"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "dump boolean true\ndump boolean true\ndump boolean true\ndump boolean true\ndump boolean true\n"
            "dump real 5.000\ndump integer 3\ndump boolean true\ndump boolean true\ndump integer 0\n"
            // after the wait
            "dump boolean true\ndump real 7.000\ndump boolean true\ndump boolean true\ndump boolean true\n"
            "dump boolean true\ndump boolean false\ndump boolean true\n");
  EXPECT_EQ(result.err.find("JASS return bug"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("jhost: live blocks after close: 0"), std::string::npos) << result.err;
}

TEST_F(JassHost, LocationsAmongManyBlocksOfTheirSizeKeepTheirIds) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("many.j", kManyLocations);
  RunResult result = Jhost({"run", kCommon, kBlizzard, map, "--frames", "2"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "dump integer 0\ndump boolean true\n");
  EXPECT_NE(result.err.find("jhost: live blocks after close: 0"), std::string::npos) << result.err;
}

// The string natives of common.j are real ones in jhost, not stubs.
TEST_F(JassHost, StringNativesWorkInScripts) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("text.j",
                           "function main takes nothing returns nothing\nlocal string s = \"name=Jaina;x=12\"\n"
                           "local integer i = 0\nloop\nexitwhen SubString(s, i, i + 1) == \";\" or i >= StringLength(s)\n"
                           "set i = i + 1\nendloop\ncall BJDebugMsg(StringCase(SubString(s, 5, i), true))\n"
                           "call BJDebugMsg(I2S(S2I(SubString(s, i + 3, 99)) * 2) + \" \" + I2S(StringLength(s)))\n"
                           "call BJDebugMsg(R2SW(2.5, 6, 2) + \"|\" + SubString(s, -4, 4) + \"|\" + SubString(s, 9, 3) + \"|\")\n"
                           "call BJDebugMsg(I2S(StringHash(\"A/b\") - StringHash(\"a\\\\B\")))\nendfunction\n");
  RunResult result = Jhost({"run", kCommon, kBlizzard, map});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "JAINA\n24 15\n  2.50|name||\n0\n");
}

// Where a recursion meets the stack's limit and how far loops get before the
// work limit ends them are what every script sees of the evaluator's steps:
// these numbers are the tree evaluator's.
TEST_F(JassHost, LimitsStrikeWhereTheTreeEvaluatorsDo) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script(
      "limits.j",
      "globals\ninteger d1 = 0\ninteger d2 = 0\ninteger d3 = 0\ninteger d4 = 0\ninteger n = 0\ninteger m = 0\n"
      "endglobals\n"
      "function Down takes integer k returns integer\nset d1 = k\nreturn Down(k + 1) + 1\nendfunction\n"
      "function Down2 takes integer k returns integer\nset d2 = k\nreturn 1 + (k * Down2(k + 1))\nendfunction\n"
      "function Add3 takes integer a, integer b, integer c returns integer\nreturn a + b + c\nendfunction\n"
      "function Down3 takes integer k returns integer\nset d3 = k\nreturn Add3(k, k + 1, Down3(k + 1) - 2)\n"
      "endfunction\n"
      // An argument that gives no value holds its place as a null.
      "function Nothing takes nothing returns nothing\nendfunction\n"
      "function Down4 takes integer k, integer z returns integer\nset d4 = k\nreturn Down4(k + 1, Nothing()) + 1\n"
      "endfunction\n"
      "function Spin takes nothing returns integer\nlocal integer i = 0\nlocal integer j\nloop\n"
      "exitwhen i >= 300000\nset j = 0\nloop\nexitwhen j >= 300000\nset m = m + 1\nset j = j + 1\nendloop\n"
      "set i = i + 1\nendloop\nreturn i\nendfunction\n"
      "function Threaded takes nothing returns nothing\nlocal integer i = 0\nlocal integer j\nloop\n"
      "exitwhen i >= 300000\nset j = 0\nloop\nexitwhen j >= 300000\nset n = n + (j - j)\nset n = n + 1\n"
      "set j = j + 1\nendloop\nset i = i + 1\nendloop\nendfunction\n"
      "function A takes nothing returns nothing\ncall Down(0)\nendfunction\n"
      "function B takes nothing returns nothing\ncall Down2(0)\nendfunction\n"
      "function C takes nothing returns nothing\ncall Down3(0)\nendfunction\n"
      "function D takes nothing returns nothing\ncall Down4(0, 0)\nendfunction\n"
      "function E takes nothing returns nothing\nlocal integer x = Spin() + 1\nendfunction\n"
      "function Show takes nothing returns nothing\ncall JhostDump(d1)\ncall JhostDump(d2)\ncall JhostDump(d3)\n"
      "call JhostDump(d4)\n"
      "call JhostDump(n)\ncall JhostDump(m)\nendfunction\n"
      "function main takes nothing returns nothing\ncall TimerStart(CreateTimer(), 0.1, false, function A)\n"
      "call TimerStart(CreateTimer(), 0.2, false, function B)\ncall TimerStart(CreateTimer(), 0.3, false, function C)\n"
      "call TimerStart(CreateTimer(), 0.4, false, function Threaded)\n"
      "call TimerStart(CreateTimer(), 0.5, false, function E)\n"
      "call TimerStart(CreateTimer(), 0.6, false, function D)\n"
      "call TimerStart(CreateTimer(), 0.7, false, function Show)\nendfunction\n");
  RunResult result = Jhost({"run", kCommon, map, "--frames", "8"});
  EXPECT_EQ(result.out, "dump integer 84\ndump integer 42\ndump integer 42\ndump integer 63\ndump integer 1052628\n"
                        "dump integer 1538454\n");
  EXPECT_NE(result.err.find("script ran too long in Threaded"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("script ran too long in Spin"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("live blocks after close: 0"), std::string::npos) << result.err;
}

TEST_F(JassHost, HostileScriptsEndInAnError) {
  REQUIRE_REFERENCE_SCRIPTS();
  struct Case {
    const char *name;
    std::string text;
    const char *error;
    bool blizzard = false;  // also loads Blizzard.j
  } cases[] = {
      {"recursion", "function main takes nothing returns nothing\ncall main()\nendfunction\n", "stack overflow"},
      // Calls made from expressions hold their parameters when the error
      // ends the thread.
      {"recursion in an expression",
       "function f takes integer n returns integer\nreturn f(n + 1) + 1\nendfunction\n"
       "function main takes nothing returns nothing\ncall f(0)\nendfunction\n",
       "stack overflow"},
      {"modulo by zero",
       "function main takes nothing returns nothing\nlocal integer x = ModuloInteger(5, 0)\nendfunction\n",
       "integer division by zero", true},
      {"failing condition",
       "function c takes nothing returns boolean\nreturn ModuloInteger(5, 0) == 0\nendfunction\n"
       "function main takes nothing returns nothing\nlocal trigger t = CreateTrigger()\n"
       "call TriggerAddCondition(t, Condition(function c))\ncall ConditionalTriggerExecute(t)\n"
       "call BJDebugMsg(\"went on\")\nendfunction\n",
       "integer division by zero", true},
      {"parens", "function main takes nothing returns nothing\nset x = " + std::string(10000, '(') + "\nendfunction\n",
       "nesting too deep"},
      {"zero", "function main takes nothing returns nothing\ncall I2S(1 / (2 - 2))\nendfunction\n",
       "integer division by zero"},
      {"forever", "function main takes nothing returns nothing\nloop\nendloop\nendfunction\n",
       "loop iteration limit reached in main"},
      {"execute", "function main takes nothing returns nothing\ncall ExecuteFunc(\"main\")\nendfunction\n",
       "script threads nested too deeply"},
      {"trigger", "globals\ntrigger t = CreateTrigger()\nendglobals\nfunction a takes nothing returns nothing\n"
                  "call TriggerExecute(t)\nendfunction\nfunction main takes nothing returns nothing\n"
                  "call TriggerAddAction(t, function a)\ncall TriggerExecute(t)\nendfunction\n",
       "script threads nested too deeply"},
      {"nested loops", "function main takes nothing returns nothing\nlocal integer i = 0\nlocal integer j\nloop\n"
                       "exitwhen i >= 300000\nset j = 0\nloop\nexitwhen j >= 300000\nset j = j + 1\nendloop\n"
                       "set i = i + 1\nendloop\nendfunction\n",
       "script ran too long in main"},
      {"growing string", "globals\nstring s = \"x\"\nendglobals\nfunction main takes nothing returns nothing\nloop\n"
                         "set s = s + s + \"abcdefghij\"\nendloop\nendfunction\n",
       "string too long"},
      {"bad handles", "function main takes nothing returns nothing\ncall GetLocationX(CreateTrigger())\n"
                      "call GetUnitTypeId(null)\ncall RemoveLocation(null)\ncall I2S(1 / 0)\nendfunction\n",
       "integer division by zero"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Script(std::string(c.name) + ".j", c.text);
    std::vector<std::string> args = {"run", kCommon};
    if (c.blizzard) args.push_back(kBlizzard);
    args.push_back(path);
    RunResult result = Jhost(args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("live blocks after close: 0"), std::string::npos) << result.err;
  }
}

TEST_F(JassHost, RunReportsBadArguments) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("m.j", "function config takes nothing returns nothing\ncall Emit()\nendfunction\n");
  EXPECT_EQ(Jhost({"run"}).status, 2);
  EXPECT_EQ(Jhost({"run", map, "--players", "0,28"}).status, 2);
  EXPECT_EQ(Jhost({"run", map, "--frames", "x"}).status, 2);
  RunResult result = Jhost({"run", map});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("jhost: no function main"), std::string::npos);
  result = Jhost({"run", kCommon, map, "--entry", "config"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("unknown function: Emit"), std::string::npos) << result.err;
  EXPECT_EQ(Jhost({"run", dir_ / "nothere.j"}).status, 1);
  // Relative names are read from the files folder.
  result = Jhost({"run", "--files", std::string(GVN_FIXTURES_DIR) + "/jass", "common.j", map, "--entry", "config"});
  EXPECT_NE(result.err.find("unknown function: Emit"), std::string::npos) << result.err;
  EXPECT_EQ(Jhost({"bogus"}).status, 2);
}

// Each evaluator named on the command line runs, and they agree: the same
// output and the same save, and a save one makes resumes under another.
TEST_F(JassHost, EachEvaluatorCanBeNamedAndTheyAgree) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("clockwork.j", kClockwork);
  std::string first_out, first_bytes;
  for (const char *evaluator : {"tree", "prepared", "flat"}) {
    SCOPED_TRACE(evaluator);
    std::string save = dir_ / (std::string(evaluator) + ".sav");
    RunResult run = Jhost({"run", kCommon, kBlizzard, map, "--evaluator", evaluator, "--frames", "12", "--save-at",
                           "12", save});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string bytes;
    ASSERT_TRUE(gvn_test::ReadFile(save, &bytes));
    if (first_out.empty()) {
      first_out = run.out;
      first_bytes = bytes;
      ASSERT_FALSE(first_out.empty());
    }
    EXPECT_EQ(run.out, first_out);
    EXPECT_TRUE(bytes == first_bytes) << "another evaluator saved other bytes";
  }
  RunResult from_tree = Jhost({"run", kCommon, kBlizzard, map, "--evaluator", "flat", "--load", dir_ / "tree.sav",
                               "--frames", "30"});
  RunResult from_flat = Jhost({"run", kCommon, kBlizzard, map, "--evaluator", "tree", "--load", dir_ / "flat.sav",
                               "--frames", "30"});
  EXPECT_EQ(from_tree.status, 0) << from_tree.err;
  EXPECT_EQ(from_tree.out, from_flat.out);
  EXPECT_FALSE(from_tree.out.empty());

  RunResult bad = Jhost({"run", map, "--evaluator", "fast"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("jhost: bad evaluator fast (tree, prepared or flat)"), std::string::npos) << bad.err;
  // The runtime reads the choice from the environment and says when it
  // names none of its evaluators.
  gvn_test::RunOptions options;
  options.env = {"GVN_JASS_EVALUATOR=fast"};
  RunResult told = gvn_test::Run("jhost", {"run", kCommon, kBlizzard, map, "--frames", "12"}, options);
  EXPECT_EQ(told.out, first_out);
  EXPECT_NE(told.err.find("JASS: GVN_JASS_EVALUATOR is \"fast\", none of tree, prepared and flat; flat runs"),
            std::string::npos)
      << told.err;
}

TEST_F(JassHost, GlobalChangesAreReported) {
  std::string map = Script("g.j",
                           "globals\ninteger g = 0\nreal r = 1\ninteger array a\nendglobals\n"
                           "function main takes nothing returns nothing\nset g = 5\nset g = 5\nset r = r * 2\n"
                           "set a[1] = 3\nendfunction\n");
  RunResult result = Jhost({"run", map, "--trace-globals"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "global g 0 -> 5\nglobal g 5 -> 5\nglobal r 1 -> 2\n");
}

TEST_F(JassHost, TimersTriggersAndWaitsRunOnTheClock) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("clockwork.j", kClockwork);
  RunResult result = Jhost({"run", kCommon, kBlizzard, map, "--frames", "30"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "main done\nexpired 1\nexpired 3\nexpired 5\nperiodic 5 x 10.000 on 1215324524\ncount 1 at 5\nlater\n"
            "expired 7\nexpired 9\ncount 2 at 9\nafter expiry 10\nexpired 11\nafter expiry 12\nexpired 13\n"
            "after expiry 14\ncount 3 at 14\nexpired 15\nperiodic 15 x 30.000 on 1215324524\ncount 1 at 15\n"
            "after expiry 16\nexpired 17\nafter expiry 18\nexpired 19\ncount 2 at 19\nafter expiry 20\n"
            "expired 21\nafter expiry 22\nexpired 23\nafter expiry 24\ncount 3 at 24\nclock stopped\n"
            "periodic 25 x 10.000 on 1215324524\ncount 1 at 25\nafter expiry 25\nafter expiry 25\ncount 2 at 25\n");
}

// A run of N frames against a run to F that saves, and a new process that
// loads the save and runs N - F frames: the same output line for line, and
// saves written again byte for byte.
TEST_F(JassHost, SavedRunsResumeWithTheSameOutputAndBytes) {
  REQUIRE_REFERENCE_SCRIPTS();
  struct Map {
    std::string path;
    std::vector<std::string> scripts;
    int frames;
    std::vector<int> cuts;
  } maps[] = {
      {Script("clockwork.j", kClockwork), {}, 60, {0, 17, 59}},
      {Script("war3map.j", kMeleeMap), {}, 300, {150}},
      {Script("ids.j", kHandleIds), {}, 14, {0, 5}},
      {Script("churn.j", kTimerChurn), {}, 34, {4, 13, 22}},
      {Script("retyped.j", kRetypedArrays), {}, 9, {1, 2, 4, 6}},
  };
  for (Map &m : maps) {
    SCOPED_TRACE(m.path);
    std::vector<std::string> base = {"run", kCommon, kBlizzard, m.path};
    auto with = [&](std::vector<std::string> extra) {
      std::vector<std::string> args = base;
      args.insert(args.end(), extra.begin(), extra.end());
      return Jhost(args);
    };
    std::string whole_save = dir_ / "whole.sav";
    RunResult whole = with({"--frames", std::to_string(m.frames), "--save-at", std::to_string(m.frames), whole_save});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::string whole_bytes;
    ASSERT_TRUE(gvn_test::ReadFile(whole_save, &whole_bytes));
    for (int cut : m.cuts) {
      SCOPED_TRACE(cut);
      std::string first_save = dir_ / ("cut" + std::to_string(cut) + ".sav");
      std::string last_save = dir_ / ("end" + std::to_string(cut) + ".sav");
      std::string again_save = dir_ / ("again" + std::to_string(cut) + ".sav");
      RunResult first = with({"--frames", std::to_string(cut), "--save-at", std::to_string(cut), first_save});
      ASSERT_EQ(first.status, 0) << first.err;
      int rest = m.frames - cut;
      RunResult second =
          with({"--load", first_save, "--frames", std::to_string(rest), "--save-at", std::to_string(rest), last_save});
      ASSERT_EQ(second.status, 0) << second.err;
      EXPECT_EQ(first.out + second.out, whole.out);
      std::string bytes;
      ASSERT_TRUE(gvn_test::ReadFile(last_save, &bytes));
      EXPECT_TRUE(bytes == whole_bytes) << "the save at the end differs from the uninterrupted run's";
      RunResult again = with({"--load", first_save, "--frames", "0", "--save-at", "0", again_save});
      ASSERT_EQ(again.status, 0) << again.err;
      std::string saved, resaved;
      ASSERT_TRUE(gvn_test::ReadFile(first_save, &saved));
      ASSERT_TRUE(gvn_test::ReadFile(again_save, &resaved));
      EXPECT_TRUE(saved == resaved) << "a loaded state saves to other bytes";
    }
  }
}

// A save damaged anywhere is refused before any of it is read: every byte
// flipped, every 4 bytes overwritten and every cut of a real save fail the
// framing's check that jhost's loader makes first (in-process: a process per
// copy would take minutes), and a sample of them, run for real, ends with a
// message, no output and nothing left behind.
TEST_F(JassHost, DamagedOrForeignSavesAreRefused) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("clockwork.j", kClockwork);
  std::string save = dir_ / "run.sav";
  ASSERT_EQ(Jhost({"run", kCommon, kBlizzard, map, "--frames", "12", "--save-at", "12", save}).status, 0);
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(save, &bytes));
  std::string_view payload;
  ASSERT_EQ(jh_save_unframe(kJhostMagic, kJhostVersion, bytes, &payload), JH_SAVE_OK);
  auto refused = [&](std::string_view copy) {
    std::string_view out;
    return jh_save_unframe(kJhostMagic, kJhostVersion, copy, &out) != JH_SAVE_OK;
  };
  std::string copy = bytes;
  size_t accepted = 0;
  for (size_t at = 0; at < copy.size(); at++) {
    copy[at] = (char)(copy[at] ^ 0xff);
    accepted += !refused(copy);
    copy[at] = bytes[at];
  }
  for (size_t at = 0; at + 4 <= copy.size(); at++) {
    for (int k = 0; k < 4; k++) copy[at + k] = (char)(copy[at + k] ^ (0x21 + k));
    accepted += !refused(copy);
    memcpy(copy.data() + at, bytes.data() + at, 4);
  }
  for (size_t cut = 0; cut < bytes.size(); cut++) accepted += !refused(std::string_view(bytes).substr(0, cut));
  EXPECT_EQ(accepted, 0u) << "damaged copies read as whole";

  auto load = [&](const std::string &file, const std::string &script) {
    return Jhost({"run", kCommon, kBlizzard, script, "--load", file, "--frames", "5"});
  };
  struct Damage {
    const char *what;
    std::string bytes;
    const char *message;
  };
  auto flipped = [&](size_t at) {
    std::string b = bytes;
    b[at] = (char)(b[at] ^ 0x5a);
    return b;
  };
  std::string overwritten = bytes;
  memcpy(overwritten.data() + bytes.size() / 2, "\x07\x00\x00\x00", 4);
  std::vector<Damage> damages = {
      {"magic", flipped(0), "is no jhost save"},
      {"version", flipped(8), "its checksum does not match"},
      {"length", flipped(13), "cut short or lengthened"},
      {"checksum", flipped(19), "its checksum does not match"},
      {"host objects", flipped(40), "its checksum does not match"},
      {"script state", flipped(bytes.size() / 2), "its checksum does not match"},
      {"last byte", flipped(bytes.size() - 1), "its checksum does not match"},
      {"overwritten", overwritten, "its checksum does not match"},
      {"empty", "", "cut short or lengthened"},
      {"inside the header", bytes.substr(0, 6), "cut short or lengthened"},
      {"header only", bytes.substr(0, 20), "cut short or lengthened"},
      {"half", bytes.substr(0, bytes.size() / 2), "cut short or lengthened"},
      {"one byte short", bytes.substr(0, bytes.size() - 1), "cut short or lengthened"},
      {"one byte more", bytes + "x", "cut short or lengthened"},
      {"unframed", bytes.substr(20), "is no jhost save"},
      {"other version", jh_save_frame(kJhostMagic, kJhostVersion + 1, payload),
       "was saved in format 4; this jhost reads format 3"},
  };
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    std::string damaged = dir_ / "damaged.sav";
    gvn_test::WriteFile(damaged, d.bytes);
    RunResult result = load(damaged, map);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(d.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("live blocks after close: 0"), std::string::npos) << result.err;
  }
  std::string other = Script("other.j", std::string(kClockwork) + "function Extra takes nothing returns nothing\nendfunction\n");
  RunResult result = load(save, other);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("JASS snapshot: saved with other scripts than the ones loaded"), std::string::npos)
      << result.err;
  result = load(dir_ / "missing.sav", map);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot read"), std::string::npos) << result.err;
}

// A thread waiting inside a function its if condition calls saves too, and
// a new process loading it runs on as an unbroken run does.
TEST_F(JassHost, AThreadWaitingInAnIfConditionSavesAndResumes) {
  REQUIRE_REFERENCE_SCRIPTS();
  std::string map = Script("wait.j",
                           "function Slow takes nothing returns boolean\ncall TriggerSleepAction(1.0)\nreturn true\n"
                           "endfunction\nfunction main takes nothing returns nothing\nif Slow() then\n"
                           "call BJDebugMsg(\"done\")\nendif\nendfunction\n");
  std::string save = dir_ / "wait.sav";
  RunResult first = Jhost({"run", kCommon, kBlizzard, map, "--frames", "3", "--save-at", "3", save});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "");
  RunResult second = Jhost({"run", kCommon, kBlizzard, map, "--load", save, "--frames", "17"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "done\n");
}

}  // namespace
