// The host callbacks and natives of jhost. Natives read their arguments
// through the runtime's readers and check the kind of every host object
// they are handed, since a script may pass any handle anywhere.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "jhost.h"

namespace jhost {

host_t host;

void NotYet(const char *what) {
  if (std::find(host.not_yet_said.begin(), host.not_yet_said.end(), what) != host.not_yet_said.end()) return;
  host.not_yet_said.push_back(what);
  fprintf(stderr, "jhost: %s: not yet (needs script threads); %s\n", what,
          "it runs at once or does nothing");
}

// ---------------------------------------------------------------------------
// Host callbacks

static void *Alloc(uint32_t size) {
  void *block = calloc(1, size ? size : 1);
  if (block) {
    host.live_blocks++;
    host.total_blocks++;
  }
  return block;
}

static void Free(void *block) {
  if (!block) return;
  free(block);
  host.live_blocks--;
}

static uint32_t Now() { return host.now; }

std::string files_folder;  // relative names are read from here when set

static void *ReadFile(const char *name, uint32_t *size) {
  if (!name) return nullptr;
  std::string path = name;
  if (!files_folder.empty() && name[0] != '/') path = files_folder + "/" + name;
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  std::string bytes;
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
  fclose(file);
  if (bytes.size() >= 0xffffffffu) return nullptr;
  void *block = Alloc((uint32_t)bytes.size() + 1);
  if (!block) return nullptr;
  memcpy(block, bytes.data(), bytes.size());
  if (size) *size = (uint32_t)bytes.size();
  return block;
}

static void *PlayerBySlot(uint32_t slot) {
  if (slot >= 28 || !(host.live_slots & (1u << slot))) return nullptr;
  return &host.players[slot];
}

static void ReportError(const char *text) {
  host.runtime_errors++;
  fprintf(stderr, "JASS runtime error: %s\n", text);
}

static int EncodeHandle(const char *, void *object, uint32_t *id) {
  if (!object) return 0;
  *id = (uint32_t)static_cast<object_t *>(object)->id;
  return 1;
}

static void *DecodeHandle(const char *, uint32_t id) {
  for (object_t *o : host.objects)
    if ((uint32_t)o->id == id) return o;
  for (player_t &p : host.players)
    if ((uint32_t)p.head.id == id) return &p;
  return nullptr;
}

static int32_t HandleToInteger(void *object) { return object ? static_cast<object_t *>(object)->id : 0; }

static int TimerValid(void *timer, uint32_t) { return timer && static_cast<game_timer_t *>(timer)->running; }

bool trace_globals;
bool trace_threads;

static void TraceCoroutine(jass_state_t *, jass_coroutine_t *, void *, const char *function_name, const char *word,
                           uint32_t now, uint32_t wake, uint8_t yielded, uint8_t done) {
  if (trace_threads)
    fprintf(stderr, "jhost: thread %s %s now %u wake %u%s%s\n", function_name ? function_name : "?", word, now, wake,
            yielded ? " yielded" : "", done ? " done" : "");
}

static void AiTrace(jass_state_t *, jass_coroutine_t *, const char *function_name, const char *word) {
  if (trace_threads) fprintf(stderr, "jhost: ai %s %s\n", function_name ? function_name : "?", word);
}
static void GlobalChanged(const char *name, float old_value, float new_value) {
  if (trace_globals) printf("global %s %g -> %g\n", name ? name : "?", old_value, new_value);
}

static const jass_rawcode_swap_t swaps[] = {
    {"CreateUnit", 0, 0x2},
    {"GetUnitTypeId", 0, (int32_t)0x80000000u},
    {nullptr, 0, 0},
};

// ---------------------------------------------------------------------------
// Argument helpers

template <typename T>
static T *object_arg(jass_state_t *state, int index, const char *type, kind_t kind) {
  auto *o = static_cast<object_t *>(jass_checkhandle(state, index, type));
  return o && o->kind == kind ? reinterpret_cast<T *>(o) : nullptr;
}

static std::string c_format(const char *format, double value) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  locale_t old = uselocale(c);
  char text[64];
  snprintf(text, sizeof(text), format, value);
  uselocale(old);
  return text;
}

static bool player_live(player_t *p) { return p && PlayerBySlot((uint32_t)p->slot) != nullptr; }

template <typename T>
static T *new_object(kind_t kind) {
  T *o = new T();
  o->head.kind = kind;
  o->head.id = host.next_id++;
  host.objects.push_back(&o->head);
  return o;
}

// ---------------------------------------------------------------------------
// Natives

static int n_DisplayTextToPlayer(jass_state_t *state, const char *) {
  auto *p = object_arg<player_t>(state, 1, "player", K_PLAYER);
  const char *text = jass_checkstring(state, 4);
  if (player_live(p)) printf("%s\n", text);
  return 0;
}

static int n_DisplayTimedTextToPlayer(jass_state_t *state, const char *) {
  auto *p = object_arg<player_t>(state, 1, "player", K_PLAYER);
  const char *text = jass_checkstring(state, 5);
  if (player_live(p)) printf("%s\n", text);
  return 0;
}

static int n_I2S(jass_state_t *state, const char *) {
  char text[16];
  snprintf(text, sizeof(text), "%d", jass_checkinteger(state, 1));
  return jass_pushstring(state, text);
}

static int n_R2S(jass_state_t *state, const char *) {
  return jass_pushstring(state, c_format("%.3f", jass_checknumber(state, 1)).c_str());
}

static int n_S2I(jass_state_t *state, const char *) {
  long long value = strtoll(jass_checkstring(state, 1), nullptr, 10);
  value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
  return jass_pushinteger(state, (int32_t)value);
}

static int n_S2R(jass_state_t *state, const char *) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return jass_pushnumber(state, (float)strtod_l(jass_checkstring(state, 1), nullptr, c));
}

static int n_I2R(jass_state_t *state, const char *) { return jass_pushnumber(state, (float)jass_checkinteger(state, 1)); }

static int n_R2I(jass_state_t *state, const char *) {
  double value = jass_checknumber(state, 1);
  int32_t result = 0;
  if (std::isfinite(value)) result = (int32_t)std::clamp(value, -2147483648.0, 2147483647.0);
  return jass_pushinteger(state, result);
}

static int n_Player(jass_state_t *state, const char *) {
  int32_t slot = jass_checkinteger(state, 1);
  if (slot < 0 || slot >= 28) return jass_pushnullhandle(state, "player");
  return jass_pushlighthandle(state, &host.players[slot], "player");
}

static int n_GetLocalPlayer(jass_state_t *state, const char *) { return jass_pushlocalplayer(state); }

static int n_GetPlayerId(jass_state_t *state, const char *) {
  auto *p = object_arg<player_t>(state, 1, "player", K_PLAYER);
  return jass_pushinteger(state, p ? p->slot : 0);
}

static int n_TriggerSleepAction(jass_state_t *, const char *) {
  NotYet("TriggerSleepAction");
  return 0;
}

static int n_CreateTrigger(jass_state_t *state, const char *) {
  return jass_pushlighthandle(state, new_object<trigger_t>(K_TRIGGER), "trigger");
}

static int n_TriggerAddAction(jass_state_t *state, const char *) {
  auto *t = object_arg<trigger_t>(state, 1, "trigger", K_TRIGGER);
  jass_function_t *f = jass_checkcode(state, 2);
  if (t && f) t->actions.push_back(f);
  auto *action = new_object<marker_t>(K_ACTION);
  return jass_pushlighthandle(state, action, "triggeraction");
}

static int n_TriggerAddCondition(jass_state_t *state, const char *) {
  auto *t = object_arg<trigger_t>(state, 1, "trigger", K_TRIGGER);
  auto *b = object_arg<boolexpr_t>(state, 2, "boolexpr", K_BOOLEXPR);
  if (t && b) t->conditions.push_back(b);
  auto *condition = new_object<marker_t>(K_ACTION);
  return jass_pushlighthandle(state, condition, "triggercondition");
}

static uint32_t to_ms(float seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds > 4e6f) return 4000000000u;
  return (uint32_t)(seconds * 1000.0f + 0.5f);
}

static int n_TriggerRegisterTimerEvent(jass_state_t *state, const char *) {
  auto *t = object_arg<trigger_t>(state, 1, "trigger", K_TRIGGER);
  float timeout = jass_checknumber(state, 2);
  int periodic = jass_checkboolean(state, 3);
  if (t) {
    auto *timer = new_object<game_timer_t>(K_TIMER);
    timer->running = true;
    timer->periodic = periodic;
    timer->period = to_ms(timeout);
    timer->due = host.now + timer->period;
    timer->trigger = t;
    host.timers.push_back(timer);
  }
  return jass_pushlighthandle(state, new_object<marker_t>(K_EVENT), "event");
}

static int n_EnableTrigger(jass_state_t *state, const char *) {
  if (auto *t = object_arg<trigger_t>(state, 1, "trigger", K_TRIGGER)) t->disabled = false;
  return 0;
}

static int n_DisableTrigger(jass_state_t *state, const char *) {
  if (auto *t = object_arg<trigger_t>(state, 1, "trigger", K_TRIGGER)) t->disabled = true;
  return 0;
}

// Runs a script function now and drops what it returns; the truth of its
// one result when asked.
static bool run_function(jass_state_t *state, jass_function_t *f) {
  int before = jass_top(state);
  jass_pushfunction(state, f);
  int results = jass_call(state, 0);
  bool truth = results == 1 && jass_toboolean(state, -1);
  while (jass_top(state) > before) jass_popboolean(state);
  return truth;
}

static bool evaluate(jass_state_t *state, boolexpr_t *b, int depth) {
  if (!b || depth > 1000) return false;
  switch (b->op) {
    case 'c':
      return b->function ? run_function(state, b->function) : true;
    case '&':
      return evaluate(state, b->left, depth + 1) && evaluate(state, b->right, depth + 1);
    case '|':
      return evaluate(state, b->left, depth + 1) || evaluate(state, b->right, depth + 1);
    default:
      return !evaluate(state, b->left, depth + 1);
  }
}

// A runtime error leaves a native by a non-local exit through these frames,
// so they hold nothing with a destructor; by index, since an action may add
// actions to its own trigger.
static bool conditions_hold(jass_state_t *state, trigger_t *t) {
  for (size_t i = 0; i < t->conditions.size(); i++)
    if (!evaluate(state, t->conditions[i], 0)) return false;
  return true;
}

static void run_actions(jass_state_t *state, trigger_t *t) {
  for (size_t i = 0; i < t->actions.size(); i++) run_function(state, t->actions[i]);
}

static int n_TriggerExecute(jass_state_t *state, const char *) {
  NotYet("TriggerExecute");
  if (auto *t = object_arg<trigger_t>(state, 1, "trigger", K_TRIGGER)) run_actions(state, t);
  return 0;
}

static int n_TriggerEvaluate(jass_state_t *state, const char *) {
  auto *t = object_arg<trigger_t>(state, 1, "trigger", K_TRIGGER);
  return jass_pushboolean(state, t ? conditions_hold(state, t) : false);
}

static int make_boolexpr(jass_state_t *state, char op, jass_function_t *f, boolexpr_t *l, boolexpr_t *r,
                         const char *type) {
  auto *b = new_object<boolexpr_t>(K_BOOLEXPR);
  b->op = op;
  b->function = f;
  b->left = l;
  b->right = r;
  return jass_pushlighthandle(state, b, type);
}

static int n_Condition(jass_state_t *state, const char *) {
  jass_function_t *f = jass_checkcode(state, 1);
  if (!f) return jass_pushnullhandle(state, "conditionfunc");
  return make_boolexpr(state, 'c', f, nullptr, nullptr, "conditionfunc");
}

static int n_Filter(jass_state_t *state, const char *) {
  jass_function_t *f = jass_checkcode(state, 1);
  if (!f) return jass_pushnullhandle(state, "filterfunc");
  return make_boolexpr(state, 'c', f, nullptr, nullptr, "filterfunc");
}

static int n_And(jass_state_t *state, const char *) {
  return make_boolexpr(state, '&', nullptr, object_arg<boolexpr_t>(state, 1, "boolexpr", K_BOOLEXPR),
                       object_arg<boolexpr_t>(state, 2, "boolexpr", K_BOOLEXPR), "boolexpr");
}

static int n_Or(jass_state_t *state, const char *) {
  return make_boolexpr(state, '|', nullptr, object_arg<boolexpr_t>(state, 1, "boolexpr", K_BOOLEXPR),
                       object_arg<boolexpr_t>(state, 2, "boolexpr", K_BOOLEXPR), "boolexpr");
}

static int n_Not(jass_state_t *state, const char *) {
  return make_boolexpr(state, '!', nullptr, object_arg<boolexpr_t>(state, 1, "boolexpr", K_BOOLEXPR), nullptr,
                       "boolexpr");
}

static int n_CreateTimer(jass_state_t *state, const char *) {
  auto *t = new_object<game_timer_t>(K_TIMER);
  host.timers.push_back(t);
  return jass_pushlighthandle(state, t, "timer");
}

static int n_TimerStart(jass_state_t *state, const char *) {
  auto *t = object_arg<game_timer_t>(state, 1, "timer", K_TIMER);
  float timeout = jass_checknumber(state, 2);
  int periodic = jass_checkboolean(state, 3);
  jass_function_t *f = jass_checkcode(state, 4);
  if (!t) return 0;
  t->running = true;
  t->periodic = periodic;
  t->period = to_ms(timeout);
  t->due = host.now + t->period;
  t->handler = f;
  return 0;
}

static int n_GetExpiredTimer(jass_state_t *state, const char *) {
  if (!host.expired) return jass_pushnullhandle(state, "timer");
  return jass_pushlighthandle(state, host.expired, "timer");
}

static int n_DestroyTimer(jass_state_t *state, const char *) {
  // The record stays (handles may still name it); it just never fires again.
  if (auto *t = object_arg<game_timer_t>(state, 1, "timer", K_TIMER)) t->running = false;
  return 0;
}

static int n_CreateUnit(jass_state_t *state, const char *) {
  auto *owner = object_arg<player_t>(state, 1, "player", K_PLAYER);
  auto *u = new_object<unit_t>(K_UNIT);
  u->owner = owner;
  u->type_id = jass_checkinteger(state, 2);
  u->x = jass_checknumber(state, 3);
  u->y = jass_checknumber(state, 4);
  return jass_pushlighthandle(state, u, "unit");
}

static int n_GetUnitTypeId(jass_state_t *state, const char *) {
  auto *u = object_arg<unit_t>(state, 1, "unit", K_UNIT);
  return jass_pushinteger(state, u ? u->type_id : 0);
}

static int n_Location(jass_state_t *state, const char *) {
  float x = jass_checknumber(state, 1), y = jass_checknumber(state, 2);
  auto *l = static_cast<location_t *>(jass_newhandle(state, sizeof(location_t), "location"));
  if (l) {
    l->head.kind = K_LOCATION;
    l->head.id = host.next_id++;
    l->x = x;
    l->y = y;
  }
  return 1;
}

static int n_GetLocationX(jass_state_t *state, const char *) {
  auto *l = object_arg<location_t>(state, 1, "location", K_LOCATION);
  return jass_pushnumber(state, l ? l->x : 0.0f);
}

static int n_GetLocationY(jass_state_t *state, const char *) {
  auto *l = object_arg<location_t>(state, 1, "location", K_LOCATION);
  return jass_pushnumber(state, l ? l->y : 0.0f);
}

static int n_RemoveLocation(jass_state_t *state, const char *) {
  jass_invalidateownedhandle(state, 1, "location");
  return 0;
}

static int n_ExecuteFunc(jass_state_t *state, const char *) {
  char name[1024];  // no std::string: see conditions_hold
  snprintf(name, sizeof(name), "%s", jass_checkstring(state, 1));
  int before = jass_top(state);
  jass_callbyname(state, name, 0);
  while (jass_top(state) > before) jass_popboolean(state);
  return 0;
}

static std::string describe(jass_state_t *state, const jass_value_t *v) {
  if (!v) return "nothing";
  const char *type = v->type ? v->type->name : "untyped";
  int base = jass_checktype(v, 0)   ? 0
             : jass_checktype(v, 1) ? 1
             : jass_checktype(v, 2) ? 2
             : jass_checktype(v, 3) ? 3
             : jass_checktype(v, 4) ? 4
             : jass_checktype(v, 6) ? 6
                                    : 5;
  if (!v->data) return std::string(type) + " null";
  switch (base) {
    case 0:
      return std::string(type) + " " + std::to_string(*static_cast<const int32_t *>(v->data));
    case 1:
      return std::string(type) + " " + c_format("%.3f", *static_cast<const float *>(v->data));
    case 2:
      return std::string(type) + " \"" + static_cast<const char *>(v->data) + "\"";
    case 3:
      return std::string(type) + (*static_cast<const uint8_t *>(v->data) ? " true" : " false");
    case 4: {
      const char *name = jass_functionname(static_cast<const jass_function_t *>(v->data));
      return std::string(type) + " " + (name ? name : "?");
    }
    case 6:
      return std::string(type) + " cfunction";
    default:
      break;
  }
  (void)state;
  if (v->info && v->info->invalid) return std::string(type) + " invalid";
  if (!v->info) return std::string(type) + " borrowed";
  auto *o = static_cast<const object_t *>(v->data);
  switch (o->kind) {
    case K_PLAYER:
      return std::string(type) + " " + std::to_string(reinterpret_cast<const player_t *>(o)->slot);
    case K_UNIT: {
      auto *u = reinterpret_cast<const unit_t *>(o);
      // The type id as the host holds it, bytes from the lowest up.
      char code[5];
      for (int i = 0; i < 4; i++) {
        char c = (char)((uint32_t)u->type_id >> (8 * i));
        code[i] = c >= 32 && c < 127 ? c : '?';
      }
      code[4] = 0;
      return std::string(type) + " #" + std::to_string(o->id) + " " + code;
    }
    case K_LOCATION: {
      auto *l = reinterpret_cast<const location_t *>(o);
      return std::string(type) + " (" + c_format("%.3f", l->x) + ", " + c_format("%.3f", l->y) + ")";
    }
    default:
      return std::string(type) + " #" + std::to_string(o->id);
  }
}

// Prints its argument; called with a per-player argument it runs once per
// player, so each lane is printed with its player.
static int n_JhostDump(jass_state_t *state, const char *) {
  const jass_value_t *v = state->count > (uint32_t)(state->framebase - state->stack) + 1 ? state->framebase + 1 : nullptr;
  std::string text = describe(state, v);
  if (currentplayer)
    printf("dump [%d] %s\n", static_cast<player_t *>(currentplayer)->slot, text.c_str());
  else
    printf("dump %s\n", text.c_str());
  return 0;
}

static int n_Stub(jass_state_t *state, const char *name) {
  host.stub_calls++;
  auto found = name ? host.native_returns.find(name) : host.native_returns.end();
  if (found == host.native_returns.end()) return 0;
  const std::string &type = found->second;
  if (type == "nothing") return 0;
  if (type == "integer") return jass_pushinteger(state, 0);
  if (type == "real") return jass_pushnumber(state, 0.0f);
  if (type == "boolean") return jass_pushboolean(state, 0);
  if (type == "string") return jass_pushstring(state, "");
  if (type == "code") return jass_pushnull(state);
  return jass_pushnullhandle(state, type.c_str());
}

static const jass_native_t implemented[] = {
    {"DisplayTextToPlayer", n_DisplayTextToPlayer},
    {"DisplayTimedTextToPlayer", n_DisplayTimedTextToPlayer},
    {"I2S", n_I2S},
    {"R2S", n_R2S},
    {"S2I", n_S2I},
    {"S2R", n_S2R},
    {"I2R", n_I2R},
    {"R2I", n_R2I},
    {"Player", n_Player},
    {"GetLocalPlayer", n_GetLocalPlayer},
    {"GetPlayerId", n_GetPlayerId},
    {"TriggerSleepAction", n_TriggerSleepAction},
    {"CreateTrigger", n_CreateTrigger},
    {"TriggerAddAction", n_TriggerAddAction},
    {"TriggerAddCondition", n_TriggerAddCondition},
    {"TriggerRegisterTimerEvent", n_TriggerRegisterTimerEvent},
    {"EnableTrigger", n_EnableTrigger},
    {"DisableTrigger", n_DisableTrigger},
    {"TriggerExecute", n_TriggerExecute},
    {"TriggerEvaluate", n_TriggerEvaluate},
    {"Condition", n_Condition},
    {"Filter", n_Filter},
    {"And", n_And},
    {"Or", n_Or},
    {"Not", n_Not},
    {"CreateTimer", n_CreateTimer},
    {"TimerStart", n_TimerStart},
    {"GetExpiredTimer", n_GetExpiredTimer},
    {"DestroyTimer", n_DestroyTimer},
    {"CreateUnit", n_CreateUnit},
    {"GetUnitTypeId", n_GetUnitTypeId},
    {"Location", n_Location},
    {"GetLocationX", n_GetLocationX},
    {"GetLocationY", n_GetLocationY},
    {"RemoveLocation", n_RemoveLocation},
    {"ExecuteFunc", n_ExecuteFunc},
    {"JhostDump", n_JhostDump},
};

// The natives table: every native the scripts declare (a stub returning the
// default of its type where jhost has none), then jhost's own.
void BuildNatives(const std::vector<std::string> &files) {
  host.native_returns.clear();
  for (const std::string &file : files) {
    uint32_t size = 0;
    auto *bytes = static_cast<char *>(ReadFile(file.c_str(), &size));
    if (!bytes) continue;
    jass_cleansource(bytes);
    jass_parser_t cursor = {};
    cursor.cur = bytes;
    cursor.start = bytes;
    cursor.punct = ",;()[]+-/*=<>!";
    // Parse errors are reported when the file loads; not twice.
    fflush(stderr);
    FILE *quiet = fopen("/dev/null", "w");
    FILE *saved = stderr;
    if (quiet) stderr = quiet;
    jass_token_t *tokens = JASS_ParseTokens(&cursor);
    stderr = saved;
    if (quiet) fclose(quiet);
    for (jass_token_t *t = tokens; t; t = t->next)
      if (t->kind == FUNCTION && (t->flags & TOKEN_NATIVE) && t->text)
        host.native_returns[t->text] = t->text2 ? t->text2 : "nothing";
    JASS_FreeTokens(tokens);
    Free(bytes);
  }
  host.natives.clear();
  host.native_names.clear();
  for (const auto &row : implemented) host.natives.push_back(row);
  for (const auto &entry : host.native_returns) {
    bool have = false;
    for (const auto &row : implemented) have = have || entry.first == row.name;
    if (!have) host.natives.push_back({entry.first.c_str(), n_Stub});
  }
  host.natives.push_back({nullptr, nullptr});
}

void InstallHost(bool with_natives) {
  for (int i = 0; i < 28; i++) {
    host.players[i].head.kind = K_PLAYER;
    host.players[i].head.id = 0x100000 + i;
    host.players[i].slot = i;
  }
  jass_host_t record = {};
  record.Alloc = Alloc;
  record.Free = Free;
  record.Now = Now;
  record.ReadFile = ReadFile;
  record.Natives = with_natives ? host.natives.data() : nullptr;
  record.RawcodeSwaps = swaps;
  record.PlayerBySlot = PlayerBySlot;
  record.ReportError = ReportError;
  record.EncodeHandle = EncodeHandle;
  record.DecodeHandle = DecodeHandle;
  record.HandleToInteger = getenv("JHOST_NO_HANDLE_IDS") ? nullptr : HandleToInteger;
  record.TimerValid = TimerValid;
  record.GlobalChanged = GlobalChanged;
  record.TraceCoroutine = TraceCoroutine;
  record.AiTrace = AiTrace;
  jass_sethost(&record);
}

void FireDueTimers() {
  // Timers started meanwhile wait for the next frame.
  std::vector<game_timer_t *> due;
  for (game_timer_t *t : host.timers)
    if (t->running && t->due <= host.now) due.push_back(t);
  for (game_timer_t *t : due) {
    if (!t->running) continue;
    if (t->periodic && t->period > 0)
      t->due += t->period;
    else
      t->running = false;
    game_timer_t *saved = host.expired;
    host.expired = t;
    if (t->trigger) {
      if (!t->trigger->disabled && conditions_hold(host.state, t->trigger)) run_actions(host.state, t->trigger);
    } else if (t->handler) {
      run_function(host.state, t->handler);
    }
    host.expired = saved;
  }
}

void FreeObjects() {
  for (object_t *o : host.objects) {
    switch (o->kind) {
      case K_UNIT:
        delete reinterpret_cast<unit_t *>(o);
        break;
      case K_TRIGGER:
        delete reinterpret_cast<trigger_t *>(o);
        break;
      case K_TIMER:
        delete reinterpret_cast<game_timer_t *>(o);
        break;
      case K_BOOLEXPR:
        delete reinterpret_cast<boolexpr_t *>(o);
        break;
      default:
        delete reinterpret_cast<marker_t *>(o);
        break;
    }
  }
  host.objects.clear();
  host.timers.clear();
}

}  // namespace jhost
