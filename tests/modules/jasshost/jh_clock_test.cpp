// The shared timer and trigger natives on a host of the test's own: what
// the script destroyed leaves the host at once, what runs is filed by when
// it is due, and the destroyed records are freed once enough others were.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "jass/jass_test_host.h"
#include "jh_clock.h"
#include "jh_natives.h"

namespace {

// The host's live records, and how many destroyed ones were freed.
std::set<void *> timers, triggers, markers;
uint32_t clock_ms;
size_t freed;

uint32_t Now() { return clock_ms; }
jh_timer_t *NewTimer() { return static_cast<jh_timer_t *>(*timers.insert(new jh_timer_t()).first); }
jh_trigger_t *NewTrigger() { return static_cast<jh_trigger_t *>(*triggers.insert(new jh_trigger_t()).first); }
jh_timer_t *FindTimer(void *h) { return timers.count(h) ? static_cast<jh_timer_t *>(h) : nullptr; }
jh_trigger_t *FindTrigger(void *h) { return triggers.count(h) ? static_cast<jh_trigger_t *>(h) : nullptr; }
int PushMarker(jass_state_t *state, jh_trigger_t *trigger, uint32_t kind, const char *type) {
  void *marker = *markers.insert(new uint32_t(kind)).first;
  trigger->markers.push_back(marker);
  return jass_pushlighthandle(state, marker, type);
}
template <typename T>
void Free(void *record) {
  delete static_cast<T *>(record);
  freed++;
}
void Forget(void *record) {
  if (timers.erase(record)) return jh_clock_bury(record, JH_DEAD_TIMER, Free<jh_timer_t>);
  if (triggers.erase(record)) return jh_clock_bury(record, JH_DEAD_TRIGGER, Free<jh_trigger_t>);
  if (markers.erase(record)) jh_clock_bury(record, JH_MARKER_EVENT, Free<uint32_t>);
}

class HostClock : public jass_test::JassTest {
 protected:
  void SetUp() override {
    JassTest::SetUp();
    std::vector<jass_native_t> rows;
    for (const jh_native_t *row = jh_clock_natives; row->name; row++) rows.push_back({row->name, row->function});
    jass_test::InstallHost(rows);
    jh_clock_host_t host = {Now, NewTimer, NewTrigger, FindTimer, FindTrigger, PushMarker, nullptr, Forget};
    jh_clock_install(&host);
    clock_ms = 0;
    freed = 0;
  }
  void TearDown() override {
    JassTest::TearDown();
    jh_clock_clear();
    for (void *t : timers) delete static_cast<jh_timer_t *>(t);
    for (void *t : triggers) delete static_cast<jh_trigger_t *>(t);
    for (void *m : markers) delete static_cast<uint32_t *>(m);
    timers.clear();
    triggers.clear();
    markers.clear();
    jh_clock_install(nullptr);
  }
  void Frame() {
    clock_ms += 100;
    jh_clock_sweep();
    jh_fire_due_timers(state, clock_ms);
    jass_runevents(state);
  }
};

const char kTypes[] =
    "type agent extends handle\ntype timer extends agent\ntype trigger extends agent\ntype event extends agent\n"
    "type triggeraction extends handle\n";

TEST_F(HostClock, WhatTheScriptDestroysLeavesTheHostAndIsFreedLater) {
  ASSERT_TRUE(Load(std::string(kTypes) +
                   "globals\ntimer kept = null\nendglobals\n"
                   "function Tick takes nothing returns nothing\ncall Ints(1)\nendfunction\n"
                   "function Churn takes nothing returns nothing\nlocal integer i = 0\nlocal timer t\n"
                   "local trigger g\nloop\nexitwhen i == 3000\nset t = CreateTimer()\n"
                   "call TimerStart(t, 5.0, false, function Tick)\ncall DestroyTimer(t)\nset g = CreateTrigger()\n"
                   "call TriggerRegisterTimerEvent(g, 0.1, true)\ncall TriggerAddAction(g, function Tick)\n"
                   "call DestroyTrigger(g)\nset i = i + 1\nendloop\nendfunction\n"
                   "function main takes nothing returns nothing\nset kept = CreateTimer()\n"
                   "call TimerStart(kept, 0.1, true, function Tick)\nendfunction\n"));
  Call("main");
  for (int frame = 0; frame < 4; frame++) {
    Call("Churn");
    // The host holds only what lives; the clock files only what runs.
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_TRUE(triggers.empty());
    EXPECT_TRUE(markers.empty());
    EXPECT_EQ(jh_clock_running(), 1u);
    Frame();
  }
  // 12,000 timers and triggers made and destroyed, each trigger with an
  // event timer and two markers: all but the last 4096 freed by the last
  // sweep.
  EXPECT_EQ(freed, 4u * 3000 * 5 - 4096);
  EXPECT_EQ(jass_test::recorded.integers, std::vector<int32_t>(4, 1));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

// Timers due at once fire in the order they were made, whatever order they
// were started in; one paused and resumed keeps its place.
TEST_F(HostClock, TimersDueAtOnceFireInTheOrderTheyWereMade) {
  ASSERT_TRUE(Load(std::string(kTypes) +
                   "globals\ntimer array t\nendglobals\n"
                   "function Fire takes nothing returns nothing\nlocal integer i = 0\nloop\nexitwhen i == 4\n"
                   "if GetExpiredTimer() == t[i] then\ncall Ints(i)\nendif\nset i = i + 1\nendloop\nendfunction\n"
                   "function main takes nothing returns nothing\nlocal integer i = 0\nloop\nexitwhen i == 4\n"
                   "set t[i] = CreateTimer()\nset i = i + 1\nendloop\n"
                   "call TimerStart(t[3], 0.2, false, function Fire)\ncall TimerStart(t[1], 0.2, false, function Fire)\n"
                   "call TimerStart(t[2], 0.1, false, function Fire)\ncall TimerStart(t[0], 0.2, false, function Fire)\n"
                   "call PauseTimer(t[1])\ncall ResumeTimer(t[1])\nendfunction\n"));
  Call("main");
  Frame();
  Frame();
  EXPECT_EQ(jass_test::recorded.integers, (std::vector<int32_t>{2, 0, 1, 3}));
  EXPECT_EQ(jh_clock_running(), 0u);
}

// A trigger's execution count takes its runs from timer events and timer
// expiries as well as TriggerExecute's, but not a fire its condition stopped.
TEST_F(HostClock, ExecutionsCountEveryRunOfTheActions) {
  ASSERT_TRUE(Load(std::string(kTypes) +
                   "type boolexpr extends agent\ntype conditionfunc extends boolexpr\n"
                   "type triggercondition extends agent\n"
                   "globals\ntrigger pulse = null\ntrigger never = null\ntrigger rung = null\nendglobals\n"
                   "function Show takes nothing returns nothing\n"
                   "call Ints(GetTriggerExecCount(GetTriggeringTrigger()))\nendfunction\n"
                   "function No takes nothing returns boolean\nreturn false\nendfunction\n"
                   "function main takes nothing returns nothing\nlocal timer ring = CreateTimer()\n"
                   "set pulse = CreateTrigger()\ncall TriggerRegisterTimerEvent(pulse, 0.1, true)\n"
                   "call TriggerAddAction(pulse, function Show)\n"
                   "set never = CreateTrigger()\ncall TriggerRegisterTimerEvent(never, 0.1, true)\n"
                   "call TriggerAddCondition(never, Condition(function No))\ncall TriggerAddAction(never, function Show)\n"
                   "set rung = CreateTrigger()\ncall TriggerRegisterTimerExpireEvent(rung, ring)\n"
                   "call TriggerAddAction(rung, function Show)\ncall TimerStart(ring, 0.1, true, null)\nendfunction\n"
                   "function Again takes nothing returns nothing\ncall TriggerExecute(pulse)\n"
                   "call Ints(GetTriggerExecCount(never))\ncall Ints(GetTriggerExecCount(rung))\nendfunction\n"));
  Call("main");
  Frame();
  Frame();
  Call("Again");
  EXPECT_EQ(jass_test::recorded.integers, (std::vector<int32_t>{1, 1, 2, 2, 3, 0, 2}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

}  // namespace
