#include "jass/modes/jass_modes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jass.h"
#include "jdo_internal.h"

extern int jass_eval_mode;  // the runtime's own switch (jdo_prep.h)

namespace jass_modes {

const int kEvaluators[3] = {2, 1, 0};
unsigned long long live_blocks;

namespace {

std::string transcript;
std::vector<std::string> *saves;  // where Saves collects each save's bytes
uint32_t clock_ms;
int players[28];

void *Alloc(uint32_t size) {
  live_blocks++;
  return calloc(1, size ? size : 1);
}
void Free(void *block) {
  if (!block) return;
  live_blocks--;
  free(block);
}
uint32_t Now() { return clock_ms; }
void ReportError(const char *text) { transcript += std::string("error: ") + text + "\n"; }
void *PlayerBySlot(uint32_t slot) { return slot == 0 || slot == 3 ? &players[slot] : nullptr; }
int SlotOf(const void *object) {
  for (int slot = 0; slot < 28; slot++)
    if (object == &players[slot]) return slot;
  return -1;
}
int32_t HandleToInteger(void *object) {
  int slot = SlotOf(object);
  return slot >= 0 ? 1000 + slot : (int32_t)(reinterpret_cast<uintptr_t>(object) & 0x7fffffff);
}
int EncodeHandle(const char *, void *object, uint32_t *id) {
  int slot = SlotOf(object);
  if (slot < 0) return 0;
  *id = 1000u + (uint32_t)slot;
  return 1;
}
void *DecodeHandle(const char *, uint32_t id) { return id >= 1000 && id < 1028 ? &players[id - 1000] : nullptr; }

std::string Text(const jass_value_t *v) {
  if (v->lanes) {
    std::string out = "[";
    for (int slot : {0, 3}) out += (slot ? " " : "") + std::to_string(slot) + ":" + Text(&v->lanes[slot]);
    return out + "]";
  }
  if (!v->data) return "null";
  if (jass_checktype(v, 0)) return std::to_string(*(const int32_t *)v->data);
  if (jass_checktype(v, 1)) {
    char text[32];
    snprintf(text, sizeof(text), "%g", *(const float *)v->data);
    return text;
  }
  if (jass_checktype(v, 2)) return (const char *)v->data;
  if (jass_checktype(v, 3)) return *(const uint8_t *)v->data ? "true" : "false";
  int slot = SlotOf(v->data);
  return slot >= 0 ? "P" + std::to_string(slot) : "handle";
}

// Print(values...): one line, the values separated by spaces.
int Print(jass_state_t *state, const char *) {
  jass_value_t *base = state->framebase;
  int n = (int)(state->stack + state->count - base) - 1;
  std::string line;
  for (int i = 1; i <= n; i++) line += (i > 1 ? " " : "") + Text(base + i);
  transcript += line + "\n";
  return 0;
}
int Wait(jass_state_t *state, const char *) {
  jass_sleep(state, (uint32_t)(jass_checknumber(state, 1) * 1000.0f + 0.5f));
  return 0;
}
int LocalPlayer(jass_state_t *state, const char *) { return jass_pushlocalplayer(state); }
int Player(jass_state_t *state, const char *) {
  int32_t slot = jass_checkinteger(state, 1);
  return jass_pushlighthandle(state, slot >= 0 && slot < 28 ? &players[slot] : nullptr, "player");
}
int StringLength(jass_state_t *state, const char *) {
  return jass_pushinteger(state, (int32_t)strlen(jass_checkstring(state, 1)));
}
int SubString(jass_state_t *state, const char *) {
  std::string s = jass_checkstring(state, 1);
  int32_t from = jass_checkinteger(state, 2), to = jass_checkinteger(state, 3);
  if (from < 0) from = 0;
  if (to > (int32_t)s.size()) to = (int32_t)s.size();
  std::string part = from < to ? s.substr(from, to - from) : "";
  return jass_pushstringlen(state, part.c_str(), (uint32_t)part.size());
}
int Location(jass_state_t *state, const char *) {
  jass_newhandle(state, 8, "location");
  return 1;
}
int RemoveLocation(jass_state_t *state, const char *) {
  jass_invalidateownedhandle(state, 1, "location");
  return 0;
}
// Held(h, ...) or Held(k, h): how many hold the handle's record besides
// its first holder (this call's copy among them), and "invalid" once
// invalidated; "none" without a record.
int Held(jass_state_t *state, const char *) {
  const jass_value_t *v = jass_slot(state, 1);
  if (v && jass_checktype(v, 0)) v = jass_slot(state, 2);
  if (!v || !v->info) return jass_pushstring(state, "none");
  std::string text = std::to_string(v->info->refs) + (v->info->invalid ? " invalid" : "");
  return jass_pushstringlen(state, text.c_str(), (uint32_t)text.size());
}
int LiveBlocks(jass_state_t *state, const char *) { return jass_pushinteger(state, (int32_t)live_blocks); }
int I2S(jass_state_t *state, const char *) {
  std::string text = std::to_string(jass_checkinteger(state, 1));
  return jass_pushstringlen(state, text.c_str(), (uint32_t)text.size());
}

// WithNul(s): s, a NUL and "tail", pushed as bytes: readers see s.
int WithNul(jass_state_t *state, const char *) {
  std::string text = jass_checkstring(state, 1);
  text += std::string("\0tail", 5);
  return jass_pushstringlen(state, text.data(), (uint32_t)text.size());
}

// Holds(f): whether a trigger whose one condition is f holds, as
// TriggerEvaluate asks it.
int Holds(jass_state_t *state, const char *) {
  jass_triggerfunc_t node = {};
  node.function = jass_checkcode(state, 1);
  jass_trigger_t trigger = {};
  trigger.conditions = &node;
  return jass_pushboolean(state, jass_evaluatetrigger(state, &trigger, nullptr));
}

// HoldsBoth(f, g): the same of a trigger whose conditions are f then g.
int HoldsBoth(jass_state_t *state, const char *) {
  jass_triggerfunc_t second = {};
  second.function = jass_checkcode(state, 2);
  jass_triggerfunc_t first = {};
  first.function = jass_checkcode(state, 1);
  first.next = &second;
  jass_trigger_t trigger = {};
  trigger.conditions = &first;
  return jass_pushboolean(state, jass_evaluatetrigger(state, &trigger, nullptr));
}
// Evented(): whether the call's context names the trigger being asked.
int Evented(jass_state_t *state, const char *) { return jass_pushboolean(state, state->context.trigger != nullptr); }

// Fire(f, g): executes a trigger whose actions are f then g (a null one
// left out), as TriggerExecute does.
int Fire(jass_state_t *state, const char *) {
  jass_triggerfunc_t nodes[2] = {};
  jass_trigger_t trigger = {};
  jass_triggerfunc_t **tail = &trigger.actions;
  for (int i = 0; i < 2; i++) {
    nodes[i].function = jass_checkcode(state, i + 1);
    if (!nodes[i].function) continue;
    *tail = &nodes[i];
    tail = &nodes[i].next;
  }
  jass_executetrigger(state, &trigger, nullptr);
  return 0;
}

// Natives that look at the call's stack as a host's may. Frame(...): its
// name, the values it holds from its frame base up to the stack's count
// (the function value first), read from the stack itself.
std::string Slot(const jass_value_t *v) {
  if (!v->type && !v->data) return "empty";
  if (jass_checktype(v, 4)) return std::string("code ") + (v->data ? jass_functionname((const jass_function_t *)v->data) : "null");
  return Text(v);
}
std::string FrameText(jass_state_t *state, const char *name) {
  std::string text = std::string(name ? name : "(none)") + ":";
  for (const jass_value_t *v = state->framebase; v < state->stack + state->count; v++) text += " " + Slot(v);
  return text;
}
int Frame(jass_state_t *state, const char *name) {
  std::string text = FrameText(state, name);
  return jass_pushstringlen(state, text.c_str(), (uint32_t)text.size());
}
// Look(k, ...): prints its frame, the value below it (an empty place, as
// the tree evaluator's null there, reads "null") and the stack's count
// above its frame base, and answers k + 1; a negative k is an error, and
// from 1000 up it only calls the script's function Back.
int Look(jass_state_t *state, const char *name) {
  int32_t k = jass_checkinteger(state, 1);
  if (k < 0) jass_rterror(state, "refused");
  if (k >= 1000) {
    int results = jass_callbyname(state, "Back", 0);
    if (results > 0) jass_pop(state, results);
    return jass_pushinteger(state, k + 1);
  }
  std::string below = Slot(state->framebase - 1);
  transcript += FrameText(state, name) + " below " + (below == "empty" ? "null" : below) + " at " +
                std::to_string(state->framebase - state->stack) + " count " +
                std::to_string(state->stack + state->count - state->framebase) + "\n";
  return jass_pushinteger(state, k + 1);
}
// Where(k, ...): Look's line without the place below it (which only
// framed code lays as the tree has it), answering k + 1.
int Where(jass_state_t *state, const char *name) {
  int32_t k = jass_checkinteger(state, 1);
  transcript += FrameText(state, name) + " at " + std::to_string(state->framebase - state->stack) + " count " +
                std::to_string(state->stack + state->count - state->framebase) + "\n";
  return jass_pushinteger(state, k + 1);
}
// Under(k, d): prints the d places below its frame, nearest first, each
// as its type and value (an operator's value by its name), and answers
// k + 1: what lies under a call nested in operands and arguments.
std::string Place(const jass_value_t *v) {
  if (!v->type) return v->data ? "untyped" : "empty";
  std::string text = std::string(v->type->name) + " ";
  if (v->type == &jass_types[JT_CFUNCTION]) {
    for (const jass_operator_t *o = jass_operators; o->name; o++)
      if (v->data && *(const jass_cfunction_t *)v->data == o->func) return text + o->name;
    return text + (v->data ? "other" : "null");
  }
  return text + Slot(v);
}
// A negative k is an error, and from 1000 up it first calls the script's
// function Back.
int Under(jass_state_t *state, const char *) {
  int32_t k = jass_checkinteger(state, 1), d = jass_checkinteger(state, 2);
  if (k < 0) jass_rterror(state, "refused");
  if (k >= 1000) {
    for (int results = jass_callbyname(state, "Back", 0); results > 0; results--) jass_popboolean(state);
  }
  std::string line = "Under " + std::to_string(k) + ":";
  for (int32_t i = 1; i <= d && state->framebase - i >= state->stack; i++) line += " [" + Place(state->framebase - i) + "]";
  transcript += line + "\n";
  return jass_pushinteger(state, k + 1);
}
// Below(): the value just below its frame, as a text.
int Below(jass_state_t *state, const char *) {
  std::string text = Slot(state->framebase - 1);
  return jass_pushstringlen(state, text.c_str(), (uint32_t)text.size());
}
// Claims(n, k): pushes 1 to n, read back from the stack as 10 to 10n, and
// says it pushed k.
int Claims(jass_state_t *state, const char *) {
  int32_t n = jass_checkinteger(state, 1), k = jass_checkinteger(state, 2);
  for (int32_t i = 1; i <= n; i++) {
    jass_pushinteger(state, i);
    *(int32_t *)state->stack[state->count - 1].data *= 10;
  }
  return k;
}
// Fail(text): a runtime error of that text.
int Fail(jass_state_t *state, const char *) {
  std::string text = jass_checkstring(state, 1);
  jass_rterror(state, text.c_str());
  return 0;
}
// Again(f, k): calls the script's function f, then answers its integer
// result times 100 plus k, k read after the call.
int Again(jass_state_t *state, const char *) {
  std::string f = jass_checkstring(state, 1);
  int results = jass_callbyname(state, f.c_str(), 0);
  int32_t r = results > 0 ? jass_checkinteger(state, -1) : 0;
  for (int i = 0; i < results; i++) jass_popboolean(state);
  return jass_pushinteger(state, r * 100 + jass_checkinteger(state, 2));
}
// Later(k): sleeps 0.1 s and answers k.
int Later(jass_state_t *state, const char *) {
  int32_t k = jass_checkinteger(state, 1);
  jass_sleep(state, 100);
  return jass_pushinteger(state, k);
}
// Push(f): gives the running thread a call of the script's function f on
// top of its frames, to run once the native's statement is done; answers
// whether it did.
int Push(jass_state_t *state, const char *) {
  return jass_pushboolean(state, jass_callcoroutinebyname(state, jass_checkstring(state, 1)));
}
// ExecuteFunc(name): the named function as a thread of its own, run at once
// until it first waits, as the host kit's is.
int ExecuteFunc(jass_state_t *state, const char *) {
  if (jass_coroutine_t *thread = jass_startcoroutinebyname(state, jass_checkstring(state, 1)))
    jass_resume(state, thread);
  return 0;
}
// Tick(f): starts a thread of f, as a timer's expiry does.
int Tick(jass_state_t *state, const char *) {
  jass_context_t context = {};
  context.function = jass_checkcode(state, 1);
  jass_startcoroutine(state, &context);
  return 0;
}
// Clock(): the host's clock in milliseconds, so a script sees when its
// statements ran beside its waits.
int Clock(jass_state_t *state, const char *) { return jass_pushinteger(state, (int32_t)clock_ms); }
// Same(i): i as it arrives (the swap table reverses its argument's bytes).
int Same(jass_state_t *state, const char *) { return jass_pushinteger(state, jass_checkinteger(state, 1)); }

// Answer(k, r): an answer of kind k: a real (r * 2), an integer, a
// boolean, a null, a string, a player, a real's null,
// several (a real last), none said though a real is pushed, its real
// argument's own slot, and a location left below a real.
int Answer(jass_state_t *state, const char *) {
  int32_t k = jass_checkinteger(state, 1);
  float r = jass_checknumber(state, 2);
  switch (k) {
    case 0:
      return jass_pushnumber(state, r * 2);
    case 1:
      return jass_pushinteger(state, (int32_t)r);
    case 2:
      return jass_pushboolean(state, r > 0);
    case 3:
      return jass_pushnull(state);
    case 4:
      return jass_pushstring(state, "7");
    case 5:
      return jass_pushlighthandle(state, &players[3], "player");
    case 6: {  // a real without its block, as a null real is held
      jass_pushnumber(state, r);
      jass_value_t *top = &state->stack[state->count - 1];
      jass_free(top->data);
      top->data = nullptr;
      return 1;
    }
    case 7:
      jass_pushinteger(state, 4);
      return jass_pushnumber(state, r) + 1;
    case 8:
      jass_pushnumber(state, r);
      return 0;
    case 10:  // a handle of its own left below the answer
      jass_newhandle(state, 8, "location");
      return jass_pushnumber(state, r);
    default:
      return 1;  // the top is its real argument
  }
}
// Reads(r, i): its arguments as the readers of numbers read them, printed,
// then its first read as an integer (a real there is refused), answered.
int Reads(jass_state_t *state, const char *) {
  float r = jass_checknumber(state, 1), q = jass_checknumber(state, 2);
  int32_t i = jass_checkinteger(state, 2);
  char line[128];
  snprintf(line, sizeof(line), "Reads %g %g %d\n", r, q, i);
  transcript += line;
  return jass_pushinteger(state, jass_checkinteger(state, 1));
}

// Keep(k, s): says one value without pushing any, so its answer is its own
// last argument, s as it was given; a negative k pushes copies of both
// arguments first and raises "kept".
int Keep(jass_state_t *state, const char *) {
  if (jass_checkinteger(state, 1) < 0) {
    jass_pushvalue(state, jass_slot(state, 2));
    jass_pushvalue(state, jass_slot(state, 1));
    jass_rterror(state, "kept");
  }
  return 1;
}
// Spill(k, s): pushes copies of s and of k, in that order, and says k mod 3
// of them (the copy of k on top); a negative k raises "spilt" once both are
// pushed.
int Spill(jass_state_t *state, const char *) {
  int32_t k = jass_checkinteger(state, 1);
  jass_pushvalue(state, jass_slot(state, 2));
  jass_pushvalue(state, jass_slot(state, 1));
  if (k < 0) jass_rterror(state, "spilt");
  return k % 3;
}

// Raw(i) and RawAbove(i) answer i, which the swap table reverses: always,
// and where it is above 0xffffff.
const jass_rawcode_swap_t swaps[] = {
    {"Same", 1, 0}, {"Raw", INT32_MIN, 0}, {"RawAbove", 0, INT32_MIN}, {nullptr, 0, 0}};

const jass_native_t natives[] = {{"Print", Print},
                                 {"Frame", Frame},
                                 {"Look", Look},
                                 {"Where", Where},
                                 {"Under", Under},
                                 {"Tick", Tick},
                                 {"Answer", Answer},
                                 {"Reads", Reads},
                                 {"Below", Below},
                                 {"Claims", Claims},
                                 {"Fail", Fail},
                                 {"Again", Again},
                                 {"Later", Later},
                                 {"Push", Push},
                                 {"Clock", Clock},
                                 {"ExecuteFunc", ExecuteFunc},
                                 {"Same", Same},
                                 {"Raw", Same},
                                 {"RawAbove", Same},
                                 {"Keep", Keep},
                                 {"Spill", Spill},
                                 {"Holds", Holds},
                                 {"Fire", Fire},
                                 {"HoldsBoth", HoldsBoth},
                                 {"Evented", Evented},
                                 {"Wait", Wait},
                                 {"GetLocalPlayer", LocalPlayer},
                                 {"Player", Player},
                                 {"StringLength", StringLength},
                                 {"SubString", SubString},
                                 {"I2S", I2S},
                                 {"WithNul", WithNul},
                                 {"Location", Location},
                                 {"RemoveLocation", RemoveLocation},
                                 {"LiveBlocks", LiveBlocks},
                                 {"Held", Held},
                                 {nullptr, nullptr}};

void Install() {
  jass_host_t host = {};
  host.Alloc = Alloc;
  host.Free = Free;
  host.Now = Now;
  host.Natives = natives;
  host.RawcodeSwaps = swaps;
  host.PlayerBySlot = PlayerBySlot;
  host.ReportError = ReportError;
  host.EncodeHandle = EncodeHandle;
  host.DecodeHandle = DecodeHandle;
  host.HandleToInteger = HandleToInteger;
  jass_sethost(&host);
}

jass_state_t *Load(const std::string &script) {
  jass_state_t *state = jass_newstate();
  std::vector<char> text(script.begin(), script.end());
  text.push_back(0);
  if (!jass_dobuffer(state, text.data())) transcript += "load failed\n";
  return state;
}

struct Reader {
  const std::string *bytes;
  size_t at;
};
int Collect(void *user, void *buffer, uint32_t length) {
  static_cast<std::string *>(user)->append(static_cast<const char *>(buffer), length);
  return 1;
}
int Feed(void *user, void *buffer, uint32_t length) {
  auto *r = static_cast<Reader *>(user);
  if (r->bytes->size() - r->at < length) return 0;
  memcpy(buffer, r->bytes->data() + r->at, length);
  r->at += length;
  return 1;
}

// The state saved, closed, and loaded into a new one from the same script.
jass_state_t *Reload(jass_state_t *state, const std::string &script) {
  std::string bytes;
  jass_snapshot_io_t out = {&bytes, Collect, nullptr};
  if (!jass_writesnapshot(state, &out)) {
    transcript += "save refused\n";
    return state;
  }
  if (saves) saves->push_back(bytes);
  jass_close(state);
  size_t before = transcript.size();
  state = Load(script);
  transcript.resize(before);  // loading runs the global initialisers again
  Reader reader = {&bytes, 0};
  jass_snapshot_io_t in = {&reader, Feed, nullptr};
  if (!jass_readsnapshot(state, &in)) transcript += "load refused\n";
  return state;
}

}  // namespace

std::string Run(const std::string &script, int evaluator, Way way) {
  static bool installed = (Install(), true);
  (void)installed;
  jass_eval_mode = evaluator;
  // Each run starts as a new process does: flat code reads elements until
  // one has held a value per player (which an earlier case may have left).
  jass_element_lanes = 0;
  transcript.clear();
  clock_ms = 0;
  jass_state_t *state = Load(script);
  jass_rterror_clear(state);
  if (way == CALLED) {
    int results = jass_callbyname(state, "main", 0);
    for (int i = 0; i < results; i++) jass_popboolean(state);
  } else {
    jass_startcoroutinebyname(state, "main");
    for (int frame = 0; frame < 400000 && state->queuehead; frame++) {
      jass_runevents(state);
      jass_rterror_clear(state);
      clock_ms += 100;
      if ((way == SAVED_EACH_FRAME || way == SAVED_ACROSS) && state->queuehead) {
        state = Reload(state, script);
        if (way == SAVED_ACROSS) jass_eval_mode = (jass_eval_mode + 1) % 3;
      }
    }
  }
  if (jass_hasfunction(state, "after")) {
    // What main left behind, also when an error ended it.
    jass_rterror_clear(state);
    int results = jass_callbyname(state, "after", 0);
    for (int i = 0; i < results; i++) jass_popboolean(state);
  }
  jass_close(state);
  jass_eval_mode = 0;
  return transcript;
}

std::vector<std::string> Saves(const std::string &script, int evaluator, Way way, std::string *transcript_out) {
  std::vector<std::string> collected;
  saves = &collected;
  std::string text = Run(script, evaluator, way);
  saves = nullptr;
  if (transcript_out) *transcript_out = text;
  return collected;
}

const char kThreadGlobals[] = "integer n = 0\ninteger total = 0\nstring order = \"\"\n";
const char kThreadFunctions[] =
    "function Sum takes nothing returns nothing\nlocal integer i = 0\nloop\nexitwhen i == n\n"
    "set total = total + i\nset i = i + 1\nendloop\nendfunction\n"
    "function Climb takes integer k returns integer\nif k <= 0 then\nreturn 0\nendif\nreturn k + Climb(k - 1)\n"
    "endfunction\n"
    "function Deep takes nothing returns nothing\nset total = total + Climb(n)\nendfunction\n"
    "function Divide takes nothing returns nothing\nset total = total + 1\nset total = total / (n - n)\n"
    "endfunction\n"
    "function Joined takes nothing returns nothing\nset order = order + \"a\"\nendfunction\n"
    "function Napper takes nothing returns nothing\nset total = total + 1\ncall Wait(0.1)\nset total = total + 10\n"
    "endfunction\n";

std::string Main(const std::string &globals, const std::string &body, const std::string &functions) {
  return (globals.empty() ? "" : "globals\n" + globals + "endglobals\n") + functions +
         "function main takes nothing returns nothing\n" + body + "endfunction\n";
}

std::string Limited(const std::string &globals, int burn, const std::string &pass, const std::string &functions,
                    const std::string &counts) {
  return Main(globals + "integer k = 0\n",
              "local integer j = 0\nloop\nexitwhen j == " + std::to_string(burn) +
                  "\nset j = j + 1\nendloop\nloop\nset j = 0\nloop\nexitwhen j == 100\nset j = j + 1\n"
                  "set k = k + 1\n" + pass + "endloop\nendloop\n",
              functions + "function after takes nothing returns nothing\ncall Print(" + counts + ")\nendfunction\n");
}

// A function that runs the statements once, in a loop: a function with a
// loop is prepared code from its first call, and prepared code hands its
// calls of functions of integers, reals and booleans to flat code (main is
// not prepared: it calls the host's Print by name).
std::string Once(const std::string &name, const std::string &statements) {
  return "function " + name + " takes nothing returns nothing\nloop\n" + statements +
         "exitwhen true\nendloop\nendfunction\n";
}

// A script whose function Drive sets a global to each call of `lines`
// (each line a type and the calls) and whose main calls Drive, then prints
// each line's globals.
std::string Driven(const std::string &globals, const std::vector<std::pair<const char *, std::vector<const char *>>> &lines,
                   const std::string &functions, const std::string &after) {
  std::string decls, sets, prints;
  int n = 0;
  for (const auto &line : lines) {
    std::string names;
    for (const char *call : line.second) {
      std::string name = "v" + std::to_string(n++);
      decls += std::string(line.first) + " " + name + "\n";
      sets += "set " + name + " = " + call + "\n";
      names += (names.empty() ? "" : ", ") + name;
    }
    prints += "call Print(" + names + ")\n";
  }
  return Main(globals + decls, "call Drive()\n" + prints + after, functions + Once("Drive", sets));
}

void ExpectRoad(const Case &c, const uint64_t &count, uint64_t flat) {
  ExpectEverywhere({c});
  for (int evaluator : {2, 1, 0}) {
    uint64_t before = count;
    EXPECT_EQ(Run(c.script, evaluator, THREAD), c.expected);
    EXPECT_EQ(count - before, evaluator == 0 ? flat : 0u) << c.name << ", evaluator " << evaluator;
  }
}

void ExpectEverywhere(const std::vector<Case> &cases, const std::vector<int> &evaluators) {
  static const char *const way_names[] = {"called", "as a thread", "saved after every frame",
                                          "saved after every frame, loaded under the next evaluator"};
  for (const Case &c : cases) {
    for (Way way : c.ways) {
      for (int evaluator : evaluators) {
        SCOPED_TRACE(std::string(c.name) + ", " + way_names[way] + ", evaluator " + std::to_string(evaluator));
        live_blocks = 0;
        EXPECT_EQ(Run(c.script, evaluator, way), c.expected);
        EXPECT_EQ(live_blocks, 0u) << "blocks still live after jass_close";
      }
    }
  }
}

std::vector<std::vector<uint64_t>> Risen(const std::string &script,
                                         const std::vector<const uint64_t *> &counts) {
  std::vector<std::vector<uint64_t>> risen;
  for (int evaluator : {0, 1, 2}) {
    std::vector<uint64_t> before;
    for (const uint64_t *count : counts) before.push_back(*count);
    std::string out = Run(script, evaluator, THREAD);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    risen.emplace_back();
    for (size_t i = 0; i < counts.size(); i++) risen.back().push_back(*counts[i] - before[i]);
  }
  return risen;
}

}  // namespace jass_modes
