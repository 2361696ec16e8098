// Script threads and triggers through scripts loaded into a state of the
// counting host, with its clock moved by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jass/jass_test_host.h"

using jass_test::JassTest;
using Strings = std::vector<std::string>;

namespace {

jass_test::Recorded &rec() { return jass_test::recorded; }

// The runtime's choice of evaluator, put back as it was however the test
// that changes it ends.
struct EvaluatorSwitch {
  EvaluatorSwitch() : had(getenv("GVN_JASS_EVALUATOR") != nullptr), before(had ? getenv("GVN_JASS_EVALUATOR") : "") {}
  ~EvaluatorSwitch() {
    if (had)
      setenv("GVN_JASS_EVALUATOR", before.c_str(), 1);
    else
      unsetenv("GVN_JASS_EVALUATOR");
  }
  bool had;
  std::string before;
};

// Host objects the natives below hand out by small numbers.
jass_trigger_t *fire_target;
void *objects[8];
jass_timer_t timer_a, timer_b;  // the runtime reads their serials

int object_number(const void *p) {
  for (int i = 0; i < 8; i++)
    if (p && objects[i] == p) return i;
  return -1;
}

int Sleep(jass_state_t *s, const char *) {
  jass_sleep(s, (uint32_t)jass_checkinteger(s, 1));
  return 0;
}
int Halt(jass_state_t *s, const char *) {
  jass_haltevents(s);
  return 0;
}
int Later(jass_state_t *s, const char *) { return jass_pushboolean(s, jass_callcoroutinebyname(s, jass_checkstring(s, 1))); }
int Fire(jass_state_t *s, const char *) { return jass_pushboolean(s, jass_calltrigger(s, fire_target, nullptr, nullptr)); }
int FireTimer(jass_state_t *s, const char *) {
  return jass_pushboolean(s, jass_calltriggerwithtimer(s, fire_target, &timer_b));
}
int Execute(jass_state_t *s, const char *) {
  jass_executetrigger(s, fire_target, nullptr);
  return 0;
}
// The numbers of the context's timer, player and unit.
int ContextTimer(jass_state_t *s, const char *) { return jass_pushinteger(s, object_number(jass_getcontext(s)->timer)); }
int ContextPlayer(jass_state_t *s, const char *) {
  return jass_pushinteger(s, object_number(jass_getcontext(s)->player));
}
int ContextUnit(jass_state_t *s, const char *) {
  jass_context_t *c = jass_getcontext(s);
  return jass_pushinteger(s, object_number(c->filterunit ? c->filterunit : c->unit));
}
int Local(jass_state_t *s, const char *) { return jass_pushlocalplayer(s); }
int P(jass_state_t *s, const char *) {
  return jass_pushlighthandle(s, &jass_test::players[jass_checkinteger(s, 1) & 3], "player");
}
int RunQueue(jass_state_t *s, const char *) {
  jass_runevents(s);
  return 0;
}
int ContextRegion(jass_state_t *s, const char *) {
  return jass_pushinteger(s, object_number(jass_getcontext(s)->region));
}

class JassThreads : public JassTest {
 protected:
  void SetUp() override {
    JassTest::SetUp();
    Install();
    rec().live_slots = 1 | 8;
    memset(objects, 0, sizeof(objects));
    fire_target = nullptr;
  }
  void Install() {
    jass_test::InstallHost({{"Sleep", Sleep},
                            {"Halt", Halt},
                            {"Later", Later},
                            {"Fire", Fire},
                            {"FireTimer", FireTimer},
                            {"Execute", Execute},
                            {"ContextTimer", ContextTimer},
                            {"ContextPlayer", ContextPlayer},
                            {"ContextUnit", ContextUnit},
                            {"ContextRegion", ContextRegion},
                            {"Local", Local},
                            {"P", P},
                            {"RunQueue", RunQueue}},
                           true);
  }
  void TearDown() override {
    for (jass_triggerfunc_t *node : nodes_) delete node;
    JassTest::TearDown();
  }
  // A trigger with these condition and action functions, by name.
  jass_trigger_t *Trigger(const Strings &conditions, const Strings &actions) {
    auto *t = &triggers_[used_++];
    memset(t, 0, sizeof(*t));
    for (const std::string &name : conditions) Append(&t->conditions, jass_functionbyname(state, name.c_str()));
    for (const std::string &name : actions) Append(&t->actions, jass_functionbyname(state, name.c_str()));
    return t;
  }
  void Append(jass_triggerfunc_t **list, jass_function_t *f) {
    EXPECT_NE(f, nullptr);
    auto *node = new jass_triggerfunc_t();
    node->function = f;
    nodes_.push_back(node);
    while (*list) list = &(*list)->next;
    *list = node;
  }
  // Runs the queue at a time on the clock.
  void At(uint32_t ms) {
    rec().now = ms;
    jass_runevents(state);
  }
  Strings Emitted() {
    Strings out = rec().emitted;
    rec().emitted.clear();
    return out;
  }
  // Starts Run, declared after the functions with the body given, in a new
  // state under the evaluator chosen, runs frame 0, and checks the error it
  // ended on and the function the host's trace names as it ended.
  void ExpectRunEndsIn(const std::string &functions, const std::string &body, const char *error,
                       const char *ended) {
    jass_close(state);
    Install();
    state = jass_newstate();
    ASSERT_TRUE(Load(functions + "function Run takes nothing returns nothing\nlocal integer i = 0\n" + body +
                     "endfunction\n"));
    rec().traces.clear();
    jass_startcoroutinebyname(state, "Run");
    At(0);
    EXPECT_EQ(Error(), error);
    ASSERT_FALSE(rec().traces.empty());
    EXPECT_EQ(rec().traces.back(), std::string(ended) + " done 0 0");
  }
  jass_trigger_t triggers_[8];
  int used_ = 0;
  std::vector<jass_triggerfunc_t *> nodes_;
};

TEST_F(JassThreads, SleepingTwiceRunsThreeTimes) {
  ASSERT_TRUE(Load(
      "function Act takes nothing returns nothing\ncall Emit(1)\ncall Sleep(1000)\ncall Emit(2)\ncall Sleep(1000)\n"
      "call Emit(3)\nendfunction\n"));
  jass_coroutine_t *thread = jass_startcoroutinebyname(state, "Act");
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(Emitted().empty()) << "a thread does not run when it starts";
  At(0);
  EXPECT_EQ(Emitted(), Strings{"integer 1"});
  At(999);
  EXPECT_EQ(Emitted(), Strings{});
  At(1000);
  EXPECT_EQ(Emitted(), Strings{"integer 2"});
  EXPECT_FALSE(jass_coroutinedone(thread));
  At(2500);
  EXPECT_EQ(Emitted(), Strings{"integer 3"});
  EXPECT_EQ(rec().traces, (Strings{"Act resume 0 0", "Act yield 0 1000", "Act resume 1000 1000", "Act yield 1000 2000",
                                   "Act resume 2500 2000", "- done 2500 2000"}));
  EXPECT_EQ(state->queuehead, nullptr) << "a finished thread is freed";
  EXPECT_FALSE(jass_isrunning(state));
}

TEST_F(JassThreads, NestedCallsResumeInsideAndReturnThroughEveryCaller) {
  ASSERT_TRUE(Load(
      "globals\ninteger got = -1\nendglobals\n"
      "function Inner takes integer x returns integer\ncall Emit(x)\ncall Sleep(100)\ncall Emit(x + 1)\n"
      "return x * 10\nendfunction\n"
      "function Middle takes integer x returns nothing\nlocal integer mine = x + 1000\ncall Inner(x)\n"
      "call Emit(mine)\nendfunction\n"
      "function Act takes nothing returns nothing\ncall Middle(5)\ncall Emit(100)\n"
      // Inside an expression a sleep cannot stop the thread: an error, not
      // a silent loss of the rest of Inner.
      "set got = Inner(7)\ncall Emit(got)\nendfunction\n"));
  jass_startcoroutinebyname(state, "Act");
  At(0);
  EXPECT_EQ(Emitted(), Strings{"integer 5"});
  char chain[64];
  EXPECT_EQ(jass_formatcallchain(state, chain, sizeof(chain)), 0u) << "no thread runs between resumes";
  At(100);
  EXPECT_EQ(Emitted(), (Strings{"integer 6", "integer 1005", "integer 100", "integer 7"}));
  EXPECT_EQ(Error(), "wait inside Inner at line 6, which was called from an expression: a thread waits only in "
                     "statements of its own");
  At(200);
  EXPECT_EQ(Emitted(), Strings{}) << "the thread ended with the error";
  EXPECT_EQ(state->queuehead, nullptr);
}

TEST_F(JassThreads, IfWaitsForAFunctionThatSleeps) {
  ASSERT_TRUE(Load(
      "function Check takes integer x returns boolean\ncall Sleep(100)\nreturn x > 0\nendfunction\n"
      "function Silent takes nothing returns boolean\ncall Sleep(100)\nendfunction\n"
      "function Act takes nothing returns nothing\n"
      "if Check(1) then\ncall Emit(\"a\")\nelse\ncall Emit(\"b\")\nendif\n"
      "if not Check(1) then\ncall Emit(\"c\")\nelseif Check(-1) then\ncall Emit(\"d\")\nelse\ncall Emit(\"e\")\nendif\n"
      "if Silent() then\ncall Emit(\"f\")\nelseif not Check(-1) then\ncall Emit(\"g\")\nendif\n"
      "endfunction\n"));
  jass_startcoroutinebyname(state, "Act");
  Strings seen;
  for (uint32_t t = 0; t <= 600; t += 100) {
    At(t);
    for (const std::string &e : Emitted()) seen.push_back(std::to_string(t) + " " + e);
  }
  EXPECT_EQ(seen, (Strings{"100 string \"a\"", "300 string \"e\"", "500 string \"g\""}));
}

// Ifs inside a thread's loop: a branch taken at once, one that sleeps in
// its block, and a chain that reaches a condition calling a function that
// sleeps only after earlier conditions were false.
TEST_F(JassThreads, IfsInALoopTakeTheirBranchesAndSleepWhereTheyShould) {
  ASSERT_TRUE(Load(
      "function Check takes integer x returns boolean\ncall Sleep(100)\nreturn x > 2\nendfunction\n"
      "function Act takes nothing returns nothing\nlocal integer i = 0\nlocal string s = \"\"\nloop\n"
      "exitwhen i >= 4\nif i == 0 then\nset s = s + \"a\"\nelseif i == 1 then\ncall Sleep(100)\n"
      "set s = s + \"b\"\nelseif Check(i) then\nset s = s + \"c\" + \"!\"\nelse\nset s = s + \"d\"\nendif\n"
      "set i = i + 1\nendloop\ncall Emit(s)\nendfunction\n"));
  jass_startcoroutinebyname(state, "Act");
  Strings seen;
  for (uint32_t t = 0; t <= 400; t += 100) {
    At(t);
    for (const std::string &e : Emitted()) seen.push_back(std::to_string(t) + " " + e);
  }
  EXPECT_EQ(seen, (Strings{"300 string \"abdc!\""}));
}

TEST_F(JassThreads, DebugStatementsRunOnlyOutsideThreads) {
  ASSERT_TRUE(Load("function Act takes nothing returns nothing\ndebug call Emit(\"debug\")\ncall Emit(\"plain\")\n"
                   "endfunction\n"));
  jass_startcoroutinebyname(state, "Act");
  At(0);
  EXPECT_EQ(Emitted(), Strings{"string \"plain\""});
  Call("Act");
  EXPECT_EQ(Emitted(), (Strings{"string \"debug\"", "string \"plain\""}));
}

TEST_F(JassThreads, EachThreadKeepsItsOwnLoopIndex) {
  ASSERT_TRUE(Load(
      "globals\ninteger bj_forLoopAIndex = 0\nendglobals\n"
      "function Count takes integer from returns nothing\nset bj_forLoopAIndex = from\nloop\n"
      "exitwhen bj_forLoopAIndex > from + 2\ncall Emit(from, bj_forLoopAIndex)\ncall Sleep(100)\n"
      "set bj_forLoopAIndex = bj_forLoopAIndex + 1\nendloop\nendfunction\n"
      "function A takes nothing returns nothing\ncall Count(1)\nendfunction\n"
      "function B takes nothing returns nothing\ncall Count(10)\nendfunction\n"
      "function Outer takes nothing returns integer\nreturn bj_forLoopAIndex\nendfunction\n"));
  jass_trigger_t *t = Trigger({}, {"A", "B"});
  EXPECT_EQ(jass_calltrigger(state, t, nullptr, nullptr), 1);
  Strings all;
  for (uint32_t ms = 0; ms <= 400; ms += 100) {
    At(ms);
    for (const std::string &e : Emitted()) all.push_back(e);
    EXPECT_EQ(Call("Outer"), Strings{"integer 0"}) << "between resumes the global holds its own value";
  }
  EXPECT_EQ(all, (Strings{"integer 1, integer 1", "integer 10, integer 10", "integer 1, integer 2",
                          "integer 10, integer 11", "integer 1, integer 3", "integer 10, integer 12"}));
}

TEST_F(JassThreads, TimerThreadsThatAreNoLongerValidNeverRun) {
  ASSERT_TRUE(Load("function Tick takes nothing returns nothing\ncall Emit(ContextTimer())\nendfunction\n"));
  objects[1] = &timer_a;
  objects[2] = &timer_b;
  jass_trigger_t *t = Trigger({}, {"Tick"});
  EXPECT_EQ(jass_calltriggerwithtimer(state, t, &timer_a), 1);
  EXPECT_EQ(jass_calltriggerwithtimer(state, t, &timer_b), 1);
  rec().stale.insert(&timer_a);
  At(0);
  EXPECT_EQ(Emitted(), Strings{"integer 2"});
  EXPECT_EQ(rec().traces.front(), "Tick done 0 0") << "reported done without running";
  EXPECT_EQ(state->queuehead, nullptr);
}

TEST_F(JassThreads, HaltStopsTheQueueAfterTheThreadInHand) {
  ASSERT_TRUE(Load("function One takes nothing returns nothing\ncall Emit(1)\ncall Sleep(0)\ncall Emit(11)\nendfunction\n"
                   "function Two takes nothing returns nothing\ncall Emit(2)\ncall Halt()\nendfunction\n"
                   "function Three takes nothing returns nothing\ncall Emit(3)\nendfunction\n"));
  jass_startcoroutinebyname(state, "One");
  jass_startcoroutinebyname(state, "Two");
  jass_startcoroutinebyname(state, "Three");
  At(0);
  EXPECT_EQ(Emitted(), (Strings{"integer 1", "integer 2"}));
  At(10);
  EXPECT_EQ(Emitted(), Strings{"integer 11"}) << "the flag stays: each later pass stops after the first thread";
  At(20);
  EXPECT_EQ(Emitted(), Strings{"integer 3"});
}

TEST_F(JassThreads, ErrorsEndOnlyTheirThread) {
  ASSERT_TRUE(Load("function Bad takes nothing returns nothing\ncall Emit(1)\ncall Ints(1 / 0)\ncall Emit(2)\nendfunction\n"
                   "function Good takes nothing returns nothing\ncall Emit(3)\nendfunction\n"
                   "function Deep takes integer n returns nothing\ncall Deep(n + 1)\nendfunction\n"
                   "function Spin takes nothing returns nothing\nloop\nendloop\nendfunction\n"));
  jass_coroutine_t *bad = jass_startcoroutinebyname(state, "Bad");
  jass_startcoroutinebyname(state, "Good");
  At(0);
  EXPECT_EQ(Emitted(), (Strings{"integer 1", "integer 3"}));
  EXPECT_EQ(Error(), "integer division by zero");
  EXPECT_EQ(state->queuehead, nullptr);
  (void)bad;
  jass_rterror_clear(state);
  // Calls made by a thread nest no deeper than plain ones.
  jass_startcoroutinebyname(state, "Deep");
  At(1);
  EXPECT_EQ(Error(), "stack overflow");
  EXPECT_EQ(state->queuehead, nullptr);
  jass_rterror_clear(state);
  jass_startcoroutinebyname(state, "Spin");
  At(2);
  EXPECT_EQ(Error(), "loop iteration limit reached in Spin; thread ended like retail's op limit");
}

TEST_F(JassThreads, CallLaterRunsAfterTheStatementAndIsRefusedOutsideThreads) {
  ASSERT_TRUE(Load("function Next takes integer x returns nothing\ncall Emit(\"next\", x)\nendfunction\n"
                   "function Act takes nothing returns nothing\ncall Emit(Later(\"Next\"), Later(\"Emit\"), "
                   "Later(\"Nowhere\"))\ncall Emit(\"after\")\nendfunction\n"));
  jass_startcoroutinebyname(state, "Act");
  At(0);
  EXPECT_EQ(Emitted(), (Strings{"boolean true, boolean false, boolean false", "string \"next\", integer null",
                                "string \"after\""}));
  Call("Act");
  EXPECT_EQ(Emitted().front(), "boolean false, boolean false, boolean false");
}

TEST_F(JassThreads, ActionsRunInOrderAndDisabledTriggersOnlyExecute) {
  ASSERT_TRUE(Load("function A1 takes nothing returns nothing\ncall Emit(1)\nendfunction\n"
                   "function A2 takes nothing returns nothing\ncall Emit(2)\nendfunction\n"
                   "function Yes takes nothing returns boolean\ncall Emit(\"cond\")\nreturn true\nendfunction\n"
                   "function No takes nothing returns boolean\nreturn false\nendfunction\n"
                   "function Nothing takes nothing returns boolean\nendfunction\n"));
  jass_trigger_t *plain = Trigger({}, {"A1", "A2"});
  EXPECT_EQ(jass_calltrigger(state, plain, nullptr, nullptr), 1);
  EXPECT_EQ(Emitted(), Strings{}) << "actions are queued, not run";
  At(0);
  EXPECT_EQ(Emitted(), (Strings{"integer 1", "integer 2"}));

  jass_trigger_t *guarded = Trigger({"Yes"}, {"A2", "A1"});
  guarded->disabled = 1;
  EXPECT_EQ(jass_calltrigger(state, guarded, nullptr, nullptr), 0);
  EXPECT_EQ(Emitted(), Strings{}) << "a disabled trigger evaluates nothing";
  jass_executetrigger(state, guarded, nullptr);
  EXPECT_EQ(Emitted(), (Strings{"integer 2", "integer 1"})) << "execute ignores the flag and conditions and runs at once";
  guarded->disabled = 0;
  EXPECT_EQ(jass_evaluatetrigger(state, guarded, nullptr), 1);
  EXPECT_EQ(Emitted(), Strings{"string \"cond\""});
  At(1);

  EXPECT_EQ(jass_calltrigger(state, Trigger({"Yes", "No", "Yes"}, {"A1"}), nullptr, nullptr), 0);
  EXPECT_EQ(Emitted(), Strings{"string \"cond\""}) << "conditions stop at the first that fails";
  EXPECT_EQ(jass_calltrigger(state, Trigger({"Nothing"}, {"A1"}), nullptr, nullptr), 0);
  EXPECT_EQ(jass_evaluatetrigger(state, Trigger({}, {}), nullptr), 1);
  EXPECT_EQ(jass_evaluatetrigger(state, nullptr, nullptr), 0);
  EXPECT_EQ(jass_calltrigger(state, nullptr, nullptr, nullptr), 0);
  At(2);
  EXPECT_EQ(Emitted(), Strings{});
}

TEST_F(JassThreads, AFailingConditionInsideAThreadCountsAsFalseAlone) {
  ASSERT_TRUE(Load("function Broken takes nothing returns boolean\ncall Ints(1 / 0)\nreturn true\nendfunction\n"
                   "function Never takes nothing returns nothing\ncall Emit(\"never\")\nendfunction\n"
                   "function Act takes nothing returns nothing\ncall Emit(Fire())\ncall Sleep(10)\n"
                   "call Emit(\"still here\")\nendfunction\n"
                   "function CallFire takes nothing returns boolean\nreturn Fire()\nendfunction\n"));
  fire_target = Trigger({"Broken"}, {"Never"});
  jass_startcoroutinebyname(state, "Act");
  At(0);
  EXPECT_EQ(Emitted(), Strings{"boolean false"});
  EXPECT_EQ(Error(), "integer division by zero");
  At(10);
  EXPECT_EQ(Emitted(), Strings{"string \"still here\""});
  // The same from a protected call made by the host.
  EXPECT_EQ(Call("CallFire"), Strings{"boolean false"});
}

TEST_F(JassThreads, NestedTimerCallsKeepTheOuterTimer) {
  ASSERT_TRUE(Load("function Inner takes nothing returns boolean\ncall Emit(\"inner\", ContextTimer())\nreturn false\n"
                   "endfunction\n"
                   "function First takes nothing returns boolean\nreturn FireTimer() or true\nendfunction\n"
                   "function Second takes nothing returns boolean\ncall Emit(\"second\", ContextTimer())\nreturn true\n"
                   "endfunction\n"
                   "function Act takes nothing returns nothing\ncall Emit(\"act\", ContextTimer())\nendfunction\n"));
  objects[1] = &timer_a;
  objects[2] = &timer_b;
  fire_target = Trigger({"Inner"}, {});
  jass_trigger_t *outer = Trigger({"First", "Second"}, {"Act"});
  EXPECT_EQ(jass_calltriggerwithtimer(state, outer, &timer_a), 1);
  At(0);
  EXPECT_EQ(Emitted(), (Strings{"string \"inner\", integer 2", "string \"second\", integer 1", "string \"act\", integer 1"}));
}

TEST_F(JassThreads, EventRecordsAndThePlayerOfACall) {
  ASSERT_TRUE(Load("function Show takes nothing returns nothing\ncall Emit(ContextPlayer(), ContextUnit(), "
                   "ContextRegion())\nendfunction\n"));
  jass_trigger_t *t = Trigger({}, {"Show"});
  objects[0] = &jass_test::players[0];
  objects[3] = &jass_test::players[3];
  static jass_unit_t unit;
  static void *region_holder[16];
  objects[5] = &unit;
  objects[6] = &region_holder[3];
  unit.ownerslot = 3;
  EXPECT_EQ(jass_calltrigger(state, t, &unit, nullptr), 1);
  At(0);
  EXPECT_EQ(Emitted(), Strings{"integer 3, integer 5, integer -1"}) << "no owner pointer: the owner's slot";
  unit.owner = &jass_test::players[0];
  jass_calltrigger(state, t, &unit, nullptr);
  At(1);
  EXPECT_EQ(Emitted(), Strings{"integer 0, integer 5, integer -1"});

  jass_event_t event = {};
  event.id = 5;
  region_holder[6] = objects[6];  // byte 48 of the source
  event.source = region_holder;
  event.playerslot = 4;
  EXPECT_EQ(jass_calltriggerevent(state, t, &event), 1);
  At(2);
  EXPECT_EQ(Emitted(), Strings{"integer 3, integer -1, integer 6"});
  // A host record that names no source or a slot out of range is refused,
  // never followed.
  event.source = nullptr;
  EXPECT_EQ(jass_calltriggerevent(state, t, &event), 0);
  event.source = region_holder;
  event.playerslot = 29;
  EXPECT_EQ(jass_calltriggerevent(state, t, &event), 0);
  event.playerslot = 28;
  EXPECT_EQ(jass_calltriggerevent(state, t, &event), 1);
  EXPECT_EQ(jass_calltriggerevent(state, t, nullptr), 0);
  At(3);
  EXPECT_EQ(Emitted(), Strings{"integer -1, integer -1, integer 6"});
}

TEST_F(JassThreads, BooleanExpressionsShortCircuit) {
  ASSERT_TRUE(Load("function T takes nothing returns boolean\ncall Emit(\"T\", ContextUnit())\nreturn true\nendfunction\n"
                   "function F takes nothing returns boolean\ncall Emit(\"F\")\nreturn false\nendfunction\n"
                   "function R takes nothing returns real\nreturn 2.0\nendfunction\n"
                   "function I takes nothing returns integer\nreturn ContextPlayer() * 10\nendfunction\n"));
  static int unit;
  objects[4] = &unit;
  jass_function_t *t = jass_functionbyname(state, "T"), *f = jass_functionbyname(state, "F");
  jass_function_t *and_ft = jass_makeboolexpr('&', f, t), *or_tf = jass_makeboolexpr('|', t, f);
  jass_function_t *not_f = jass_makeboolexpr('!', f, nullptr), *and_tt = jass_makeboolexpr('&', t, not_f);
  EXPECT_EQ(jass_evaluateboolexpr(state, and_ft, &unit), 0);
  EXPECT_EQ(Emitted(), Strings{"string \"F\""});
  EXPECT_EQ(jass_evaluateboolexpr(state, or_tf, &unit), 1);
  EXPECT_EQ(Emitted(), Strings{"string \"T\", integer 4"});
  EXPECT_EQ(jass_evaluateboolexpr(state, and_tt, &unit), 1);
  EXPECT_EQ(Emitted(), (Strings{"string \"T\", integer 4", "string \"F\""}));
  EXPECT_EQ(jass_evaluateboolexpr(state, nullptr, &unit), 1);
  // A boolean expression is also a trigger condition.
  EXPECT_EQ(jass_evaluatetrigger(state, Trigger({}, {}), nullptr), 1);
  jass_trigger_t *cond = Trigger({}, {});
  Append(&cond->conditions, and_ft);
  EXPECT_EQ(jass_evaluatetrigger(state, cond, nullptr), 0);
  Emitted();

  objects[3] = &jass_test::players[3];
  int32_t out = 99;
  EXPECT_EQ(jass_evaluateplayerinteger(state, jass_functionbyname(state, "I"), &jass_test::players[3], &out), 1);
  EXPECT_EQ(out, 30);
  EXPECT_EQ(jass_evaluateplayerinteger(state, jass_functionbyname(state, "R"), nullptr, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(jass_evaluateplayerexpr(state, t, &jass_test::players[3]), 1);
  EXPECT_EQ(jass_evaluateplayerexpr(state, nullptr, nullptr), 1);
  Emitted();
  for (jass_function_t *record : {and_ft, or_tf, not_f, and_tt}) jass_free(record);
}

TEST_F(JassThreads, QueuedThreadsReferenceTheirUnitsUntilDone) {
  ASSERT_TRUE(Load("function Wait takes nothing returns nothing\ncall Sleep(100)\nendfunction\n"));
  static jass_unit_t unit, other;  // the runtime reads a unit's owner
  jass_trigger_t *t = Trigger({}, {"Wait"});
  jass_calltrigger(state, t, &unit, nullptr);
  EXPECT_TRUE(jass_context_references_entity(state, &unit));
  EXPECT_FALSE(jass_context_references_entity(state, &other));
  EXPECT_FALSE(jass_context_references_entity(state, nullptr));
  At(0);
  EXPECT_TRUE(jass_context_references_entity(state, &unit));
  At(100);
  EXPECT_FALSE(jass_context_references_entity(state, &unit));
}

TEST_F(JassThreads, ExecutingATriggerFromItsOwnActionEndsTheChain) {
  ASSERT_TRUE(Load("function Again takes nothing returns nothing\ncall Emit(1)\ncall Execute()\nendfunction\n"));
  fire_target = Trigger({}, {"Again"});
  jass_executetrigger(state, fire_target, nullptr);
  EXPECT_EQ(Emitted().size(), 64u);
  EXPECT_EQ(Error(), "script threads nested too deeply");
  At(0);
  EXPECT_EQ(state->queuehead, nullptr);
}

TEST_F(JassThreads, AiFunctionsAreTraced) {
  ASSERT_TRUE(Load("function PrepSuicideOnPlayer takes nothing returns boolean\nreturn true\nendfunction\n"
                   "function CampaignAI takes nothing returns nothing\ncall Sleep(5)\nreturn\nendfunction\n"
                   "function main takes nothing returns nothing\ncall CampaignAI()\ncall PrepSuicideOnPlayer()\n"
                   "return\nendfunction\n"));
  jass_startcoroutinebyname(state, "main");
  At(0);
  At(5);
  EXPECT_EQ(rec().ai, (Strings{"CampaignAI call", "CampaignAI return", "PrepSuicideOnPlayer call",
                               "PrepSuicideOnPlayer return_true", "main return"}));
}

// A traced function's answer is traced where a thread's loop tests it too,
// whatever its return calls.
TEST_F(JassThreads, TestedAiFunctionsAreTracedInLoops) {
  for (const char *value : {"x > 2", "Above(x)", "not Fire() and x > 2"}) {
    SCOPED_TRACE(value);
    rec().ai.clear();
    ASSERT_TRUE(Load(std::string("function Above takes integer x returns boolean\nreturn x > 2\nendfunction\n"
                                 "function PrepSuicideOnPlayer takes integer x returns boolean\nreturn ") +
                     value +
                     "\nendfunction\n"
                     "function main takes nothing returns nothing\nlocal integer i = 0\nloop\nset i = i + 1\n"
                     "if PrepSuicideOnPlayer(i) then\nendif\nexitwhen i == 4\nendloop\nendfunction\n"));
    jass_startcoroutinebyname(state, "main");
    At(0);
    EXPECT_EQ(rec().ai, (Strings{"PrepSuicideOnPlayer return_false", "PrepSuicideOnPlayer return_false",
                                 "PrepSuicideOnPlayer return_true", "PrepSuicideOnPlayer return_true"}));
  }
}

TEST_F(JassThreads, PerPlayerBranchesReturnAndExitAsInAPlainCall) {
  ASSERT_TRUE(Load("type player extends handle\n"
                   "function Act takes nothing returns nothing\nif Local() == P(0) then\ncall Emit(\"zero\")\nreturn\n"
                   "endif\ncall Emit(\"rest\")\nendfunction\n"
                   "function Count takes nothing returns nothing\nlocal integer i = 0\nloop\nset i = i + 1\n"
                   "if Local() == P(3) then\nexitwhen true\nendif\nexitwhen i > 5\nendloop\ncall Emit(i)\nendfunction\n"));
  for (const char *name : {"Act", "Count"}) {
    SCOPED_TRACE(name);
    Call(name);
    Strings plain = Emitted();
    jass_startcoroutinebyname(state, name);
    At(0);
    EXPECT_EQ(Emitted(), plain);
    EXPECT_EQ(state->queuehead, nullptr);
  }
  EXPECT_EQ(Emitted(), Strings{});
}

TEST_F(JassThreads, TheQueueIsNotRunFromInsideAThread) {
  ASSERT_TRUE(Load("function Other takes nothing returns nothing\ncall Emit(\"other\")\nendfunction\n"
                   "function Act takes nothing returns nothing\ncall RunQueue()\ncall Emit(\"act\")\nendfunction\n"));
  jass_startcoroutinebyname(state, "Act");
  jass_startcoroutinebyname(state, "Other");
  At(0);
  EXPECT_EQ(Emitted(), (Strings{"string \"act\"", "string \"other\""}));
}

TEST_F(JassThreads, DeeplyNestedBooleanExpressionsEndFalse) {
  ASSERT_TRUE(Load("function T takes nothing returns boolean\nreturn true\nendfunction\n"));
  jass_function_t *t = jass_functionbyname(state, "T");
  std::vector<jass_function_t *> records;
  auto chain = [&](int depth) {
    jass_function_t *e = t;
    for (int i = 0; i < depth; i++) records.push_back(e = jass_makeboolexpr('&', t, e));
    return e;
  };
  EXPECT_EQ(jass_evaluateboolexpr(state, chain(50), nullptr), 1);
  // Each level is a whole state copy: past a bound the innermost counts as false.
  EXPECT_EQ(jass_evaluateboolexpr(state, chain(300), nullptr), 0);
  EXPECT_EQ(jass_evaluateboolexpr(state, chain(50), nullptr), 1) << "the bound is on depth, not on use";
  for (jass_function_t *r : records) jass_free(r);
}

// A thread's state and a condition's are copies of the root made when they
// start: one started after more script was loaded sees what it declared,
// however many ran before it, in each evaluator (the tree evaluator finds
// names through the copy's own tables).
TEST_F(JassThreads, ThreadsAndConditionsSeeWhatWasLoadedSinceTheLastRan) {
  const char *was = getenv("GVN_JASS_EVALUATOR");
  std::string before = was ? was : "";
  for (const char *evaluator : {"tree", "prepared", "flat"}) {
    SCOPED_TRACE(evaluator);
    setenv("GVN_JASS_EVALUATOR", evaluator, 1);
    rec().now = 0;
    jass_close(state);
    Install();
    state = jass_newstate();
    ASSERT_TRUE(Load("globals\ninteger a = 1\nendglobals\n"
                     "function F takes nothing returns nothing\ncall Emit(a)\nendfunction\n"
                     "function C takes nothing returns boolean\nreturn a == 1\nendfunction\n"));
    jass_trigger_t *first = Trigger({"C"}, {"F"});
    for (int i = 0; i < 3; i++) {
      jass_startcoroutinebyname(state, "F");
      EXPECT_EQ(jass_evaluatetrigger(state, first, nullptr), 1);
    }
    At(0);
    EXPECT_EQ(Emitted(), (Strings{"integer 1", "integer 1", "integer 1"}));
    ASSERT_TRUE(Load("globals\ninteger b = 2\nendglobals\n"
                     "function G takes nothing returns nothing\ncall Emit(a + b)\nendfunction\n"
                     "function D takes nothing returns boolean\nreturn a + b == 3\nendfunction\n"));
    jass_trigger_t *second = Trigger({"D"}, {"G"});
    EXPECT_EQ(jass_evaluatetrigger(state, second, nullptr), 1);
    jass_executetrigger(state, second, nullptr);
    At(100);
    EXPECT_EQ(Emitted(), Strings{"integer 3"});
    EXPECT_EQ(Error(), "");
    used_ = 0;
  }
  if (was)
    setenv("GVN_JASS_EVALUATOR", before.c_str(), 1);
  else
    unsetenv("GVN_JASS_EVALUATOR");
  Install();
}

// A thread that fails inside a call statement's function ends in that
// function's call frame, whichever evaluator ran it (the host's trace names
// it): one that fails itself, through a function it calls in an
// expression, or at the work limit, called in a loop.
TEST_F(JassThreads, AThreadFailingInACalledFunctionEndsInItsFrame) {
  EvaluatorSwitch chosen;
  const char *functions =
      "native Emit takes integer x returns nothing\nglobals\ninteger n = 0\nendglobals\n"
      "function Divide takes integer x returns nothing\nset n = n + 10 / (x - 3)\nendfunction\n"
      "function Inner takes integer x returns integer\nreturn 10 / (x - 3)\nendfunction\n"
      "function Outer takes integer x returns nothing\nset n = n + Inner(x)\nendfunction\n"
      "function Spin takes integer x returns nothing\nlocal integer j\nif x == 3 then\nloop\nset j = 0\nloop\n"
      "exitwhen j == 100\nset j = j + 1\nendloop\nendloop\nendif\nendfunction\n";
  struct Case {
    const char *call, *error, *ended;
  };
  const Case cases[] = {
      {"call Divide(i)", "integer division by zero", "Divide"},
      {"call Outer(i)", "integer division by zero", "Outer"},
      {"call Spin(i)", "script ran too long in Spin; thread ended", "Spin"},
      // A function called in the arguments runs before the call's frame is made.
      {"call Divide(Inner(i) * 0 + i)", "integer division by zero", "Run"},
      {"call Divide(Inner(i + 10) * 0 + i)", "integer division by zero", "Divide"},
  };
  for (const char *evaluator : {"tree", "prepared", "flat"}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(evaluator) + ": " + c.call);
      setenv("GVN_JASS_EVALUATOR", evaluator, 1);
      ExpectRunEndsIn(functions, "loop\nexitwhen i == 9\nset i = i + 1\n" + std::string(c.call) + "\ncall Emit(i)\nendloop\n",
                      c.error, c.ended);
      EXPECT_EQ(Emitted(), (Strings{"integer 1", "integer 2"}));
    }
  }
}

// The states of a frame's finished threads are kept for the next frame's,
// and given back to the host once a pass of the queue starts none.
TEST_F(JassThreads, KeptStatesGoBackOnceAFrameStartsNoThreads) {
  ASSERT_TRUE(Load("function F takes nothing returns nothing\ncall Emit(1)\nendfunction\n"));
  At(0);
  uint64_t idle = jass_test::live_blocks;
  for (uint32_t frame = 1; frame <= 3; frame++) {
    for (int i = 0; i < 60; i++) jass_startcoroutinebyname(state, "F");
    At(frame * 100);
    EXPECT_EQ(Emitted().size(), 60u);
  }
  EXPECT_GE(jass_test::live_blocks, idle + 60) << "a frame's worth kept";
  At(400);
  At(500);
  EXPECT_LE(jass_test::live_blocks, idle + 16) << "only small records stay kept";
}

}  // namespace

// A thread that fails inside a function flat code ran in place of its call
// frame ends in that function's frame, whichever evaluator ran it (the
// host's trace names it): called by a function a call statement called,
// after recursion, at the work limit, tested by one, and tested by a
// thread's loop; from a loop, and from the thread's own statements.
TEST_F(JassThreads, AThreadFailingInsideCallsInPlaceOfFramesEndsInTheInnermost) {
  EvaluatorSwitch chosen;
  const char *functions =
      "globals\ninteger n = 0\nendglobals\n"
      "function Divide takes integer x returns nothing\nset n = n + 10 / (x - 3)\nendfunction\n"
      "function Outer takes integer x returns nothing\ncall Divide(x)\nset n = n + 1\nendfunction\n"
      "function Rec takes integer d, integer x returns nothing\nif d > 0 then\ncall Rec(d - 1, x)\nelse\n"
      "call Outer(x)\nendif\nendfunction\n"
      "function Hot takes nothing returns nothing\nlocal integer j\nloop\nset j = 0\nloop\nexitwhen j == 100\n"
      "set j = j + 1\nendloop\nendloop\nendfunction\n"
      "function Heat takes integer x returns nothing\nif x == 3 then\ncall Hot()\nendif\nendfunction\n"
      "function Sure takes integer x returns boolean\nlocal integer k = 0\nloop\nexitwhen k == 2\nset k = k + 1\n"
      "endloop\nreturn 10 / (x - 3) > 0\nendfunction\n"
      "function Check takes integer x returns nothing\nif Sure(x) then\nset n = n + 1\nendif\nendfunction\n";
  const std::string looped = "loop\nexitwhen i == 9\nset i = i + 1\n";
  struct Case {
    std::string body;
    const char *error, *ended;
  };
  const Case cases[] = {
      {looped + "call Outer(i)\nendloop\n", "integer division by zero", "Divide"},
      {looped + "call Rec(3, i)\nendloop\n", "integer division by zero", "Divide"},
      {looped + "call Heat(i)\nendloop\n", "script ran too long in Hot; thread ended", "Hot"},
      {looped + "call Check(i)\nendloop\n", "integer division by zero", "Sure"},
      {looped + "if Sure(i) then\nset n = n + 1\nendif\nendloop\n", "integer division by zero", "Sure"},
      // (The loop before makes Run prepared code from its first call.)
      {looped + "endloop\nset i = 3\ncall Rec(2, i)\n", "integer division by zero", "Divide"},
  };
  for (const char *evaluator : {"tree", "prepared", "flat"}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(evaluator) + ": " + c.body);
      setenv("GVN_JASS_EVALUATOR", evaluator, 1);
      ExpectRunEndsIn(functions, c.body, c.error, c.ended);
    }
  }
  Install();
}
