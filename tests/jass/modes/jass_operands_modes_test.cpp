// A native called inside an operator's operands or another call's arguments
// sees below its frame what the tree evaluator has pushed there by then:
// the operators' values, the operands and arguments computed already and
// the called functions' values, each as the tree holds it: in a called
// function, in a thread's own loop and in a timer callback's, called, as a
// thread and through saves; and so flat code lays them in a function a
// thread's loop tests by a call alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"

using jass_modes::Case;
using jass_modes::Main;

namespace {

const std::string kNatives =
    "native Under takes integer k, integer d returns integer\nnative StringLength takes string s returns integer\n"
    "native SubString takes string s, integer from, integer to returns string\n"
    "native I2S takes integer i returns string\nnative Wait takes real seconds returns nothing\n"
    "native Tick takes code f returns nothing\n";

const std::string kGlobals = "integer gn\nstring gs\nreal gr\nboolean gb\ninteger array a\n";

// Called back from inside an operand by Under(1000 and up).
const std::string kBack =
    "function G takes integer x, integer y returns integer\nreturn x * 10 + y\nendfunction\n"
    "function Back takes nothing returns integer\n"
    "return Under(70, 0) + StringLength(SubString(\"abc\", 0, Under(1, 4)))\nendfunction\n";

// The statements run twice (i is 0, then 1) over locals n, s, r and b, which
// are then shown.
std::string Looped(const std::string &statements, const std::string &wait) {
  return "local integer i = 0\nlocal integer n = 5\nlocal string s = \"ab\"\nlocal real r = 1.5\n"
         "local boolean b = false\n" +
         wait + "loop\nexitwhen i == 2\n" + statements + "set i = i + 1\nendloop\n" + wait +
         "set gn = n\nset gs = s\nset gr = r\nset gb = b\n";
}

const char kShow[] = "call Print(gn, gs, gr, gb)\n";
const char kArray[] = "set a[1] = 10\nset a[2] = 20\n";

// The statements in a function called from main, in main's own loop, and in
// the loop of a function a timer starts as a thread.
std::vector<Case> Placed(const char *name, const std::string &statements, const std::string &expected) {
  const std::string wait = "call Wait(0.1)\n";
  std::string called =
      Main(kGlobals, std::string(kArray) + "call F()\n" + kShow,
           kNatives + kBack + "function F takes nothing returns nothing\n" + Looped(statements, "") + "endfunction\n");
  std::string body = Looped(statements, wait);
  size_t locals = body.find(wait);
  std::string in_main = Main(kGlobals, body.substr(0, locals) + kArray + body.substr(locals) + kShow, kNatives + kBack);
  std::string timer =
      Main(kGlobals, std::string(kArray) + "call Tick(function Cb)\n",
           kNatives + kBack + "function Cb takes nothing returns nothing\n" + body + kShow + "endfunction\n");
  using jass_modes::CALLED;
  using jass_modes::SAVED_ACROSS;
  using jass_modes::SAVED_EACH_FRAME;
  using jass_modes::THREAD;
  return {{name, called, expected, {CALLED, THREAD, SAVED_EACH_FRAME}},
          {name, in_main, expected, {THREAD, SAVED_EACH_FRAME}},
          {name, timer, expected, {THREAD, SAVED_EACH_FRAME}}};
}

// The statements in a function a thread's loop tests by a call alone, which
// flat code runs in the call's frame as the thread's interpreter would
// (with no wait: past one the interpreter's frames run the rest).
Case Tested(const char *name, const std::string &statements, const std::string &expected) {
  std::string tested = Main(kGlobals,
                            "local integer k = 0\n" + std::string(kArray) +
                                "loop\nexitwhen k > 0\nif T() then\nset k = k + 1\nendif\nendloop\n" + kShow,
                            kNatives + kBack + "function T takes nothing returns boolean\n" +
                                Looped(statements, "") + "return true\nendfunction\n");
  return {name, tested, expected, {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME}};
}

struct Shape {
  const char *name;
  const char *statements;  // Under(i, d) with d the places inside the statement
  const char *expected;
  // It calls back into the script, whose function runs as ordinary code,
  // the places below its natives left empty in flat code.
  bool calls_back = false;
};

TEST(JassOperands, NativesInsideOperandsSeeWhatTheTreeEvaluatorPushed) {
  const Shape shapes[] = {
      {"a sum's right operand",
       "set n = n + Under(i, 2)\n",
       "Under 0: [integer 5] [cfunction __add]\n"
       "Under 1: [integer 6] [cfunction __add]\n"
       "8 ab 1.5 false\n"},
      {"a comparison's left operand",
       "set b = Under(i, 1) > 3\n",
       "Under 0: [cfunction __gt]\n"
       "Under 1: [cfunction __gt]\n"
       "5 ab 1.5 false\n"},
      {"operators within operators",
       "set n = n * (n + Under(i, 4))\n",
       "Under 0: [integer 5] [cfunction __add] [integer 5] [cfunction __mul]\n"
       "Under 1: [integer 30] [cfunction __add] [integer 30] [cfunction __mul]\n"
       "960 ab 1.5 false\n"},
      {"not over a comparison",
       "set b = not (Under(i, 2) == 5)\n",
       "Under 0: [cfunction __eq] [cfunction __not]\n"
       "Under 1: [cfunction __eq] [cfunction __not]\n"
       "5 ab 1.5 true\n"},
      {"the right side of and and of or",
       "set b = n > 0 and Under(i, 1) > 0\n"
       "set b = n < 0 or Under(i, 1) > 0\n",
       "Under 0: [cfunction __gt]\n"
       "Under 0: [cfunction __gt]\n"
       "Under 1: [cfunction __gt]\n"
       "Under 1: [cfunction __gt]\n"
       "5 ab 1.5 true\n"},
      {"a negation and a real product",
       "set n = -Under(i, 1)\n"
       "set r = r * Under(i, 2)\n",
       "Under 0: [cfunction __unm]\n"
       "Under 0: [real 1.5] [cfunction __mul]\n"
       "Under 1: [cfunction __unm]\n"
       "Under 1: [real 1.5] [cfunction __mul]\n"
       "-2 ab 3 false\n"},
      {"a boolean operand",
       "set b = b == (Under(i, 3) > 0)\n",
       "Under 0: [cfunction __gt] [boolean false] [cfunction __eq]\n"
       "Under 1: [cfunction __gt] [boolean false] [cfunction __eq]\n"
       "5 ab 1.5 false\n"},
      {"an element's index inside a sum",
       "set n = n + a[Under(i, 2)]\n",
       "Under 0: [integer 5] [cfunction __add]\n"
       "Under 1: [integer 15] [cfunction __add]\n"
       "35 ab 1.5 false\n"},
      {"arguments of natives and of functions",
       "set n = StringLength(SubString(s, 0, Under(i, 4)))\n"
       "set n = G(n, Under(i, 2))\n",
       "Under 0: [integer 0] [string ab] [code code SubString] [code code StringLength]\n"
       "Under 0: [integer 1] [code code G]\n"
       "Under 1: [integer 0] [string ab] [code code SubString] [code code StringLength]\n"
       "Under 1: [integer 2] [code code G]\n"
       "22 ab 1.5 false\n"},
      {"a join's right operand",
       "set s = s + SubString(s, 0, Under(i, 5))\n",
       "Under 0: [integer 0] [string ab] [code code SubString] [string ab] [cfunction __add]\n"
       "Under 1: [integer 0] [string aba] [code code SubString] [string aba] [cfunction __add]\n"
       "5 abaab 1.5 false\n"},
      {"a literal joined",
       "set s = \"x\" + I2S(Under(i, 3))\n",
       "Under 0: [code code I2S] [string x] [cfunction __add]\n"
       "Under 1: [code code I2S] [string x] [cfunction __add]\n"
       "5 x2 1.5 false\n"},
      {"two answers compared",
       "if SubString(s, 0, 1) != SubString(s, Under(i, 4), 2) then\n"
       "set n = n + 1\n"
       "endif\n",
       "Under 0: [string ab] [code code SubString] [string a] [cfunction __ne]\n"
       "Under 1: [string ab] [code code SubString] [string a] [cfunction __ne]\n"
       "7 ab 1.5 false\n"},
      {"an answer beside a literal and beside null",
       "if SubString(s, 0, Under(i, 4)) == \"x\" then\n"
       "set n = n + 1\n"
       "endif\n"
       "set b = null != SubString(s, 0, Under(i, 5))\n",
       "Under 0: [integer 0] [string ab] [code code SubString] [cfunction __eq]\n"
       "Under 0: [integer 0] [string ab] [code code SubString] [handle null] [cfunction __ne]\n"
       "Under 1: [integer 0] [string ab] [code code SubString] [cfunction __eq]\n"
       "Under 1: [integer 0] [string ab] [code code SubString] [handle null] [cfunction __ne]\n"
       "5 ab 1.5 true\n"},
      {"a join measured and compared",
       "set b = StringLength(s + I2S(Under(i, 5))) > 2\n",
       "Under 0: [code code I2S] [string ab] [cfunction __add] [code code StringLength] [cfunction __gt]\n"
       "Under 1: [code code I2S] [string ab] [cfunction __add] [code code StringLength] [cfunction __gt]\n"
       "5 ab 1.5 true\n"},
      {"an exitwhen's test",
       "exitwhen n + Under(i, 2) < 0\n",
       "Under 0: [integer 5] [cfunction __add]\n"
       "Under 1: [integer 5] [cfunction __add]\n"
       "5 ab 1.5 false\n"},
      {"a call back into the script",
       "set n = n + Under(i + 1000, 2)\n",
       "Under 70:\n"
       "Under 1: [integer 0] [string abc] [code code SubString] [code code StringLength]\n"
       "Under 1000: [integer 5] [cfunction __add]\n"
       "Under 70:\n"
       "Under 1: [integer 0] [string abc] [code code SubString] [code code StringLength]\n"
       "Under 1001: [integer 1006] [cfunction __add]\n"
       "2008 ab 1.5 false\n", true},
      {"an error inside a join's operand",
       "set s = s + SubString(s, 0, Under(i - 1, 5))\n",
       "error: refused\n"},
  };
  // Only the tree evaluator lays these places in ordinary code: no real
  // native reads below its frame, and laying them would cost every native
  // called inside operands. Flat code lays them where its run stands in for
  // the thread interpreter's frame, as in a tested function (run there on
  // the tree but for sets and exitwhens, which prepared code runs as it
  // runs them in ordinary code).
  std::vector<Case> cases, tested;
  for (const Shape &shape : shapes) {
    for (const Case &c : Placed(shape.name, shape.statements, shape.expected)) cases.push_back(c);
    if (!shape.calls_back) tested.push_back(Tested(shape.name, shape.statements, shape.expected));
  }
  jass_modes::ExpectEverywhere(cases, {2});
  jass_modes::ExpectEverywhere(tested, {2, 0});
}

}  // namespace
