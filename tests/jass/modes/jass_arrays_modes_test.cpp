// Array elements read and assigned in every evaluator: what they hold, how
// values are converted into them, per-player elements and indexes, and the
// work they cost where the work limit ends a script.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::Once;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

// The runtime's own count of the elements and table slots its searches
// walked past (jdo_internal.h).
extern uint64_t jass_element_steps;

namespace {

const char kArrays[] =
    "integer array a\nreal array r\nboolean array b\nstring array s\ninteger k = 0\n";

TEST(JassArrays, ElementsHoldWhatWasAssignedAndZeroOtherwise) {
  jass_modes::ExpectEverywhere({
      {"never assigned", Main(kArrays, "call Print(a[5], r[5], b[5], s[5] == \"\", StringLength(s[5]))\n"),
       "0 0 false true 0\n"},
      {"converted to the array's type",
       // An integer into a real array is a number; a real into an integer
       // array keeps its bits, as any assignment of one does.
       Main(kArrays, "set r[1] = 3\nset a[1] = 1.0\nset b[1] = true\nset s[1] = \"x\" + I2S(7)\n"
                     "call Print(r[1] / 2, a[1], b[1], s[1])\n"),
       "1.5 1065353216 true x7\n"},
      {"null assigned", Main(kArrays, "set s[2] = \"y\"\nset s[2] = null\nset a[2] = 4\nset a[2] = null\n"
                                      "call Print(s[2] == null, a[2] == null, a[2] + 1)\n"),
       "true true 1\n"},
      {"an index computed from elements and locals",
       Main(kArrays, "local integer i = 0\nloop\nexitwhen i == 40\nset a[i] = i * i\nset i = i + 1\nendloop\n"
                     "set i = 3\ncall Print(a[a[i] - 2 * i], a[i + 1] - a[i - 1], a[39])\n"),
       "9 12 1521\n"},
      {"a local array beside a global one of the name",
       Main(kArrays, "local integer array a\nset a[1] = 5\ncall Print(a[1], a[2])\n"), "5 0\n"},
      {"elements of a function of integers only",
       // Such a function runs as flat code elsewhere; its global arrays
       // do not keep it from running right.
       "globals\ninteger array g\nendglobals\n"
       "function Fill takes integer n returns integer\nlocal integer i = 0\nloop\nexitwhen i == n\n"
       "set g[i] = g[i] + i\nset i = i + 1\nendloop\nreturn g[n - 1] + g[n]\nendfunction\n"
       "function main takes nothing returns nothing\ncall Print(Fill(20), Fill(20), g[19])\nendfunction\n",
       "19 38 38\n"},
      {"an index that is no integer", Main(kArrays, "set a[0] = 8\nset a[1] = 9\nset a[k] = a[k] + 1\n"
                                                    "call Print(a[0], a[1], a[null])\n"),
       "9 9 9\n"},
  });
}

TEST(JassArrays, ElementsAndIndexesPerPlayer) {
  jass_modes::ExpectEverywhere({
      // Print runs once for each player when it is given a value per player.
      {"an element assigned in a per-player branch",
       Main(kArrays, "if GetLocalPlayer() == Player(0) then\nset a[1] = 5\nelse\nset a[1] = 7\nendif\n"
                     "call Print(a[1], a[1] + 1)\nset a[1] = 2\ncall Print(a[1])\n"),
       "5 6\n7 8\n2\n"},
      {"an index that differs per player",
       Main(kArrays, "set a[1] = 10\nset a[2] = 20\n"
                     "if GetLocalPlayer() == Player(0) then\nset k = 1\nelse\nset k = 2\nendif\n"
                     "call Print(a[k], a[k + 0])\nset a[k] = a[k] + 1\ncall Print(a[1], a[2])\n"),
       "10 10\n20 20\n11 20\n10 21\n"},
      // Its elements (some kept in its table's own blocks, the rest made
      // before it had one) move into a lane while the table goes.
      {"a whole array assigned in a per-player branch",
       Main(std::string(kArrays) + "integer array c\n",
            "loop\nexitwhen k == 40\nset a[k] = k\nset c[k] = k * 2\nset k = k + 1\nendloop\n"
            "if GetLocalPlayer() == Player(0) then\nset a = c\nendif\nset a[7] = 70\n"
            "call Print(a[7], a[39], c[39])\nset k = 0\nloop\nexitwhen k == 40\nset c[k] = 1\nset k = k + 1\n"
            "endloop\ncall Print(a[7], a[39], c[39])\n"),
       "70 0 78\n70 0 1\n"},
  });
}

// Reads and assignments of elements, of a short array and of one long
// enough to be indexed, beside strings compared and joined where they lie,
// in a loop the work limit ends: every evaluator stops at the same pass with
// the same values.
TEST(JassArrays, ElementsAndStringsCostTheSameWorkEverywhere) {
  // A thread's steps are charged as its own interpreter charges them, so
  // the two ways stop at passes of their own.
  std::string script = Main(std::string(kArrays) + "integer count = 0\nstring last = \"\"\nstring w = \"\"\n",
                            "local integer j\nlocal string c\nloop\nset j = 0\nloop\nexitwhen j == 40\n"
                            "set a[j] = a[j] + a[j + 1] + 1\nset b[j - (j / 4) * 4] = not b[j - (j / 4) * 4]\n"
                            "set s[j - (j / 8) * 8] = I2S(a[j])\n"
                            "set c = SubString(\"ab cd\", j - (j / 5) * 5, j - (j / 5) * 5 + 1)\n"
                            "if c == \" \" then\nset last = w\nset w = \"\"\nelse\nset w = w + c\nendif\n"
                            "if last != w then\nset count = count + StringLength(s[3])\nendif\n"
                            "set j = j + 1\nendloop\nset k = k + 1\nendloop\n",
                            "function after takes nothing returns nothing\n"
                            "call Print(k, count, a[3], b[2], s[5], last, w)\nendfunction\n");
  // A local array made afresh by each call, growing from a short list (a
  // search of it free) past the length where a search of an index never set
  // is charged and indexes it.
  std::string grown = Main("integer k = 0\ninteger total = 0\n",
                           "loop\nset total = total + Grow(k - (k / 7) * 7 + 14)\nset k = k + 1\nendloop\n",
                           "function Grow takes integer n returns integer\nlocal integer array g\nlocal integer i = 0\n"
                           "local integer sum = 0\nloop\nexitwhen i >= n\nset g[i * 3] = i\n"
                           "set sum = sum + g[i * 3 + 1] + g[i * 3]\nset i = i + 1\nendloop\nreturn sum\nendfunction\n"
                           "function after takes nothing returns nothing\ncall Print(k, total)\nendfunction\n");
  const std::string limit = "error: script ran too long in main; thread ended\n";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "5943 1891614 170028008 true 1186870883 cdab cda\n", {CALLED}},
      {"a thread to the work limit", script, limit + "5820 1852418 -1620974213 true 116131849 cdab \n", {THREAD}},
      {"arrays grown from short lists, called to the work limit", grown,
       "error: script ran too long in Grow; thread ended\n39392 5435998\n", {CALLED}},
  });
}

// A filled array, then reads of indexes never set between the filled ones
// and sets of new ones there: no search may walk the filled part, in any
// evaluator, called, as a thread, or restored from a save (whose reader
// makes the list the table is built from again).
TEST(JassArrays, ReadsOfIndexesNeverSetWalkNothing) {
  const std::string script =
      Main("integer array a\n",
           "local integer i = 0\nlocal integer missing = 0\nloop\nexitwhen i == 60000\nset a[i * 2] = i + 1\n"
           "set i = i + 1\nendloop\ncall Wait(0.1)\nset i = 0\nloop\nexitwhen i == 60000\n"
           "if a[i * 2 + 1] == 0 then\nset missing = missing + 1\nendif\n"
           "if i - (i / 60) * 60 == 0 then\nset a[i * 2 + 1] = i\nendif\nset i = i + 1\nendloop\n"
           "call Print(missing, a[119998], a[121], a[123])\n");
  for (int evaluator : jass_modes::kEvaluators) {
    for (jass_modes::Way way : {CALLED, THREAD, SAVED_EACH_FRAME}) {
      uint64_t before = jass_element_steps;
      EXPECT_EQ(jass_modes::Run(script, evaluator, way), "60000 60000 60 0\n") << evaluator << " " << way;
      // The first few elements of the list searched before it is indexed
      // (again after a save is read): a few dozen, not one a read.
      EXPECT_LT(jass_element_steps - before, 1000u) << "evaluator " << evaluator << ", way " << way;
    }
  }
}

// Arrays filled far enough that their leaves share record blocks, whose
// numbers and booleans lie in the elements' own records: every road that
// reads, overwrites, converts, copies, splits per player, saves, releases
// or walks them must see what a value of a block of its own would give.
const char kFilled[] =
    "integer array a\nreal array r\nboolean array b\ninteger array c\ninteger array ids\ninteger k = 0\n";
const char kFill[] =
    "type player extends handle\n"
    "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
    "function I2P takes integer i returns player\nreturn i\nreturn null\nendfunction\n"
    // Even indexes of a, every index of r, every third of b.
    "function Fill takes integer n returns integer\nlocal integer i = 0\nloop\nexitwhen i >= n\n"
    "set a[i * 2] = i * 3 - 50\nset r[i] = i * 0.5\nset b[i * 3] = i - (i / 2) * 2 == 0\nset i = i + 1\n"
    "endloop\nreturn i\nendfunction\n"
    // Each type through the others' conversions: a real's bits into an
    // integer, an integer into a real, a boolean's byte into an integer and
    // an integer's first byte into a boolean.
    "function Convert takes integer n returns integer\nlocal integer i = 0\nloop\nexitwhen i >= n\n"
    "set a[i * 2] = r[i]\nset r[i] = a[i * 2 + 1] + i\nset c[i] = b[i * 3]\nset b[i * 3] = c[i] + 255\n"
    "set i = i + 1\nendloop\nreturn i\nendfunction\n"
    "function Marks takes integer n returns integer\nlocal integer i = 0\nloop\nexitwhen i >= n\n"
    "set c[i] = i + 1000\nset i = i + 1\nendloop\nreturn i\nendfunction\n"
    // From the top down, so the lowest leaf takes its block before its
    // first index is set.
    "function Down takes integer n returns integer\nloop\nexitwhen n <= 0\nset ids[n] = n\nset n = n - 1\n"
    "endloop\nreturn ids[0]\nendfunction\n"
    "function Put takes integer i, integer v returns integer\nloop\nset ids[i] = v\nreturn ids[i]\nendloop\n"
    "return 0\nendfunction\n"
    "function Zeros takes integer n returns integer\nlocal integer i = 0\nlocal integer z = 0\nloop\n"
    "exitwhen i >= n\nif a[i] == 0 and not b[i] and r[i / 2 + 1000] == 0.0 then\nset z = z + 1\nendif\n"
    "set i = i + 1\nendloop\nreturn z\nendfunction\n"
    // Local arrays filled and given back at each return.
    "function Churn takes integer n returns integer\nlocal integer array m\nlocal boolean array f\n"
    "local real array x\nlocal integer i = 0\nloop\nexitwhen i >= n\nset m[i] = i\nset f[i] = true\n"
    "set x[i] = i\nset i = i + 1\nendloop\nif f[n - 1] and x[n - 1] > 0.0 then\nreturn m[n - 1]\nendif\n"
    "return -1\nendfunction\n";

TEST(JassArrays, FilledArraysKeepEveryValueOnEveryRoad) {
  const std::vector<jass_modes::Way> all = {CALLED, THREAD, SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS};
  jass_modes::ExpectEverywhere({
      {"set and read",
       Main(kFilled, "call Fill(300)\ncall Wait(0.1)\n"
                     "call Print(a[0], a[2], a[598], a[599], r[1], r[299], b[0], b[3], b[4], b[897])\n",
            kFill),
       "-50 -47 847 0 0.5 149.5 true false false false\n", all},
      {"overwritten through the conversions",
       Main(kFilled, "call Fill(300)\ncall Convert(300)\ncall Wait(0.1)\n"
                     "call Print(a[2], a[598], r[7], c[0], c[1], b[0], b[3], b[6])\n",
            kFill),
       "1056964608 1125482496 7 1 0 false true false\n", all},
      {"never set beside set ones",
       Main(kFilled, "call Fill(300)\ncall Wait(0.1)\ncall Print(Zeros(600), a[1], r[300], b[1], c[5])\n"
                     "call Print(Down(40), ids[0], ids[1], ids[16])\ncall Wait(0.1)\ncall Print(Put(0, 5), ids[0])\n"
                     "call Wait(0.1)\ncall Print(ids[0], ids[40])\n",
            kFill),
       "300 0 0 false 0\n0 0 1 16\n5 5\n5 40\n", all},
      {"copied whole, then each changed",
       Main(kFilled, "call Fill(300)\nset c = a\nset a[2] = 7\ncall Wait(0.1)\nset c[4] = 8\n"
                     "call Print(c[2], a[2], c[4], a[4], c[598], c[599])\n",
            kFill),
       "-47 7 8 -44 847 0\n", all},
      {"held per player",
       Main(kFilled, "call Fill(300)\nif GetLocalPlayer() == Player(0) then\nset a[2] = 1\nelse\nset a[2] = 2\n"
                     "endif\ncall Wait(0.1)\ncall Print(a[2], a[4])\nset a[2] = 9\ncall Print(a[2])\n"
                     // The old elements move out of their leaves' blocks
                     // into the first player's lane, numbers and all: the
                     // saves after it write them, and closing gives back
                     // every block they hold.
                     "call Marks(300)\nif GetLocalPlayer() == Player(3) then\nset c = a\nendif\ncall Wait(0.1)\n"
                     "call Print(a[4])\n",
            kFill),
       "1 -44\n2 -44\n9\n-44\n", all},
      {"the return bug's ids kept among numbers",
       Main(kFilled, "call Fill(300)\nset ids[2] = H2I(Player(3))\nset ids[1] = ids[2] + 1\ncall Wait(0.1)\n"
                     "call Print(I2P(ids[2]), ids[1], I2P(a[2]) == null)\n",
            kFill),
       "P3 1004 true\n", all},
      {"local arrays given back",
       Main(kFilled, "local integer before = 0\nlocal integer i = 0\nloop\nexitwhen i >= 4\n"
                     "if i == 1 then\nset before = LiveBlocks()\nendif\nset k = k + Churn(2000)\nset i = i + 1\n"
                     "endloop\ncall Print(k, LiveBlocks() - before < 20)\n",
            kFill),
       "7996 true\n"},
  });
}

// Elements read into arithmetic and comparisons, where flat code picks an
// operator's road by what the array most likely holds: every evaluator must
// still compute what the values are, whatever the array holds by then.
// What each computes lands in ro, io and bo (of each type, converted as
// assigned), which main prints.
const char kTyped[] =
    "integer array a\nreal array r\nboolean array b\ninteger array c\nreal array h\n"
    "real array ro\ninteger array io\nboolean array bo\n";
const std::string kTypedFunctions = std::string(
    "function Fill takes integer n returns nothing\nlocal integer i = 0\nloop\nexitwhen i >= n\n"
    "set a[i] = i * 3 - 4\nset r[i] = i * 0.5\nset b[i] = i > 1\nset i = i + 1\nendloop\nendfunction\n"
    // Beside literals of the other type, never-set elements (index + 100)
    // and local arrays of each type.
    "function Mix takes integer i returns nothing\nlocal real array lr\nlocal integer array li\n"
    "local boolean array lb\nlocal integer j = 0\nloop\nexitwhen j > 0\nset lr[i] = i * 2\nset li[i] = i + 1\n"
    "set lb[i] = i > 2\nset ro[0] = r[i] + 1\nset ro[1] = r[i] * 2\nset bo[0] = r[i] > 1\nset bo[1] = 1 < r[i]\n"
    "set bo[2] = r[i] == 1\nset ro[2] = r[i - 1] + r[i + 1] - r[i]\nset ro[3] = a[i] + 0.5\nset ro[4] = a[i] / 2\n"
    "set ro[5] = a[i] * 1.5\nset bo[3] = a[i] >= 2.5\nset ro[6] = lr[i] - li[i]\nset ro[7] = lr[i] / li[i]\n"
    "set ro[8] = li[i] / 2\nset io[0] = li[i] / 2\nset bo[4] = lb[i] == true\nset bo[5] = lb[i] and b[i]\n"
    "set ro[9] = r[i + 100] + 1\nset io[1] = a[i + 100] - 1\nset ro[10] = lr[i + 100] * 2\n"
    "set ro[11] = li[i + 100] + 0.5\nset bo[6] = not lb[i + 100]\nset bo[7] = b[i + 100] == false\n"
    "set io[2] = a[i] * a[i] - a[i + 1] / 2\nset j = j + 1\nendloop\nendfunction\n"
    // An integer array given a real array's elements whole: its elements are
    // reals now, computed into integers.
    "function Retyped takes nothing returns nothing\nlocal integer k = 0\nlocal integer j\nlocal real v\nloop\n"
    "exitwhen k > 0\nset j = c[1] - c[2]\nset io[0] = j / 2\nset io[1] = c[1] + c[2]\nset v = c[1] * 2 + h[1]\n"
    "set ro[0] = v\nset ro[1] = c[1] / 2\nset bo[0] = c[2] > 1\nset io[2] = c[7] + 1\nset c[3] = 5\n"
    "set k = k + 1\nendloop\nendfunction\n"
    // And a real array given an integer array's: integers beside literals.
    "function Widened takes nothing returns nothing\nlocal integer k = 0\nloop\nexitwhen k > 0\n"
    "set ro[0] = (h[1] + 1) / 2\nset ro[1] = h[1] * 3 / 8\nset bo[0] = h[1] > 3\nset k = k + 1\nendloop\n"
    "endfunction\n"
    // Division by zero on loaded elements, and reals at their edges.
    "function Edges takes nothing returns nothing\nlocal integer i = 0\nlocal real array e\nloop\n"
    "exitwhen i > 0\nset e[0] = -0.0\nset e[1] = 1000000000000000000000000000000.0\nset e[2] = 3.0\n"
    "set a[200] = 0\nset bo[0] = e[0] == 0\nset bo[1] = e[0] == 0.0\nset bo[2] = e[0] < 0.0\n"
    "set bo[3] = e[1] * e[1] > e[1]\nset bo[4] = e[2] / e[0] < 0.0\nset ro[0] = e[2] - e[2]\n"
    "set bo[5] = e[1] + 1 == e[1]\nset bo[6] = r[3] / a[200] > 1000000.0\nset io[0] = a[7] / a[201]\n"
    "set io[1] = 8\nset i = i + 1\nendloop\nendfunction\n") +
    // Called from prepared code, which hands its calls to flat code.
    Once("Go", "call Mix(1)\ncall Show()\ncall Mix(2)\ncall Show()\n") + Once("GoRetyped", "call Retyped()\n") +
    Once("GoWidened", "call Widened()\n") +
    Once("GoEdges", "call Edges()\n");
const char kShow[] =
    "function Show takes nothing returns nothing\n"
    "call Print(ro[0], ro[1], ro[2], ro[3], ro[4], ro[5], ro[6], ro[7], ro[8], ro[9], ro[10], ro[11])\n"
    "call Print(io[0], io[1], io[2], bo[0], bo[1], bo[2], bo[3], bo[4], bo[5], bo[6], bo[7])\nendfunction\n";

TEST(JassArrays, ElementsComputeAsTheirValuesWhateverTheArrayHolds) {
  const std::vector<jass_modes::Way> all = {CALLED, THREAD, SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS};
  const std::string functions = kShow + kTypedFunctions;
  jass_modes::ExpectEverywhere({
      {"each type beside literals of the other", Main(kTyped, "call Fill(6)\ncall Wait(0.1)\ncall Go()\n", functions),
       "1.5 1 0.5 -0.5 0 -1.5 0 1 1 1 0 0.5\n1 -1 0 false false false false false false true true\n"
       "2 2 1 2.5 1 3 1 1.33333 1 1 0 0.5\n1 -1 2 false false true false false false true true\n", all},
      {"an integer array given a real array",
       Main(kTyped, "set h[1] = 2.5\nset h[2] = 0.25\nset c = h\ncall Wait(0.1)\ncall GoRetyped()\ncall Show()\n",
            functions),
       "7.5 1.25 0 0 0 0 0 0 0 0 0 0\n537395200 1076887552 1065353216 false false false false false false false false\n", all},
      {"a real array given an integer array",
       Main(kTyped, "set c[1] = 4\nset h = c\ncall Wait(0.1)\ncall GoWidened()\ncall Show()\n", functions),
       "2 1 0 0 0 0 0 0 0 0 0 0\n0 0 0 true false false false false false false false\n", all},
      {"elements set from another type",
       Main(kTyped, "set r[1] = 3\nset a[1] = 1.5\ncall Wait(0.1)\nset r[2] = a[1] + 1\nset a[2] = 7\ncall Go()\n",
            functions),
       "4 6 1.06955e+09 1.06955e+09 5.34774e+08 1.60432e+09 0 1 1 1 0 0.5\n"
       "1 -1 -3 true true false true false false true true\n"
       "1.06955e+09 2.1391e+09 -1.06955e+09 7.5 3 10.5 1 1.33333 1 1 0 0.5\n"
       "1 -1 49 true true false true false false true true\n", all},
      {"held per player",
       Main(kTyped, "call Fill(6)\nif GetLocalPlayer() == Player(0) then\nset r[2] = 4.5\nset a[2] = 9\nelse\n"
                    "set r[2] = 5.5\nendif\ncall Wait(0.1)\ncall Go()\n",
            functions),
       "1.5 1 4 -0.5 0 -1.5 0 1 1 1 0 0.5\n1.5 1 5 -0.5 0 -1.5 0 1 1 1 0 0.5\n"
       "1 -1 -3 false false false false false false true true\n1 -1 0 false false false false false false true true\n"
       "5.5 9 -2.5 9.5 4 13.5 1 1.33333 1 1 0 0.5\n6.5 11 -3.5 2.5 1 3 1 1.33333 1 1 0 0.5\n"
       "1 -1 79 true true false true false false true true\n1 -1 2 true true false false false false true true\n", all},
      {"division by zero and reals at their edges",
       Main(kTyped, "call Fill(6)\ncall Wait(0.1)\ncall GoEdges()\n",
            functions + "function after takes nothing returns nothing\ncall Show()\nendfunction\n"),
       "error: integer division by zero\n0 0 0 0 0 0 0 0 0 0 0 0\n0 0 0 true false false true true true true false\n", all},
  });
}

// A whole array assigned takes the type of the array it is given, and keeps
// it through saves: what its elements hold and what new ones become (1.5
// into an integer array would keep the real's bits, 7 / 2 in a real array
// would be 3.5) are the same after every frame, under every evaluator.
const char kWhole[] =
    "type location extends handle\n"
    "globals\ninteger array a\nreal array r\nstring array s\nboolean array b\nlocation array l\n"
    "handle array g\ninteger array c\ninteger array none\nendglobals\n";

TEST(JassArrays, WholeArraysOfAnyTypeAssignedSaveAndResume) {
  auto whole = [](const std::string &body) { return kWhole + Main("", body); };
  jass_modes::ExpectEverywhere({
      {"an integer array given a real array",
       whole("set r[1] = 2.5\nset a = r\ncall Wait(0.1)\nset a[2] = 1.5\ncall Wait(0.1)\ncall Print(a[1], a[2], a[1] * 2)\n"),
       "2.5 1.5 5\n", jass_modes::kEveryWay},
      {"a real array given an integer array",
       whole("set a[1] = 4\nset r = a\ncall Wait(0.1)\nset r[2] = 7\ncall Wait(0.1)\ncall Print(r[1], r[2] / 2)\n"),
       "4 3\n", jass_modes::kEveryWay},
      {"strings and integers given each other",
       whole("set a[1] = 5\nset s[1] = \"x\"\nset c = s\nset s = a\ncall Wait(0.1)\n"
            "call Print(s[1] + 1, c[1] + \"y\")\n"),
       "6 xy\n", jass_modes::kEveryWay},
      {"a boolean array given an integer array",
       whole("set a[1] = 3\nset b = a\ncall Wait(0.1)\ncall Print(b[1] + 1)\n"), "4\n", jass_modes::kEveryWay},
      {"an array of the same type",
       whole("set a[1] = 5\nset a[900] = 6\nset c = a\nset a[1] = 7\ncall Wait(0.1)\ncall Print(c[1], c[900], a[1])\n"),
       "5 6 7\n", jass_modes::kEveryWay},
      {"a handle array given a location array",
       whole("set l[1] = Location()\nset g = l\ncall Wait(0.1)\ncall Print(g[1] == l[1], g[1] == null, g[2] == null)\n"),
       "true false true\n", jass_modes::kEveryWay},
      {"given in a per-player branch",
       whole("set r[1] = 2.5\nif GetLocalPlayer() == Player(0) then\nset a = r\nendif\ncall Wait(0.1)\n"
            "set a[2] = 1.5\ncall Print(a[1], a[2])\n"),
       // The lane holds what it was given; the array keeps its own type.
       "0 1069547520\n", jass_modes::kEveryWay},
      {"given in a per-player branch, then elements of its own",
       // They live beside the lanes, and a save keeps them there.
       whole("set r[1] = 2.5\nif GetLocalPlayer() == Player(0) then\nset a = r\nendif\nset a[2] = 7\n"
             "set a[900] = 9\nif GetLocalPlayer() == Player(0) then\nset a[3] = 1\nelse\nset a[3] = 2\nendif\n"
             "call Wait(0.1)\ncall Print(a[2], a[900], a[1])\ncall Print(a[3])\nset a[2] = 8\ncall Wait(0.1)\n"
             "call Print(a[2])\n"),
       "7 9 0\n1\n2\n8\n", jass_modes::kEveryWay},
      {"a local array given one in a per-player branch, then elements of its own",
       whole("local integer array la\nset r[1] = 2.5\nif GetLocalPlayer() == Player(0) then\nset la = r\nendif\n"
             "set la[4] = 6\ncall Wait(0.1)\ncall Print(la[4], la[1])\n"),
       "6 0\n", jass_modes::kEveryWay},
      {"given another type, then an empty array",
       // An array given no elements keeps the type it holds.
       whole("set r[1] = 2.5\nset a = r\nset a = none\ncall Wait(0.1)\nset a[1] = 1.5\ncall Print(a[1], a[2])\n"),
       "1.5 0\n", jass_modes::kEveryWay},
      {"local arrays",
       whole("local integer array la\nlocal real array lr\nset lr[1] = 3.5\nset la = lr\ncall Wait(0.1)\n"
            "set la[2] = 1.5\ncall Wait(0.1)\ncall Print(la[1], la[2])\n"),
       "3.5 1.5\n", jass_modes::kEveryWay},
  });
}

// A variable declared as no array keeps the type of a whole array it is
// given; a loader checks such variables against their declarations, so a
// save of one given another type is refused when it is made, not written
// unreadable. Given its own type, it saves and resumes.
TEST(JassArrays, ScalarsGivenAWholeArrayOfAnotherTypeRefuseTheirSave) {
  const std::string globals = std::string(kWhole) + "globals\ninteger x = 3\nhandle hx\nendglobals\n";
  auto scalar = [&](const std::string &body) { return globals + Main("", body); };
  const std::string to_real = scalar("set r[1] = 2.5\nset x = r\ncall Wait(0.1)\ncall Print(x + 1)\n");
  const std::string to_location = scalar("set l[1] = Location()\nset hx = l\ncall Wait(0.1)\ncall Print(hx == null)\n");
  const std::string local_to_real = scalar("local integer y = 1\nset r[1] = 2.5\nset y = r\ncall Wait(0.1)\n"
                                           "call Print(y + 1)\n");
  const std::vector<jass_modes::Way> unsaved = {CALLED, THREAD};
  const std::vector<jass_modes::Way> saved = {SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS};
  jass_modes::ExpectEverywhere({
      {"a global given a real array", to_real, "1\n", unsaved},
      {"a global given a real array, saved", to_real, "save refused\n1\n", saved},
      {"a handle given a location array", to_location, "true\n", unsaved},
      {"a handle given a location array, saved", to_location, "save refused\ntrue\n", saved},
      {"a local given a real array", local_to_real, "1\n", unsaved},
      {"a local given a real array, saved", local_to_real, "save refused\n1\n", saved},
      {"a global given an integer array",
       scalar("set c[1] = 4\nset x = c\ncall Wait(0.1)\nset x = 5\ncall Wait(0.1)\ncall Print(x + 1)\n"), "6\n",
       jass_modes::kEveryWay},
      {"a global declared twice, with two types",
       // Either declaration will do: the script's own, not a whole array's.
       "globals\ninteger d = 1\nendglobals\nglobals\nreal d = 2.5\nendglobals\n" +
           Main("", "call Wait(0.1)\ncall Print(d)\n"),
       "2.5\n", jass_modes::kEveryWay},
  });
}

}  // namespace
