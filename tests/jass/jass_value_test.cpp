// Values, the stack and handles through the exported interface, and the
// operator and equality matrix.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "jass/jass_test_host.h"

using jass_test::Describe;
using jass_test::JassTest;

namespace {

int unit_a, unit_b;

class JassValues : public JassTest {
 protected:
  void SetUp() override {
    JassTest::SetUp();
    ASSERT_TRUE(Load("type agent extends handle\ntype unit extends agent\ntype playercolor extends handle\n"
                     "type eventid extends handle\ntype playerevent extends eventid\n"
                     "function f takes nothing returns nothing\nendfunction\n"
                     "function g takes nothing returns nothing\nendfunction\n"));
  }
  // Pushes one operand described by a short text.
  void Push(const std::string &v) {
    if (v == "null") {
      jass_pushnull(state);
    } else if (v == "nullstr") {
      jass_pushstringlen(state, nullptr, 0);
    } else if (v == "true" || v == "false") {
      jass_pushboolean(state, v == "true");
    } else if (v[0] == '"') {
      jass_pushstring(state, v.substr(1, v.size() - 2).c_str());
    } else if (v == "unitA" || v == "unitA2") {
      jass_pushlighthandle(state, &unit_a, "unit");
    } else if (v == "unitB") {
      jass_pushlighthandle(state, &unit_b, "unit");
    } else if (v.rfind("color", 0) == 0 || v.rfind("event", 0) == 0) {
      bool color = v[0] == 'c';
      auto *block = static_cast<int32_t *>(jass_newhandle(state, 4, color ? "playercolor" : "playerevent"));
      *block = atoi(v.c_str() + (color ? 5 : 5));
    } else if (v == "code f" || v == "code g") {
      jass_pushfunction(state, jass_functionbyname(state, v.c_str() + 5));
    } else if (v.find('.') != std::string::npos || v == "-0r") {
      jass_pushnumber(state, v == "-0r" ? -0.0f : strtof(v.c_str(), nullptr));
    } else {
      jass_pushinteger(state, (int32_t)strtoll(v.c_str(), nullptr, 10));
    }
  }
  std::string Op(jass_cfunction_t fn, const std::string &a, const std::string &b = "") {
    int before = jass_top(state);
    jass_pushcfunction(state, fn);
    Push(a);
    if (!b.empty()) Push(b);
    recorded.errors.clear();
    jass_rterror_clear(state);
    int results = jass_call(state, b.empty() ? 1 : 2);
    std::string out = results == 1 ? Describe(&state->stack[state->count - 1]) : "error: " + Error();
    while (jass_top(state) > before) jass_popboolean(state);
    return out;
  }
  using Recorded = jass_test::Recorded;
  Recorded &recorded = jass_test::recorded;
};

TEST_F(JassValues, OperatorMatrix) {
  struct Case {
    jass_cfunction_t fn;
    const char *a, *b, *result;
  } cases[] = {
      {__add, "1", "2", "integer 3"},
      {__add, "2147483647", "1", "integer -2147483648"},
      {__add, "\"ab\"", "\"cd\"", "string \"abcd\""},
      {__add, "\"ab\"", "nullstr", "string \"ab\""},
      {__add, "\"a\\\\\"", "\"\\\"\"", "string \"a\\\\\\\"\""},  // joining changes no byte
      {__add, "\"5\"", "1", "real 1"},
      {__add, "1", "1.5", "real 2.5"},
      {__sub, "-2147483648", "1", "integer 2147483647"},
      {__mul, "65536", "65536", "integer 0"},
      {__mul, "3", "0.5", "real 1.5"},
      {__div, "7", "2", "integer 3"},
      {__div, "-7", "2", "integer -3"},
      {__div, "7", "2.0", "real 3.5"},
      {__div, "-2147483648", "-1", "integer -2147483648"},
      {__div, "1", "0", "error: integer division by zero"},
      {__div, "1.0", "0", "real inf"},
      {__unm, "-2147483648", "", "integer -2147483648"},
      {__unm, "1.5", "", "real -1.5"},
      {__lsh, "1", "33", "integer 2"},
      {__lsh, "1", "31", "integer -2147483648"},
      {__rsh, "-8", "1", "integer -4"},
      {__rsh, "-1", "40", "integer -1"},
      {__bor, "12", "3", "integer 15"},
      {__band, "12", "6", "integer 4"},
      {__xor, "12", "6", "integer 10"},
      {__bor, "1.5", "1", "error: invalid native argument: expected jasstype_integer (? in ?)"},
      {__lt, "1", "2", "boolean true"},
      {__lt, "1.5", "1", "boolean false"},
      {__le, "2", "2", "boolean true"},
      {__gt, "3", "2.5", "boolean true"},
      {__ge, "\"b\"", "\"a\"", "boolean true"},  // strings compare as 0.0
      {__not, "0", "", "boolean true"},
      {__not, "\"\"", "", "boolean true"},
      {__not, "unitA", "", "boolean false"},
  };
  for (const Case &c : cases) EXPECT_EQ(Op(c.fn, c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST_F(JassValues, EqualityMatrix) {
  struct Case {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"null", "null", true},       {"null", "false", true},     {"false", "null", true},
      {"null", "0", false},         {"null", "\"\"", false},     {"nullstr", "null", true},
      {"1", "1.0", true},           {"1.0", "1", true},          {"2", "1.0", false},
      {"\"a\"", "\"a\"", true},     {"\"a\"", "\"b\"", false},   {"0.0", "-0r", false},
      {"true", "true", true},       {"true", "false", false},    {"1", "true", false},
      {"color3", "color3", true},   {"color3", "color4", false}, {"event7", "event7", true},
      {"unitA", "unitA2", true},    {"unitA", "unitB", false},   {"unitA", "null", false},
      {"code f", "code f", true},   {"code f", "code g", false}, {"\"1\"", "1", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Op(__eq, c.a, c.b), c.equal ? "boolean true" : "boolean false") << c.a << " == " << c.b;
    EXPECT_EQ(Op(__ne, c.a, c.b), c.equal ? "boolean false" : "boolean true") << c.a << " != " << c.b;
  }
}

int PushMany(jass_state_t *state, const char *) {
  for (int i = 0; i < 300; i++) jass_pushinteger(state, i);
  return 300;
}

TEST_F(JassValues, StringsOfEveryLengthKeepTheirText) {
  // Released texts serve later strings of their size: each length is made
  // while texts of other lengths were released just before, and joined
  // strings (the operator makes its own) are read back whole.
  ASSERT_TRUE(Load("function join takes string a, string b returns string\nreturn a + b\nendfunction\n"));
  for (int n = 0; n <= 5000; n += n < 300 ? 1 : 37) {
    std::string a(n, (char)('a' + n % 26)), b(n % 7, 'z');
    jass_pushstring(state, b.c_str());
    jass_popboolean(state);
    jass_pushfunction(state, jass_functionbyname(state, "join"));
    jass_pushstring(state, a.c_str());
    jass_pushstring(state, b.c_str());
    ASSERT_EQ(jass_call(state, 2), 1) << n;
    ASSERT_EQ(jass_checkstring(state, -1), a + b) << n;
    jass_popboolean(state);
  }
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

// Texts pushed as bytes, compared and joined by the operators, at the
// lengths around where a short text is copied byte by byte and compared
// without a call: equal by content whatever block holds them, a NUL ending
// the text wherever it lies, bytes past 127 as bytes.
TEST_F(JassValues, StringsCompareAndJoinByContentAtEveryLength) {
  struct Case {
    std::string name;
    std::string a, b;  // pushed whole with jass_pushstringlen
    bool equal;
    std::string joined;  // a + "|" as the operator makes it
  };
  std::vector<Case> cases;
  for (size_t n : {0, 1, 2, 8, 15, 16, 17, 31, 64, 5000}) {
    std::string text(n, 'q');
    for (size_t i = 0; i < n; i++) text[i] = (char)('a' + (i * 7) % 26);
    std::string last = text, first = text;
    if (n) last[n - 1] = 'Z', first[0] = 'Z';
    std::string high(n, '\xe9'), low(n, 'i');
    auto name = [&](const char *what) { return std::to_string(n) + " " + what; };
    cases.push_back({name("same bytes"), text, text, true, text + "|"});
    cases.push_back({name("last byte differs"), text, last, n == 0, text + "|"});
    cases.push_back({name("first byte differs"), first, text, n == 0, first + "|"});
    cases.push_back({name("one byte longer"), text + "x", text, false, text + "x|"});
    cases.push_back({name("bytes past 127"), high, high, true, high + "|"});
    cases.push_back({name("past 127 and below"), high, low, n == 0, high + "|"});
    // A NUL ends the text: what follows it is no part of it.
    cases.push_back({name("NUL then more"), text + std::string("\0tail", 5), text, true, text + "|"});
    cases.push_back({name("NUL inside"), text + std::string("\0", 1) + text, text + text, n == 0, text + "|"});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool copy : {false, true}) {
      for (auto [fn, equal] : {std::pair<jass_cfunction_t, bool>{__eq, c.equal}, {__ne, !c.equal}}) {
        jass_pushcfunction(state, fn);
        jass_pushstringlen(state, c.a.data(), (uint32_t)c.a.size());
        if (copy)
          jass_pushvalue(state, &state->stack[state->count - 1]);  // the same block, when equal
        else
          jass_pushstringlen(state, c.b.data(), (uint32_t)c.b.size());
        ASSERT_EQ(jass_call(state, 2), 1);
        EXPECT_EQ(Describe(&state->stack[state->count - 1]),
                  std::string("boolean ") + ((copy ? fn == __eq : equal) ? "true" : "false"))
            << (copy ? "copy" : "two blocks") << (fn == __eq ? " ==" : " !=");
        jass_popboolean(state);
      }
    }
    jass_pushcfunction(state, __add);
    jass_pushstringlen(state, c.a.data(), (uint32_t)c.a.size());
    jass_pushstring(state, "|");
    ASSERT_EQ(jass_call(state, 2), 1);
    EXPECT_EQ(std::string(jass_checkstring(state, -1)), c.joined);
    // The join's own length: joined again, the text must come out whole.
    jass_pushcfunction(state, __add);
    jass_pushvalue(state, &state->stack[state->count - 2]);
    jass_pushstring(state, "");
    ASSERT_EQ(jass_call(state, 2), 1);
    EXPECT_EQ(std::string(jass_checkstring(state, -1)), c.joined);
    jass_popboolean(state);
    jass_popboolean(state);
  }
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

// A thousand passes of strings made, copied, joined and released at every
// size their blocks come in: no block is kept past what the first pass
// left (the kept ones serve each later pass).
TEST_F(JassValues, StringBlocksComeBackPassAfterPass) {
  uint64_t after_first = 0;
  for (int pass = 0; pass < 1000; pass++) {
    for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 40u, 56u, 57u, 100u, 4088u, 4089u, 9000u}) {
      std::string text(n, (char)('a' + pass % 26));
      jass_pushstringlen(state, text.data(), n);
      jass_pushvalue(state, &state->stack[state->count - 1]);
      jass_pushcfunction(state, __add);
      jass_pushvalue(state, &state->stack[state->count - 2]);
      jass_pushstring(state, text.c_str());
      ASSERT_EQ(jass_call(state, 2), 1);
      ASSERT_EQ(jass_checkstring(state, -1), text + text);
      for (int i = 0; i < 3; i++) jass_popboolean(state);
    }
    if (pass == 0) after_first = jass_test::live_blocks;
  }
  EXPECT_EQ(jass_test::live_blocks, after_first);
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

// A recursion on strings holds many blocks of a size and gives them back
// together; the next pushes take them from the kept pools. Texts of every
// small block's size pushed then end at their first NUL and read whole,
// and every block comes back.
TEST_F(JassValues, TextsPushedIntoKeptBlocksEndAtTheirNul) {
  uint64_t before = 0;
  for (int pass = 0; pass < 3; pass++) {
    for (uint32_t n : {15u, 16u, 17u, 30u, 40u, 54u, 55u, 56u}) {
      SCOPED_TRACE("length " + std::to_string(n) + " pass " + std::to_string(pass));
      std::string text(n, 'k');
      for (int i = 0; i < 150; i++) jass_pushstringlen(state, text.data(), n);  // held, then given back together
      for (int i = 0; i < 150; i++) jass_popboolean(state);
      std::string cut = text;
      cut[n / 2] = '\0';
      for (int i = 0; i < 150; i++) {
        jass_pushstringlen(state, (i & 1 ? cut : text).data(), n);
        ASSERT_EQ(std::string(jass_checkstring(state, -1)), i & 1 ? text.substr(0, n / 2) : text) << i;
      }
      // The cut texts' lengths are their own: joined, each comes out whole.
      jass_pushcfunction(state, __add);
      jass_pushvalue(state, &state->stack[state->count - 2]);
      jass_pushstring(state, "|");
      ASSERT_EQ(jass_call(state, 2), 1);
      EXPECT_EQ(std::string(jass_checkstring(state, -1)), text.substr(0, n / 2) + "|");
      for (int i = 0; i < 151; i++) jass_popboolean(state);
    }
    if (pass == 0) before = jass_test::live_blocks;
  }
  EXPECT_EQ(jass_test::live_blocks, before);
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

TEST_F(JassValues, StackOverflowAndBounds) {
  jass_pushinteger(state, 1);
  jass_pushcfunction(state, PushMany);
  EXPECT_EQ(jass_call(state, 0), 0);
  EXPECT_STREQ(jass_rterror_message(state), "stack overflow");
  EXPECT_EQ(jass_top(state), 0);  // back to where it was
  jass_popboolean(state);
  // Unprotected: the 257th push is refused and recorded.
  jass_rterror_clear(state);
  for (int i = 0; i < 256; i++) ASSERT_EQ(jass_pushnull(state), 1);
  EXPECT_EQ(jass_pushinteger(state, 5), 0);
  EXPECT_EQ(jass_newhandle(state, 8, "unit"), nullptr);
  EXPECT_EQ(jass_top(state), 255);
  EXPECT_TRUE(jass_rterror_pending(state));
  jass_pop(state, 1000);
  EXPECT_EQ(jass_top(state), -1);
  jass_pop(state, 3);
  EXPECT_EQ(jass_top(state), -1);
  EXPECT_EQ(jass_popboolean(state), 0);
  // Reads past the top read as no value.
  EXPECT_EQ(jass_checkinteger(state, 3), 0);
  EXPECT_STREQ(jass_checkstring(state, -5), "");
  EXPECT_EQ(jass_checkhandle(state, 300, "unit"), nullptr);
  EXPECT_EQ(jass_checkcode(state, -1), nullptr);
  EXPECT_EQ(jass_gettype(state, 7), 5);
  EXPECT_EQ(jass_toboolean(state, -300), 0);
  EXPECT_FLOAT_EQ(jass_checknumber(state, 1 << 30), 0.0f);
  // The slot just past the top still holds what was popped from it: no
  // reader sees it.
  jass_pushinteger(state, 3);
  jass_pushinteger(state, 7);
  jass_pushstring(state, "stale");
  jass_pushboolean(state, 1);
  jass_pushnumber(state, 2.5f);
  jass_pop(state, 4);
  EXPECT_EQ(jass_checkinteger(state, 1), 0);
  EXPECT_STREQ(jass_checkstring(state, 2), "");
  EXPECT_EQ(jass_checkboolean(state, 3), 0);
  EXPECT_FLOAT_EQ(jass_checknumber(state, 4), 0.0f);
  state->count = 5;  // what was popped is released, as its owner would
  for (int i = 0; i < 5; i++) jass_popboolean(state);
  jass_pushinteger(state, 3);
  EXPECT_EQ(jass_checkinteger(state, -1), 3);
  EXPECT_EQ(jass_checkinteger(state, 0), 3);
  EXPECT_EQ(jass_gettype(state, -1), 0);
  jass_popboolean(state);
  // A call whose count runs below the stack is refused.
  EXPECT_EQ(jass_call(state, 4), 0);
  EXPECT_EQ(jass_call(state, -1), 0);
}

TEST_F(JassValues, HandleKinds) {
  uint64_t base = jass_test::live_blocks;
  jass_pushlighthandle(state, &unit_a, "unit");
  jass_pushvalue(state, &state->stack[state->count - 1]);
  jass_pushvalue(state, &state->stack[state->count - 1]);
  EXPECT_EQ(jass_checkhandle(state, -1, "unit"), &unit_a);
  for (int i = 0; i < 3; i++) jass_popboolean(state);
  EXPECT_EQ(jass_test::live_blocks, base);

  void *block = jass_newhandle(state, 16, "unit");
  ASSERT_NE(block, nullptr);
  uint64_t with_block = jass_test::live_blocks;
  jass_pushvalue(state, &state->stack[state->count - 1]);
  jass_pushvalue(state, &state->stack[state->count - 1]);
  EXPECT_EQ(jass_checkhandle(state, -2, "unit"), block);
  jass_popboolean(state);
  jass_popboolean(state);
  EXPECT_EQ(jass_test::live_blocks, with_block);
  jass_popboolean(state);
  EXPECT_EQ(jass_test::live_blocks, base);

  block = jass_newhandle(state, 8, "unit");
  jass_pushvalue(state, &state->stack[state->count - 1]);
  jass_invalidateownedhandle(state, -1, "handle");
  EXPECT_EQ(jass_checkhandle(state, -1, "unit"), nullptr);
  EXPECT_EQ(jass_checkhandle(state, -2, "unit"), nullptr);
  jass_popboolean(state);
  jass_popboolean(state);
  void *owned = jass_alloc(8);
  jass_pushhandle(state, owned, "unit");
  jass_invalidateownedhandle(state, -1, "unit");  // not made by jass_newhandle: stays valid
  EXPECT_EQ(jass_checkhandle(state, -1, "unit"), owned);
  jass_popboolean(state);
  EXPECT_EQ(jass_newhandle(state, 0, "unit"), nullptr);
  EXPECT_EQ(jass_gettype(state, -1), 5);
  EXPECT_EQ(jass_checkhandle(state, -1, "unit"), nullptr);
  jass_popboolean(state);
  EXPECT_EQ(jass_test::live_blocks, base);
  jass_free(nullptr);
}

TEST_F(JassValues, ArgumentReaders) {
  jass_pushnull(state);
  EXPECT_STREQ(jass_checkstring(state, -1), "");
  EXPECT_EQ(jass_checkcode(state, -1), nullptr);
  EXPECT_FALSE(jass_rterror_pending(state));
  jass_popboolean(state);
  jass_pushinteger(state, 4);
  EXPECT_STREQ(jass_checkstring(state, -1), "");
  EXPECT_STREQ(jass_rterror_message(state), "invalid native argument: expected jasstype_string (? in ?)");
  jass_rterror_clear(state);
  EXPECT_EQ(jass_checkboolean(state, -1), 0);
  EXPECT_STREQ(jass_rterror_message(state), "invalid native argument: expected jasstype_boolean (? in ?)");
  EXPECT_FLOAT_EQ(jass_checknumber(state, -1), 4.0f);
  // An integer handed to the host as a handle would be read as an object.
  EXPECT_EQ(jass_checkhandle(state, -1, "unit"), nullptr);
  jass_popboolean(state);
  jass_pushboolean(state, 1);
  EXPECT_FLOAT_EQ(jass_checknumber(state, -1), 1.0f);
  EXPECT_EQ(jass_checktype(&state->stack[0], 3), 1);
  jass_popboolean(state);
  jass_pushstring(state, nullptr);
  EXPECT_STREQ(jass_checkstring(state, -1), "");
  jass_popboolean(state);
  jass_pushstringlen(state, "abc\\\\def", 5);  // the bytes as given
  EXPECT_STREQ(jass_checkstring(state, -1), "abc\\\\");
  jass_popboolean(state);
  jass_setreturn(state);
  EXPECT_EQ(jass_mustreturn(state), 1);
  state->stack[0].mustreturn = 0;
  state->stack[0].returnmark = 0;
}

TEST_F(JassValues, NumbersReadInTheCLocale) {
  const char *previous = setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!setlocale(LC_ALL, "de_DE.UTF-8") && !setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_TRUE(is_float("1.5"));
  EXPECT_FALSE(is_float("1,5"));
  EXPECT_TRUE(Load("globals\nreal r = 2.25\nendglobals\nfunction v takes nothing returns real\nreturn r\nendfunction\n"));
  ASSERT_EQ(jass_callbyname(state, "v", 0), 1);
  EXPECT_FLOAT_EQ(jass_checknumber(state, -1), 2.25f);
  jass_popboolean(state);
  setlocale(LC_ALL, saved.c_str());
}

}  // namespace
