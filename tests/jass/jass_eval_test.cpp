// The evaluator, calls, natives, loading and the return bug, through
// scripts loaded into a state of a counting host.
#include <gtest/gtest.h>

#include <alloca.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "jass/jass_test_host.h"

using jass_test::JassTest;
using Strings = std::vector<std::string>;

namespace {

jass_test::Recorded &rec() { return jass_test::recorded; }

TEST_F(JassTest, LoopLimitIsExactly300001Passes) {
  ASSERT_TRUE(Load(
      "globals\ninteger passes = 0\nendglobals\n"
      "function run takes integer n returns integer\nlocal integer i = 0\nloop\nset i = i + 1\nexitwhen i >= n\n"
      "endloop\nreturn i\nendfunction\n"
      "function ok takes nothing returns integer\nreturn run(300001)\nendfunction\n"
      "function over takes nothing returns integer\nreturn run(300002)\nendfunction\n"
      "function empty takes nothing returns nothing\nloop\nset passes = passes + 1\nendloop\nendfunction\n"
      "function count takes nothing returns integer\nreturn passes\nendfunction\n"));
  EXPECT_EQ(Call("ok"), Strings{"integer 300001"});
  EXPECT_FALSE(jass_rterror_pending(state));
  EXPECT_EQ(Call("over"), Strings{});
  EXPECT_EQ(Error(), "loop iteration limit reached in run; thread ended like retail's op limit");
  jass_rterror_clear(state);
  rec().globals.clear();
  Call("empty");
  EXPECT_EQ(Error(), "loop iteration limit reached in empty; thread ended like retail's op limit");
  EXPECT_EQ(Call("count"), Strings{"integer 300001"});
}

TEST_F(JassTest, ControlFlow) {
  ASSERT_TRUE(Load(
      "function nested takes nothing returns integer\nlocal integer outer = 0\nlocal integer inner\nlocal integer sum = 0\n"
      "loop\nexitwhen outer == 3\nset inner = 0\nloop\nset inner = inner + 1\nif inner == 2 then\nexitwhen true\nendif\n"
      "set sum = sum + 100\nendloop\nset sum = sum + 1\nset outer = outer + 1\nendloop\nreturn sum\nendfunction\n"
      "function noreturn takes nothing returns integer\nendfunction\n"
      "function early takes integer x returns integer\nif x > 0 then\nreturn 1\nelseif x < 0 then\nreturn -1\nendif\n"
      "return 0\nendfunction\n"
      "function signs takes nothing returns nothing\ncall Ints(early(5))\ncall Ints(early(-5))\ncall Ints(early(0))\nendfunction\n"
      "function fewer takes integer a, string b, unit c returns nothing\ncall Emit(a, b, c)\nendfunction\n"
      "function callfewer takes nothing returns nothing\ncall fewer(7)\nendfunction\n"
      "function stray takes nothing returns nothing\nexitwhen true\ncall Ints(1)\nendfunction\n"
      "function loopret takes nothing returns integer\nloop\nloop\nreturn 9\nendloop\nendloop\nreturn 1\nendfunction\n"
      "function logic takes nothing returns nothing\ncall Emit(true and false, false or true, 1 < 2 and 2 < 3)\nendfunction\n"
      "function shortcut takes nothing returns nothing\nif false and sideeffect() then\nendif\n"
      "if true or sideeffect() then\nendif\nendfunction\n"
      "function sideeffect takes nothing returns boolean\ncall Ints(666)\nreturn true\nendfunction\n"));
  EXPECT_EQ(Call("nested"), Strings{"integer 303"});
  EXPECT_EQ(Call("noreturn"), Strings{});
  Call("signs");
  EXPECT_EQ(rec().integers, (std::vector<int32_t>{1, -1, 0}));
  Call("callfewer");
  EXPECT_EQ(rec().emitted, Strings{"integer 7, string null, untyped null"});
  rec().integers.clear();
  Call("stray");
  EXPECT_TRUE(rec().integers.empty());
  EXPECT_EQ(Call("loopret"), Strings{"integer 9"});
  rec().emitted.clear();
  Call("logic");
  EXPECT_EQ(rec().emitted, Strings{"boolean false, boolean true, boolean true"});
  rec().integers.clear();
  Call("shortcut");
  EXPECT_TRUE(rec().integers.empty());
  EXPECT_FALSE(jass_rterror_pending(state));
}

TEST_F(JassTest, GlobalsArraysAndReports) {
  ASSERT_TRUE(Load(
      "globals\ninteger g = 1\nreal r\ninteger array a\nstring s = \"x\"\nconstant integer K = 3\nendglobals\n"
      "function run takes nothing returns nothing\nset g = 5\nset g = 5\nset r = 2\nset a[3] = 4\nset s = \"y\"\n"
      "call Emit(a[3], a[4], a[8191])\nset a[8191] = g * 2\ncall Emit(a[8191])\nendfunction\n"
      "function undeclared takes nothing returns nothing\nset nothere = 1\nendfunction\n"));
  rec().globals.clear();
  Call("run");
  EXPECT_EQ(rec().globals, (Strings{"g 1 5", "g 5 5", "r 0 2"}));
  EXPECT_EQ(rec().emitted, (Strings{"integer 4, integer 0, integer 0", "integer 10"}));
  testing::internal::CaptureStderr();
  Call("undeclared");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't find variable nothere\n");
}

// Integer literals as written in scripts: decimal, octal after a leading 0,
// hexadecimal after 0x or "$", kept to their low 32 bits; a literal that is
// not read whole is no number at all.
TEST_F(JassTest, IntegerLiteralsReadAsTheirDigitsSay) {
  const struct {
    const char *literal;
    const char *value;
  } rows[] = {
      {"0", "0"},
      {"7", "7"},
      {"10", "10"},
      {"123456789", "123456789"},
      {"999999999", "999999999"},
      {"1000000000", "1000000000"},
      {"2147483647", "2147483647"},
      {"2147483648", "-2147483648"},
      {"4294967295", "-1"},
      {"4294967296", "0"},
      {"12345678901", "-539222987"},
      {"99999999999999999999", "-1"},  // beyond 64 bits: read as the largest
      {"00", "0"},
      {"012", "10"},
      {"0x10", "16"},
      {"$10", "16"},
      {"0XaB", "171"},
      {"0xFFFFFFFF", "-1"},
      {"$FFFFFFFF", "-1"},
      {"$7fffffff", "2147483647"},
      {"0x100000000", "0"},
      {"$123456789", "591751049"},
      {"0x0000000010", "16"},
      {"$10000000000000000", "-1"},  // beyond 64 bits: read as the largest
      {"0x10000000000000000", "-1"},
  };
  std::string script = "function run takes nothing returns nothing\n";
  for (const auto &row : rows) script += std::string("call Emit(") + row.literal + ")\n";
  script += "endfunction\n";
  ASSERT_TRUE(Load(script));
  Call("run");
  ASSERT_EQ(rec().emitted.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); i++)
    EXPECT_EQ(rec().emitted[i], std::string("integer ") + rows[i].value) << rows[i].literal;
  for (const char *text : {"123456789", "1234567890", "99999999999999999999", "0", "00", "012", "$0x10", "0x0", "$0"})
    EXPECT_TRUE(is_integer(text)) << text;
  for (const char *text : {"08", "09", "1a", "12 ", "123456789a", "1234567890a", "0a", "1.", "1-", "0x", "$", "0xg",
                           "$x1", "$1g", "0x1g", "$123456789g", "0x-1", "0o10", "0b1"})
    EXPECT_FALSE(is_integer(text)) << text;
}

TEST_F(JassTest, NativesOperatorsAndMissingNames) {
  ASSERT_TRUE(Load(
      "native Nope takes nothing returns nothing\n"
      "native SwapMask takes integer i returns nothing\nnative SwapRaw takes integer i returns nothing\n"
      "native SwapResult takes integer i returns integer\n"
      "function swaps takes nothing returns nothing\ncall SwapMask('hfoo')\ncall SwapMask(5)\ncall SwapRaw(5)\n"
      "call SwapRaw('hfoo')\ncall Ints(SwapResult(5))\nendfunction\n"
      "function nope takes nothing returns nothing\ncall Nope()\nendfunction\n"
      "function unknown takes nothing returns nothing\ncall Missing(1)\nendfunction\n"
      "function ops takes nothing returns integer\nreturn __add(40, 2) + __mul(2, 3)\nendfunction\n"
      "function four takes nothing returns nothing\ncall Ints('A')\ncall Ints('hfoo')\ncall Ints('abcde')\nendfunction\n"
      "function byname takes nothing returns nothing\ncall Ints(7)\nendfunction\n"));
  Call("swaps");
  const int32_t hfoo = ('h' << 24) | ('f' << 16) | ('o' << 8) | 'o';
  EXPECT_EQ(rec().integers, (std::vector<int32_t>{jass_rawcode_swap(hfoo), 0x05000000, 5, jass_rawcode_swap(hfoo), 0x05000000}));
  Call("nope");
  EXPECT_EQ(Error(), "unimplemented native: Nope");
  Call("unknown");
  Call("unknown");
  EXPECT_EQ(Error(), "unknown function: Missing");
  EXPECT_EQ(jass_missingcount(state), 2u);
  EXPECT_STREQ(jass_missingname(state, 0), "Missing");
  EXPECT_STREQ(jass_missingname(state, 1), "Nope");
  EXPECT_EQ(jass_missingname(state, 2), nullptr);
  jass_rterror_clear(state);
  EXPECT_EQ(Call("ops"), Strings{"integer 48"});
  rec().integers.clear();
  Call("four");
  EXPECT_EQ(rec().integers, (std::vector<int32_t>{65, hfoo, ('a' << 24) | ('b' << 16) | ('c' << 8) | 'd'}));
  // Outside any protected call a missing name is recorded, not raised.
  jass_rterror_clear(state);
  EXPECT_EQ(jass_callbyname(state, "NotAFunction", 0), 0);
  EXPECT_EQ(Error(), "unknown function: NotAFunction");
  EXPECT_TRUE(jass_hasfunction(state, "byname"));
  EXPECT_FALSE(jass_hasfunction(state, "nothing"));
  EXPECT_STREQ(jass_functionname(jass_functionbyname(state, "byname")), "byname");
  EXPECT_EQ(jass_functionname(nullptr), nullptr);
}

// A host that does not know the scripts' declarations beforehand gives one
// function in its table's end row: every native declared that no row names
// is bound to it and called with its own name, while a call of an
// undeclared name never reaches it.
TEST_F(JassTest, TheTablesEndRowAnswersForTheNativesNoRowNames) {
  static std::vector<std::string> asked;
  asked.clear();
  jass_cfunction_t answer = [](jass_state_t *s, const char *name) {
    asked.push_back(name ? name : "(none)");
    return jass_pushinteger(s, 9);
  };
  jass_test::InstallHost({{nullptr, answer}});
  jass_close(state);
  state = jass_newstate();
  ASSERT_TRUE(Load("native Unknown takes nothing returns integer\nnative Other takes integer i returns integer\n"
                   "native Ints takes integer i returns nothing\n"
                   "function run takes nothing returns nothing\ncall Ints(Unknown() + Other(1))\nendfunction\n"
                   "function byname takes nothing returns integer\nreturn Undeclared()\nendfunction\n"));
  rec().integers.clear();
  Call("run");
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
  EXPECT_EQ(rec().integers, std::vector<int32_t>{18});
  EXPECT_EQ(asked, (Strings{"Unknown", "Other"}));
  Call("byname");
  EXPECT_EQ(Error(), "unknown function: Undeclared");
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(JassTest, AScriptFunctionHidesTheOperator) {
  ASSERT_TRUE(Load("function __add takes integer a, integer b returns integer\nreturn 42\nendfunction\n"
                   "function sum takes nothing returns integer\nreturn 1 + 2\nendfunction\n"));
  EXPECT_EQ(Call("sum"), Strings{"integer 42"});
}

TEST_F(JassTest, RuntimeErrorsEndTheCallCleanly) {
  ASSERT_TRUE(Load(
      "function div takes integer a, integer b returns integer\nreturn a / b\nendfunction\n"
      "function zero takes nothing returns integer\nreturn div(1, 0)\nendfunction\n"
      "function wrap takes nothing returns integer\nreturn div(-2147483648, -1)\nendfunction\n"
      "function r takes integer n returns integer\nreturn r(n + 1)\nendfunction\n"
      "function recurse takes nothing returns integer\nreturn r(0)\nendfunction\n"
      "function deep takes integer n returns nothing\n"
      + [] {
          std::string ifs;
          for (int i = 0; i < 150; i++) ifs += "if true then\n";
          ifs += "call deep(n + 1)\n";
          for (int i = 0; i < 150; i++) ifs += "endif\n";
          return ifs;
        }() +
      "endfunction\nfunction deeper takes nothing returns nothing\ncall deep(0)\nendfunction\n"));
  EXPECT_EQ(Call("zero"), Strings{});
  EXPECT_EQ(Error(), "integer division by zero");
  EXPECT_EQ(jass_top(state), -1);
  jass_rterror_clear(state);
  EXPECT_EQ(Call("wrap"), Strings{"integer -2147483648"});
  EXPECT_EQ(Call("recurse"), Strings{});
  EXPECT_EQ(Error(), "stack overflow");
  jass_rterror_clear(state);
  EXPECT_EQ(Call("deeper"), Strings{});
  EXPECT_TRUE(Error() == "stack overflow" || Error() == "script nested too deeply") << Error();
  EXPECT_EQ(jass_top(state), -1);
}

// How much machine stack a script may use below the outermost call: at most
// 6 MiB, and never the last 256 KiB of the thread's stack (or 64 KiB below
// the call when the thread has less than that). The first thread finds its
// stack's end only when a script gets near a nearer first bound, so each
// case runs in a process of its own (as ctest runs each test) to meet it
// unlearned.
struct StackCase {
  const char *name;
  size_t thread_stack;  // 0: the process's first thread
  size_t held;          // what a native holds below the call before calling back
  bool runs;            // the script called back runs, else nests too deeply
};
void PrintTo(const StackCase &c, std::ostream *out) { *out << c.name; }

static size_t stack_held;
static int HoldAndCallBack(jass_state_t *s, const char *) {
  char *hold = (char *)alloca(stack_held);
  for (size_t i = 0; i < stack_held; i += 4096) ((volatile char *)hold)[i] = 1;
  jass_callbyname(s, "inner", 0);
  ((volatile char *)hold)[0] = 0;
  return 0;
}

class MachineStack : public ::testing::TestWithParam<StackCase> {};

TEST_P(MachineStack, ScriptsUseTheStackTheThreadHas) {
  const StackCase &c = GetParam();
  jass_test::recorded = jass_test::Recorded();
  jass_test::live_blocks = 0;
  jass_test::InstallHost({{"HoldAndCallBack", HoldAndCallBack}});
  stack_held = c.held;
  std::string error;
  auto run = [&] {
    jass_state_t *state = jass_newstate();
    std::string text =
        "native HoldAndCallBack takes nothing returns nothing\n"
        "function inner takes nothing returns nothing\ncall Emit(1)\nendfunction\n"
        "function outer takes nothing returns nothing\ncall HoldAndCallBack()\nendfunction\n";
    EXPECT_EQ(jass_dobuffer(state, text.data()), 1);
    jass_callbyname(state, "outer", 0);
    if (jass_rterror_pending(state)) error = jass_rterror_message(state);
    jass_close(state);
  };
  if (!c.thread_stack) {
    run();
  } else {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, c.thread_stack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr, [](void *f) -> void * { (*(decltype(run) *)f)(); return nullptr; }, &run),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }
  if (c.runs) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(jass_test::recorded.emitted, Strings{"integer 1"});
  } else {
    EXPECT_EQ(error, "script nested too deeply");
    EXPECT_EQ(jass_test::recorded.emitted, Strings{});
  }
  EXPECT_EQ(jass_test::live_blocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, MachineStack,
    ::testing::Values(StackCase{"FirstThreadPastTheFirstBound", 0, 1536 * 1024, true},
                      StackCase{"FirstThreadPastSixMiB", 0, 6400 * 1024, false},
                      StackCase{"SmallThreadWithinIts256KiBMargin", 1024 * 1024, 800 * 1024, false},
                      StackCase{"SmallThreadAboveItsMargin", 1024 * 1024, 512 * 1024, true},
                      StackCase{"TinyThreadPast64KiB", 192 * 1024, 96 * 1024, false}),
    [](const ::testing::TestParamInfo<StackCase> &info) { return std::string(info.param.name); });

// Names are kept once per load: each of these must stay a variable of its
// own. Neighbours differ in one byte (first, middle, last) or only in
// length, up to the longest name a token holds; the pairs at the end have
// the same hash in the table that keeps them, so only the comparison of
// their characters tells them apart (the last pair only in the middle of a
// long name, away from both ends); and there are more names than the
// table is first made for.
TEST_F(JassTest, NamesThatDifferInOneByteOrOnlyInLengthAreKeptApart) {
  std::vector<std::string> names;
  for (size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 100, 16382, 16383}) {
    std::string name(length, 'q');
    for (size_t i = 0; i < length; i++) name[i] = (char)('a' + i % 26);
    names.push_back(name);
    for (size_t at : {(size_t)0, length / 2, length - 1}) {
      std::string changed = name;
      changed[at] = changed[at] == 'z' ? 'y' : 'z';
      names.push_back(changed);
    }
    if (length > 1) names.push_back(name.substr(0, length - 1));
    if (length < 16383) names.push_back(name + "_");
  }
  for (const char *name : {"nsamWhQ", "nsambMz", "tPZIsameabcd", "KzxEsameabcd", "nsameabcuUsP", "nsameabcuUsp",
                           "nsameabcdefghijklirQ", "nsameabcdefghijklirq", "nsameabcqqqaUWYAPqqqdefghijk",
                           "nsameabcqqqKIxxFIqqqdefghijk"})
    names.push_back(name);
  for (int i = 0; i < 3000; i++) names.push_back("g" + std::to_string(i));
  std::set<std::string> distinct;
  std::string text = "globals\n", calls, expected;
  Strings emitted;
  for (size_t i = 0; i < names.size(); i++) {
    if (!distinct.insert(names[i]).second) continue;
    text += "integer " + names[i] + " = " + std::to_string(i) + "\n";
    calls += "call Emit(" + names[i] + ")\n";
    emitted.push_back("integer " + std::to_string(i));
  }
  text += "endglobals\nfunction main takes nothing returns nothing\n" + calls + "endfunction\n";
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(Call("main"), Strings{});
  EXPECT_EQ(rec().emitted, emitted);
}

// The type a declaration names is the newest of that name in the state's
// list, a base type before any; the records of each are told by their
// lines of parents.
static int Lineage(jass_state_t *state, const char *) {
  std::string line;
  for (const jass_type_t *t = state->framebase[1].type; t; t = t->parent) line += (line.empty() ? "" : " ") + std::string(t->name);
  jass_test::recorded.emitted.push_back(line);
  return 0;
}

struct TypeCase {
  const char *name;
  std::vector<std::string> loads;  // into the first state; "|" starts a second state, "~" closes the first
  std::string calls;                // of the last state loaded: Lineage of globals
  Strings lines;
};
void PrintTo(const TypeCase &c, std::ostream *out) { *out << c.name; }

class TypeOrder : public JassTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeOrder, DeclarationsNameTheNewestTypeOfTheirName) {
  const TypeCase &c = GetParam();
  jass_test::InstallHost({{"Lineage", Lineage}});
  jass_state_t *first = state, *second = nullptr;
  for (const std::string &load : c.loads) {
    if (load == "|") {
      second = jass_newstate();
      state = second;
    } else if (load == "~") {
      jass_close(first);
      first = nullptr;
    } else if (load == "<") {
      state = first;
    } else if (load == ">") {
      state = second;
    } else {
      ASSERT_TRUE(Load(load)) << load;
    }
  }
  ASSERT_TRUE(Load("function main takes nothing returns nothing\n" + c.calls + "endfunction\n"));
  EXPECT_EQ(Call("main"), Strings{});
  EXPECT_EQ(rec().emitted, c.lines);
  if (second && first) jass_close(second == state ? first : second);
}

static std::string TypeChain(int count) {
  std::string text = "type t0 extends handle\n";
  for (int i = 1; i < count; i++) text += "type t" + std::to_string(i) + " extends t" + std::to_string(i - 1) + "\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, TypeOrder,
    ::testing::Values(
        TypeCase{"ABaseTypeBeforeADeclaredOneOfItsName",
                 {"type b extends handle\nglobals\nb before\nendglobals\ntype integer extends b\nglobals\ninteger x = 1\nb y\nendglobals\n"},
                 "call Lineage(x)\ncall Lineage(y)\ncall Lineage(before)\n",
                 {"integer", "b handle", "b handle"}},
        TypeCase{"ALaterDeclarationHidesTheEarlierOne",
                 {"type b extends handle\nglobals\nb old\nendglobals\n",
                  "type c extends handle\ntype b extends c\nglobals\nb new\nendglobals\n"},
                 "call Lineage(old)\ncall Lineage(new)\n",
                 {"b handle", "b c handle"}},
        TypeCase{"TheSameNameInOneLoad",
                 {"type b extends handle\nglobals\nb old\nendglobals\ntype c extends handle\ntype b extends c\n"
                  "globals\nb new\nendglobals\n"},
                 "call Lineage(old)\ncall Lineage(new)\n",
                 {"b handle", "b c handle"}},
        TypeCase{"HundredsOfTypes",
                 {TypeChain(300) + "globals\nt0 first\nt280 late\nendglobals\n"},
                 "call Lineage(first)\ncall Lineage(late)\n",
                 {"t0 handle", [] {
                    std::string line;
                    for (int i = 280; i >= 0; i--) line += "t" + std::to_string(i) + " ";
                    return line + "handle";
                  }()}},
        TypeCase{"TwoStatesByTurns",
                 {"type b extends handle\nglobals\nb one\nendglobals\n", "|",
                  "type c extends handle\ntype b extends c\nglobals\nb two\nendglobals\n", "<",
                  "globals\nb three\nendglobals\n", ">", "globals\nb four\nendglobals\n"},
                 "call Lineage(two)\ncall Lineage(four)\n",
                 {"b c handle", "b c handle"}},
        TypeCase{"TheFirstStateByTurns",
                 {"type b extends handle\nglobals\nb one\nendglobals\n", "|",
                  "type c extends handle\ntype b extends c\nglobals\nb two\nendglobals\n", "<",
                  "globals\nb three\nendglobals\n"},
                 "call Lineage(one)\ncall Lineage(three)\n",
                 {"b handle", "b handle"}},
        TypeCase{"AStateAfterOneClosed",
                 {"type b extends handle\nglobals\nb one\nendglobals\n", "|", "~",
                  "type c extends handle\ntype b extends c\nglobals\nb two\nendglobals\n"},
                 "call Lineage(two)\n",
                 {"b c handle"}}),
    [](const ::testing::TestParamInfo<TypeCase> &info) { return std::string(info.param.name); });

TEST_F(JassTest, LoadingModesAndErrors) {
  EXPECT_EQ(jass_dobuffer(state, nullptr), 0);
  EXPECT_EQ(Error(), "null buffer");
  EXPECT_EQ(rec().errors, Strings{"null buffer"});
  jass_rterror_clear(state);
  EXPECT_FALSE(Load("function f takes nothing returns nothing\nendfunction\n", 2));
  EXPECT_EQ(Error(), "unknown syntax mode");
  EXPECT_EQ(rec().errors.size(), 1u);
  // A pending error makes every later load report failure until cleared.
  EXPECT_FALSE(Load("function f takes nothing returns integer\nreturn 1\nendfunction\n"));
  jass_rterror_clear(state);
  EXPECT_TRUE(Load("function g takes nothing returns integer\nreturn 2\nendfunction\n"));
  EXPECT_EQ(Call("f"), Strings{"integer 1"});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Load("function h takes nothing\nfoo\n"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "error parsing function at line 2 near 'foo'\nParser Error\n");
  EXPECT_EQ(Error(), "parse error");
  EXPECT_EQ(rec().errors.size(), 1u);
  jass_rterror_clear(state);
  // Mode 1 skips what is known; mode 0 hides it.
  EXPECT_TRUE(Load("globals\ninteger v = 1\nendglobals\nfunction f takes nothing returns integer\nreturn 10\nendfunction\n", 1));
  EXPECT_EQ(Call("f"), Strings{"integer 1"});
  EXPECT_TRUE(Load("function f takes nothing returns integer\nreturn 20\nendfunction\n", 0));
  EXPECT_EQ(Call("f"), Strings{"integer 20"});
  EXPECT_TRUE(Load("type t extends handle\n", 1));
  EXPECT_TRUE(Load("type t extends handle\n", 1));
  char buffer[8] = "x";
  EXPECT_EQ(jass_formatcallchain(state, buffer, 0), 0u);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(jass_formatcallchain(state, buffer, sizeof(buffer)), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(jass_formatcallchain(state, nullptr, 8), 0u);
  EXPECT_EQ(jass_getroot(state), state);
  EXPECT_EQ(jass_currentfunctionname(state), nullptr);
}

char tiny_file[4] = "abc";

TEST_F(JassTest, FilesTheHostCannotDescribeAreRefused) {
  jass_host_t host = {};
  host.Alloc = [](uint32_t size) -> void * {
    jass_test::live_blocks++;
    return calloc(1, size ? size : 1);
  };
  host.Free = [](void *block) {
    if (block != tiny_file && block) {
      jass_test::live_blocks--;
      free(block);
    }
  };
  host.ReadFile = [](const char *name, uint32_t *size) -> void * {
    if (!strcmp(name, "none")) return nullptr;
    *size = strcmp(name, "huge") ? 3 : 0xffffffffu;  // a size whose "+ 1" would wrap
    return tiny_file;
  };
  jass_sethost(&host);
  EXPECT_EQ(jass_dofile(state, "none"), 0);
  EXPECT_FALSE(jass_rterror_pending(state));
  EXPECT_EQ(jass_dofile_ex(state, "huge", 0), 0);
  EXPECT_EQ(Error(), "file too large");
  jass_rterror_clear(state);
  EXPECT_EQ(jass_dofile(state, "small"), 0);  // "abc" is no declaration
  EXPECT_EQ(Error(), "parse error");
}

TEST_F(JassTest, CommentStringPrintsItsArgument) {
  ASSERT_TRUE(Load("function c takes nothing returns nothing\ncall CommentString(\"note\")\nendfunction\n"));
  testing::internal::CaptureStdout();
  Call("c");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "note\n");
  EXPECT_FALSE(jass_rterror_pending(state));
}

TEST_F(JassTest, AMillionIterationsDoNotGrowTheLiveBlocks) {
  ASSERT_TRUE(Load(
      "globals\ninteger total = 0\nstring label = \"\"\nendglobals\n"
      "function step takes integer i returns string\nreturn \"n\"\nendfunction\n"
      "function run takes integer n returns nothing\nlocal integer i = 0\nlocal integer j\n"
      "loop\nexitwhen i >= n\nset j = 0\nset label = step(i) + label\nloop\nexitwhen j >= 1000\n"
      "local integer k = j + 1\nset total = total + k\nset j = j + 1\nendloop\n"
      "set label = \"\"\nset i = i + 1\nendloop\nendfunction\n"));
  auto run = [&](int n) {
    jass_pushfunction(state, jass_functionbyname(state, "run"));
    jass_pushinteger(state, n);
    jass_call(state, 1);
  };
  run(1);  // the first run makes what stays: the operators' function blocks
  uint64_t after_first = jass_test::live_blocks;
  run(1000);
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
  EXPECT_EQ(jass_test::live_blocks, after_first);
}

TEST_F(JassTest, LargeArraysStayFast) {
  ASSERT_TRUE(Load(
      "globals\ninteger array big\nendglobals\n"
      "function fill takes nothing returns integer\nlocal integer i = 0\nlocal integer sum = 0\nlocal integer array mine\n"
      "loop\nexitwhen i >= 100000\nset big[i] = i\nset mine[i] = big[i] * 2\nset i = i + 1\nendloop\n"
      "set i = 0\nloop\nexitwhen i >= 100000\nset sum = sum + mine[99999 - i] - big[i]\nset i = i + 1\nendloop\n"
      "set big[5] = -1\nset mine[7] = 3\nreturn sum + big[5] + mine[7] + mine[100000]\nendfunction\n"));
  // sum of i over 0..99999 is 4999950000, wrapping in 32 bits.
  EXPECT_EQ(Call("fill"), Strings{"integer " + std::to_string((int32_t)(uint32_t)(4999950000ull + 2))});
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassTest, AnElementAssignmentSurvivesItsValueReplacingTheArray) {
  ASSERT_TRUE(Load("globals\ninteger array a\nendglobals\n"
                   "function wipe takes nothing returns integer\nset a = 5\nreturn 9\nendfunction\n"
                   "function run takes nothing returns integer\nset a[0] = 1\nset a[1] = wipe()\nreturn a[1] + a[0]\nendfunction\n"));
  EXPECT_EQ(Call("run"), Strings{"integer 9"});
}

TEST_F(JassTest, ReturnBug) {
  jass_test::InstallHost({{"NewBlock", [](jass_state_t *s, const char *) {
                            jass_newhandle(s, 8, "location");
                            return 1;
                          }}},
                         true);
  ASSERT_TRUE(Load(
      "type agent extends handle\ntype player extends agent\ntype location extends agent\n"
      "native NewBlock takes nothing returns location\n"
      "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
      "function I2P takes integer i returns player\nreturn i\nreturn null\nendfunction\n"
      "function I2L takes integer i returns location\nreturn i\nreturn null\nendfunction\n"
      "function plain takes integer i returns integer\nreturn i\nendfunction\n"
      "function keep takes nothing returns integer\nreturn H2I(NewBlock())\nendfunction\n"
      "function run takes player p returns nothing\nlocal integer id = H2I(p)\ncall Emit(id, I2P(id) == p, I2P(id))\n"
      "call Emit(H2I(null), I2P(0), plain(5), I2P(424242))\nendfunction\n"));
  jass_pushfunction(state, jass_functionbyname(state, "run"));
  jass_pushlighthandle(state, &jass_test::players[4], "player");
  testing::internal::CaptureStderr();
  EXPECT_EQ(jass_call(state, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "JASS return bug: no handle has id 424242 (I2P)\n");
  EXPECT_EQ(rec().emitted, (Strings{"integer 1004, boolean true, player P4", "integer 0, handle null, integer 5, handle null"}));
  uint64_t before = jass_test::live_blocks;
  std::vector<std::string> id = Call("keep");
  ASSERT_EQ(id.size(), 1u);
  EXPECT_GT(jass_test::live_blocks, before);  // the table keeps the block alive
  EXPECT_FALSE(jass_rterror_pending(state));
}

TEST_F(JassTest, ReturnBugWithoutHostIds) {
  jass_test::InstallHost({}, false, false);
  ASSERT_TRUE(Load("function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
                   "function run takes nothing returns integer\nreturn H2I(function run)\nendfunction\n"
                   "function zero takes nothing returns integer\nreturn H2I(null)\nendfunction\n"));
  EXPECT_EQ(Call("zero"), Strings{"integer 0"});
  EXPECT_EQ(Call("run"), Strings{});
  EXPECT_EQ(Error(), "return bug in H2I: the host gives handles no integer ids");
}

TEST_F(JassTest, ValuesConvertOnAssignment) {
  ASSERT_TRUE(Load(
      "type unit extends handle\nglobals\nreal r = 3\ninteger i = 2.5\nunit u\nboolean b = 1\nstring s = 5\n"
      "handle h = 7\nnosuchtype t = 8\nendglobals\n"
      "function show takes nothing returns nothing\ncall Emit(r, i == 0, s, b)\nset h = \"text\"\nset t = h\n"
      "call Emit(u == null)\nendfunction\n"));
  Call("show");
  ASSERT_EQ(rec().emitted.size(), 2u);
  EXPECT_EQ(rec().emitted[0], "real 3, boolean false, string null, boolean true");
  EXPECT_EQ(rec().emitted[1], "boolean true");
}

}  // namespace

namespace {

int PushSlotTimesTen(jass_state_t *state) {
  for (int i = 0; i < 28; i++)
    if (currentplayer == &jass_test::players[i]) return jass_pushinteger(state, i * 10);
  return jass_pushinteger(state, -1);
}

int PushSeven(jass_state_t *state) { return jass_pushinteger(state, 7); }

TEST_F(JassTest, EachPlayerGathersLanesAndFolds) {
  EXPECT_EQ(jass_eachplayer(state, PushSeven), 0);  // no PlayerBySlot: nothing is called
  EXPECT_EQ(jass_top(state), -1);
  jass_test::InstallHost({}, true);
  rec().live_slots = (1u << 0) | (1u << 3);
  EXPECT_EQ(jass_eachplayer(state, PushSlotTimesTen), 1);
  EXPECT_EQ(jass_test::Describe(&state->stack[state->count - 1]), "integer lanes 0:integer 0 3:integer 30");
  EXPECT_EQ(jass_toboolean(state, -1), 1);
  jass_popboolean(state);
  EXPECT_EQ(jass_eachplayer(state, PushSeven), 1);
  EXPECT_EQ(jass_test::Describe(&state->stack[state->count - 1]), "integer 7");  // folded
  jass_popboolean(state);
  jass_pushlocalplayer(state);
  EXPECT_EQ(jass_test::Describe(&state->stack[state->count - 1]), "handle lanes 0:handle P0 3:handle P3");
  jass_popboolean(state);
  rec().live_slots = 1u << 5;
  jass_pushlocalplayer(state);
  EXPECT_EQ(jass_test::Describe(&state->stack[state->count - 1]), "handle P5");
  jass_popboolean(state);
  EXPECT_EQ(currentplayer, nullptr);
}

}  // namespace
