// The runtime's faster evaluators against its tree evaluator: an arbitrary
// script is loaded and run three times, with the tree evaluator alone, with
// prepared code but no flat code, and with every evaluator, and everything a host can see must
// come out the same: what natives receive and return, every error text,
// every reported global, the results of each call, the globals at the end
// and the saved state (byte for byte). Even-length inputs call each function
// directly; odd-length ones start them as script threads, which may sleep
// and are saved while they wait.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

extern int jass_eval_mode;  // the runtime's own switch (see jdo_prep.h)

namespace {

using jass_fuzz::players;
uint32_t clock_ms;
std::string transcript;
// Objects are named by numbers both runs give alike: players by slot, the
// blocks Block makes by the serial written into them.
std::map<int32_t, void *> blocks;
int32_t serial;

uint32_t Now() { return clock_ms; }
int32_t IdOf(void *object) {
  for (int slot = 0; slot < 28; slot++)
    if (object == &players[slot]) return 1000 + slot;
  return object ? *static_cast<const int32_t *>(object) : 0;
}
int32_t HandleToInteger(void *object) { return IdOf(object); }
int EncodeHandle(const char *, void *object, uint32_t *id) {
  *id = (uint32_t)IdOf(object);
  return 1;
}
void *DecodeHandle(const char *, uint32_t id) {
  if (id >= 1000 && id < 1028) return &players[id - 1000];
  auto found = blocks.find((int32_t)id);
  return found != blocks.end() ? found->second : nullptr;
}
void ReportError(const char *text) { transcript += std::string("error: ") + text + "\n"; }
void GlobalChanged(const char *name, float old_value, float new_value) {
  char line[160];
  snprintf(line, sizeof(line), "global %s %a %a\n", name ? name : "?", old_value, new_value);
  transcript += line;
}

std::string Describe(const jass_value_t *v) {
  if (!v) return "none";
  std::string type = v->type ? v->type->name : "untyped";
  if (v->lanes) {
    std::string out = type + " lanes";
    for (int slot : {0, 3}) out += " " + std::to_string(slot) + ":" + Describe(&v->lanes[slot]);
    return out;
  }
  // A declared array whether its elements lie in the list or packed.
  if (v->elements || v->array) return type + " array";
  if (!v->data) return type + " null";
  char text[64];
  if (jass_checktype(v, 0)) return type + " " + std::to_string(*(const int32_t *)v->data);
  if (jass_checktype(v, 1)) {
    snprintf(text, sizeof(text), " %a", *(const float *)v->data);
    return type + text;
  }
  if (jass_checktype(v, 2)) return type + " \"" + (const char *)v->data + "\"";
  if (jass_checktype(v, 3)) return type + (*(const uint8_t *)v->data ? " true" : " false");
  if (jass_checktype(v, 4)) {
    const char *name = jass_functionname((const jass_function_t *)v->data);
    return type + " " + (name ? name : "?");
  }
  if (jass_checktype(v, 6)) return type + " cfunction";
  return type + " #" + std::to_string(IdOf(v->data));
}

int Show(jass_state_t *state, const char *) {
  jass_value_t *base = state->framebase;
  int n = (int)(state->stack + state->count - base) - 1;
  std::string line = "show";
  for (int i = 1; i <= n; i++) line += " " + Describe(base + i);
  transcript += line + "\n";
  return 0;
}
int Sleep(jass_state_t *state, const char *) {
  jass_sleep(state, (uint32_t)jass_checkinteger(state, 1) & 1023u);
  return 0;
}
int I2S(jass_state_t *state, const char *) {
  char text[16];
  snprintf(text, sizeof(text), "%d", (int)jass_checkinteger(state, 1));
  return jass_pushstring(state, text);
}
int StringLength(jass_state_t *state, const char *) {
  return jass_pushinteger(state, (int32_t)strlen(jass_checkstring(state, 1)));
}
int Block(jass_state_t *state, const char *) {
  if (auto *block = static_cast<int32_t *>(jass_newhandle(state, 8, "handle"))) {
    *block = ++serial;
    blocks[serial] = block;
  }
  return 1;
}
const jass_native_t natives[] = {{"Show", Show},
                                 {"Echo", jass_fuzz::Echo},
                                 {"Text", jass_fuzz::Text},
                                 {"GetLocalPlayer", jass_fuzz::Local},
                                 {"Sleep", Sleep},
                                 {"I2S", I2S},
                                 {"StringLength", StringLength},
                                 {"Block", Block},
                                 {"Drop", jass_fuzz::Drop},
                                 {nullptr, nullptr}};

void Install() {
  jass_host_t host = jass_fuzz::Host();
  host.Now = Now;
  host.Natives = natives;
  host.ReportError = ReportError;
  host.EncodeHandle = EncodeHandle;
  host.DecodeHandle = DecodeHandle;
  host.HandleToInteger = HandleToInteger;
  host.GlobalChanged = GlobalChanged;
  jass_sethost(&host);
}

int Collect(void *user, void *buffer, uint32_t length) {
  auto *out = static_cast<std::string *>(user);
  out->append(static_cast<const char *>(buffer), length);
  return 1;
}

void PushArgument(jass_state_t *state, const jass_type_t *type, int k) {
  const char *name = type ? type->name : "";
  if (!strcmp(name, "integer"))
    jass_pushinteger(state, k == 0 ? 3 : k == 1 ? -7 : 2147483647);
  else if (!strcmp(name, "real"))
    jass_pushnumber(state, k == 0 ? 2.5f : -0.0f);
  else if (!strcmp(name, "boolean"))
    jass_pushboolean(state, k != 1);
  else if (!strcmp(name, "string"))
    jass_pushstring(state, "s");
  else
    jass_pushnull(state);
}

// One whole run of the script; everything seen goes to the transcript.
std::string Run(const std::vector<char> &source, bool threads) {
  jass_fuzz::Hush hush;
  transcript.clear();
  blocks.clear();
  serial = 0;
  clock_ms = 0;
  std::vector<char> text = source;
  jass_fuzz::live_blocks = 0;
  jass_state_t *state = jass_newstate();
  transcript += "load " + std::to_string(jass_dobuffer(state, text.data())) + "\n";
  jass_rterror_clear(state);
  jass_fuzz::RunEach(state, threads, [state](jass_function_t *f, int calls) {
    transcript += std::string("call ") + (jass_functionname(f) ? jass_functionname(f) : "?") + "\n";
    jass_pushfunction(state, f);
    int k = 0;
    for (jass_param_t *p = f->params; p; p = p->next) PushArgument(state, p->type, calls + k++ % 3);
    int results = jass_call(state, k);
    for (int i = 0; i < results; i++) transcript += "result " + Describe(&state->stack[state->count - results + i]) + "\n";
    while (jass_top(state) >= 0) jass_popboolean(state);
  });
  std::string saved;
  jass_snapshot_io_t io = {&saved, Collect, nullptr};
  transcript += "save " + std::to_string(jass_writesnapshot(state, &io)) + "\n";
  for (int round = 0; round < 4 && state->queuehead; round++) {
    clock_ms += 400;
    jass_runevents(state);
    jass_rterror_clear(state);
  }
  for (jass_var_t *v = state->globals; v; v = v->next)
    transcript += std::string("at end ") + (v->name ? v->name : "?") + " " + Describe(&v->value) + "\n";
  jass_close(state);
  if (jass_fuzz::live_blocks != 0) __builtin_trap();
  std::string out = transcript;
  out += "saved " + std::to_string(saved.size()) + ":";
  for (unsigned char c : saved) {
    char hex[3];
    snprintf(hex, sizeof(hex), "%02x", c);
    out += hex;
  }
  return out + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = (Install(), true);
  (void)installed;
  if (size > 2048) return 0;  // loops may take 300001 passes in both runs
  std::vector<char> text(data, data + size);
  text.push_back(0);
  bool threads = size & 1;
  jass_eval_mode = 2;
  std::string tree = Run(text, threads);
  // Prepared code without flat code, then everything.
  for (int mode : {1, 0}) {
    jass_eval_mode = mode;
    std::string fast = Run(text, threads);
    jass_eval_mode = 0;
    if (getenv("JASS_DIFF_SHOW") && mode == 0) fprintf(stderr, "%s", fast.c_str());  // to see what a seed does
    if (currentplayer) __builtin_trap();
    if (fast != tree) {
      fprintf(stderr, "the evaluators disagree (mode %d).\nthese:\n%s\nthe tree evaluator:\n%s\n", mode, fast.c_str(),
              tree.c_str());
      __builtin_trap();
    }
  }
  // Given back so each input frees all it takes: otherwise libFuzzer sees
  // more blocks taken than freed, runs the input again and scans the heap
  // for a leak after every one.
  std::string().swap(transcript);
  blocks.clear();
  return 0;
}
