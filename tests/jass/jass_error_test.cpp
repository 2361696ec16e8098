// Runtime errors on every road a call can take (a plain call, a script
// thread, a trigger's condition or action, a boolean expression, lanes): the
// error is reported and the ended call's blocks are released at once, so
// the same failure repeated leaves no more live blocks than it did the
// first time, and jass_close leaves none.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jass/jass_test_host.h"

using jass_test::JassTest;

namespace {

jass_test::Recorded &rec() { return jass_test::recorded; }

jass_trigger_t *fire_target;

int Raise(jass_state_t *s, const char *) {
  jass_rterror(s, "the host refused");
  return 0;
}
int Fire(jass_state_t *s, const char *) { return jass_pushboolean(s, jass_calltrigger(s, fire_target, nullptr, nullptr)); }
int Slot(jass_state_t *s) {
  for (int i = 0; i < 28; i++)
    if (currentplayer == &jass_test::players[i]) return jass_pushinteger(s, i);
  return jass_pushinteger(s, -1);
}
// An integer that differs per player.
int LaneInt(jass_state_t *s, const char *) { return jass_eachplayer(s, Slot); }
int P(jass_state_t *s, const char *) {
  return jass_pushlighthandle(s, &jass_test::players[jass_checkinteger(s, 1) & 3], "player");
}
// A string long enough that copying it costs work.
int Long(jass_state_t *s, const char *) { return jass_pushstring(s, std::string(6400, 'a').c_str()); }
int LongLane(jass_state_t *s) {
  Slot(s);
  char c = (char)('a' + (jass_checkinteger(s, -1) & 15));
  jass_popboolean(s);
  return jass_pushstring(s, std::string(6400, c).c_str());
}
// Leaves the running call too little work for one more copy of a long
// string, so the work limit cuts the next one short.
int Nearly(jass_state_t *s, const char *) {
  jass_getroot(s)->work = JASS_WORK_LIMIT - 50;
  return 0;
}
bool spent_went_on;
// A short string pushed with the work already spent (a block of its size
// kept from one before it): the push ends the run, as a longer one does.
int Spent(jass_state_t *s, const char *) {
  jass_pushstringlen(s, "x", 1);
  jass_popboolean(s);
  jass_getroot(s)->work = JASS_WORK_LIMIT + 1;
  int pushed = jass_pushstringlen(s, "ab", 2);
  spent_went_on = !jass_rterror_pending(s);  // not reached, or with the error raised
  return pushed;
}
// A long string that differs per player, with the work nearly spent.
int LongLanes(jass_state_t *s, const char *) {
  int n = jass_eachplayer(s, LongLane);
  Nearly(s, nullptr);
  return n;
}

// Functions that fail, each holding parameters and locals when it does.
const char kFailing[] =
    "globals\ninteger g = 0\nendglobals\nnative Refuse takes integer n returns integer\n"
    "function Mod takes integer dividend, integer divisor returns integer\n"
    "local integer modulus = dividend - (dividend / divisor) * divisor\n"
    "if modulus < 0 then\nset modulus = modulus + divisor\nendif\nreturn modulus\nendfunction\n"
    "function Down takes integer n, string s returns integer\nreturn Down(n + 1, s) + 1\nendfunction\n"
    "function Spin takes integer n returns integer\nlocal string s = \"spin\"\nloop\nendloop\nreturn n\nendfunction\n"
    "function Wrong takes integer n returns integer\nlocal string s = \"wrong\"\ncall Ints(s)\nreturn n\nendfunction\n"
    "function Absent takes integer n returns integer\nlocal string s = \"absent\"\ncall Nowhere(n)\nreturn n\n"
    "endfunction\n"
    "function Refused takes integer n returns integer\nlocal string s = \"refused\"\nreturn Raise(n)\nendfunction\n"
    // The work limit strikes while a value is converted into a new local, a
    // parameter or a variable's per-player lanes.
    "globals\nstring shared = \"\"\nendglobals\n"
    "function Local takes integer n returns integer\nlocal integer before = n\nlocal string s = LongLanes()\nreturn 0\nendfunction\n"
    "function Takes takes string s returns integer\nreturn 0\nendfunction\n"
    "function Parameter takes nothing returns integer\nreturn Takes(LongLanes())\nendfunction\n"
    "function Short takes nothing returns integer\nlocal string s = Spent()\nreturn 0\nendfunction\n"
    "function Lane takes nothing returns integer\nset shared = Long()\ncall Nearly()\n"
    "if GetLocalPlayer() == P(0) then\nset shared = \"x\"\nendif\nreturn 0\nendfunction\n"
    "function FireFromThread takes nothing returns nothing\nlocal string held = \"held\"\n"
    "if Fire() then\ncall Ints(1)\nelse\ncall Ints(0)\nendif\nendfunction\n";

struct Case {
  const char *name;
  const char *call;   // an integer expression that fails
  const char *error;  // the start of the error text
};

const Case kCases[] = {
    {"modulo", "Mod(5, 0)", "integer division by zero"},
    {"recursion", "Down(0, \"s\")", "stack overflow"},
    {"loop", "Spin(1)", "loop iteration limit reached in Spin"},
    {"argument", "Wrong(1)", "invalid native argument: expected jasstype_integer"},
    {"missing", "Absent(1)", "unknown function: Nowhere"},
    {"host", "Refused(1)", "the host refused"},
    {"lanes", "Mod(LaneInt(), 0)", "integer division by zero"},
    {"lane native", "Raise(LaneInt())", "the host refused"},
    {"declared native", "Refuse(1)", "the host refused"},
    {"declared native with lanes", "Refuse(LaneInt())", "the host refused"},
    {"work in a local", "Local(1)", "script ran too long in Local"},
    {"work in a parameter", "Parameter()", "script ran too long in"},
    {"work in a lane", "Lane()", "script ran too long in Lane"},
    {"work at a short push", "Short()", "script ran too long in Short"},
};

// For each case, entry functions that reach the failing call in different
// ways: from an expression, as a call statement, and from an if condition
// that calls a script function (which a thread waits on).
std::string Entries() {
  std::string text;
  int i = 0;
  for (const Case &c : kCases) {
    std::string n = std::to_string(i++);
    text += "function Expr" + n + " takes nothing returns boolean\nlocal string held = \"held\"\nlocal integer x = " +
            c.call + "\nreturn x == 0\nendfunction\n";
    text += "function Stmt" + n + " takes nothing returns boolean\nlocal string held = \"held\"\ncall " + c.call +
            "\nreturn true\nendfunction\n";
    text += "function Wait" + n + " takes nothing returns boolean\nlocal string held = \"held\"\nif Expr" + n +
            "() then\nset g = 1\nendif\nreturn true\nendfunction\n";
  }
  return text;
}

class JassErrors : public JassTest {
 protected:
  void SetUp() override {
    JassTest::SetUp();
    jass_test::InstallHost({{"Raise", Raise},
                            {"Refuse", Raise},
                            {"Fire", Fire},
                            {"LaneInt", LaneInt},
                            {"P", P},
                            {"Long", Long},
                            {"LongLanes", LongLanes},
                            {"Nearly", Nearly},
                            {"Spent", Spent},
                            {"GetLocalPlayer", [](jass_state_t *s, const char *) { return jass_pushlocalplayer(s); }}},
                           true);
    rec().live_slots = 1 | 8;
    ASSERT_TRUE(Load(std::string(kFailing) + Entries()));
    fire_target = nullptr;
  }
  void TearDown() override {
    for (jass_triggerfunc_t *node : nodes_) delete node;
    JassTest::TearDown();
  }
  jass_function_t *Function(const std::string &name) {
    jass_function_t *f = jass_functionbyname(state, name.c_str());
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  jass_trigger_t *Trigger(jass_function_t *condition, jass_function_t *action) {
    auto *t = &triggers_[used_++ % 4];
    memset(t, 0, sizeof(*t));
    if (condition) t->conditions = Node(condition);
    if (action) t->actions = Node(action);
    return t;
  }
  jass_triggerfunc_t *Node(jass_function_t *f) {
    auto *node = new jass_triggerfunc_t();
    node->function = f;
    nodes_.push_back(node);
    return node;
  }
  // Runs one way of reaching an entry four times: the error is the case's
  // each time, the stack and the queue are empty afterwards, and the third
  // and fourth runs end with as many live blocks as the second (the first
  // two may leave what stays: a function is prepared on its second run).
  void Expect(const Case &c, const std::string &way, const std::function<void(const std::string &)> &run,
              const std::string &entry) {
    SCOPED_TRACE(std::string(c.name) + " / " + way + " / " + entry);
    uint64_t after_second = 0;
    for (int round = 0; round < 4; round++) {
      jass_rterror_clear(state);
      rec().errors.clear();
      run(entry);
      ASSERT_FALSE(rec().errors.empty()) << "no error reported";
      EXPECT_EQ(rec().errors.back().rfind(c.error, 0), 0u) << rec().errors.back();
      EXPECT_EQ(jass_top(state), -1) << "values left on the stack";
      EXPECT_EQ(state->queuehead, nullptr) << "a thread left in the queue";
      EXPECT_FALSE(jass_isrunning(state));
      EXPECT_EQ(currentplayer, nullptr);
      if (round == 1) {
        after_second = jass_test::live_blocks;
      } else if (round > 1) {
        EXPECT_EQ(jass_test::live_blocks, after_second) << "the failed call left blocks behind";
      }
    }
    jass_rterror_clear(state);
  }
  jass_trigger_t triggers_[4];
  int used_ = 0;
  std::vector<jass_triggerfunc_t *> nodes_;
};

TEST_F(JassErrors, AShortPushWithTheWorkSpentRaisesTheLimitThere) {
  for (int round = 0; round < 3; round++) {
    spent_went_on = false;
    rec().errors.clear();
    EXPECT_EQ(jass_callbyname(state, "Short", 0), 0);
    ASSERT_FALSE(rec().errors.empty());
    EXPECT_EQ(rec().errors.back().rfind("script ran too long in Short", 0), 0u) << rec().errors.back();
    EXPECT_FALSE(spent_went_on) << "the push did not raise the limit";
    jass_rterror_clear(state);
  }
}

TEST_F(JassErrors, EveryRoadReleasesWhatTheFailedCallHeld) {
  struct Way {
    const char *name;
    std::function<void(const std::string &)> run;
  } ways[] = {
      {"plain call", [&](const std::string &entry) { EXPECT_EQ(jass_callbyname(state, entry.c_str(), 0), 0); }},
      {"thread",
       [&](const std::string &entry) {
         ASSERT_NE(jass_startcoroutinebyname(state, entry.c_str()), nullptr);
         jass_runevents(state);
       }},
      {"condition",
       [&](const std::string &entry) {
         EXPECT_EQ(jass_evaluatetrigger(state, Trigger(Function(entry), nullptr), nullptr), 0);
       }},
      // A thread fires a trigger whose condition fails, and goes on.
      {"condition in a thread",
       [&](const std::string &entry) {
         fire_target = Trigger(Function(entry), nullptr);
         ASSERT_NE(jass_startcoroutinebyname(state, "FireFromThread"), nullptr);
         jass_runevents(state);
         ASSERT_FALSE(rec().integers.empty());
         EXPECT_EQ(rec().integers.back(), 0) << "the thread did not go on with the condition false";
       }},
      {"action",
       [&](const std::string &entry) {
         jass_executetrigger(state, Trigger(nullptr, Function(entry)), nullptr);
         jass_runevents(state);
       }},
      {"boolean expression",
       [&](const std::string &entry) { EXPECT_EQ(jass_evaluateboolexpr(state, Function(entry), nullptr), 0); }},
  };
  int i = 0;
  for (const Case &c : kCases) {
    std::string n = std::to_string(i++);
    for (const Way &way : ways)
      for (const char *form : {"Expr", "Stmt", "Wait"}) Expect(c, way.name, way.run, form + n);
  }
}

}  // namespace
