// Snapshots of a running script state: written, read into a fresh state that
// loaded the same scripts, written again; and streams that must be refused,
// on writing or on reading, without the state changing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jass/jass_test_host.h"

using Strings = std::vector<std::string>;

namespace {

jass_test::Recorded &rec() { return jass_test::recorded; }

int Sleep(jass_state_t *s, const char *) {
  jass_sleep(s, (uint32_t)jass_checkinteger(s, 1));
  return 0;
}
int Loc(jass_state_t *s, const char *) {
  auto *block = (float *)jass_newhandle(s, 8, "location");
  if (block) block[0] = jass_checknumber(s, 1);
  return 1;
}
int LocX(jass_state_t *s, const char *) {
  auto *block = (float *)jass_checkhandle(s, 1, "location");
  return jass_pushnumber(s, block ? block[0] : -1.0f);
}
int SetLocX(jass_state_t *s, const char *) {
  if (auto *block = (float *)jass_checkhandle(s, 1, "location")) block[0] = jass_checknumber(s, 2);
  return 0;
}
int ItemType(jass_state_t *s, const char *) {
  auto *block = (int32_t *)jass_newhandle(s, 4, "itemtype");
  if (block) *block = jass_checkinteger(s, 1);
  return 1;
}
int P(jass_state_t *s, const char *) {
  return jass_pushlighthandle(s, &jass_test::players[jass_checkinteger(s, 1) & 3], "player");
}
int Cond(jass_state_t *s, const char *) { return jass_pushlighthandle(s, jass_checkcode(s, 1), "conditionfunc"); }
jass_function_t *made_boolexpr;
int And(jass_state_t *s, const char *) { return jass_pushlighthandle(s, made_boolexpr, "boolexpr"); }
int collect(void *user, void *buffer, uint32_t length) {
  static_cast<std::string *>(user)->append(static_cast<const char *>(buffer), length);
  return 1;
}
int SaveNow(jass_state_t *s, const char *) {
  std::string bytes;
  jass_snapshot_io_t io = {&bytes, collect, nullptr};
  return jass_pushboolean(s, jass_writesnapshot(s, &io));
}

struct source_t {
  const std::string *bytes;
  size_t at;
};
int feed(void *user, void *buffer, uint32_t length) {
  auto *s = static_cast<source_t *>(user);
  if (s->bytes->size() - s->at < length) return 0;
  memcpy(buffer, s->bytes->data() + s->at, length);
  s->at += length;
  return 1;
}

const char kScript[] =
    "type location extends handle\ntype itemtype extends handle\ntype player extends handle\n"
    "type boolexpr extends handle\ntype conditionfunc extends boolexpr\n"
    "globals\ninteger count = 3\nreal ratio = 1.5\nstring name = \"abc\"\nboolean flag = true\ncode callback = null\n"
    "integer array table\nlocation here = null\nlocation there = null\nitemtype kind = null\nplayer owner = null\n"
    "conditionfunc test = null\nconstant integer LIMIT = 10\ninteger bj_forLoopAIndex = 0\nendglobals\n"
    "function Helper takes integer x returns nothing\nlocal string s = \"local\"\nloop\nexitwhen x > 2\n"
    "call Sleep(100)\nset x = x + 1\nendloop\ncall Emit(s, x, LocX(here))\nendfunction\n"
    "function Worker takes nothing returns nothing\nset bj_forLoopAIndex = 7\ncall Helper(0)\n"
    "call Emit(bj_forLoopAIndex)\nendfunction\n"
    "function Truth takes nothing returns boolean\nreturn true\nendfunction\n"
    "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
    "function Setup takes nothing returns nothing\nset table[1] = 10\nset table[5] = 50\nset here = Loc(2.5)\n"
    "set there = here\nset kind = ItemType(3)\nset owner = P(1)\nset callback = function Helper\n"
    "set test = Cond(function Truth)\nset count = H2I(owner)\nset bj_forLoopAIndex = 99\nendfunction\n"
    "function Outside takes nothing returns integer\nreturn bj_forLoopAIndex\nendfunction\n"
    "function Check takes nothing returns boolean\ncall Sleep(10)\nreturn true\nendfunction\n"
    "function Waits takes nothing returns nothing\nif Check() then\nendif\nendfunction\n";

class JassSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    rec() = jass_test::Recorded();
    jass_test::live_blocks = 0;
    jass_test::InstallHost({{"Sleep", Sleep},
                            {"Loc", Loc},
                            {"LocX", LocX},
                            {"SetLocX", SetLocX},
                            {"ItemType", ItemType},
                            {"P", P},
                            {"Cond", Cond},
                            {"And", And},
                            {"SaveNow", SaveNow}},
                           true);
    rec().live_slots = 1 | 2;
    for (int i = 0; i < 4; i++) rec().ids[&jass_test::players[i]] = 1000 + i;
  }
  void TearDown() override {
    for (jass_state_t *s : states_) jass_close(s);
    EXPECT_EQ(jass_test::live_blocks, 0u);
  }
  jass_state_t *State(const std::vector<std::string> &scripts, uint32_t mode = 0) {
    jass_state_t *s = jass_newstate();
    states_.push_back(s);
    for (const std::string &text : scripts) {
      std::vector<char> buffer(text.begin(), text.end());
      buffer.push_back(0);
      EXPECT_TRUE(jass_dobuffer_ex(s, buffer.data(), mode)) << jass_rterror_message(s);
    }
    return s;
  }
  static void CallIn(jass_state_t *s, const char *name) {
    int before = jass_top(s);
    jass_callbyname(s, name, 0);
    while (jass_top(s) > before) jass_popboolean(s);
  }
  static bool Save(jass_state_t *s, std::string *bytes) {
    bytes->clear();
    jass_snapshot_io_t io = {bytes, collect, nullptr};
    return jass_writesnapshot(s, &io) != 0;
  }
  static std::string Saved(jass_state_t *s) {
    std::string bytes;
    EXPECT_TRUE(Save(s, &bytes));
    return bytes;
  }
  static bool Restore(jass_state_t *s, const std::string &bytes) {
    source_t source = {&bytes, 0};
    jass_snapshot_io_t io = {&source, feed, nullptr};
    bool ok = jass_readsnapshot(s, &io) != 0;
    EXPECT_EQ(io.blocks, nullptr);
    return ok;
  }
  static jass_var_t *Global(jass_state_t *s, const char *name) {
    for (jass_var_t *v = s->globals; v; v = v->next)
      if (!strcmp(v->name, name)) return v;
    return nullptr;
  }
  void At(jass_state_t *s, uint32_t ms) {
    rec().now = ms;
    jass_runevents(s);
  }
  Strings Emitted() {
    Strings out = rec().emitted;
    rec().emitted.clear();
    return out;
  }
  // A state in the middle of a run: globals set, a thread asleep in a loop.
  jass_state_t *Running() {
    jass_state_t *s = State({kScript});
    CallIn(s, "Setup");
    jass_startcoroutinebyname(s, "Worker");
    At(s, 0);
    CallIn(s, "Setup");  // the global loop index is 99 again
    return s;
  }
  std::vector<jass_state_t *> states_;
};

TEST_F(JassSnapshot, ARunningStateRoundTripsWithIdenticalBytes) {
  jass_state_t *a = Running();
  std::string first = Saved(a);
  ASSERT_GT(first.size(), 20u);
  EXPECT_EQ(first.substr(0, 4), "JSVM");

  rec().now = 40;
  jass_state_t *b = State({kScript});
  ASSERT_TRUE(Restore(b, first));
  EXPECT_EQ(Saved(b), first) << "written again after a read: the same bytes";

  // Globals, the return-bug table, and one block shared by two globals.
  jass_var_t *here = Global(b, "here"), *there = Global(b, "there");
  EXPECT_EQ(here->value.data, there->value.data);
  EXPECT_EQ(here->value.info, there->value.info);
  EXPECT_EQ(here->value.info->size, 8);
  EXPECT_GE(b->handlecounter, (uint32_t)here->value.info->id);
  jass_var_t *kind = Global(b, "kind");
  ASSERT_NE(kind->value.info, nullptr);
  EXPECT_EQ(kind->value.info->id, 0) << "an itemtype travels as a value handle, not a block";
  EXPECT_EQ(*(int32_t *)kind->value.data, 3);
  EXPECT_EQ(Global(b, "owner")->value.data, &jass_test::players[1]);
  EXPECT_EQ(Global(b, "test")->value.data, jass_functionbyname(b, "Truth"));
  EXPECT_EQ(Global(b, "callback")->value.data, jass_functionbyname(b, "Helper"));
  ASSERT_NE(b->returnbug, nullptr);

  // The thread sleeps on, from the reader's clock: 100 ms more.
  At(b, 139);
  EXPECT_EQ(Emitted(), Strings{});
  for (uint32_t t = 140; t <= 340; t += 100) At(b, t);
  EXPECT_EQ(Emitted(), (Strings{"string \"local\", integer 3, real 2.5", "integer 7"}))
      << "locals, loop passes and the thread's own loop index came back";
  int before = jass_top(b);
  jass_callbyname(b, "Outside", 0);
  EXPECT_EQ(jass_test::Describe(&b->stack[jass_top(b)]), "integer 99");
  while (jass_top(b) > before) jass_popboolean(b);

  // A block changed through one global is seen through the other.
  jass_state_t *c = State({kScript});
  ASSERT_TRUE(Restore(c, first));
  jass_var_t *c_here = Global(c, "here");
  *(float *)c_here->value.data = 9.0f;
  EXPECT_EQ(*(float *)Global(c, "there")->value.data, 9.0f);

  // The original goes on the same way.
  for (uint32_t t = 100; t <= 300; t += 100) At(a, t);
  EXPECT_EQ(Emitted(), (Strings{"string \"local\", integer 3, real 2.5", "integer 7"}));
}

TEST_F(JassSnapshot, IdentityFollowsTheProgramsAndTheirOrder) {
  const std::string one = "function A takes nothing returns nothing\nendfunction\n";
  const std::string two = "function B takes nothing returns nothing\nendfunction\n";
  jass_state_t *empty = State({});
  EXPECT_EQ(jass_programidentity(empty), 0x811c9dc5u);
  uint32_t ab = jass_programidentity(State({one, two}));
  EXPECT_EQ(ab, jass_programidentity(State({one, two})));
  EXPECT_NE(ab, jass_programidentity(State({two, one})));
  EXPECT_NE(ab, jass_programidentity(State({one, "function B takes nothing returns integer\nendfunction\n"})));
  // Lines do not count.
  EXPECT_EQ(ab, jass_programidentity(State({"\n\n" + one, two})));

  std::string bytes = Saved(State({one, two}));
  jass_state_t *other = State({two, one});
  std::string before = Saved(other);
  EXPECT_FALSE(Restore(other, bytes));
  EXPECT_EQ(Saved(other), before);
}

// A stream for a state with the globals given (name, type, 4 data bytes).
std::string u32(uint32_t v) { return std::string((const char *)&v, 4); }
std::string str(const std::string &s) { return u32((uint32_t)s.size() + 1) + s + std::string(1, '\0'); }
std::string Stream(uint32_t identity, const std::vector<std::pair<std::string, std::string>> &globals,
                   uint32_t version = 14) {
  std::string out = "JSVM" + u32(version) + u32(identity) + u32((uint32_t)globals.size()) + u32(0);
  for (const auto &g : globals) out += str(g.first) + str(g.second) + u32(1) + u32(0) + u32(5);
  return out + u32(0) + u32(0);
}

TEST_F(JassSnapshot, RefusedStreamsLeaveTheStateAsItWas) {
  const std::string small = "globals\ninteger a = 1\ninteger b = 2\nconstant integer LIMIT = 3\nendglobals\n";
  jass_state_t *s = State({small});
  uint32_t id = jass_programidentity(s);
  ASSERT_TRUE(Restore(s, Stream(id, {{"a", "integer"}, {"b", "integer"}})));
  EXPECT_EQ(*(int32_t *)Global(s, "a")->value.data, 5);
  *(int32_t *)Global(s, "a")->value.data = 8;
  std::string baseline = Saved(s);
  std::string good = Stream(id, {{"a", "integer"}, {"b", "integer"}});
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"magic", "JSVN" + good.substr(4)},
      {"version", Stream(id, {{"a", "integer"}, {"b", "integer"}}, 13)},
      {"identity", Stream(id + 1, {{"a", "integer"}, {"b", "integer"}})},
      {"constant global", Stream(id, {{"a", "integer"}, {"LIMIT", "integer"}})},
      {"unknown global", Stream(id, {{"a", "integer"}, {"c", "integer"}})},
      {"repeated global", Stream(id, {{"a", "integer"}, {"a", "integer"}})},
      {"type mismatch", Stream(id, {{"a", "integer"}, {"b", "real"}})},
      {"unknown type", Stream(id, {{"a", "integer"}, {"b", "number"}})},
      {"too few globals", Stream(id, {{"a", "integer"}})},
      {"thread count", good.substr(0, good.size() - 4) + u32(1)},
      {"header thread count", good.substr(0, 16) + u32(1) + good.substr(20)},
      {"unterminated name", good.substr(0, 25) + "x" + good.substr(26)},
      {"table size", good.substr(0, good.size() - 8) + u32(255) + u32(0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Restore(s, c.bytes));
    EXPECT_EQ(Saved(s), baseline);
  }
  // Cut anywhere, a real stream is refused.
  std::string real = Saved(Running());
  jass_state_t *t = State({kScript});
  std::string fresh = Saved(t);
  for (size_t cut = 0; cut < real.size(); cut++) {
    ASSERT_FALSE(Restore(t, real.substr(0, cut))) << cut;
    ASSERT_EQ(Saved(t), fresh) << cut;
  }
  EXPECT_TRUE(Restore(t, real));
}

// A return-bug table whose bucket 51 holds what no bucket may hold is
// refused, and every block read for it goes with the refusal: the bucket's
// own type decides who owns its data, whatever a bucket should have been.
TEST_F(JassSnapshot, ARefusedReturnBugTableLeavesNoBlockBehind) {
  const std::string script = "type location extends handle\nglobals\ninteger a = 1\nendglobals\n";
  jass_state_t *s = State({script});
  uint32_t id = jass_programidentity(s);
  const std::string null_bucket = str("handle") + u32(0) + u32(0);
  auto table = [&](const std::string &bucket51, bool whole = true) {
    std::string out = "JSVM" + u32(14) + u32(id) + u32(1) + u32(0) + str("a") + str("integer") + u32(1) + u32(0) +
                      u32(7) + u32(256);
    for (int i = 0; i < 51; i++) out += null_bucket;
    out += bucket51;
    if (!whole) return out;
    for (int i = 52; i < 256; i++) out += null_bucket;
    return out + u32(0);
  };
  const std::string element = u32(1) + u32(1) + u32(1234) + str("handle") + u32(0) + u32(0);
  ASSERT_TRUE(Restore(s, table(str("handle") + element))) << "a bucket of handles is a table";
  ASSERT_NE(s->returnbug, nullptr);
  std::string baseline = Saved(s);
  uint64_t live = jass_test::live_blocks;
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"a string", table(str("string") + u32(1) + u32(0) + str("s"))},
      {"an integer", table(str("integer") + u32(1) + u32(0) + u32(5))},
      {"a real", table(str("real") + u32(1) + u32(0) + u32(0x40000000))},
      {"a boolean", table(str("boolean") + u32(1) + u32(0) + std::string(1, '\1'))},
      {"an element cut short", table(str("handle") + u32(1) + u32(2) + u32(7) + str("location") + u32(1) + u32(0) +
                                         u32(3) + u32(5) + u32(8) + std::string(8, '\2') + u32(8) + str("string") +
                                         u32(1) + u32(0) + u32(6) + "eleme",
                                     false)},
      {"a string cut short", table(str("string") + u32(1) + u32(0) + u32(9) + "ab", false)},
      {"lanes", table(str("handle") + u32(2) + u32(0) + [&] {
                        std::string lanes;
                        for (int i = 0; i < 28; i++) lanes += str("string") + u32(1) + u32(0) + str("lane");
                        return lanes;
                      }())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Restore(s, c.bytes));
    EXPECT_EQ(jass_test::live_blocks, live) << "the refused table left blocks behind";
    EXPECT_EQ(Saved(s), baseline);
  }
}

TEST_F(JassSnapshot, WhatCannotBeReadBackIsRefusedWhenWriting) {
  jass_state_t *s = State({kScript});
  jass_startcoroutinebyname(s, "Waits");
  At(s, 0);
  // A thread waiting inside an if condition saves, and reads back to the
  // same bytes.
  std::string bytes;
  ASSERT_TRUE(Save(s, &bytes));
  jass_state_t *w = State({kScript});
  ASSERT_TRUE(Restore(w, bytes));
  EXPECT_EQ(Saved(w), bytes);
  At(s, 10);
  EXPECT_TRUE(Save(s, &bytes)) << "once the function has returned";

  // A boolean expression the host built from functions: only through its codec.
  const std::string with_and = std::string(kScript) + "globals\nboolexpr both = null\nendglobals\n"
                                                      "function MakeAnd takes nothing returns nothing\n"
                                                      "set both = And()\nendfunction\n";
  jass_state_t *t = State({with_and});
  made_boolexpr = jass_makeboolexpr('&', jass_functionbyname(t, "Truth"), jass_functionbyname(t, "Truth"));
  CallIn(t, "MakeAnd");
  EXPECT_FALSE(Save(t, &bytes));
  rec().ids[made_boolexpr] = 77;
  ASSERT_TRUE(Save(t, &bytes));
  jass_state_t *u = State({with_and});
  ASSERT_TRUE(Restore(u, bytes));
  EXPECT_EQ(Global(u, "both")->value.data, made_boolexpr);
  EXPECT_EQ(Saved(u), bytes);

  // A native asking for a save from inside a running thread.
  jass_state_t *v = State({"function Act takes nothing returns nothing\ncall Emit(SaveNow())\nendfunction\n"});
  jass_startcoroutinebyname(v, "Act");
  At(v, 20);
  EXPECT_EQ(Emitted(), Strings{"boolean false"});
  jass_free(made_boolexpr);  // the host's own record: the states only point at it
}

// A frame of a thread runs code of the frame below it: a stream whose
// branch frame is another function's, with this call's locals below it, is
// refused.
TEST_F(JassSnapshot, AFrameThatDoesNotBelongToTheCallBelowIsRefused) {
  const std::string script =
      "function A takes nothing returns nothing\nlocal integer a = 1\nif true then\ncall Sleep(10)\ncall Emit(a)\n"
      "endif\nendfunction\n"
      "function B takes nothing returns nothing\nlocal integer b = 2\nif true then\ncall Sleep(10)\ncall Emit(b)\n"
      "endif\nendfunction\n";
  jass_state_t *s = State({script});
  jass_startcoroutinebyname(s, "A");
  jass_startcoroutinebyname(s, "B");
  At(s, 0);
  std::string a, b;
  ASSERT_TRUE(Save(s, &a));
  // The first thread's top frame: after the header, the empty return-bug
  // table and the thread count, the entry name "A", the event fields, ten
  // absent context handles, the remaining sleep and the frame count.
  const size_t frame = 20 + 4 + 4 + 6 + 20 + 8 + 1 + 4 + 1 + 40 + 4 + 4;
  uint32_t kind, name;
  memcpy(&kind, a.data() + frame, 4);
  memcpy(&name, a.data() + frame + 4, 4);
  ASSERT_EQ(kind, 1u);
  ASSERT_EQ(name, 0u);
  // B's branch body and position, found as the second thread's top frame.
  size_t second = a.find(std::string("\x02\x00\x00\x00" "B\0", 6), frame);
  ASSERT_NE(second, std::string::npos);
  b = a;
  memcpy(b.data() + frame + 8, a.data() + second + (frame - 20 - 4 - 4) + 8, 8);
  ASSERT_NE(a, b);
  jass_state_t *t = State({script});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Restore(t, b));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a frame does not belong to the frame below it"),
            std::string::npos);
  ASSERT_TRUE(Restore(t, a));
  At(t, 10);
  EXPECT_EQ(Emitted(), (Strings{"integer 1", "integer 2"}));
}

TEST_F(JassSnapshot, AScriptLoadedTwiceRoundTrips) {
  const std::string one = "globals\ninteger a = 1\nendglobals\nfunction F takes nothing returns nothing\nendfunction\n";
  const std::string two = "globals\ninteger a = 2\nendglobals\nfunction F takes nothing returns nothing\nendfunction\n";
  jass_state_t *s = State({one, two});
  ASSERT_EQ(Global(s, "a"), s->globals);
  *(int32_t *)s->globals->value.data = 20;
  *(int32_t *)s->globals->next->value.data = 10;
  std::string bytes = Saved(s);
  jass_state_t *t = State({one, two});
  ASSERT_TRUE(Restore(t, bytes));
  EXPECT_EQ(*(int32_t *)t->globals->value.data, 20);
  EXPECT_EQ(*(int32_t *)t->globals->next->value.data, 10);
  EXPECT_EQ(Saved(t), bytes);
}

TEST_F(JassSnapshot, AContextHandleTheHostCannotSaveBecomesNull) {
  jass_state_t *s = State({"function Act takes nothing returns nothing\ncall Sleep(5)\nendfunction\n"});
  jass_context_t context = {};
  context.function = jass_functionbyname(s, "Act");
  context.player = &jass_test::players[2];
  static int stranger;
  context.unit = &stranger;
  jass_startcoroutine(s, &context);
  std::string bytes = Saved(s);
  jass_state_t *t = State({"function Act takes nothing returns nothing\ncall Sleep(5)\nendfunction\n"});
  ASSERT_TRUE(Restore(t, bytes));
  ASSERT_NE(t->queuehead, nullptr);
  EXPECT_EQ(t->queuehead->state->context.player, &jass_test::players[2]);
  EXPECT_EQ(t->queuehead->state->context.unit, nullptr);
  EXPECT_EQ(t->queuehead->state->context.function, jass_functionbyname(t, "Act"));
}

// The thread section of streams for a script without globals, frames
// without locals: enough to build hostile frames from real ones.
struct Frame {
  uint32_t kind;
  std::string name;
  uint32_t block, position, passes;
};
struct Thread {
  std::string entry;
  std::vector<Frame> frames;
  uint32_t remaining = 0;
};

struct Parser {
  const std::string &b;
  size_t at = 0;
  uint32_t u() {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    at += 4;
    return v;
  }
  std::string s() {
    uint32_t n = u();
    std::string out = n ? b.substr(at, n - 1) : "";
    at += n;
    return out;
  }
};

std::vector<Thread> Threads(const std::string &bytes) {
  Parser p{bytes};
  p.at = 16;
  uint32_t count = p.u();
  EXPECT_EQ(p.u(), 0u);  // no return-bug table
  EXPECT_EQ(p.u(), count);
  std::vector<Thread> threads(count);
  for (Thread &t : threads) {
    t.entry = p.s();
    p.at += 34 + 40;  // context, ten absent handles
    t.remaining = p.u();
    t.frames.resize(p.u());
    for (Frame &f : t.frames) {
      f.kind = p.u();
      f.name = p.s();
      f.block = p.u();
      f.position = p.u();
      f.passes = p.u();
      EXPECT_EQ(p.u(), 0u);
    }
  }
  return threads;
}

std::string Build(uint32_t identity, const std::vector<Thread> &threads) {
  std::string out = "JSVM" + u32(14) + u32(identity) + u32(0) + u32((uint32_t)threads.size()) + u32(0) +
                    u32((uint32_t)threads.size());
  for (const Thread &t : threads) {
    out += t.entry.empty() ? u32(0) : str(t.entry);
    out += std::string(34 + 40, '\0') + u32(t.remaining);
    out += u32((uint32_t)t.frames.size());
    for (const Frame &f : t.frames)
      out += u32(f.kind) + (f.name.empty() ? u32(0) : str(f.name)) + u32(f.block) + u32(f.position) + u32(f.passes) +
             u32(0);
  }
  return out;
}

TEST_F(JassSnapshot, HostileFramesAreRefused) {
  const std::string script =
      "function Act takes nothing returns nothing\ncall Sleep(1)\ncall Emit(1)\nendfunction\n"
      "function Other takes nothing returns nothing\nloop\ncall Sleep(1)\ncall Emit(2)\nendloop\nendfunction\n";
  jass_state_t *s = State({script});
  jass_startcoroutinebyname(s, "Act");
  jass_startcoroutinebyname(s, "Other");
  At(s, 0);
  std::string real = Saved(s);
  std::vector<Thread> threads = Threads(real);
  uint32_t identity = jass_programidentity(s);
  ASSERT_EQ(Build(identity, threads), real);
  ASSERT_EQ(threads.size(), 2u);
  ASSERT_EQ(threads[0].frames.size(), 1u);
  ASSERT_EQ(threads[1].frames.size(), 2u);
  const Frame act = threads[0].frames[0], loop = threads[1].frames[0], other = threads[1].frames[1];
  EXPECT_EQ(loop.kind, 2u);

  jass_state_t *t = State({script});
  std::string fresh = Saved(t);
  auto with = [&](std::vector<Frame> frames, std::string entry = "Act") {
    return Build(identity, {Thread{entry, frames, 0}});
  };
  Frame outside = act, wrong_block = act, wrong_kind = act, if_wait = act, far = act, no_name = act, loop_at_act = loop;
  outside.position = loop.position;  // a statement of another list
  wrong_block.block = loop.block;    // a loop's body as a function's
  wrong_kind.kind = 1;               // a function's body as a branch
  if_wait.kind = 3;
  far.position = 1u << 30;
  no_name.name = "";
  loop_at_act.block = act.block;
  loop_at_act.position = act.position;
  Frame missing_function = act;
  missing_function.name = "Nowhere";
  Frame position_without_block = loop;
  position_without_block.block = 0xffffffffu;
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"position outside its block", with({outside})},
      {"block of another kind", with({wrong_block})},
      {"function body as a branch", with({wrong_kind})},
      {"if-wait frame", with({if_wait})},
      {"token out of range", with({far})},
      {"call frame without function", with({no_name})},
      {"loop over a function body", with({loop_at_act, act})},
      {"unknown function", with({missing_function})},
      {"position without a block", with({position_without_block, act})},
      {"bottom frame is no call", with({act, loop})},
      {"no frames", with({})},
      {"unknown entry", with({act}, "Nowhere")},
      {"calls nested too deep", with(std::vector<Frame>(257, act))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Restore(t, c.bytes));
    EXPECT_EQ(Saved(t), fresh);
  }
  // The deepest nesting a thread can reach is accepted, and runs.
  ASSERT_TRUE(Restore(t, with(std::vector<Frame>(256, act))));
  At(t, 5);
  EXPECT_EQ(Emitted().size(), 256u);
  ASSERT_TRUE(Restore(t, with({loop, other})));
  At(t, 10);
  EXPECT_EQ(Emitted(), Strings{"integer 2"});
}

// A local is read back only as its function declares it: saved under
// another type, or under the name of another function's local, the stream
// is refused and the state stays as it was, as it does for a global.
TEST_F(JassSnapshot, ALocalSavedAsAnotherTypeIsRefused) {
  const std::string script =
      "function B takes nothing returns nothing\nlocal real b = 2.5\nendfunction\n"
      "function A takes integer n returns nothing\nlocal integer a = 7\nif n > 0 then\nloop\n"
      "call Sleep(10)\ncall Emit(a, n)\nexitwhen true\nendloop\nendif\nendfunction\n"
      "function Start takes nothing returns nothing\ncall A(5)\nendfunction\n";
  auto str = [](const std::string &text) {
    uint32_t n = (uint32_t)text.size() + 1;
    return std::string(reinterpret_cast<const char *>(&n), 4) + text + std::string(1, '\0');
  };
  auto changed = [&](const std::string &bytes, const std::string &from, const std::string &to) {
    size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? bytes : bytes.substr(0, at) + to + bytes.substr(at + from.size());
  };
  jass_state_t *s = State({script});
  jass_startcoroutinebyname(s, "Start");
  At(s, 0);
  std::string real = Saved(s);
  jass_state_t *t = State({script});
  std::string fresh = Saved(t);
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"a local as a real", changed(real, str("a") + str("integer"), str("a") + str("real"))},
      {"a parameter as a real", changed(real, str("n") + str("integer"), str("n") + str("real"))},
      {"another function's local", changed(real, str("a") + str("integer"), str("b") + str("real"))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Restore(t, c.bytes));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("JASS snapshot: local "), std::string::npos);
    EXPECT_EQ(Saved(t), fresh);
  }
  ASSERT_TRUE(Restore(t, real));
  At(t, 10);
  EXPECT_EQ(Emitted(), (Strings{"integer 7, integer 5"}));
}

// An array given a whole array per player holds lanes, and may then get
// elements of its own beside them. A stream without such elements reads and
// writes back to its very bytes, as before they were kept; one with them
// reads them back after the lanes and writes them there again.
TEST_F(JassSnapshot, AnArrayHeldPerPlayerKeepsElementsOfItsOwn) {
  jass_state_t *s = State({"globals\ninteger array a\nendglobals\n"});
  auto element = [](uint32_t index, uint32_t value) {
    return u32(index) + str("integer") + u32(1) + u32(0) + u32(value);
  };
  std::string lanes;
  for (int i = 0; i < JASS_LANES; i++)
    lanes += str("integer") + (i == 1 ? u32(1) + u32(1) + element(3, 30) : u32(0) + u32(0));
  auto stream = [&](uint32_t own, const std::string &elements) {
    return "JSVM" + u32(JASS_SNAPSHOT_VERSION) + u32(jass_programidentity(s)) + u32(1) + u32(0) + str("a") +
           str("integer") + u32(2) + u32(own) + lanes + elements + u32(0) + u32(0);
  };
  for (const std::string &bytes : {stream(0, ""), stream(2, element(2, 7) + element(900, 9))}) {
    ASSERT_TRUE(Restore(s, bytes));
    EXPECT_EQ(Saved(s), bytes);
  }
  const jass_value_t &a = Global(s, "a")->value;
  ASSERT_TRUE(a.lanes && a.elements && a.elements->next);
  EXPECT_EQ(a.elements->next->index, 900);
  EXPECT_EQ(*(const int32_t *)a.elements->next->value.data, 9);
}

TEST_F(JassSnapshot, ALongElseifLadderIsWalkedFlat) {
  std::string script = "function Act takes nothing returns nothing\nlocal integer k = 19999\nif k == 0 then\n";
  for (int i = 1; i < 20000; i++) script += "elseif k == " + std::to_string(i) + " then\n";
  script += "call Sleep(5)\ncall Emit(k)\nendif\nendfunction\n";
  jass_state_t *s = State({script});
  EXPECT_EQ(jass_programidentity(s), jass_programidentity(State({script})));
  jass_startcoroutinebyname(s, "Act");
  At(s, 0);
  std::string bytes = Saved(s);
  jass_state_t *t = State({script});
  ASSERT_TRUE(Restore(t, bytes));
  EXPECT_EQ(Saved(t), bytes);
  At(t, 5);
  EXPECT_EQ(Emitted(), Strings{"integer 19999"});
}

}  // namespace
