// Functions of integers, reals and booleans (the ones flat code runs) give
// what the tree evaluator gives and cost what it charges: operators and
// comparisons of literals and of reals, jumps on them, loops, calls and
// their arguments, chains of calls deeper than one run of registers, and
// the limits that end them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jass/modes/jass_modes.h"

using jass_modes::Case;
using jass_modes::Driven;
using jass_modes::Main;
using jass_modes::Once;

namespace {

// A function of `count` locals that calls itself `n` deep, each call taking
// two value-stack slots: more registers than one run holds for a chain as
// deep as the stack allows. With `array`, WideA, which also has a local
// array whose element n + 1 is never set in its own frame.
std::string Wide(int count, bool array = false) {
  std::string name = array ? "WideA" : "Wide";
  std::string f = "function " + name + " takes integer n returns integer\n" +
                  (array ? "local integer array m\n" : "") + "local integer s\n";
  for (int i = 0; i < count; i++) f += "local integer a" + std::to_string(i) + " = n + " + std::to_string(i) + "\n";
  f += std::string(array ? "set m[n] = n\n" : "set depth = n\n") + "if n == 0 then\nreturn 0\nendif\nset s = " + name +
       "(n - 1)\nreturn s" + (array ? " + m[n] * 1000 + m[n + 1]" : "");
  for (int i = 0; i < count; i++) f += " + a" + std::to_string(i);
  return f + "\nendfunction\n";
}

const char kIntegers[] =
    "function Lit takes integer a returns integer\n"
    "local integer r = 0\n"
    "if a < 3 then\nset r = r + 1\nendif\n"
    "if a <= 3 then\nset r = r + 2\nendif\n"
    "if a > 3 then\nset r = r + 4\nendif\n"
    "if a >= 3 then\nset r = r + 8\nendif\n"
    "if a == 3 then\nset r = r + 16\nendif\n"
    "if a != 3 then\nset r = r + 32\nendif\n"
    "return r * 100000 + (a + 2147483645) / 7 - a * 65537 + (a - 9) / 4\n"
    "endfunction\n"
    "function Walk takes integer n returns integer\n"
    "local integer i = 0\nlocal integer c = 0\n"
    "loop\nexitwhen i >= n\nset i = i + 1\nset c = c + 1\nendloop\n"
    "loop\nexitwhen i > 7\nset i = i + 1\nendloop\n"
    "loop\nexitwhen i >= 11\nset i = i + 1\nset c = c + 2\nendloop\n"
    "loop\nset i = i + 1\nexitwhen i == 14\nendloop\n"
    "loop\nexitwhen i != 14\nset c = c + 5\nset i = i + 1\nendloop\n"
    "loop\nset i = i - 1\nexitwhen i <= 12\nendloop\n"
    "loop\nset i = i - 3\nexitwhen i < 5\nendloop\n"
    "return c * 1000 + i\n"
    "endfunction\n"
    "function Split takes integer a returns integer\nreturn a / 0\nendfunction\n";

const char kReals[] =
    "function Re takes real x, real y returns real\n"
    "local real r = 0\n"
    "if x < y then\nset r = r + 1\nendif\n"
    "if x <= y then\nset r = r + 2\nendif\n"
    "if x > y then\nset r = r + 4\nendif\n"
    "if x >= y then\nset r = r + 8\nendif\n"
    "return r + x * y - x / y + (x - y) * 0.5\n"
    "endfunction\n"
    "function Mix takes real x returns real\n"
    "if x < 1 then\nreturn x * 2 + 1\nendif\n"
    "if 3 <= x then\nreturn 7 - x / 2\nendif\n"
    "return x - 3\n"
    "endfunction\n"
    "function Zero takes real x returns boolean\nreturn x == 0\nendfunction\n"
    "function ZeroR takes real x returns boolean\nreturn x == 0.0\nendfunction\n"
    "function Sum takes real a, real b returns real\nreturn a + b\nendfunction\n"
    "function Product takes real a, real b returns real\nreturn a * b\nendfunction\n"
    "function Steps takes real limit returns integer\n"
    "local real t = 0.0\nlocal integer n = 0\n"
    "loop\nexitwhen t >= limit\nset t = t + 0.25\nset n = n + 1\nendloop\n"
    "loop\nexitwhen t > limit + 1.0\nset t = t + 0.5\nset n = n + 10\nendloop\n"
    "loop\nexitwhen t < 0.5\nset t = t - 0.75\nset n = n + 100\nendloop\n"
    "loop\nexitwhen t <= -2.0\nset t = t - 0.5\nset n = n + 1000\nendloop\n"
    "return n\n"
    "endfunction\n";

const char kCalls[] =
    "function Conv takes real r, integer i, boolean b returns real\n"
    "if b then\nreturn r + i\nendif\nreturn r - i\n"
    "endfunction\n"
    "function Same takes integer a, integer a returns integer\nreturn a\nendfunction\n"
    "function SetG takes integer v returns integer\nset g = v\nreturn v\nendfunction\n"
    "function Three takes integer a, integer b, integer c returns integer\n"
    "return a * 100 + b * 10 + c\nendfunction\n"
    "function Args takes nothing returns integer\n"
    "set g = 1\n"
    "return Three(g, SetG(5), g) * 1000 + Three(SetG(2), g, Three(g, 1, 2))\n"
    "endfunction\n"
    "function Flag takes integer a returns boolean\nreturn a > 2\nendfunction\n"
    "function Pick takes boolean f, integer a, integer b returns integer\n"
    "if f then\nreturn a\nendif\nreturn b\nendfunction\n"
    "function Fib takes integer n returns integer\n"
    "if n < 2 then\nreturn n\nendif\nreturn Fib(n - 1) + Fib(n - 2)\n"
    "endfunction\n"
    // Results as arguments: of a function whose returns give its type, and
    // of ones that give a real where an integer is declared, also through
    // a call whose result they return.
    "function Half takes integer a returns integer\nreturn a * 0.5\nendfunction\n"
    "function Rec takes integer n returns integer\n"
    "if n == 0 then\nreturn 2.5\nendif\nreturn Rec(n - 1)\nendfunction\n"
    "function Chain takes integer n returns integer\n"
    "if n == 0 then\nreturn Rec(3)\nendif\nreturn Chain(n - 1)\nendfunction\n"
    "function Nest takes integer n returns integer\n"
    "if n == 0 then\nreturn Three(Chain(2), 1, 2)\nendif\nreturn Three(3, Half(n), 1) + Three(1, 2, Rec(n))\n"
    "endfunction\n"
    "function Male takes integer n returns integer\n"
    "if n == 0 then\nreturn 0\nendif\nreturn n - Female(Male(n - 1))\n"
    "endfunction\n"
    "function Female takes integer n returns integer\n"
    "if n == 0 then\nreturn 1\nendif\nreturn n - Male(Female(n - 1))\n"
    "endfunction\n";

// Elements of global arrays: of integers, reals and booleans; never set
// (their type's zero); at a null index (index 0); at an index read from an
// element; filled before the function runs, and filled in a list a saved
// game made, not indexed yet (searched at its cost).
const char kElementGlobals[] = "integer array a\nreal array r\nboolean array b\ninteger k\n";
const char kElements[] =
    "function Fill takes integer n returns nothing\n"
    "local integer i = 0\nloop\nexitwhen i >= n\nset a[i] = i * 3 - 7\nset r[i] = i * 0.25\n"
    "set b[i] = i - (i / 3) * 3 == 0\nset i = i + 1\nendloop\n"
    "endfunction\n"
    "function Weigh takes integer n returns integer\n"
    "local integer i = 0\nlocal integer s = 0\n"
    "loop\nexitwhen i >= n\nset s = s + a[i] * (i + 1)\nif b[i] then\nset s = s - a[i + 1]\nendif\nset i = i + 1\n"
    "endloop\nreturn s\n"
    "endfunction\n"
    "function Spread takes integer n returns real\n"
    "local integer i = 0\nlocal real t = 0.5\n"
    "loop\nexitwhen i >= n\nset t = t * 0.5 + r[i] - r[i + 1] * 2\nset i = i + 1\nendloop\nreturn t\n"
    "endfunction\n"
    "function Odd takes integer i returns boolean\nreturn b[i]\nendfunction\n"
    // An element never set is its type's zero, no null.
    "function NoNull takes integer i returns boolean\nlocal integer z\nlocal real y\n"
    "return a[i] == z or r[i] == y\nendfunction\n"
    "function Unset takes nothing returns real\nreturn a[262143] + a[k + 900] + r[5000] * 2\nendfunction\n"
    "function AtNull takes nothing returns integer\nlocal integer j\nreturn a[j] * 10 + a[a[4] / 5 + 1]\nendfunction\n"
    "function Out takes integer i returns integer\nset k = i\nreturn a[i]\nendfunction\n"
    // Elements assigned: from their neighbours, converted to the array's
    // type (a real into an integer array keeps its bits), a null, new ones.
    "function Mend takes integer n returns integer\n"
    "local integer i = 1\nlocal integer z\nlocal real q = 1.5\n"
    "loop\nexitwhen i >= n\nset a[i] = a[i - 1] + a[i + 1] - a[i]\nset r[i] = r[i] * 0.5 + i\n"
    "set b[i] = not b[i]\nset i = i + 1\nendloop\n"
    "set a[n + 300] = q\nset r[n + 301] = n\nset a[n + 302] = z\nset b[n + 303] = a[n + 302] == z\n"
    "set a[n + 304] = a[n + 304] + 1\nreturn a[n + 300] + a[n + 304]\n"
    "endfunction\n"
    "function SetK takes integer v returns integer\nset k = v\nreturn v\nendfunction\n"
    "function Put takes integer i returns integer\nset a[i] = SetK(i)\nreturn a[i]\nendfunction\n";

// Local arrays of integers, reals and booleans: each call's own (a
// recursion's frames each have theirs, also past one run of registers),
// read and assigned as elements of global arrays are, converted, read where
// never set and at a null index, a null stored; released when the call
// ends, however it ends.
const char kLocalArrays[] =
    "function Sieve takes integer n returns integer\n"
    "local boolean array c\nlocal integer i = 2\nlocal integer j\nlocal integer count = 0\n"
    "loop\nexitwhen i > n\nif not c[i] then\nset count = count + 1\nset j = i * 2\n"
    "loop\nexitwhen j > n\nset c[j] = true\nset j = j + i\nendloop\nendif\nset i = i + 1\nendloop\n"
    "return count\nendfunction\n"
    "function Kinds takes integer n returns real\n"
    "local real array r\nlocal integer array k\nlocal boolean array f\nlocal integer z\nlocal integer i = 0\n"
    "local real t = 0\n"
    "loop\nexitwhen i >= n\nset r[i] = i\nset k[i] = i * 0.5\nset f[i] = k[i] > 1065353216\nset i = i + 1\nendloop\n"
    "set r[n + 1] = r[z] + 2\nset f[z] = r[1] == 1\n"
    "set i = 0\nloop\nexitwhen i > n + 2\nif f[i] then\nset t = t + r[i]\nelse\nset t = t - 1\nendif\n"
    "set i = i + 1\nendloop\n"
    "return t * 1000 + k[2] + r[262143] + k[n + 7]\nendfunction\n"
    "function Nulls takes integer n returns integer\n"
    "local integer array k\nlocal integer z\nset k[n] = z\nset k[n + 1] = k[n] + 3\nset k[k[n + 1]] = 40\n"
    "if k[n] == z and k[n + 9] != z then\nreturn k[n + 1] * 100 + k[3] + k[z]\nendif\nreturn -1\nendfunction\n"
    "function Deep takes integer n returns integer\n"
    "local integer array m\nset m[1] = n\nif n > 0 then\nset m[2] = Deep(n - 1)\nendif\n"
    "return m[1] * 100 + m[2] + m[3]\nendfunction\n"
    "function Churn takes integer n returns integer\n"
    "local integer array m\nlocal integer i = 0\n"
    "loop\nexitwhen i >= n\nset m[i] = i * 3\nset i = i + 1\nendloop\nreturn m[n - 1] + m[n]\nendfunction\n"
    "function Released takes nothing returns boolean\n"
    "local integer before = 0\nlocal integer i = 0\n"
    "loop\nexitwhen i >= 4\nif i == 1 then\nset before = LiveBlocks()\nendif\n"
    "set held = Churn(2000) + Deep(30)\nset i = i + 1\nendloop\n"
    "return LiveBlocks() - before < 50\nendfunction\n"
    "function LPut takes integer i returns integer\nlocal integer array m\nset m[i] = SetK(i)\nreturn m[i]\nendfunction\n"
    "function LGet takes integer i returns integer\nlocal real array m\nset k = i\nreturn 0 + m[i]\nendfunction\n"
    // Indexes that call a script function, read and assigned, of local and
    // global arrays.
    "function Mod takes integer a, integer b returns integer\nreturn a - (a / b) * b\nendfunction\n"
    "function ByCall takes integer n returns integer\n"
    "local integer array m\nlocal integer i = 0\n"
    "loop\nexitwhen i >= n\nset m[Mod(i * 7, 5)] = m[Mod(i * 7, 5)] + i\n"
    "set ga[Mod(i, 3) + 1] = ga[Mod(i, 3) + 1] + m[Mod(i, 5)]\nset i = i + 1\nendloop\n"
    "return m[0] * 10000 + m[4] * 100 + ga[2] + ga[Mod(n, 7) + 100]\nendfunction\n"
    "function CPut takes integer i returns integer\nlocal integer array m\n"
    "set m[Mod(i, 1000) - 10] = SetK(i)\nreturn m[i]\nendfunction\n"
    "function CGet takes integer i returns integer\nset k = i\nreturn ga[Mod(i, 7) + 262141]\nendfunction\n";

const char kSetK[] = "function SetK takes integer v returns integer\nset k = v\nreturn v\nendfunction\n";

TEST(JassFlat, OperatorsJumpsAndCallsGiveWhatTheOperatorsGive) {
  jass_modes::ExpectEverywhere({
      {"integer literals beside a value and jumps on them",
       Driven("integer k\n",
              {{"integer", {"Lit(2)", "Lit(3)", "Lit(4)", "Lit(k)", "Lit(2147483647)"}},
               {"integer", {"Walk(0)", "Walk(5)", "Walk(9)", "Walk(12)"}}},
              kIntegers + Once("Divide", "set k = Split(4)\n"), "call Divide()\n"),
       "310152303 -304379990 -302645527 310283375 -1606147202\n11003 16003 18003 17003\nerror: integer division by zero\n"},
      {"reals, integer literals beside them, and jumps on them",
       Driven("real u\n",
              {{"real", {"Re(1.5, 2.5)", "Re(2.5, 2.5)", "Re(3.5, 2.5)", "Re(u, 2.0)", "Re(2.0, u)"}},
               {"real", {"Mix(0.5)", "Mix(u)", "Mix(1.5)", "Mix(3)", "Mix(8.5)"}},
               {"boolean", {"Zero(-0.0)", "ZeroR(-0.0)", "Zero(0.0)", "ZeroR(u)", "Zero(u)"}},
               {"real", {"Sum(0.0 / 0.0, -(0.0 / 0.0))", "Product(-(0.0 / 0.0), 0.0 / 0.0)",
                         "Sum(-(0.0 / 0.0), 0.0 / 0.0)", "Sum(u, 1.5)"}},
               {"integer", {"Steps(2.0)", "Steps(2.1)", "Steps(u)"}}},
              kReals),
       "5.65 15.25 19.85 2 -inf\n2 1 -1.5 5.5 2.75\ntrue false true false false\nnan -nan -nan 1.5\n4538 5429 4230\n"},
      {"arguments converted, missing, read before and after calls",
       Driven("integer g = 0\ninteger k\n",
              {{"real", {"Conv(1, 2.5, true)", "Conv(4.5, 2, false)", "Conv(1.5, 3, 3 > 2)"}},
               {"integer", {"Same(4, 9)", "Args()", "g", "Pick(Flag(3), 7, 8)", "Pick(Flag(k), 7, 8)"}},
               {"integer", {"Fib(15)", "Female(12)", "Male(12)"}},
               {"integer", {"Three(Fib(5), Half(3), Chain(2))", "Three(Chain(1), Fib(4), Rec(0))", "Nest(0)", "Nest(1)"}}},
              kCalls),
       "1.07584e+09 2.5 4.5\n4 155432 2 7 8\n610 8 7\n-1113587212 1285554206 209715212 -1239416411\n"},
      {"elements of global arrays",
       Driven(kElementGlobals,
              {{"integer", {"Weigh(12)", "AtNull()", "Weigh(0)"}},
               {"real", {"Spread(10)", "Unset()"}},
               {"boolean", {"Odd(3)", "Odd(4)", "Odd(100)"}},
               {"integer", {"Weigh(40)", "AtNull()"}},
               {"boolean", {"NoNull(100)", "NoNull(3)"}},
               {"integer", {"Mend(10)", "a[3]", "a[310]", "a[312]", "a[314]", "Put(7)", "k"}},
               {"real", {"r[3]", "r[311]"}},
               {"boolean", {"b[3]", "b[313]"}}},
              kElements + Once("Start", "call Fill(12)\n") + Once("More", "call Fill(40)\n"),
              "call Wait(0.1)\ncall Start()\ncall Wait(0.1)\ncall Drive()\ncall Print(v0, v1, v5, v6)\n"
              "call More()\ncall Wait(0.1)\ncall Drive()\ncall Print(v8, v9, v3, v4, v6, v10, v11)\n"
              "call Print(v12, v13, v14, v15, v16, v17, v18, v19, v20, v21, v22)\n"),
       "0 0 0\n0.000488281 0\nfalse false false\n0 0\nfalse false\n1069547521 0 1069547520 null 1 7 7\n3 10\ntrue true\n"
       "1132 -71 true false\n57570 -71 -4.99951 0 false false false\n"
       "1069547523 2 1069547520 null 3 7 7 3.375 10 false true\n"},
      {"chains deeper than one run of registers, to the stack's end",
       Driven("integer depth = -1\n", {{"integer", {"Wide(100)", "depth"}}},
              "function after takes nothing returns nothing\ncall Print(depth)\nendfunction\n" + Wide(40),
              "set depth = Wide(200)\n"),
       "280000 0\nerror: stack overflow\n75\n"},
  });
}

// The limits strike in the function that runs when they do, whichever of
// the calls below an entry it is, after what it has set.
TEST(JassFlat, LimitsNameTheFunctionTheyStrikeIn) {
  const std::string functions = std::string(
      "function Inner takes integer n returns integer\n"
      "local integer i = 0\nloop\nset i = i + 1\nexitwhen i < 0\nendloop\nreturn i\n"
      "endfunction\n"
      "function Outer takes integer n returns integer\nset g = n\nreturn Inner(n) + 1\nendfunction\n"
      "function Mid takes integer n returns integer\n"
      "local integer i = 0\nlocal real r = 0.5\n"
      "loop\nexitwhen i >= 50\nset r = r * 1.5 - i\nset i = i + 1\nendloop\n"
      "set g = g + 1\nreturn i\n"
      "endfunction\n"
      "function Top takes nothing returns integer\n"
      "local integer n = 0\nloop\nset n = n + Mid(n) / 50\nset h = n\nendloop\nreturn n\n"
      "endfunction\n"
      "function after takes nothing returns nothing\ncall Print(g, h)\nendfunction\n") +
      Once("Pass", "set h = Outer(3)\n") + Once("Work", "set h = Top()\n");
  jass_modes::ExpectEverywhere({
      {"the pass limit in a callee", Main("integer g = 0\ninteger h = 0\n", "call Pass()\n", functions),
       "error: loop iteration limit reached in Inner; thread ended like retail's op limit\n3 0\n", {jass_modes::CALLED}},
      {"the work limit among calls", Main("integer g = 0\ninteger h = 0\n", "call Work()\n", functions),
       "error: script ran too long in Mid; thread ended\n25773 25773\n", {jass_modes::CALLED}},
  });
  const std::string elements = std::string(kElements) + kLocalArrays + Once("Low", "set k = Out(-1)\n") +
                               Once("High", "set k = Out(262144)\n") + Once("Store", "set k = Put(-5)\n") +
                               Once("LocalLow", "set held = LGet(-1)\n") + Once("LocalHigh", "set held = LGet(262144)\n") +
                               Once("LocalStore", "set held = LPut(-5)\n") + Once("CallStore", "set held = CPut(5)\n") +
                               Once("CallHigh", "set held = CGet(3)\n") +
                               "function after takes nothing returns nothing\ncall Print(k)\nendfunction\n";
  const std::string globals = std::string(kElementGlobals) + "integer held = 0\ninteger array ga\n";
  jass_modes::ExpectEverywhere({
      {"an index below the array's", Main(globals, "call Low()\n", elements),
       "error: array index -1 of a is outside 0 to 262143 in Out\n-1\n"},
      {"an index past the array's", Main(globals, "call High()\n", elements),
       "error: array index 262144 of a is outside 0 to 262143 in Out\n262144\n"},
      {"an element assigned outside the array, before its value", Main(globals, "call Store()\n", elements),
       "error: array index -5 of a is outside 0 to 262143 in Put\nnull\n"},
      {"an index below a local array's", Main(globals, "call LocalLow()\n", elements),
       "error: array index -1 of m is outside 0 to 262143 in LGet\n-1\n"},
      {"an index past a local array's", Main(globals, "call LocalHigh()\n", elements),
       "error: array index 262144 of m is outside 0 to 262143 in LGet\n262144\n"},
      {"an element of a local array assigned outside it, before its value",
       Main(globals, "call LocalStore()\n", elements), "error: array index -5 of m is outside 0 to 262143 in LPut\nnull\n"},
      {"an index that calls a function, outside a local array, before its value",
       Main(globals, "call CallStore()\n", elements), "error: array index -5 of m is outside 0 to 262143 in CPut\nnull\n"},
      {"an index that calls a function, past a global array", Main(globals, "call CallHigh()\n", elements),
       "error: array index 262144 of ga is outside 0 to 262143 in CGet\n3\n"},
  });
}

// Every shape above in one loop the work limit ends: every evaluator stops
// at the same pass with the same values.
TEST(JassFlat, EveryShapeCostsTheSameWorkEverywhere) {
  std::string functions = std::string(kIntegers) + kReals + kCalls +
                          "function Spin takes nothing returns nothing\n"
                          "local integer n = 0\nlocal real t = 0.0\n"
                          "loop\n"
                          "set acc = acc + Lit(n - (n / 5) * 5) + Walk(n - (n / 3) * 3) + Fib(n - (n / 9) * 9)\n"
                          "set acc = acc + Female(n - (n / 6) * 6) + Args()\n"
                          "set t = t + Mix(t) + Re(t, 2.5) + Steps(1.0)\n"
                          "if t > 1000.0 then\nset t = 0.0\nendif\n"
                          "set n = n + 1\nset count = n\nset total = t\n"
                          "endloop\n"
                          "endfunction\n"
                          "function after takes nothing returns nothing\ncall Print(count, acc, total, g)\n"
                          "endfunction\n" +
                          Once("Drive", "call Spin()\n");
  std::string script = Main("integer g = 0\ninteger acc = 0\ninteger count = 0\nreal total = 0\n",
                            "call Drive()\n", functions);
  const std::string limit = "error: script ran too long in ";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "Walk; thread ended\n19502 -980178737 0 2\n", {jass_modes::CALLED}},
      {"a thread to the work limit", script, limit + "Fib; thread ended\n19483 -1967719857 0 2\n", {jass_modes::THREAD}},
  });
}

// Elements read in a loop the work limit ends: of a list short enough to
// search, of an indexed table, and never set; every evaluator stops at the
// same pass with the same values.
TEST(JassFlat, ElementsCostTheSameWorkEverywhere) {
  std::string functions = std::string(kElements) +
                          "function Scan takes nothing returns nothing\n"
                          "local integer n = 0\nlocal real t = 0.0\n"
                          "loop\n"
                          "set acc = acc + Weigh(n - (n / 7) * 7) + a[n - (n / 40) * 40] - c[n - (n / 9) * 9]\n"
                          "set acc = acc + c[n + 1000] + AtNull()\n"
                          "if b[n - (n / 5) * 5] then\nset t = t + r[n - (n / 30) * 30]\nendif\n"
                          "set c[n - (n / 50) * 50] = acc\nset r[n - (n / 30) * 30] = r[n - (n / 30) * 30] * 0.5 + 0.25\n"
                          "set n = n + 1\nset count = n\nset total = t\n"
                          "endloop\n"
                          "endfunction\n"
                          "function after takes nothing returns nothing\ncall Print(count, acc, total, c[7], r[4])\n"
                          "endfunction\n" +
                          Once("Drive", "call Fill(40)\nset c[3] = 5\nset c[8] = -2\ncall Scan()\n");
  std::string script = Main(std::string(kElementGlobals) + "integer array c\ninteger acc = 0\ninteger count = 0\n"
                            "real total = 0\n", "call Drive()\n", functions);
  // Stores alone in a pass: the limit strikes between two of them, and
  // those after it are not made.
  std::string stores = "function Stamp takes nothing returns nothing\nlocal integer n = 0\nlocal integer m\nloop\nset m = 0\n"
                       "loop\nexitwhen m == 100\nset m = m + 1\nset n = n + 1\n";
  std::string printed;
  for (int i = 0; i < 11; i++) {
    stores += "set c[" + std::to_string(i) + "] = n * " + std::to_string(i + 1) + "\n";
    printed += std::string(i ? ", " : "") + "c[" + std::to_string(i) + "]";
  }
  stores += "endloop\nendloop\nendfunction\nfunction after takes nothing returns nothing\ncall Print(" + printed +
            ")\nendfunction\n" + Once("Drive", "call Stamp()\n");
  std::string stamped = Main("integer array c\n", "call Drive()\n", stores);
  const std::string limit = "error: script ran too long in ";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "Weigh; thread ended\n106717 1548477427 21415.5 1689088555 0.5\n", {jass_modes::CALLED}},
      {"a thread to the work limit", script, limit + "Scan; thread ended\n106489 -1295324658 21370 482045493 0.5\n", {jass_modes::THREAD}},
      {"stores called to the work limit", stamped,
       limit + "Stamp; thread ended\n293729 587458 881187 1174916 1468645 1762374 2056103 2349824 2643552 2937280 3231008\n",
       {jass_modes::CALLED}},
      {"stores in a thread to the work limit", stamped,
       limit + "Stamp; thread ended\n293772 587544 881316 1175088 1468860 1762632 2056404 2350176 2643948 2937720 3231481\n",
       {jass_modes::THREAD}},
  });
}

TEST(JassFlat, LocalArraysAreEachCallsOwn) {
  const std::string globals = "integer k = 0\ninteger held = 0\ninteger array ga\n";
  jass_modes::ExpectEverywhere({
      {"read, assigned, converted, never set, nulls, recursion, indexes that call",
       Driven(globals,
              {{"integer", {"Sieve(1000)", "Sieve(2)", "Nulls(5)", "Nulls(0)", "Deep(0)", "Deep(5)"}},
               {"real", {"Kinds(6)", "Kinds(0)"}},
               {"integer", {"WideA(60)", "Churn(10)", "ByCall(20)", "ByCall(3)"}},
               {"boolean", {"Released()"}}},
              std::string(kLocalArrays) + kSetK + Wide(40, true)),
       "168 1 340 340 0 1500\n1.06536e+09 -3000\n1950000 27 303899 299\ntrue\n"},
      {"a recursion to the stack's end",
       Driven(globals, {{"integer", {"Deep(40)"}}}, std::string(kLocalArrays) + kSetK +
              "function after takes nothing returns nothing\ncall Print(held)\nendfunction\n",
              "set held = Deep(300)\n"),
       "82000\nerror: stack overflow\n0\n"},
  });
}

// Stores into a local array in a loop the work limit ends, each pass copied
// into a global array after them: every evaluator stops at the same store,
// called and as a script thread.
TEST(JassFlat, LocalElementsCostTheSameWorkEverywhere) {
  std::string stores = "function StampL takes nothing returns nothing\nlocal integer array c\nlocal integer n = 0\n"
                       "local integer m\nloop\nset m = 0\nloop\nexitwhen m == 100\nset m = m + 1\nset n = n + 1\n";
  std::string copies, printed;
  for (int i = 0; i < 11; i++) {
    stores += "set c[" + std::to_string(i) + "] = c[" + std::to_string(i) + "] + n * " + std::to_string(i + 1) + "\n";
    copies += "set g[" + std::to_string(i) + "] = c[" + std::to_string(i) + "]\n";
    printed += std::string(i ? ", " : "") + "g[" + std::to_string(i) + "]";
  }
  stores += copies + "endloop\nendloop\nendfunction\nfunction after takes nothing returns nothing\ncall Print(" +
            printed + ")\nendfunction\n" + Once("Drive", "call StampL()\n");
  std::string stamped = Main("integer array g\n", "call Drive()\n", stores);
  // Elements at indexes that call a function, to the work limit.
  std::string scan = Main("integer array g\ninteger count = 0\n", "call Drive()\n",
                          "function Mod takes integer a, integer b returns integer\nreturn a - (a / b) * b\nendfunction\n"
                          "function ScanC takes nothing returns nothing\nlocal integer array m\nlocal integer n = 0\n"
                          "loop\nset m[Mod(n, 13)] = m[Mod(n * 3, 13)] + n\n"
                          "set g[Mod(n, 50)] = g[Mod(n + 1, 50)] + m[Mod(n, 13)]\nset n = n + 1\nset count = n\n"
                          "endloop\nendfunction\n"
                          "function after takes nothing returns nothing\ncall Print(count, g[3], g[49])\nendfunction\n" +
                              Once("Drive", "call ScanC()\n"));
  const std::string limit = "error: script ran too long in ";
  jass_modes::ExpectEverywhere({
      {"indexes that call, called to the work limit", scan, limit + "Mod; thread ended\n270270 -431889502 452646580\n",
       {jass_modes::CALLED}},
      {"indexes that call, in a thread to the work limit", scan,
       limit + "ScanC; thread ended\n270270 -431889502 452646580\n", {jass_modes::THREAD}},
      {"stores called to the work limit", stamped,
       limit + "StampL; thread ended\n910756343 1821512686 -1562698267 -651941924 258814419 1169570762 2080327105 "
               "-1303883848 -393127505 517628838 1428385181\n",
       {jass_modes::CALLED}},
      {"stores in a thread to the work limit", stamped,
       limit + "StampL; thread ended\n912134848 1824269696 -1558562752 -646427904 265706944 1177841792 2089976640 "
               "-1292855808 -381961655 530035338 1442032331\n",
       {jass_modes::THREAD}},
  });
}

// A script thread whose loops over its local arrays run whole between
// waits: saved after every frame and resumed under each other evaluator.
TEST(JassFlat, AThreadsLocalArraysResumeUnderEveryEvaluator) {
  const std::string body =
      "local integer array h\nlocal real array w\nlocal boolean array seen\nlocal integer i = 0\n"
      "local integer round = 0\n"
      "loop\nexitwhen round >= 4\nset i = 0\n"
      "loop\nexitwhen i >= 50\nset h[i] = h[i] + i * round\nset w[i] = w[i] * 0.5 + h[i]\n"
      "if h[i] > 60 then\nset seen[i] = not seen[i]\nendif\nset i = i + 1\nendloop\n"
      "call Print(h[7], w[7], h[49], w[49], w[50], seen[40], seen[41])\ncall Wait(0.1)\n"
      "set round = round + 1\nendloop\n";
  jass_modes::ExpectEverywhere({
      {"a thread's loops over local arrays", Main("", body),
       "0 0 0 0 0 false false\n7 7 49 49 0 false false\n21 24.5 147 171.5 0 true true\n"
       "42 54.25 294 379.75 0 false false\n",
       {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS}},
  });
}

// An element given a value per player holds lanes, which flat code does not
// carry: a function reading it gives each player's value. (Last here: once an
// element has held lanes, flat code reads no more elements in the process.)
TEST(JassFlat, AnElementHeldPerPlayerIsEachPlayersValue) {
  jass_modes::ExpectEverywhere({
      {"an element assigned in a per-player branch",
       Driven(kElementGlobals, {{"integer", {"Weigh(3)", "a[1]"}}},
              kElements + Once("Start", "call Fill(12)\n"),
              "call Start()\nif GetLocalPlayer() == Player(0) then\nset a[1] = 5\nendif\ncall Drive()\n"
              "call Print(v0, v1)\n"),
       "0 0\n-5 5\n-14 -4\n"},
      {"an element of a script thread's local array assigned in a per-player branch",
       Main("", "local integer array m\nlocal integer i = 0\nset m[1] = 1\n"
                "if GetLocalPlayer() == Player(0) then\nset m[1] = 5\nendif\n"
                "loop\nexitwhen i >= 3\nset m[2] = m[2] + m[1]\nset i = i + 1\nendloop\ncall Print(m[1], m[2])\n"),
       "5 15\n1 3\n", {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME}},
  });
}

}  // namespace
