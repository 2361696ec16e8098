// Runs small scripts the ways a host can run them, in each of the runtime's
// evaluators: called directly, as a script thread, and as a script thread
// saved and loaded into a new state after every frame. What the script
// prints, every error and a refused save or load go to one transcript.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace jass_modes {

// SAVED_ACROSS: saved after every frame and loaded under the next of the
// evaluators in turn (tree, flat, prepared, tree ...), from the one named.
enum Way { CALLED, THREAD, SAVED_EACH_FRAME, SAVED_ACROSS };

// Every way a case can run.
inline const std::vector<Way> kEveryWay = {CALLED, THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
// A thread's ways, and those of a case in which nothing waits (one frame,
// so saving after each changes nothing).
inline const std::vector<Way> kThreadWays = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
inline const std::vector<Way> kUnsavedWays = {THREAD, SAVED_ACROSS};
// What a thread prints when it overflows the stack or the work limit ends
// it in the function named.
inline const std::string kStackOverflow = "error: stack overflow\n";
inline std::string RanLong(const std::string &name) { return "error: script ran too long in " + name + "; thread ended\n"; }

// The evaluators by the runtime's switch: the tree evaluator alone,
// prepared code, and prepared and flat code.
extern const int kEvaluators[3];

// Loads the script, runs its `main` one way with one evaluator (threads
// until none is left, at most 400,000 frames of 100 ms) and returns the
// transcript: the lines of Print, "error: " and the text of every runtime
// error, and "save refused" or "load refused" when a save fails.
// Then a function `after`, when the script has one, is called as a
// function (also when an error ended main). Players 0 and 3 are in the game. Natives: Print, Wait(seconds),
// GetLocalPlayer, Player, StringLength, SubString, I2S, Location (a block of
// type location), RemoveLocation, LiveBlocks (the host's blocks in use),
// Held(h) or Held(k, h) (the holders of h's handle record beyond the first, its copy in
// the call among them, and "invalid" once invalidated; "none" without one),
// WithNul(s) (s, a NUL and more bytes, pushed whole), Holds(f) (whether a
// trigger whose one condition is f holds), HoldsBoth(f, g) (the same of
// conditions f then g), Evented() (whether the call's context names the
// trigger asked), Fire(f, g) (executes a trigger
// whose actions are f then g, a null one left out), and natives that look at their
// call's stack: Frame(...) (its name and its frame's values), Below() (the
// value below its frame), Claims(n, k) (pushes n values, says k), Fail(s)
// (a runtime error), Again(f, k) (calls f back), Later(k) (sleeps, then k),
// Look(k, ...) (prints its frame, the value below it, its place and the count, then k + 1; from 1000 up it
// only calls Back), Where(k, ...) (Look's line without the value below), Clock() (the host's clock in milliseconds),
// Same(i) (its argument, whose bytes the swap table reverses), Raw(i) and RawAbove(i) (i, answered
// with its bytes reversed: always, and where it is above 0xffffff), ExecuteFunc(name) (the function as a thread of
// its own, run at once until it waits), Under(k, d)
// (prints the d places below its frame, each its type and value, then
// answers k + 1; a negative k is an error, and from 1000 up it first calls
// Back), Tick(f) (starts a thread of f, as a timer's expiry does).
std::string Run(const std::string &script, int evaluator, Way way);

// Run, saved after every frame (SAVED_EACH_FRAME or SAVED_ACROSS): the
// bytes of each save in turn, and the transcript when asked.
std::vector<std::string> Saves(const std::string &script, int evaluator, Way way, std::string *transcript = nullptr);

struct Case {
  const char *name;
  std::string script;
  std::string expected;
  std::vector<Way> ways = {CALLED, THREAD, SAVED_EACH_FRAME};
};

// Each case run each of its ways with each evaluator (or those named)
// must give its expected transcript.
void ExpectEverywhere(const std::vector<Case> &cases, const std::vector<int> &evaluators = {2, 1, 0});

// ExpectEverywhere of one case, then how far one of the runtime's counts
// rose while the case ran as a thread in each evaluator: by `flat` in flat
// code, not at all in the others (a road flat code alone takes).
void ExpectRoad(const Case &c, const uint64_t &count, uint64_t flat);

// JASS_MODES_TEST_EACH_EVALUATOR(Suite, Name) { ... ExpectEverywhere(cases,
// {evaluator}); }: a table too long for one test, run as one test an
// evaluator (Name then InFlatCode, InPreparedCode, InTheTree) that ctest
// runs at once.
#define JASS_MODES_TEST_EACH_EVALUATOR(Suite, Name)          \
  static void Suite##_##Name(int evaluator);                 \
  TEST(Suite, Name##InFlatCode) { Suite##_##Name(2); }       \
  TEST(Suite, Name##InPreparedCode) { Suite##_##Name(1); }   \
  TEST(Suite, Name##InTheTree) { Suite##_##Name(0); }        \
  static void Suite##_##Name(int evaluator)

// A script of the globals' lines, the functions and a `main` of the body.
std::string Main(const std::string &globals, const std::string &body, const std::string &functions = "");

// The globals and functions of scripts that start threads: n, total and
// order; Sum adds 0 .. n-1 to total; Deep adds Climb(n) (k .. 1); Divide
// divides by zero; Joined adds "a" to order; Napper waits between its two
// additions to total.
extern const char kThreadGlobals[];
extern const char kThreadFunctions[];

// A script whose main runs `burn` passes of a loop that does nothing, then
// nested loops to the work limit counting their passes in a global k, each
// pass running `pass`; its function `after` prints `counts`.
std::string Limited(const std::string &globals, int burn, const std::string &pass, const std::string &functions,
                    const std::string &counts);

// A function that runs the statements once, in a loop: a function with a
// loop is prepared code from its first call, and prepared code hands its
// calls to flat code.
std::string Once(const std::string &name, const std::string &statements);

// A script whose function Drive sets a global to each call of `lines`
// (each line a type and the calls) and whose main calls Drive, then prints
// each line's globals.
std::string Driven(const std::string &globals, const std::vector<std::pair<const char *, std::vector<const char *>>> &lines,
                   const std::string &functions, const std::string &after = "");

// How much each of the runtime's counts rose while the script ran as a
// thread with each evaluator in turn (flat, prepared, tree), each run
// reporting no error: which evaluator took a road shows only there.
std::vector<std::vector<uint64_t>> Risen(const std::string &script,
                                         const std::vector<const uint64_t *> &counts);

extern unsigned long long live_blocks;

}  // namespace jass_modes
