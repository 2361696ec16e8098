// Functions run as prepared code: names resolved once must still mean what
// they mean on every use, and what a script sees (values, the stack's
// depth, the work it may do, messages) is what the tree evaluator gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/jass_test_host.h"

using jass_test::JassTest;
using Strings = std::vector<std::string>;

namespace {

jass_test::Recorded &rec() { return jass_test::recorded; }

// Loads more script text while a call runs (a native can do that).
jass_state_t *loading_state;
int Declare(jass_state_t *state, const char *) {
  char text[] = "globals\ninteger g = 99\nendglobals\n";
  jass_dobuffer(loading_state ? loading_state : state, text);
  return 0;
}

int LocalPlayer(jass_state_t *state, const char *) { return jass_pushlocalplayer(state); }

// Declares g anew when its argument is 1; returns 0.
int DeclareWhen(jass_state_t *state, const char *) {
  if (jass_checkinteger(state, 1) == 1) {
    char text[] = "globals\ninteger g = 99\nendglobals\n";
    jass_dobuffer(state, text);
  }
  return jass_pushinteger(state, 0);
}

TEST_F(JassTest, AnIndexIsEvaluatedOnce) {
  // A call in an index ran twice, so the element assigned was the second
  // answer's and the call's own effects doubled.
  ASSERT_TRUE(Load(
      "globals\ninteger count = 0\ninteger array a\nendglobals\n"
      "function next takes nothing returns integer\nset count = count + 1\nreturn count\nendfunction\n"
      "function run takes nothing returns nothing\nset a[next()] = 10\ncall Emit(count, a[1], a[2])\n"
      "call Emit(a[next() - 1], count)\nendfunction\n"));
  Call("run");
  EXPECT_EQ(rec().emitted, (Strings{"integer 1, integer 10, integer 0", "integer 10, integer 2"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, NamesMeanWhatTheyMeanWhereTheyAreUsed) {
  ASSERT_TRUE(Load(
      "globals\ninteger x = 5\ninteger n = 8\nendglobals\n"
      // A local read before its declaration is the global of that name.
      "function before takes nothing returns nothing\ncall Emit(x)\nlocal integer x = 7\ncall Emit(x)\n"
      "set x = x + 1\ncall Emit(x)\nendfunction\n"
      // The first parameter of a name is the one found; a local of a
      // parameter's name is that parameter.
      "function twice takes integer n, integer n returns integer\nreturn n\nendfunction\n"
      "function shadow takes integer n returns integer\nlocal integer n = n + 1\nreturn n\nendfunction\n"
      // A local declared in a loop is declared again on every pass.
      "function again takes nothing returns integer\nlocal integer i = 0\nlocal integer sum = 0\nloop\n"
      "exitwhen i == 3\nlocal integer k\ncall Emit(k)\nset k = i\nset sum = sum + k\nset i = i + 1\nendloop\n"
      "return sum\nendfunction\n"
      "function run takes nothing returns nothing\ncall before()\ncall Emit(twice(1, 2), shadow(4), n)\n"
      "call Emit(again())\nendfunction\n"));
  Call("run");
  EXPECT_EQ(rec().emitted, (Strings{"integer 5", "integer 7", "integer 8", "integer 1, integer 5, integer 8",
                                    "integer null", "integer null", "integer null", "integer 3"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, ADeclarationMadeDuringACallIsSeenAfterIt) {
  jass_test::InstallHost({{"Declare", Declare}});
  loading_state = nullptr;
  ASSERT_TRUE(Load(
      "globals\ninteger g = 1\nendglobals\n"
      "function show takes nothing returns nothing\ncall Emit(g)\nendfunction\n"
      "function run takes nothing returns nothing\nlocal integer i = 0\ncall Emit(g)\ncall Declare()\ncall Emit(g)\n"
      "loop\nexitwhen i == 2\ncall show()\nset i = i + 1\nendloop\nendfunction\n"));
  Call("run");
  EXPECT_EQ(rec().emitted, (Strings{"integer 1", "integer 99", "integer 99", "integer 99"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, ADeclarationMadeInAStatementIsSeenByTheCallsAfterIt) {
  // The call of show was made once before the declaration: what its name
  // resolved to then must not be run again once g means another variable.
  jass_test::InstallHost({{"DeclareWhen", DeclareWhen}});
  ASSERT_TRUE(Load(
      "globals\ninteger g = 1\nendglobals\n"
      "function show takes nothing returns integer\nreturn g\nendfunction\n"
      "function run takes integer k returns nothing\ncall Emit(DeclareWhen(k) + show())\nendfunction\n"));
  for (int k : {0, 1}) {
    jass_pushfunction(state, jass_functionbyname(state, "run"));
    jass_pushinteger(state, k);
    jass_call(state, 1);
  }
  EXPECT_EQ(rec().emitted, (Strings{"integer 1", "integer 99"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, ANullLocalTakesAValueMadeFromItself) {
  // Reading the null made the locals variables while the value was being
  // computed, and the value went to the place they had left.
  ASSERT_TRUE(Load(
      "function count takes nothing returns integer\nlocal integer x\nlocal real r\nset x = x + 1\n"
      "set r = r - x\ncall Emit(x, r)\nreturn x\nendfunction\n"
      "function run takes nothing returns nothing\ncall Emit(count())\nendfunction\n"));
  Call("run");
  EXPECT_EQ(rec().emitted, (Strings{"integer 1, real -1", "integer 1"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, FlatCodeMeetsTheLimitsWhereTheTreeEvaluatorDoes) {
  // Functions of integers only, called as functions and as script threads'
  // loops: how deep a recursion gets, what a loop has done when the work
  // limit or the pass limit ends it, and what was set before an error are
  // what the tree evaluator makes of them (these numbers are its own).
  ASSERT_TRUE(Load(
      "globals\n"
      "  integer depth = 0\n"
      "  integer count = 0\n"
      "  integer passes = 0\n"
      "  real r = 0\n"
      "endglobals\n"
      "function Deep takes integer k, integer a, integer b returns integer\n"
      "  set depth = k\n"
      "  return Deep(k + 1, a * 2, b) + a\n"
      "endfunction\n"
      "function Busy takes integer n returns integer\n"
      "  local integer i = 0\n"
      "  local integer j\n"
      "  local integer c = 0\n"
      "  loop\n"
      "    exitwhen i > n\n"
      "    set j = 0\n"
      "    loop\n"
      "      exitwhen j > 1000\n"
      "      set c = c + 1\n"
      "      set j = j + 1\n"
      "    endloop\n"
      "    set count = c\n"
      "    set i = i + 1\n"
      "  endloop\n"
      "  return i\n"
      "endfunction\n"
      "function Quiet takes integer n returns integer\n"
      "  local integer i = 0\n"
      "  local integer j = 0\n"
      "  loop\n"
      "    set j = 0\n"
      "    loop\n"
      "      set j = j + 1\n"
      "      exitwhen j > 299999\n"
      "    endloop\n"
      "    set i = i + 1\n"
      "    set passes = i\n"
      "  endloop\n"
      "  return i\n"
      "endfunction\n"
      "function Split takes integer n returns integer\n"
      "  set count = n\n"
      "  set r = n / (n - n)\n"
      "  return 1\n"
      "endfunction\n"
      "function Forever takes nothing returns integer\n"
      "  local integer i = 0\n"
      "  loop\n"
      "    set i = i + 1\n"
      "    if i - (i / 1000) * 1000 == 0 then\n"
      "      set passes = i\n"
      "    endif\n"
      "  endloop\n"
      "  return i\n"
      "endfunction\n"
      "function ThreadLoop takes nothing returns nothing\n"
      "  local integer i = 0\n"
      "  local integer k = 0\n"
      "  loop\n"
      "    set i = i + 1\n"
      "    if i > 5 then\n"
      "      set k = k + 1\n"
      "      exitwhen k > 250000\n"
      "    endif\n"
      "  endloop\n"
      "  set passes = i\n"
      "  set count = k\n"
      "  loop\n"
      "    set k = k + 1\n"
      "    if k > 400000 then\n"
      "      set i = i + 1\n"
      "    endif\n"
      "    if k - (k / 1000) * 1000 == 0 then\n"
      "      set count = k\n"
      "      set r = i\n"
      "    endif\n"
      "  endloop\n"
      "endfunction\n"
      "function RunDeep takes nothing returns nothing\n"
      "  call Emit(Deep(0, 1, 2) + 1)\n"
      "endfunction\n"
      "function RunBusy takes nothing returns nothing\n"
      "  set count = 0\n"
      "  call Emit(Busy(100000))\n"
      "endfunction\n"
      "function RunQuiet takes nothing returns nothing\n"
      "  set passes = 0\n"
      "  call Emit(Quiet(0))\n"
      "endfunction\n"
      "function RunSplit takes nothing returns nothing\n"
      "  call Emit(Split(7))\n"
      "endfunction\n"
      "function RunForever takes nothing returns nothing\n"
      "  set passes = 0\n"
      "  call Emit(Forever())\n"
      "endfunction\n"
      "function Globals takes nothing returns nothing\n"
      "  call Emit(depth, count, passes, r)\n"
      "endfunction\n"));
  auto run = [&](const char *name, bool thread) {
    if (thread) {
      ASSERT_NE(jass_startcoroutinebyname(state, name), nullptr);
      jass_runevents(state);
    } else {
      Call(name);
    }
    jass_rterror_clear(state);
    Call("Globals");
  };
  run("RunDeep", false);
  run("RunBusy", false);
  run("RunQuiet", false);
  run("RunSplit", false);
  run("RunForever", false);
  run("ThreadLoop", true);
  run("RunBusy", true);
  EXPECT_EQ(rec().emitted,
            (Strings{"integer 49, integer 0, integer 0, real 0", "integer 49, integer 1535534, integer 0, real 0",
                     "integer 49, integer 1535534, integer 7, real 0", "integer 49, integer 7, integer 7, real 0",
                     "integer 49, integer 7, integer 300000, real 0",
                     "integer 49, integer 550000, integer 250006, real 400006",
                     "integer 49, integer 1535534, integer 250006, real 400006"}));
  EXPECT_EQ(rec().errors,
            (Strings{"stack overflow", "script ran too long in Busy; thread ended",
                     "script ran too long in Quiet; thread ended", "integer division by zero",
                     "loop iteration limit reached in Forever; thread ended like retail's op limit",
                     "loop iteration limit reached in ThreadLoop; thread ended like retail's op limit",
                     "script ran too long in Busy; thread ended"}));
}

TEST_F(JassTest, AThreadKeepsTheNamesOfWhenItStarted) {
  // A thread's state is a copy of the root: a global declared after it
  // started hides nothing from it, nor from what it calls.
  ASSERT_TRUE(Load(
      "globals\ninteger g = 1\nendglobals\n"
      "function show takes nothing returns integer\nreturn g\nendfunction\n"
      "function act takes nothing returns nothing\ncall Emit(g, show())\nendfunction\n"));
  ASSERT_NE(jass_startcoroutinebyname(state, "act"), nullptr);
  ASSERT_TRUE(Load("globals\ninteger g = 99\nendglobals\n"));
  jass_runevents(state);
  EXPECT_EQ(rec().emitted, (Strings{"integer 1, integer 1"}));
  EXPECT_EQ(Call("show"), Strings{"integer 99"});
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, LocalsDeclaredInAPerPlayerBranchAreSeenAfterIt) {
  jass_test::InstallHost({{"LocalPlayer", LocalPlayer}}, true);
  rec().live_slots = (1u << 0) | (1u << 3);
  ASSERT_TRUE(Load(
      "globals\ninteger y = 5\nendglobals\n"
      "function run takes player p returns nothing\nif LocalPlayer() == p then\nlocal integer y = 1\nendif\n"
      "call Emit(y)\nset y = y + 1\ncall Emit(y)\nendfunction\n"));
  jass_pushfunction(state, jass_functionbyname(state, "run"));
  jass_pushlighthandle(state, &jass_test::players[0], "player");
  jass_call(state, 1);
  EXPECT_EQ(rec().emitted, (Strings{"integer 1", "integer 2"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, ArgumentsAndResultsConvertAsCopiesDo) {
  ASSERT_TRUE(Load(
      "function conv takes integer i, real f, boolean q returns real\nlocal integer k = 3.5\nlocal real z = 2\n"
      "local boolean b = 257\ncall Emit(i, f, q, k, z, b)\nset k = true\nset z = false\ncall Emit(k, z)\n"
      "return i\nendfunction\n"
      "function none takes nothing returns integer\nreturn\nendfunction\n"
      "function some takes integer n returns integer\nif n > 2 then\nreturn n\nendif\nendfunction\n"
      "function run takes nothing returns nothing\ncall Emit(conv(2.5, 3, 1), none(), some(1), some(5))\n"
      "call Emit(7 / 2, -7 / 2, 7 / 2.0, 1 == 1.0, 0.0 == -0.0, true == 1, null == false, null == 0)\n"
      "call Emit(-2147483648 / -1, 2147483647 + 1, not 0, not 2.5, -true, 3 < 2.5, 1 + true, \"a\" + 1)\n"
      "endfunction\n"));
  Call("run");
  EXPECT_EQ(rec().emitted,
            (Strings{"integer 1075838976, real 3, boolean true, integer 1080033280, real 2, boolean true",
                     "integer 1, real 0",
                     // A result keeps its own type; no result is an argument's null.
                     "integer 1075838976, handle null, handle null, integer 5",
                     "integer 3, integer -3, real 3.5, boolean true, boolean false, boolean false, boolean true, "
                     "boolean false",
                     "integer -2147483648, integer -2147483648, boolean true, boolean false, real -1, boolean false, "
                     "real 2, real 1"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, StringsJoinAsTheOperatorJoinsThem) {
  // A local read in place of its copy, a global that the right operand
  // changes, escapes left as they are in every result, and the length limit.
  ASSERT_TRUE(Load(
      "globals\nstring g = \"G\"\nendglobals\n"
      "function none takes nothing returns nothing\nendfunction\n"
      "function change takes nothing returns string\nset g = \"changed\"\nreturn \"r\"\nendfunction\n"
      "function run takes string a returns nothing\nlocal string s = a\n"
      "call Emit(s + \"\\\\\" + \"\\\"q\", s + 5, s + none(), g + change(), s + s + s)\n"
      "loop\nset s = s + s\nendloop\nendfunction\n"));
  jass_pushfunction(state, jass_functionbyname(state, "run"));
  jass_pushstring(state, "a");
  jass_call(state, 1);
  // The script's "\\" is one backslash and "\"q" is "q: joined to a they
  // make a\"q, and stay so.
  EXPECT_EQ(rec().emitted, (Strings{"string \"a\\\"q\", real 5, real 0, string \"Gr\", string \"aaa\""}));
  EXPECT_EQ(Error(), "string too long");
}

}  // namespace

TEST_F(JassTest, SumsAndProductsOfTwoNaNsAreTheRightOperands) {
  // With both operands NaN the processor gives the first one's; the tree
  // evaluator's operators gave the right one's and prepared and flat code
  // the left one's, so a sum's sign depended on which evaluator ran it.
  // Light runs as flat code, Heavy (it keeps a string) as prepared code;
  // the answers are the tree evaluator's.
  const char *body =
      "  local real inf = big * big\n"
      "  local real a = inf - inf\n"
      "  local real b = -a\n"
      "  set g = a + b\n"
      "  set h = b * a\n"
      "  return (a + b) - (b + a) * 0 + (a * b) * (b * a)\n"
      "endfunction\n";
  ASSERT_TRUE(Load(std::string("globals\n  real g = 0\n  real h = 0\n  constant real B = 100000000000000000000000000000000000000.\nendglobals\n") +
                   "function Light takes real big returns real\n" + body +
                   "function Heavy takes real big returns real\n  local string s = \"s\"\n" + body +
                   "function run takes nothing returns nothing\n"
                   "  call Emit(Light(B), g, h, Light(B) + Light(B))\n"
                   "  call Emit(Heavy(B), g, h, Heavy(B) + Heavy(B))\n"
                   "endfunction\n"));
  Call("run");
  EXPECT_EQ(rec().emitted,
            (Strings{"real -nan, real nan, real -nan, real -nan", "real -nan, real nan, real -nan, real -nan"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, AnOperatorOverACallOverflowsTheStackWhereTheTreeEvaluatorDoes) {
  // Near the stack's end the tree evaluator overflows in an operator's own
  // frame (its function, operands and result); prepared code computed the
  // value in place and went one call deeper, so a script thread's recursion
  // ran one statement more before the error. The number is the tree's.
  ASSERT_TRUE(Load(
      "globals\n  integer dep = 0\nendglobals\n"
      "function Id takes integer n returns integer\n  return n\nendfunction\n"
      "function Down takes nothing returns integer\n"
      "  if ((true or (Down() >= 1)) == false) then\n"
      "  endif\n"
      "  set dep = dep - 1\n"
      "  return Id(Down())\n"
      "endfunction\n"
      "function Show takes nothing returns nothing\n  call Emit(dep)\nendfunction\n"));
  ASSERT_NE(jass_startcoroutinebyname(state, "Down"), nullptr);
  jass_runevents(state);
  jass_rterror_clear(state);
  Call("Show");
  EXPECT_EQ(rec().emitted, (Strings{"integer -126"}));
  EXPECT_EQ(rec().errors, (Strings{"stack overflow"}));
}
