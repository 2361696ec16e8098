// The parser: precedence and grouping through a tree dump, statements,
// error codes and lines, and hostile nesting that must end in an error.
#include <gtest/gtest.h>

#include <string>

#include "jass/jass_test_host.h"

using jass_test::DumpTree;
using jass_test::Parse;

namespace {

class JassParse : public ::testing::Test {
 protected:
  void SetUp() override {
    jass_test::InstallHost();
    jass_test::live_blocks = 0;
  }
  void TearDown() override { EXPECT_EQ(jass_test::live_blocks, 0u) << "tokens leaked"; }
  // The tree of "function f takes nothing returns nothing <body> endfunction".
  std::string Body(const std::string &body) {
    bool error = false;
    jass_token_t *tokens = Parse("function f takes nothing returns nothing\n" + body + "\nendfunction\n", &error);
    std::string out = error ? "ERROR" : DumpTree(tokens);
    JASS_FreeTokens(tokens);
    return out;
  }
  std::string Expr(const std::string &expression) {
    std::string tree = Body("set x = " + expression);
    const std::string prefix = "function f() nothing {set x=";
    if (tree.rfind(prefix, 0) != 0) return tree;
    return tree.substr(prefix.size(), tree.size() - prefix.size() - 1);
  }
};

TEST_F(JassParse, PrecedenceAndGrouping) {
  struct Case {
    const char *source;
    const char *tree;
  } cases[] = {
      {"1 + 2 * 3", "(__add 1 (__mul 2 3))"},
      {"1 - 2 - 3", "(__sub (__sub 1 2) 3)"},
      {"8 / 4 / 2", "(__div (__div 8 4) 2)"},
      {"-a * b", "(__mul (__unm a) b)"},
      {"- - a", "(__unm (__unm a))"},
      {"a == b == c", "(__eq a (__eq b c))"},
      {"a < b + 1", "(__lt a (__add b 1))"},
      {"not a == b", "(__eq (__not a) b)"},
      {"a and b or c", "{__and a {__or b c}}"},
      {"a or b and c", "{__or a {__and b c}}"},
      {"a == 1 and b != 2", "{__and (__eq a 1) (__ne b 2)}"},
      {"(1 + 2) * 3", "(__mul (__add 1 2) 3)"},
      {"f(1, g(2), h())", "(f 1 (g 2) (h))"},
      {"a[i + 1]", "a[(__add i 1)]"},
      {"a[1][2]", "a[1][2]"},
      {"function g", "function g"},
      {"\"s\" + 'hfoo'", "(__add \"s\" 'hfoo')"},
      {"$ff + 0x10 + 010 + 1.5 + .5", "(__add (__add (__add (__add $ff 0x10) 010) 1.5) .5)"},
      {"true or false", "{__or true false}"},
      {"a >= b", "(__ge a b)"},
      {"(((1)))", "1"},
      {"(1, s) * 2", "(__mul 1 2)"},
      {"(1, s) == (3, 4) or (5, 6)", "{__or (__eq 1 3 4) 5 6}"},
      // Every operator straight after each kind of first operand.
      {"a * b + c < d and e", "{__and (__lt (__add (__mul a b) c) d) e}"},
      {"a / f() - 1 > 2 or x", "{__or (__gt (__sub (__div a (f)) 1) 2) x}"},
      {"a[1] <= 2", "(__le a[1] 2)"},
      {"(a) != b", "(__ne a b)"},
      {"-a >= b", "(__ge (__unm a) b)"},
      {"'abcd' == 1", "(__eq 'abcd' 1)"},
      {"1.5 * 2", "(__mul 1.5 2)"},
      {"\"s\" + x", "(__add \"s\" x)"},
      {"true and false", "{__and true false}"},
      {"null or x", "{__or null x}"},
      {"function g == null", "(__eq function g null)"},
      {"f(a - b) - c", "(__sub (f (__sub a b)) c)"},
      {"x and y", "{__and x y}"},
      {"x / y", "(__div x y)"},
      {"x - y", "(__sub x y)"},
      {"x < y", "(__lt x y)"},
      {"x > y", "(__gt x y)"},
      // An operator with no operand before it keeps only the one after it.
      {"* 2", "(__mul 2)"},
      {"== 1", "(__eq 1)"},
  };
  for (const Case &c : cases) EXPECT_EQ(Expr(c.source), c.tree) << c.source;
}

TEST_F(JassParse, Statements) {
  EXPECT_EQ(Body("local integer array xs\nlocal real r = 1.5\nset xs[2] = 3\ncall f()"),
            "function f() nothing {local integer array xs; local real r=1.5; set xs[2]=3; call (f)}");
  EXPECT_EQ(Body("if a then\ncall x()\nelseif b then\nelse\ncall y()\nendif"),
            "function f() nothing {if a {call (x)} elseif b {} else {call (y)}}");
  EXPECT_EQ(Body("loop\nexitwhen i > 3\nset i = i + 1\nendloop"),
            "function f() nothing {loop {exitwhen (__gt i 3); set i=(__add i 1)}}");
  EXPECT_EQ(Body("return\nreturn 5"), "function f() nothing {return; return 5}");
  EXPECT_EQ(Body("debug call f()\ndebug set x = 1"), "function f() nothing {debug call (f); debug set x=1}");
  bool error = false;
  jass_token_t *tokens = Parse(
      "type unit extends handle\nglobals\nconstant integer A = 1\nunit array us\nendglobals\n"
      "native N takes integer a, unit b returns real\nconstant native C takes nothing returns nothing\n"
      "constant function G takes nothing returns integer\nreturn 1\nendfunction\n",
      &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(DumpTree(tokens),
            "type unit extends handle\nconstant global integer A=1\nglobal unit array us\nnative N(integer a,unit b) "
            "real\nconstant native C() nothing\nconstant function G() integer {return 1}");
  JASS_FreeTokens(tokens);
}

TEST_F(JassParse, TokenLines) {
  bool error = false;
  jass_token_t *tokens = Parse("\n\nfunction f takes nothing returns nothing\n/* a\nb */ set x = 1\nloop\nreturn\nendloop\nendfunction", &error);
  ASSERT_FALSE(error);
  ASSERT_NE(tokens, nullptr);
  EXPECT_EQ(tokens->line, 3u);
  jass_token_t *set = tokens->body;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->line, 5u);
  ASSERT_NE(set->next, nullptr);
  EXPECT_EQ(set->next->kind, (uint32_t)LOOP);
  EXPECT_EQ(set->next->line, 6u);
  EXPECT_EQ(set->next->body->line, 7u);
  JASS_FreeTokens(tokens);
}

// The line of a position as lines are counted: 1 and every line end before
// it, a line feed, or a carriage return that no line feed follows.
uint32_t LineOf(const std::string &text, size_t position) {
  uint32_t line = 1;
  for (size_t i = 0; i < position; i++)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) line++;
  return line;
}

// Every statement's line, where lines end in line feeds, carriage returns
// or both and run long (past what the counter takes at once) or short,
// with ends standing together and a carriage return at a run's edge.
TEST_F(JassParse, TokenLinesFollowEveryLineEnd) {
  const std::string pad(37, ' ');
  for (const char *end : {"\n", "\r", "\r\n", "\n\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    std::string text = "function f takes nothing returns nothing" + std::string(end);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 40; i++) {
      text += std::string(i % 3 == 0 ? 0 : (size_t)(i % 17), ' ');
      expected.push_back(LineOf(text, text.size()));
      text += "set x" + std::to_string(i) + " = 1" + (i % 2 ? pad : "");
      for (int e = 0; e <= i % 4; e++) text += end;  // empty lines between statements
    }
    text += "endfunction";
    bool error = false;
    jass_token_t *tokens = Parse(text, &error);
    ASSERT_FALSE(error);
    ASSERT_NE(tokens, nullptr);
    std::vector<uint32_t> lines;
    for (jass_token_t *t = tokens->body; t; t = t->next) lines.push_back(t->line);
    EXPECT_EQ(lines, expected);
    JASS_FreeTokens(tokens);
  }
}

// Lines are counted as the lexer goes: a literal that holds line ends moves
// the statements after it down, and a byte-order mark among the blank lines
// after a statement's word gives the statement its own line (a statement's
// line is that of the first character after its word that is no blank).
TEST_F(JassParse, StatementLinesAfterLiteralsAndMarksThatHoldLineEnds) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char *name;
    std::string before;  // after the first statement
    std::string after;   // between the second statement's word and its name
  } cases[] = {
      {"literal with line feeds", "set s = \"a\nb\n\nc\"\n", " "},
      {"literal with carriage returns", "set s = \"a\rb\r\nc\"\r", " "},
      {"literal ending in a carriage return", "set s = \"a\r\"\n", " "},
      {"rawcode over a line end", "set i = 'a\nb'\n", " "},
      {"name on a later line", "", "\n\n  "},
      {"mark then blank lines", "", "\n" + bom + "\n\n"},
      {"blank lines then a mark", "\r\n", "\n\n  " + bom + "\r"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "function f takes nothing returns nothing\nset x = 1\n" + c.before + "set" + c.after;
    size_t mark = text.find(bom);
    size_t expected = mark != std::string::npos ? mark : text.size();
    text += "y = 2\nendfunction\n";
    bool error = false;
    jass_token_t *tokens = Parse(text, &error);
    ASSERT_FALSE(error);
    ASSERT_NE(tokens, nullptr);
    jass_token_t *last = tokens->body;
    while (last && last->next) last = last->next;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last->text2), "y");
    EXPECT_EQ(last->line, LineOf(text, expected));
    JASS_FreeTokens(tokens);
  }
}

// Words are told by their whole text: a keyword with other letters, or in
// other case, is a name; a sign is one only as its own token.
TEST_F(JassParse, KeywordsAreWholeWordsInSmallLetters) {
  auto parses = [](const std::string &body) {
    bool error = false;
    JASS_FreeTokens(Parse("function f takes integer a, integer b returns integer\n" + body + "\nendfunction", &error));
    return !error;
  };
  for (const char *body : {"set endifs = 1\nset Endif = 2\nset SET = 3", "local integer returnsx = 1\nlocal integer nothing2",
                           "local integer ifx = 1", "return a==b"})
    EXPECT_TRUE(parses(body)) << body;
  for (const char *body : {"if a then\ncall g()\nEndif", "local integer if = 1", "set a = b =a"})
    EXPECT_FALSE(parses(body)) << body;
}

// A string literal the lexer would have to cut is refused, not kept cut
// with its opening quote; one that fits is kept whole.
TEST_F(JassParse, AStringLiteralIsKeptWholeOrRefused) {
  for (size_t length : {16381u, 16382u, 40000u}) {
    SCOPED_TRACE(length);
    bool error = false;
    jass_token_t *tokens = Parse("globals\n\nstring s = \"" + std::string(length, 'a') + "\"\nendglobals\n", &error);
    if (length == 16381) {
      ASSERT_FALSE(error);
      ASSERT_NE(tokens, nullptr);
      ASSERT_NE(tokens->value, nullptr);
      EXPECT_EQ(std::string(tokens->value->text), std::string(length, 'a'));
    } else {
      EXPECT_TRUE(error);
      EXPECT_EQ(tokens, nullptr);
      EXPECT_EQ(jass_parse_error.code, 0u);
      EXPECT_EQ(jass_parse_error.line, 3u);
    }
    JASS_FreeTokens(tokens);
  }
}

TEST_F(JassParse, ErrorCodesAndLines) {
  struct Case {
    const char *source;
    uint32_t code;
    uint32_t line;
  } cases[] = {
      {"\nfoo", 0, 2},
      {"function f takes nothing returns nothing\nif x\ncall g()\nendif\nendfunction", 1, 3},
      {"function f takes nothing returns nothing\nif x then\n\nendfunction", 2, 4},
      {"function f takes nothing returns nothing\nloop\nendfunction", 3, 3},
      {"type foo handle", 4, 1},
      {"constant integer x = 1", 5, 1},
      {"function f takes nothing returns nothing\n\nfoo()\nendfunction", 6, 3},
      {"function f takes nothing returns nothing\ndebug foo\nendfunction", 6, 2},
      {"function f takes nothing returns nothing\nlocal integer set\nendfunction", 7, 2},
      {"function f takes integer loop returns nothing\nendfunction", 7, 1},
      {"function if takes nothing returns nothing\nendfunction", 8, 1},
      {"globals\ninteger\nendglobals", 7, 3},
      {"globals\n5 x\nendglobals", 7, 2},
      {"function f takes nothing returns nothing\n", 6, 2},
  };
  for (const Case &c : cases) {
    bool error = false;
    jass_token_t *tokens = Parse(c.source, &error);
    EXPECT_TRUE(error) << c.source;
    EXPECT_EQ(tokens, nullptr);
    EXPECT_EQ(jass_parse_error.code, c.code) << c.source;
    EXPECT_EQ(jass_parse_error.line, c.line) << c.source;
  }
  bool error = true;
  EXPECT_EQ(Parse("// only a comment\n\n", &error), nullptr);
  EXPECT_FALSE(error);
  EXPECT_EQ(jass_parse_error.code, 0u);
  EXPECT_EQ(jass_parse_error.line, 0u);
}

TEST_F(JassParse, HostileNestingEndsInAParseError) {
  std::string parens = "set x = " + std::string(10000, '(') + "1" + std::string(10000, ')');
  EXPECT_EQ(Body(parens), "ERROR");
  std::string minus = "set x = " + std::string(100000, '-') + "1";
  EXPECT_EQ(Body(minus), "ERROR");
  std::string chain = "set x = a";
  for (int i = 0; i < 100000; i++) chain += i % 2 ? " and a" : " or a";
  EXPECT_EQ(Body(chain), "ERROR");
  std::string ifs;
  for (int i = 0; i < 5000; i++) ifs += "if a then\n";
  EXPECT_EQ(Body(ifs), "ERROR");
  std::string debugs;
  for (int i = 0; i < 100000; i++) debugs += "debug ";
  EXPECT_EQ(Body(debugs + "call f()"), "ERROR");
  std::string dims = "set x = a";
  for (int i = 0; i < 100000; i++) dims += "[1]";
  EXPECT_EQ(Body(dims), "ERROR");
}

TEST_F(JassParse, LongListsParseFlat) {
  std::string body;
  for (int i = 0; i < 50000; i++) body += "set x = x + 1\n";
  std::string tree = Body(body);
  EXPECT_NE(tree, "ERROR");
  std::string ladder = "if a then\n";
  for (int i = 0; i < 20000; i++) ladder += "elseif b then\ncall f()\n";
  ladder += "endif";
  EXPECT_NE(Body(ladder), "ERROR");
  std::string globals = "globals\n";
  for (int i = 0; i < 20000; i++) globals += "integer g" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  globals += "endglobals\n";
  bool error = false;
  jass_token_t *tokens = Parse(globals, &error);
  EXPECT_FALSE(error);
  int count = 0;
  for (jass_token_t *t = tokens; t; t = t->next) count++;
  EXPECT_EQ(count, 20000);
  JASS_FreeTokens(tokens);
  std::string args = "set x = f(1";
  for (int i = 0; i < 50000; i++) args += ", 1";
  EXPECT_NE(Body(args + ")"), "ERROR");
}

TEST_F(JassParse, IntegerCallConstant) {
  const std::string text =
      "globals\nconstant integer A = Conv(5)\nconstant integer B = Conv($FFFFFFFF)\n"
      "constant integer C = Conv(1, 2)\ninteger D = Conv(7)\nconstant integer E = Conv(-1)\n"
      "constant integer F = Conv(0x7fffffff)\nendglobals\n";
  int32_t out = 0;
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), (uint32_t)text.size(), "A", "Conv", &out), 1);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), (uint32_t)text.size(), "B", "Conv", &out), 0);
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), (uint32_t)text.size(), "C", "Conv", &out), 0);
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), (uint32_t)text.size(), "D", "Conv", &out), 0);
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), (uint32_t)text.size(), "E", "Conv", &out), 0);
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), (uint32_t)text.size(), "F", "Conv", &out), 1);
  EXPECT_EQ(out, 0x7fffffff);
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), (uint32_t)text.size(), "A", "Other", &out), 0);
  EXPECT_EQ(jass_find_integer_call_constant(nullptr, 0, "A", "Conv", &out), 0);
  EXPECT_EQ(jass_find_integer_call_constant(text.data(), 0xffffffffu, "A", "Conv", &out), 0);
}

TEST_F(JassParse, HelpersReadWhatTheySay) {
  char text[] = "name 5 + x";
  jass_parser_t cursor = {};
  cursor.cur = text;
  cursor.start = text;
  cursor.punct = ",;()[]+-/*=<>!";
  char *name = read_identifier(&cursor);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "name");
  free(name);
  EXPECT_EQ(read_identifier(&cursor), nullptr);
  jass_token_t *number = alloc_ident_token(&cursor, INTEGER);
  EXPECT_STREQ(number->text, "5");
  jass_token_t *op = parse_operator_token(&cursor);
  EXPECT_EQ(op->kind, (uint32_t)CALL);
  EXPECT_STREQ(op->text, "__add");
  JASS_FreeTokens(number);
  JASS_FreeTokens(op);
  parser_throw();
}

}  // namespace
