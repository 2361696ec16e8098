// The shared natives called as a host's script calls them: through the
// runtime, with arguments of every kind the scripts can pass, and bound by
// name from native declarations.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "jass/jass_test_host.h"
#include "jh_natives.h"
#include "support/test_support.h"

namespace {

struct Null {};
using Arg = std::variant<int32_t, float, bool, std::string, Null>;

std::vector<jass_native_t> SharedRows() {
  std::vector<jass_native_t> rows;
  for (const jh_native_t *list : {jh_conversion_natives, jh_math_natives, jh_string_natives, jh_text_natives})
    for (const jh_native_t *row = list; row->name; row++) rows.push_back({row->name, row->function});
  return rows;
}

jass_cfunction_t Find(const char *name) {
  for (const jass_native_t &row : SharedRows())
    if (std::string(row.name) == name) return row.func;
  return nullptr;
}

class HostNatives : public jass_test::JassTest {
 protected:
  void SetUp() override {
    JassTest::SetUp();
    jass_test::InstallHost(SharedRows());
    jh_set_base_types(jass_types);  // as a host that links the runtime gives them
  }
  void TearDown() override {
    jh_set_base_types(nullptr);
    jh_set_text_output(nullptr);
    JassTest::TearDown();
  }

  // Calls a native with the arguments as the runtime hands them over; the
  // result as the tests' host describes it ("string \"el\""). With `past`,
  // the slot just above the last argument, outside the call, holds that
  // integer (the test's own, never released).
  std::string Native(const char *name, const std::vector<Arg> &args, const int32_t *past = nullptr,
                     int past_type = 0) {
    jass_cfunction_t fn = Find(name);
    if (!fn) return "no native " + std::string(name);
    int before = jass_top(state);
    jass_pushcfunction(state, fn);
    for (const Arg &arg : args) {
      if (auto *i = std::get_if<int32_t>(&arg)) jass_pushinteger(state, *i);
      if (auto *f = std::get_if<float>(&arg)) jass_pushnumber(state, *f);
      if (auto *b = std::get_if<bool>(&arg)) jass_pushboolean(state, *b);
      // Exactly these bytes, backslashes included.
      if (auto *s = std::get_if<std::string>(&arg)) jh_pushbytes(state, s->data(), (uint32_t)s->size());
      if (std::holds_alternative<Null>(arg)) jass_pushnullhandle(state, "string");
    }
    if (past) {
      jass_value_t &above = state->stack[state->count];
      above = {};
      above.type = &jass_types[past_type];
      above.data = const_cast<int32_t *>(past);
    }
    int results = jass_call(state, (int)args.size());
    std::string out = results == 1 ? jass_test::Describe(&state->stack[before + 1]) : "no result";
    while (jass_top(state) > before) jass_popboolean(state);
    if (past) state->stack[state->count + args.size() + 1] = {};
    return out;
  }
  static std::string Str(const std::string &text) { return "string \"" + text + "\""; }
  static std::string Int(int32_t value) { return "integer " + std::to_string(value); }
};

TEST_F(HostNatives, SubStringHoldsItsBoundsInsideTheText) {
  struct Case {
    std::string source;
    int32_t start, end;
    std::string expected;
  } cases[] = {
      {"hello", 0, 5, "hello"},
      {"hello", 1, 3, "el"},
      {"hello", 3, 3, ""},
      {"hello", 4, 2, ""},           // end before start
      {"hello", -3, 2, "he"},        // a negative start reads from the beginning
      {"hello", -5, -1, ""},
      {"hello", 2, 100, "llo"},      // an end past the text stops at its end
      {"hello", 5, 9, ""},
      {"hello", 100, 200, ""},
      {"hello", INT32_MIN, INT32_MAX, "hello"},
      {"", 0, 0, ""},
      {"", -1, 5, ""},
      {"h\xc3\xa9llo", 1, 3, "\xc3\xa9"},  // bytes, not letters
      {"h\xc3\xa9llo", 1, 2, "\xc3"},      // a letter cut in half stays cut
      {"a\\\\b\\\"c", 0, 7, "a\\\\b\\\"c"},  // backslashes stay as they were
      {"a\\\\b", 1, 3, "\\\\"},
      // Only the text up to the end is read: cuts of a longer text at,
      // before and past its last byte, and bounds past an end before it.
      {"abcdefghijklmnopqrstuvwxyz", 25, 26, "z"},
      {"abcdefghijklmnopqrstuvwxyz", 24, 25, "y"},
      {"abcdefghijklmnopqrstuvwxyz", 0, 26, "abcdefghijklmnopqrstuvwxyz"},
      {"abcdefghijklmnopqrstuvwxyz", 20, 27, "uvwxyz"},
      {"abcdefghijklmnopqrstuvwxyz", 26, 27, ""},
      {"abcdefghijklmnopqrstuvwxyz", 27, 28, ""},
      {"abcdefghijklmnopqrstuvwxyz", -9, 1, "a"},
      {"abcdefghijklmnopqrstuvwxyz", 3, 0, ""},
      {"abcdefghijklmnopqrstuvwxyz", 3, -4, ""},
      {"abcdefghijklmnopqrstuvwxy\xff", 25, 26, "\xff"},
      {std::string("abc\0defghijklmnopqrstuvwxyz", 27), 2, 20, "c"},  // the text ends at its NUL
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source + " " + std::to_string(c.start) + " " + std::to_string(c.end));
    EXPECT_EQ(Native("SubString", {c.source, c.start, c.end}), Str(c.expected));
  }
  EXPECT_EQ(Native("SubString", {Null{}, 0, 3}), Str(""));
}

TEST_F(HostNatives, StringLengthCountsBytes) {
  struct Case {
    std::string text;
    int32_t length;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"h\xc3\xa9llo", 6}, {"a\\\\b", 4}, {std::string(70000, 'x'), 70000},
  };
  for (const Case &c : cases) EXPECT_EQ(Native("StringLength", {c.text}), Int(c.length)) << c.text.size();
  EXPECT_EQ(Native("StringLength", {Null{}}), Int(0));
}

TEST_F(HostNatives, StringCaseChangesOnlyAsciiLetters) {
  struct Case {
    std::string text;
    bool upper;
    std::string expected;
  } cases[] = {
      {"Hello, World 42", true, "HELLO, WORLD 42"},
      {"Hello, World 42", false, "hello, world 42"},
      {"h\xc3\xa9LLo \xc3\x89", true, "H\xc3\xa9LLO \xc3\x89"},
      {"h\xc3\xa9LLo \xc3\x89", false, "h\xc3\xa9llo \xc3\x89"},
      {"", true, ""},
      {"a\\\\b", true, "A\\\\B"},
      {"@[`{", true, "@[`{"},  // the bytes around the letters
      {"@[`{", false, "@[`{"},
  };
  for (const Case &c : cases) EXPECT_EQ(Native("StringCase", {c.text, c.upper}), Str(c.expected)) << c.text;
  // Texts short enough to be changed as they are measured, and the longer
  // ones changed in their block, on both sides of where one becomes the other.
  for (size_t length : {15, 16, 17, 126, 127, 128, 129, 300}) {
    const char *mixed_row = "aZ\xc3\xa9{@`[9 ", *upper_row = "AZ\xc3\xa9{@`[9 ", *lower_row = "az\xc3\xa9{@`[9 ";
    std::string mixed, upper, lower;
    for (size_t i = 0; i < length; i++) {
      mixed += mixed_row[i % 10];
      upper += upper_row[i % 10];
      lower += lower_row[i % 10];
    }
    EXPECT_EQ(Native("StringCase", {mixed, true}), Str(upper)) << length;
    EXPECT_EQ(Native("StringCase", {mixed, false}), Str(lower)) << length;
  }
  // Every byte, at every place of texts of every length up to past two
  // words and of a long one, changed as a byte at a time changes it.
  auto one_by_one = [](std::string text, bool upper) {
    for (char &c : text)
      if (upper ? c >= 'a' && c <= 'z' : c >= 'A' && c <= 'Z') c = (char)(c ^ 0x20);
    return text;
  };
  std::string every;
  for (int b = 1; b < 256; b++) every += (char)b;
  for (bool upper : {true, false}) {
    EXPECT_EQ(Native("StringCase", {every + every, upper}), Str(one_by_one(every + every, upper)));
    for (size_t length = 1; length <= 17; length++)
      for (size_t b = 0; b < every.size(); b++) {
        std::string text(length, upper ? 'q' : 'Q');
        text[b % length] = every[b];
        text[(b + 3) % length] = every[(b * 7) % every.size()];
        ASSERT_EQ(Native("StringCase", {text, upper}), Str(one_by_one(text, upper))) << length << " " << b;
      }
  }
}

TEST_F(HostNatives, StringHashIgnoresCaseAndSlashKind) {
  auto hash = [&](const std::string &text) { return Native("StringHash", {text}); };
  EXPECT_EQ(hash("Units\\Human\\Footman"), hash("units/HUMAN/footman"));
  EXPECT_EQ(hash("abcdefghijklmnopqrstuvwxyz"), hash("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(hash(""), hash(std::string()));
  EXPECT_EQ(Native("StringHash", {Null{}}), hash(""));
  // Every length around the 12-byte blocks, and bytes outside ASCII.
  std::vector<std::string> seen;
  std::string text;
  for (int i = 0; i < 40; i++) {
    seen.push_back(hash(text));
    text.push_back((char)(i % 3 == 0 ? 0xc3 + i : 'a' + i % 26));
  }
  for (size_t i = 0; i < seen.size(); i++)
    for (size_t j = i + 1; j < seen.size(); j++) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
  EXPECT_EQ(Native("StringHash", {std::string("ab")}), Int(jh_stringhash("AB", 2)));
}

TEST_F(HostNatives, ConversionsReadAndWriteNumbers) {
  struct Case {
    const char *native;
    std::vector<Arg> args;
    std::string expected;
  } cases[] = {
      {"I2S", {INT32_MIN}, Str("-2147483648")},
      {"I2S", {0}, Str("0")},
      {"I2S", {7}, Str("7")},
      {"I2S", {10}, Str("10")},
      {"I2S", {99}, Str("99")},
      {"I2S", {100}, Str("100")},
      {"I2S", {-1}, Str("-1")},
      {"I2S", {-4050}, Str("-4050")},
      {"I2S", {1234567}, Str("1234567")},
      {"I2S", {INT32_MAX}, Str("2147483647")},
      {"R2S", {1.5f}, Str("1.500")},
      {"R2S", {-2.0f / 3}, Str("-0.667")},
      {"R2S", {7}, Str("7.000")},  // an integer argument is a number too
      {"R2SW", {1.5f, 8, 2}, Str("    1.50")},
      {"R2SW", {1.5f, -8, 2}, Str("1.50    ")},  // a negative width pads on the right
      {"R2SW", {2.0f, 0, 0}, Str("2")},
      {"R2SW", {1.5f, 0, -5}, Str("1.500000")},  // a negative precision gives six digits
      {"R2SW", {1.5f, 100000, 1}, Str(std::string(252, ' ') + "1.5")},  // widths held at 255
      {"R2SW", {1.0f, 0, 100000}, Str("1." + std::string(64, '0'))},      // precisions at 64
      {"S2I", {std::string("12abc")}, Int(12)},
      {"S2I", {std::string("  -7")}, Int(-7)},
      {"S2I", {std::string("abc")}, Int(0)},
      {"S2I", {std::string("")}, Int(0)},
      {"S2I", {Null{}}, Int(0)},
      {"S2I", {std::string("99999999999")}, Int(INT32_MAX)},
      {"S2I", {std::string("-99999999999")}, Int(INT32_MIN)},
      {"S2I", {std::string("+15")}, Int(15)},
      {"S2I", {std::string("\t\n\v\f\r 8")}, Int(8)},
      {"S2I", {std::string("-0")}, Int(0)},
      {"S2I", {std::string("- 5")}, Int(0)},
      {"S2I", {std::string("+-5")}, Int(0)},
      {"S2I", {std::string("1 2")}, Int(1)},
      {"S2I", {std::string("2147483647")}, Int(INT32_MAX)},
      {"S2I", {std::string("2147483648")}, Int(INT32_MAX)},
      {"S2I", {std::string("-2147483648")}, Int(INT32_MIN)},
      {"S2I", {std::string("-2147483649")}, Int(INT32_MIN)},
      {"S2I", {std::string("000000000000000000000000042")}, Int(42)},
      {"S2I", {std::string("123456789012345678901234567890")}, Int(INT32_MAX)},
      {"S2R", {std::string("2.5")}, "real 2.5"},
      {"S2R", {std::string("1e3x")}, "real 1000"},
      {"S2R", {std::string("x")}, "real 0"},
      {"I2R", {-7}, "real -7"},
      {"R2I", {-2.7f}, Int(-2)},
      {"R2I", {2.7f}, Int(2)},
      {"R2I", {3e10f}, Int(INT32_MAX)},
      {"R2I", {-3e10f}, Int(INT32_MIN)},
      {"R2I", {NAN}, Int(0)},
      {"R2I", {INFINITY}, Int(0)},
      {"R2I", {-INFINITY}, Int(0)},
      {"R2I", {-0.5f}, Int(0)},
      {"R2I", {2147483520.0f}, Int(2147483520)},  // the last float below 2^31
      {"R2I", {2147483648.0f}, Int(INT32_MAX)},
      {"R2I", {-2147483648.0f}, Int(INT32_MIN)},
      {"R2I", {-2147483904.0f}, Int(INT32_MIN)},  // the first float below -2^31
      {"R2I", {5}, Int(5)},                         // an integer argument is a number too
      {"R2I", {Null{}}, Int(0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.native);
    EXPECT_EQ(Native(c.native, c.args), c.expected);
  }
}

// The math natives answer what the script's declarations promise, also
// at the edges those declarations name, and never a value that is no
// number.
TEST_F(HostNatives, MathNativesAnswerAsTheirDeclarationsSay) {
  const float pi = 3.14159265f;
  struct Case {
    const char *native;
    std::vector<Arg> args;
    float expected;
  } cases[] = {
      {"Deg2Rad", {180.0f}, pi},
      {"Rad2Deg", {pi}, 180.0f},
      {"Sin", {pi / 2}, 1.0f},
      {"Cos", {0}, 1.0f},  // an integer argument is a number too
      {"Tan", {pi / 4}, 1.0f},
      {"Asin", {1.0f}, pi / 2},
      {"Asin", {1.5f}, 0.0f},  // outside -1 to 1: 0
      {"Acos", {-1.0f}, pi},
      {"Acos", {-2.0f}, 0.0f},
      {"Atan", {1.0f}, pi / 4},
      {"Atan2", {1.0f, 0.0f}, pi / 2},
      {"Atan2", {-1.0f, -1.0f}, -3 * pi / 4},
      {"Atan2", {0.0f, 0.0f}, 0.0f},
      {"SquareRoot", {16}, 4.0f},
      {"SquareRoot", {2.0f}, 1.41421356f},
      {"SquareRoot", {0.0f}, 0.0f},
      {"SquareRoot", {-4.0f}, 0.0f},
      {"Pow", {2, 10}, 1024.0f},
      {"Pow", {9.0f, 0.5f}, 3.0f},
      {"Pow", {5.0f, 0.0f}, 1.0f},
      {"Pow", {0.0f, 0.0f}, 1.0f},
      {"Pow", {0.0f, -1.0f}, 0.0f},
      {"Pow", {-8.0f, 1.0f / 3}, 0.0f},  // no number: 0
      {"Sin", {INFINITY}, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.native);
    std::string out = Native(c.native, c.args);
    ASSERT_EQ(out.rfind("real ", 0), 0u) << out;
    EXPECT_NEAR(strtof(out.c_str() + 5, nullptr), c.expected, 1e-5f);
  }
  EXPECT_EQ(Native("SquareRoot", {Null{}}), "real 0");  // a null reads as 0, as R2I reads it
}

// R2S writes every real as printf's "%.3f" does: ties rounded to even,
// negative zero and small negatives with their sign, large ones, infinities
// and not a number, and reals of every exponent between.
TEST_F(HostNatives, RealsAreWrittenAsPrintfWritesThem) {
  std::vector<float> values = {0.0f, -0.0f, 0.0625f, -0.0625f, 0.0005f, -0.0004f, 1.0005f, 2.5e-4f, 123456.789f,
                               -98765.4321f, 8388607.5f, 1e10f, 9e12f, 1e13f, -3e20f, 3.4e38f, 1e-40f, INFINITY,
                               -INFINITY, NAN, -NAN};
  uint32_t bits = 0x3f800000u;
  for (int i = 0; i < 4000; i++) {
    bits = bits * 1664525u + 1013904223u;  // every sign and exponent, fixed so a failure repeats
    float f;
    memcpy(&f, &bits, 4);
    values.push_back(f);
    values.push_back((float)(int32_t)(bits >> 12) / 1024.0f);  // near ties of the third decimal
  }
  for (float f : values) {
    char expected[512];
    snprintf(expected, sizeof(expected), "%.3f", (double)f);
    ASSERT_EQ(Native("R2S", {f}), Str(expected)) << f;
  }
}

TEST_F(HostNatives, ArgumentsOfTheWrongKindEndTheNative) {
  EXPECT_EQ(Native("SubString", {7, 0, 1}), "no result");
  EXPECT_TRUE(jass_rterror_pending(state));
  EXPECT_NE(Error().find("expected jasstype_string"), std::string::npos) << Error();
  jass_rterror_clear(state);
  EXPECT_EQ(Native("StringCase", {std::string("a"), 1}), "no result");
  EXPECT_NE(Error().find("expected jasstype_boolean"), std::string::npos) << Error();
}

// The busiest natives read their usual arguments in place, the rest through
// the runtime's readers: both roads answer alike, raise the same errors and
// read nothing outside the call, whether the host gave the base types or not.
TEST_F(HostNatives, ArgumentsReadInPlaceAsTheRuntimeReadsThem) {
  static const int32_t four = 4, yes = 1;
  static const float half = 2.5f;
  const auto *real_half = reinterpret_cast<const int32_t *>(&half);
  enum { INTEGER = 0, REAL = 1, BOOLEAN = 3 };  // the base types' places
  struct Case {
    const char *label, *name;
    std::vector<Arg> args;
    const int32_t *past;
    std::string answer, error;
    int past_type = INTEGER;
  } cases[] = {
      {"a part", "SubString", {std::string("hello"), 1, 4}, nullptr, Str("ell"), ""},
      {"an end outside the call", "SubString", {std::string("hello"), 1}, &four, Str(""), ""},
      {"a null text", "SubString", {Null{}, 0, 2}, nullptr, Str(""), ""},
      {"a real for an integer", "SubString", {std::string("hello"), 1.5f, 4}, nullptr, "no result",
       "expected jasstype_integer"},
      {"an integer for a text", "SubString", {7, 0, 1}, nullptr, "no result", "expected jasstype_string"},
      {"a length", "StringLength", {std::string("abc")}, nullptr, Int(3), ""},
      {"a text outside the call", "StringLength", {}, &four, Int(0), ""},
      {"a boolean for a text", "StringLength", {true}, nullptr, "no result", "expected jasstype_string"},
      {"a number written", "I2S", {-42}, nullptr, Str("-42"), ""},
      {"a number outside the call", "I2S", {}, &four, Str("0"), ""},
      {"a real for an integer", "I2S", {2.0f}, nullptr, "no result", "expected jasstype_integer"},
      {"a number read", "S2I", {std::string(" 12x")}, nullptr, Int(12), ""},
      {"an integer for a text", "S2I", {3}, nullptr, "no result", "expected jasstype_string"},
      {"a real made", "I2R", {3}, nullptr, "real 3", ""},
      {"upper case", "StringCase", {std::string("aB"), true}, nullptr, Str("AB"), ""},
      {"a case outside the call", "StringCase", {std::string("aB")}, &yes, Str("ab"), "", BOOLEAN},
      {"an integer for a boolean", "StringCase", {std::string("aB"), 1}, nullptr, "no result",
       "expected jasstype_boolean"},
      {"a real written", "R2S", {-1.25f}, nullptr, Str("-1.250"), ""},
      {"an integer for a real", "R2S", {3}, nullptr, Str("3.000"), ""},
      {"a boolean for a real", "R2S", {true}, nullptr, Str("1.000"), ""},
      {"a real outside the call", "R2S", {}, real_half, Str("0.000"), "", REAL},
      {"a real cut", "R2I", {-2.75f}, nullptr, Int(-2), ""},
      {"a real outside the call", "R2I", {}, real_half, Int(0), "", REAL},
      {"a real read", "S2R", {std::string(" 2.5x")}, nullptr, "real 2.5", ""},
      {"an integer for a text", "S2R", {3}, nullptr, "no result", "expected jasstype_string"},
      {"a hash", "StringHash", {std::string("a/b")}, nullptr, Native("StringHash", {std::string("A\\B")}), ""},
  };
  for (const jass_type_t *types : {(const jass_type_t *)jass_types, (const jass_type_t *)nullptr}) {
    jh_set_base_types(types);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + ": " + c.label + (types ? ", in place" : ", by the runtime"));
      EXPECT_EQ(Native(c.name, c.args, c.past, c.past_type), c.answer);
      EXPECT_EQ(jass_rterror_pending(state) != 0, !c.error.empty());
      if (!c.error.empty()) {
        EXPECT_NE(Error().find(c.error), std::string::npos) << Error();
      }
      jass_rterror_clear(state);
    }
  }
}

std::vector<std::string> shown;
void Capture(jass_state_t *, const jh_text_t *m) {
  char line[256];
  snprintf(line, sizeof(line), "%s %g %g %g %s", m->player ? "player" : "none", m->x, m->y, m->seconds, m->text);
  shown.push_back(line);
}

// The natives read every argument and hand the host one record; the host
// decides who sees it.
TEST_F(HostNatives, TextOutputGoesToTheHost) {
  shown.clear();
  ASSERT_TRUE(Load("type player extends handle\n"
                   "native DisplayTextToPlayer takes player toPlayer, real x, real y, string message returns nothing\n"
                   "native DisplayTimedTextToPlayer takes player toPlayer, real x, real y, real duration, string "
                   "message returns nothing\n"
                   "function main takes player p returns nothing\ncall DisplayTextToPlayer(p, 0.5, 1, \"hi\")\n"
                   "call DisplayTimedTextToPlayer(p, 0, 0, 12.5, \"timed\")\n"
                   "call DisplayTimedTextToPlayer(null, 0, 0, -3, \"to nobody\")\nendfunction\n"));
  auto run = [&] {
    jass_pushfunction(state, jass_functionbyname(state, "main"));
    jass_pushlighthandle(state, &jass_test::players[2], "player");
    jass_call(state, 1);
  };
  run();  // nowhere to show it yet
  EXPECT_TRUE(shown.empty());
  jh_set_text_output(Capture);
  run();
  EXPECT_EQ(shown, (std::vector<std::string>{"player 0.5 1 -1 hi", "player 0 0 12.5 timed", "none 0 0 0 to nobody"}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

// Bound by name from the declarations a script's common.j makes, as a map's
// text parsing uses them.
TEST_F(HostNatives, AScriptParsesTextWithThem) {
  ASSERT_TRUE(Load("native StringLength takes string s returns integer\n"
                   "native SubString takes string source, integer start, integer end returns string\n"
                   "native StringCase takes string source, boolean upper returns string\n"
                   "native S2I takes string s returns integer\n"
                   "function Field takes string text, integer n returns string\n"
                   "local integer i = 0\nlocal integer from = 0\nloop\nexitwhen i > StringLength(text)\n"
                   "if i == StringLength(text) or SubString(text, i, i + 1) == \";\" then\n"
                   "if n == 0 then\nreturn SubString(text, from, i)\nendif\nset n = n - 1\nset from = i + 1\nendif\n"
                   "set i = i + 1\nendloop\nreturn \"\"\nendfunction\n"
                   "function Name takes nothing returns string\nreturn StringCase(Field(\"arthas;10;Lordaeron\", 2), true)\n"
                   "endfunction\n"
                   "function Level takes nothing returns integer\nreturn S2I(Field(\"arthas;10;Lordaeron\", 1)) + 1\n"
                   "endfunction\n"
                   "function Past takes nothing returns string\nreturn Field(\"arthas;10\", 5)\nendfunction\n"));
  EXPECT_EQ(Call("Name"), (std::vector<std::string>{Str("LORDAERON")}));
  EXPECT_EQ(Call("Level"), (std::vector<std::string>{Int(11)}));
  EXPECT_EQ(Call("Past"), (std::vector<std::string>{Str("")}));
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
}

// A host's table: its lists' rows (the first of a name wins), its
// declarations made from the rows with a signature, and a stub for each
// other native its scripts declare, which answers its type's zero and says
// so once for each time the table is built.
TEST_F(HostNatives, TheTableDeclaresItsRowsAndStubsTheRest) {
  static const jh_native_t first[] = {
      {"Pick", [](jass_state_t *s, const char *) { return jass_pushinteger(s, 1); }, "takes nothing returns integer"},
      {nullptr, nullptr, nullptr}};
  static const jh_native_t second[] = {
      {"Pick", [](jass_state_t *s, const char *) { return jass_pushinteger(s, 2); }, "takes integer i returns integer"},
      {"Probe", [](jass_state_t *s, const char *) { return jass_pushinteger(s, 3); }, nullptr},
      {nullptr, nullptr, nullptr}};
  EXPECT_EQ(jh_declarations({first, second}), "native Pick takes nothing returns integer\n");
  const std::string script =
      "type group extends handle\n"
      "native Pick takes nothing returns integer\n"
      "native Level takes nothing returns integer\nnative Name takes nothing returns string\n"
      "native Hidden takes nothing returns boolean\nnative Range takes nothing returns real\n"
      "native Units takes nothing returns group\nnative Poke takes nothing returns nothing\n"
      "function Ask takes nothing returns nothing\ncall Poke()\n"
      "call Emit(Pick(), Probe(), Level(), Name(), Hidden(), Range(), Units())\nendfunction\n";
  for (int build = 0; build < 2; build++) {
    SCOPED_TRACE(build);
    std::vector<jass_native_t> rows;
    const jass_native_t *row = jh_build_natives({first, second}, "the test");
    for (; row->name; row++) rows.push_back(*row);
    rows.push_back(*row);  // the end row, with its stub
    jass_test::InstallHost(rows);
    jass_close(state);  // natives are bound as they are declared
    state = jass_newstate();
    jass_test::recorded.emitted.clear();
    ASSERT_TRUE(Load(script));
    testing::internal::CaptureStderr();
    Call("Ask");
    Call("Ask");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(jass_test::recorded.emitted,
              (std::vector<std::string>(2, "integer 1, integer 3, integer 0, string \"\", boolean false, real 0, "
                                           "group null")));
    for (const char *name : {"Level", "Name", "Hidden", "Range", "Units", "Poke"})
      EXPECT_EQ(gvn_test::CountOf(err, std::string(name) + " is not modelled by the test; it returns 0\n"), 1u) << err;
    EXPECT_EQ(err.find("Pick is not"), std::string::npos) << err;
    EXPECT_FALSE(jass_rterror_pending(state)) << Error();
  }
}

// The natives the parser declares, with their return types.
std::map<std::string, std::string> ParsedNatives(const std::string &text, bool *parsed) {
  bool error = false;
  testing::internal::CaptureStderr();
  jass_token_t *tokens = jass_test::Parse(text, &error);
  testing::internal::GetCapturedStderr();
  *parsed = !error;
  std::map<std::string, std::string> natives;
  for (jass_token_t *t = tokens; t; t = t->next)
    if (t->kind == FUNCTION && (t->flags & TOKEN_NATIVE) && t->text) natives[t->text] = t->text2 ? t->text2 : "nothing";
  JASS_FreeTokens(tokens);
  return natives;
}

// The table is built without reading the scripts: every native the parser
// declares, in the game's own scripts too, is bound to a row or to the stub
// once loaded, whatever stands in literals and comments; a stub answers the
// zero of the type its declaration names; a name that only a literal or a
// comment holds is no function at all.
TEST_F(HostNatives, EveryNativeTheScriptsDeclareIsBound) {
  std::vector<std::pair<std::string, std::string>> texts = {
      {"literals and comments",
       "globals\nstring s = \"native Fake takes nothing returns integer\"\ninteger r = 'nati'\nendglobals\n"
       "// native Commented takes nothing returns real\n/* native Block takes nothing */\n"
       "native Real takes string s returns boolean\n"
       "function f takes nothing returns nothing\ncall BJ(\"a \\\" native Escaped\")\nendfunction\n"},
      {"words and marks",
       "native\tTabbed takes nothing returns integer\n\xEF\xBB\xBFnative Marked takes nothing returns real\n"
       "constant native Constant takes integer i returns integer\nnative Bare takes integer i\n"
       "native Next takes nothing returns string\nnative Lines takes integer a,\n real b\n returns handle\n"
       "type nativeish extends handle\nnative Last"},
  };
  for (const char *name : {"/jass/common.j", "/jass/Blizzard.j", "/jass-131/common.j", "/jass-131/Blizzard.j"}) {
    std::string text;
    if (gvn_test::ReadFile(std::string(GVN_FIXTURES_DIR) + name, &text)) texts.push_back({name, text});
  }
  std::vector<jass_native_t> rows;
  const jass_native_t *row = jh_build_natives({jh_conversion_natives, jh_string_natives, jh_text_natives}, "the test");
  for (; row->name; row++) rows.push_back(*row);
  rows.push_back(*row);
  jass_test::InstallHost(rows);
  for (const auto &[name, text] : texts) {
    SCOPED_TRACE(name);
    bool parsed = false;
    std::map<std::string, std::string> declared = ParsedNatives(text, &parsed);
    ASSERT_TRUE(parsed);
    jass_close(state);
    state = jass_newstate();
    // The game's Blizzard.j needs its common.j first.
    if (std::string(name).find("Blizzard") != std::string::npos) {
      std::string common;
      ASSERT_TRUE(gvn_test::ReadFile(std::string(GVN_FIXTURES_DIR) + "/" +
                                         std::string(name).substr(1, std::string(name).find('/', 1)) + "common.j",
                                     &common));
      testing::internal::CaptureStderr();
      ASSERT_TRUE(Load(common));
      testing::internal::GetCapturedStderr();
    }
    testing::internal::CaptureStderr();
    bool loaded = Load(text);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << Error();
    for (const auto &[native, type] : declared) {
      const jass_function_t *function = jass_functionbyname(state, native.c_str());
      ASSERT_NE(function, nullptr) << native;
      EXPECT_NE(function->native, nullptr) << native;
    }
    for (const char *absent : {"Fake", "Commented", "Block", "Escaped"})
      EXPECT_EQ(jass_functionbyname(state, absent), nullptr) << absent;
  }
  // The stubs' answers, by declared type.
  jass_close(state);
  state = jass_newstate();
  ASSERT_TRUE(Load("type unit extends handle\nnative Count takes nothing returns integer\n"
                   "native Range takes nothing returns real\nnative Seen takes nothing returns boolean\n"
                   "native Label takes nothing returns string\nnative Hero takes nothing returns unit\n"
                   "native Poke takes nothing returns nothing\n"
                   "function run takes nothing returns nothing\ncall Poke()\n"
                   "call Emit(Count(), Range(), Seen(), Label(), Hero())\nendfunction\n"));
  jass_test::recorded.emitted.clear();
  testing::internal::CaptureStderr();
  Call("run");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(jass_rterror_pending(state)) << Error();
  EXPECT_EQ(jass_test::recorded.emitted,
            std::vector<std::string>{"integer 0, real 0, boolean false, string \"\", unit null"});
  EXPECT_EQ(gvn_test::CountOf(err, "Poke is not modelled by the test; it returns 0\n"), 1u) << err;
}

}  // namespace
