// Cleaning and the lexer: source to cleaned text, source to tokens, and the
// small classifiers and field readers.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "jass/jass_test_host.h"

using jass_test::Lex;
using jass_test::LexInPlace;

namespace {

std::string Clean(std::string text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  jass_cleansource(buffer.data());
  return buffer.data();
}

TEST(JassClean, SourceToCleanedText) {
  struct Case {
    const char *source;
    const char *cleaned;
  } cases[] = {
      {"a // comment\nb", "a \nb"},
      {"set s = \"x//y\" // gone\nz", "set s = \"x//y\" \nz"},
      {"a /* one\ntwo\nthree */ b", "a \n\n b"},
      {"a /* never closed\nb", "a \n"},
      {"\"esc \\\" // still string\" // c\n", "\"esc \\\" // still string\" \n"},
      {"x = '//ab'", "x = '"},  // apostrophes are not special
      {"a // cr line\rb", "a \rb"},
      {"\xEF\xBB\xBFglobals", "globals"},
      {"\xFF\xFEglobals", "globals"},
      {"\xFE\xFFglobals", "globals"},
      {"s = \"open \\", "s = \"open \\"},  // a backslash at the very end
      {"/**/x", "x"},
      {"a/b", "a/b"},
  };
  for (const Case &c : cases) EXPECT_EQ(Clean(c.source), c.cleaned) << c.source;
}

TEST(JassLex, SourceToTokens) {
  struct Case {
    const char *source;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a<=b", {"a", "<=", "b"}},
      {"x<<2", {"x", "<<", "2"}},
      {"x>>2 y!=z", {"x", ">>", "2", "y", "!=", "z"}},
      {"set a=-1", {"set", "a", "=", "-", "1"}},
      {"a == b", {"a", "==", "b"}},
      {"1e5", {"1", "e5"}},
      {"$ff $FFFFFFFF 0XaB1 0x10", {"$ff", "$FFFFFFFF", "0XaB1", "0x10"}},
      {".5 1.25 3. 4.5.6", {".5", "1.25", "3.", "4.5", ".6"}},
      {"a.b", {"a.b"}},
      {"f(a,b)", {"f", "(", "a", ",", "b", ")"}},
      {"arr[i+1]", {"arr", "[", "i", "+", "1", "]"}},
      {"\"a b\" 'hfoo'", {"\"a b\"", "'hfoo'"}},
      {"\"say \\\"hi\\\"\" x", {"\"say \\\"hi\\\"\"", "x"}},
      {"\"unterminated rest", {"\"unterminated rest"}},
      {"'a\\'b'", {"'a\\'", "b", "'"}},
      {"a&&b||c", {"a&&b||c"}},  // and-sign and bar are not punctuation
      {"  \xEF\xBB\xBF  word", {"word"}},
      {"x\x01y", {"x\x01y"}},
      {"s \"end\\", {"s", "\"end\\"}},  // a backslash at the very end escapes nothing
      {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case &c : cases) EXPECT_EQ(Lex(c.source), c.tokens) << c.source;
  EXPECT_EQ(Lex("\"abc\" 'x'", true), (std::vector<std::string>{"abc", "x"}));
}

// A text whose NUL is the last byte before a page that cannot be read, so
// that a lexer reading past the end of the text faults.
class TextAtPageEnd {
 public:
  explicit TextAtPageEnd(const std::string &text) {
    page_ = (size_t)sysconf(_SC_PAGESIZE);
    size_t pages = (text.size() + 1 + page_ - 1) / page_;
    size_ = (pages + 1) * page_;
    void *map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<char *>(map);
    mprotect(base_ + pages * page_, page_, PROT_NONE);
    text_ = base_ + pages * page_ - text.size() - 1;
    memcpy(text_, text.c_str(), text.size() + 1);
  }
  ~TextAtPageEnd() {
    if (base_) munmap(base_, size_);
  }
  char *text() { return text_; }

 private:
  size_t page_ = 0, size_ = 0;
  char *base_ = nullptr;
  char *text_ = nullptr;
};

// Names are scanned many characters at a time: every length around the
// width of a scan, every place of the character that ends the run, and
// text that ends right before a page that cannot be read.
TEST(JassLex, NamesOfEveryLengthEndWhereTheirRunEnds) {
  const std::string name = "aB_9cdefghijklmnopqrstuvwxyzABCDEFGHIJ_0123456789";
  struct Case {
    const char *label;
    const char *after;  // what follows the name
    bool joins;         // it continues the word
  } cases[] = {
      {"the end of the text", "", false}, {"a blank", " x", false},    {"a sign", "(x)", false},
      {"a quote", "\"q\"", false},        {"a dot", ".b", true},         {"a byte past ASCII", "\xC3\xA9", true},
      {"a dollar sign", "$1", true},       {"a line end", "\r\nx", false},
  };
  for (const Case &c : cases) {
    for (size_t length = 1; length <= name.size(); length++) {
      for (size_t lead = 0; lead < 3; lead++) {
        std::string word = name.substr(0, length);
        std::string text = std::string(lead, ' ') + word + c.after;
        std::vector<std::string> want = Lex(text);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(want[0], c.joins ? word + std::string(c.after).substr(0, std::string(c.after).find_first_of(" (\"\r")) : word)
            << c.label << ", length " << length;
        TextAtPageEnd at_end(text);
        ASSERT_NE(at_end.text(), nullptr);
        EXPECT_EQ(LexInPlace(at_end.text()), want) << c.label << ", length " << length << ", lead " << lead;
      }
    }
  }
}

// Whether a word is reserved is told by all its letters, wherever a capital
// or a character no name holds stands in it, also at the end of the text.
TEST(JassLex, ReservedWordsAreToldByEveryLetter) {
  struct Case {
    const char *name;
    bool refused;
  } cases[] = {
      {"endif", true},     {"endiF", false},  {"Endif", false},          {"nothing", true},
      {"nothinG", false},  {"endfunction", true}, {"endfunctioN", false}, {"endfunctions", false},
      {"x", false},        {"set_", false},   {"exitwhen9", false},      {"aVeryLongLowerCaseNameOfSeveralRuns", false},
  };
  for (const Case &c : cases) {
    for (std::string tail : {std::string(""), std::string("\n"), "\n" + std::string(40, ' ')}) {
      std::string text = "function f takes nothing returns nothing\nlocal integer " + std::string(c.name) + tail;
      TextAtPageEnd at_end(text);
      ASSERT_NE(at_end.text(), nullptr);
      jass_parser_t cursor = {};
      cursor.cur = at_end.text();
      cursor.start = at_end.text();
      cursor.punct = ",;()[]+-/*=<>!";
      testing::internal::CaptureStderr();
      JASS_FreeTokens(JASS_ParseTokens(&cursor));
      std::string told = testing::internal::GetCapturedStderr();
      // Both end without "endfunction"; only a reserved name fails first, as a name.
      EXPECT_EQ(told.find("is a keyword, not a name") != std::string::npos, c.refused) << c.name << ": " << told;
      EXPECT_TRUE(cursor.error) << c.name;
    }
  }
}

// A parse's tree with every field and line, then how it ended.
std::string Tree(const jass_token_t *t) {
  std::string out;
  for (; t; t = t->next) {
    out += "{" + std::to_string(t->kind) + "@" + std::to_string(t->line) + "/" + std::to_string(t->flags);
    out += " " + std::string(t->text ? t->text : "-") + " " + std::string(t->text2 ? t->text2 : "-");
    const jass_token_t *children[] = {t->value, t->body, t->args, t->condition, t->else_, t->index};
    for (const jass_token_t *child : children) out += "(" + Tree(child) + ")";
    out += "}";
  }
  return out;
}

std::string ParseAtPageEnd(const std::string &cleaned, const char *punct) {
  TextAtPageEnd at_end(cleaned);
  if (!at_end.text()) return "no page";
  jass_parser_t cursor = {};
  cursor.cur = at_end.text();
  cursor.start = at_end.text();
  cursor.punct = punct;
  testing::internal::CaptureStderr();
  jass_token_t *tokens = JASS_ParseTokens(&cursor);
  std::string told = testing::internal::GetCapturedStderr();
  std::string out = Tree(tokens) + " error " + std::to_string(cursor.error) + " code " +
                    std::to_string(jass_parse_error.code) + " line " + std::to_string(jass_parse_error.line) + ": " + told;
  JASS_FreeTokens(tokens);
  return out;
}

// A parse lexes its common tokens (names and signs after blanks) in one
// pass of their own. A set too long to keep a table of is built again for
// every token and so always takes the lexer's general way: the two must
// give the same trees, lines and errors, on blanks of every kind and width,
// reserved words and their near misses of every length, and texts that end
// right before a page that cannot be read.
TEST(JassLex, APartsCommonTokensLexAsEveryOther) {
  const char *set = ",;()[]+-/*=<>!";
  std::string general;
  while (general.size() < 64) general += set;
  std::vector<std::pair<std::string, std::string>> cases;
  const char *ends[] = {"\n", "\r", "\r\n", "\n\r", "\t\n", "\v\n", "\f\r\n", " \n"};
  for (size_t e = 0; e < sizeof(ends) / sizeof(ends[0]); e++)
    for (size_t width : {0, 1, 3, 4, 15, 16, 17, 31, 33, 40}) {
      const char *end = ends[e];
      cases.push_back({"line end " + std::to_string(e) + " then " + std::to_string(width) + " spaces",
                       "function f takes nothing returns nothing" + std::string(end) + std::string(width, ' ') +
                           "local integer a = 1" + end + std::string(width, ' ') + "set a=a+2" + end + std::string(width, ' ') +
                           "if a>=b then" + end + std::string(width, ' ') + "bad" + end});
    }
  // Runs of spaces within a line: the columns that line up declarations,
  // before a sign, a line end, a tab or the end of the text.
  for (size_t width : {1, 2, 15, 16, 17, 32, 33, 40}) {
    std::string gap(width, ' ');
    cases.push_back({"a line with runs of " + std::to_string(width) + " spaces",
                     "globals\nconstant integer A" + gap + "=" + gap + "1" + gap + "\ninteger" + gap + "\tB" + gap + "\r\n" +
                         "endglobals" + gap + "\nfunction f takes integer a" + gap + "," + gap + "real b returns nothing" + gap});
  }
  // Every reserved word.
  const char *words[] = {"or",      "if",      "and",     "set",     "not",      "call",     "else",       "then",
                         "loop",    "type",    "endif",   "local",   "debug",    "array",    "elseif",     "return",
                         "native",  "takes",   "nothing", "endloop", "returns",  "exitwhen", "function",   "constant",
                         "endglobals", "endfunction", "boolean", "code", "extends", "false", "globals", "handle",
                         "integer", "null",    "real",    "string",  "true"};
  for (const char *word : words) {
    std::string w = word;
    std::string inner = w;
    inner[w.size() - 2] = inner[w.size() - 2] == 'q' ? 'z' : 'q';  // small letters, the first and last kept
    std::string misses[] = {w, w + "x", "x" + w, w.substr(0, w.size() - 1) + "X", "_" + w, w + "_", w + "9",
                            w.substr(1), w.substr(0, w.size() - 1) + (char)(w.back() + 1), inner};
    for (const std::string &miss : misses) {
      std::string named = "function " + miss + " takes nothing returns nothing\nendfunction\n";
      // Only the word itself is refused as a name.
      bool refused = ParseAtPageEnd(named, set).find("is a keyword, not a name") != std::string::npos;
      EXPECT_EQ(refused, miss == w) << miss;
      cases.push_back({"function " + miss, named});
      cases.push_back({"local " + miss, "function f takes nothing returns nothing\nlocal integer " + miss + " = 1\nendfunction\n"});
      cases.push_back({"statement " + miss, "function f takes nothing returns nothing\n  " + miss + " x\nendfunction\n"});
      cases.push_back({"at the end " + miss, "function f takes nothing returns nothing\nset " + miss});
    }
  }
  for (const char *text : {"globals\ninteger a.b = 1\nendglobals\n", "function f takes nothing returns nothing\nset x&y = 1\n",
                           "function f takes nothing returns nothing\nset \xC3\xA9 = 1\n",
                           "function f takes integer a returns boolean\nreturn a==1 or a!=2 and a<=3 or a>>4\nendfunction\n",
                           "function f takes nothing returns nothing\nset a[1] = -(2*3)/4;\nendfunction\n",
                           "function f takes integer a returns boolean\nreturn a>=1 or a<2 or a>3 or a==a+f(a,a) or a<=4 or a!=5\nendfunction\n",
                           "function f takes integer a returns integer\nreturn a<<4\nendfunction\n",
                           "function f takes integer a returns integer\nreturn a>>4\nendfunction\n",
                           "function f takes integer a returns boolean\nreturn a<>1 or a=<2 or a=>3 or a!!4 or a>=<5\nendfunction\n",
                           "function f takes nothing returns nothing\n\xEF\xBB\xBF  set a = $ff + 0x1 + 1.5 + .5 + 'a' + \"s\"\n",
                           "native N takes nothing returns nothing\n  \n\t\n", "type t extends handle", "  ", ""})
    cases.push_back({text, text});
  for (const auto &c : cases) {
    std::string cleaned = Clean(c.second);
    EXPECT_EQ(ParseAtPageEnd(cleaned, set), ParseAtPageEnd(cleaned, general.c_str())) << c.first;
  }
}

// A host's set that holds name characters cuts words at them (such a set
// never takes the one-pass way), and one that holds a quote or the first
// byte of a byte-order mark still reads quoted tokens and marks: both lex
// as the general way does.
TEST(JassLex, ASetHoldingNameCharactersOrQuotesLexesAsEveryOther) {
  for (const char *set : {",;()[]+-/*=<>!x", ",;()[]+-/*=<>!_", ",;()[]+-/*=<>!7", "x", ",;()[]+-/*=<>!\"",
                          ",;()[]+-/*=<>!'", ",;()[]+-/*=<>!\xEF"}) {
    std::string general;
    while (general.size() < 64) general += set;
    for (const char *text : {"function fxf takes nothing returns nothing\nlocal integer a_b7 = 17\nset a_b7 = a_b7x7\nendfunction\n",
                             "globals\ninteger max = 7\nendglobals\n", "native x takes nothing returns nothing\n",
                             "function f takes nothing returns nothing\ncall g(\"a\" + 'b' + \"c\")\n\xEF\xBB\xBF  set a = 'x'\nendfunction\n"}) {
      std::string cleaned = Clean(text);
      EXPECT_EQ(ParseAtPageEnd(cleaned, set), ParseAtPageEnd(cleaned, general.c_str())) << set << " " << text;
    }
  }
}

TEST(JassLex, LongTokensAreCutAt16383) {
  std::string word(20000, 'w');
  auto tokens = Lex(word);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].size(), 16383u);
  EXPECT_EQ(tokens[1].size(), 20000u - 16383u);
  std::string quoted = "\"" + std::string(20000, 'q') + "\" next";
  tokens = Lex(quoted);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].size(), 16383u);
  EXPECT_EQ(tokens[1], "next");
}

TEST(JassLex, PeekAndEatLeaveTheCursorWhereTheySay) {
  char text[] = "if  x then";
  jass_parser_t cursor = {};
  cursor.cur = text;
  cursor.start = text;
  cursor.punct = ",;()[]+-/*=<>!";
  EXPECT_STREQ(peek_token(&cursor), "if");
  EXPECT_EQ(cursor.cur, text);
  EXPECT_EQ(eat_token(&cursor, "x"), 0);
  EXPECT_EQ(cursor.cur, text);
  EXPECT_EQ(eat_token(&cursor, "if"), 1);
  EXPECT_STREQ(parse_token(&cursor), "x");
  EXPECT_STREQ(jlex_parse_token(&cursor), "then");
  EXPECT_STREQ(parse_token(&cursor), "");
  EXPECT_STREQ(parse_token(&cursor), "");
  parser_error(&cursor);
  EXPECT_EQ(cursor.error, 1);
}

TEST(JassLex, Classifiers) {
  EXPECT_TRUE(is_integer("12"));
  EXPECT_TRUE(is_integer("0x1F"));
  EXPECT_TRUE(is_integer("017"));
  EXPECT_TRUE(is_integer("$ff"));
  EXPECT_FALSE(is_integer("$"));
  EXPECT_FALSE(is_integer(""));
  EXPECT_FALSE(is_integer(nullptr));
  EXPECT_FALSE(is_integer("12a"));
  EXPECT_FALSE(is_integer("08"));  // octal
  EXPECT_TRUE(is_float("1.5"));
  EXPECT_TRUE(is_float(".5"));
  EXPECT_TRUE(is_float("inf"));
  EXPECT_TRUE(is_float("nan"));
  EXPECT_FALSE(is_float("1.5x"));
  EXPECT_TRUE(is_fourcc("'a'"));
  EXPECT_TRUE(is_string("\"a"));
  EXPECT_TRUE(is_comma(","));
  EXPECT_FALSE(is_comma(",,"));
  for (const char *word : {"if", "loop", "call", "_x", "a1", "not", "endglobals"})
    EXPECT_TRUE(is_identifier(word)) << word;
  for (const char *word : {"then", "else", "elseif", "endif", "set", "endfunction", "local", "1a", "", "a-b", "\xC3\xA9"})
    EXPECT_FALSE(is_identifier(word)) << word;
  EXPECT_TRUE(is_multiplicative_operator("*"));
  EXPECT_TRUE(is_multiplicative_operator("/"));
  EXPECT_FALSE(is_multiplicative_operator("+"));
  EXPECT_TRUE(is_additive_operator(nullptr, "-"));
  EXPECT_TRUE(is_logic_operator(nullptr, "or"));
  EXPECT_FALSE(is_logic_operator(nullptr, "not"));
  for (const char *op : {">", "<", "==", "!=", ">=", "<="}) EXPECT_TRUE(is_compare_operator(op)) << op;
  EXPECT_FALSE(is_compare_operator("="));
  EXPECT_STREQ(keywords[0], "elseif");
  EXPECT_EQ(keywords[7], nullptr);
}

TEST(JassLex, OperatorNames) {
  const char *table[][2] = {{"+", "__add"}, {"-", "__sub"},  {"*", "__mul"},  {"/", "__div"},  {"!=", "__ne"},
                            {"==", "__eq"}, {">=", "__ge"},  {"<=", "__le"},  {">", "__gt"},   {"<", "__lt"},
                            {"and", "__and"}, {"or", "__or"}, {"&&", "__and"}, {"||", "__or"}, {"<<", "__lsh"},
                            {">>", "__rsh"}, {"|", "__bor"}, {"&", "__band"}, {"^", "__xor"}};
  for (auto &row : table) EXPECT_STREQ(jass_getoperator(row[0]), row[1]) << row[0];
  const char *other = "foo";
  EXPECT_EQ(jass_getoperator(other), other);
}

TEST(JassLex, Unescaping) {
  char text[] = "\\\\\\\"";  // backslash backslash backslash quote
  EXPECT_EQ(removeDoubleBackslashes(text), 4u);
  EXPECT_STREQ(text, "\\\"");
  char other[] = "a\\nb";
  EXPECT_EQ(removeDoubleBackslashes(other), 4u);
  EXPECT_STREQ(other, "a\\nb");
}

TEST(JassLex, CommaFields) {
  const char *text = "\"x,y\" , z";
  const char *cur = text;
  EXPECT_STREQ(parse_segment(&cur), "x,y");
  EXPECT_STREQ(parse_segment(&cur), "z");
  EXPECT_EQ(parse_segment(&cur), nullptr);
  cur = text;
  EXPECT_STREQ(parse_segment2(&cur), "\"x,y\" ");
  EXPECT_STREQ(parse_segment2(&cur), "z");
  EXPECT_EQ(parse_segment2(&cur), nullptr);
  const char *open = "\"never closed, at all";
  cur = open;
  EXPECT_STREQ(parse_segment(&cur), "never closed, at all");
  EXPECT_EQ(parse_segment(&cur), nullptr);
  const char *blank = "a,   ";
  cur = blank;
  EXPECT_STREQ(parse_segment2(&cur), "a");
  EXPECT_STREQ(parse_segment2(&cur), "");
  EXPECT_EQ(parse_segment2(&cur), nullptr);
}

TEST(JassLex, FindInArray) {
  struct Row {
    const char *name;
    int value;
  } rows[] = {{"a", 1}, {"b", 2}, {nullptr, 0}};
  auto *found = static_cast<const Row *>(find_in_array(rows, sizeof(Row), "b"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value, 2);
  EXPECT_EQ(find_in_array(rows, sizeof(Row), "c"), nullptr);
  EXPECT_NE(find_in_array(function_keywords, sizeof(jass_keyword_t), "exitwhen"), nullptr);
}

}  // namespace
