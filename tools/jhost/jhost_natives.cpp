// The host callbacks and natives of jhost. Natives read their arguments
// through the runtime's readers and check every host object they are handed
// against the registry, since a script may pass any handle anywhere.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "common/files/fs_regular.h"
#include "jh_natives.h"
#include "jhost.h"

namespace jhost {

host_t host;
bool trace_globals;
bool trace_threads;
std::string files_folder;  // relative names are read from here when set

// ---------------------------------------------------------------------------
// The registry

void Register(uint32_t kind, void *object, int32_t id) {
  host.objects.push_back({kind, object});
  host.by_pointer[object] = {kind, id};
  host.by_id[id] = object;
}

// Objects are most often destroyed soon after they were made: the list is
// searched from its end.
void Unregister(const void *object) {
  auto found = host.by_pointer.find(object);
  if (found == host.by_pointer.end()) return;
  host.by_id.erase(found->second.id);
  host.by_pointer.erase(found);
  for (size_t i = host.objects.size(); i-- > 0;)
    if (host.objects[i].second == object) {
      host.objects.erase(host.objects.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

const entry_t *Lookup(const void *object) {
  auto found = host.by_pointer.find(object);
  return found == host.by_pointer.end() ? nullptr : &found->second;
}

void *ObjectById(int32_t id, uint32_t kind) {
  auto found = host.by_id.find(id);
  if (found == host.by_id.end()) return nullptr;
  const entry_t *e = Lookup(found->second);
  return e && (kind == 0 || e->kind == kind) ? found->second : nullptr;
}

// The objects made while the scripts loaded give way to the saved ones.
void RetireObjects() {
  for (auto &o : host.objects)
    if (o.first != K_PLAYER) host.retired.push_back(o);
  host.objects.erase(std::remove_if(host.objects.begin(), host.objects.end(),
                                    [](const std::pair<uint32_t, void *> &o) { return o.first != K_PLAYER; }),
                     host.objects.end());
  for (auto it = host.by_pointer.begin(); it != host.by_pointer.end();) {
    if (it->second.kind != K_PLAYER) {
      host.by_id.erase(it->second.id);
      it = host.by_pointer.erase(it);
    } else {
      ++it;
    }
  }
  jh_clock_clear();  // their timers run no more
}

// ---------------------------------------------------------------------------
// Host callbacks

static void *Alloc(uint32_t size) {
  void *block = calloc(1, size ? size : 1);
  if (block) {
    host.live_blocks++;
    host.total_blocks++;
    if (size == sizeof(location_t)) host.location_blocks.Insert(block);
  }
  return block;
}

static void Free(void *block) {
  if (!block) return;
  host.location_blocks.Erase(block);
  free(block);
  host.live_blocks--;
}

// A live location block, or NULL: an object is read as one only when it is a
// block of a location's size with a location's magic.
static const location_t *location_block(const void *object) {
  if (!host.location_blocks.Contains(object)) return nullptr;
  auto *l = static_cast<const location_t *>(object);
  return l->magic == kLocationMagic ? l : nullptr;
}

static uint32_t Now() { return host.now; }

std::string ScriptPath(const char *name) {
  if (!files_folder.empty() && name[0] != '/') return files_folder + "/" + name;
  return name;
}

bool ReadScript(const char *name, FS_Block *bytes) {
  if (!name) return false;
  std::string path = ScriptPath(name);
  const char *why = nullptr;
  if (!FS_ReadRegular(path.c_str(), kScriptFileMax, bytes, &why)) {
    // A missing file is the runtime's to report; anything else is said.
    if (why) fprintf(stderr, "jhost: cannot read %s: %s\n", path.c_str(), why);
    return false;
  }
  return true;
}

static void *ReadFile(const char *name, uint32_t *size) {
  FS_Block bytes;
  void *block = ReadScript(name, &bytes) ? Alloc((uint32_t)bytes.size + 1) : nullptr;
  if (block) {
    memcpy(block, bytes.data, bytes.size);
    if (size) *size = (uint32_t)bytes.size;
  }
  FS_FreeBlock(&bytes);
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

// Only what the registry knows is saved by id; anything else (a block the
// runtime owns held as a plain handle, say) is saved as null.
static int EncodeHandle(const char *, void *object, uint32_t *id) {
  const entry_t *e = Lookup(object);
  if (!e) return jh_clock_dead_id(object, id);
  *id = (uint32_t)e->id;
  return 1;
}

static void *DecodeHandle(const char *type, uint32_t id) {
  if (void *dead = jh_clock_dead_record(id)) {
    std::string t = type ? type : "";
    bool fits = (t != "timer" || id == JH_DEAD_TIMER) && (t != "trigger" || id == JH_DEAD_TRIGGER) &&
                t != "player" && t != "unit";
    return fits ? dead : nullptr;
  }
  void *object = ObjectById((int32_t)id, 0);
  if (!object || !type) return object;
  // The type a handle is saved under names what it must be.
  const entry_t *e = Lookup(object);
  std::string t = type;
  if (t == "player" && e->kind != K_PLAYER) return nullptr;
  if (t == "unit" && e->kind != K_UNIT) return nullptr;
  if (t == "trigger" && e->kind != K_TRIGGER) return nullptr;
  if (t == "timer" && e->kind != K_TIMER) return nullptr;
  return object;
}

// Every handle the host made has an id: the registry's objects, and the
// locations, which carry theirs. A script function handed out as a handle
// (Condition, Filter) gets its id the first time one is asked for, and
// keeps it.
static int32_t HandleToInteger(void *object) {
  if (const entry_t *e = Lookup(object)) return e->id;
  if (const location_t *l = location_block(object)) return l->id;
  if (host.state)
    for (jass_function_t *f = jass_getroot(host.state)->functions; f; f = f->next)
      if (f == object) {
        Register(K_FUNCTION, f, host.next_id);
        return host.next_id++;
      }
  return 0;
}

static int TimerValid(void *timer, uint32_t serial) {
  const entry_t *e = Lookup(timer);
  if (!e || e->kind != K_TIMER) return 0;
  return jh_timer_current(static_cast<game_timer_t *>(timer), serial);
}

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
  printf("global %s %g -> %g\n", name ? name : "?", old_value, new_value);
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
  void *o = jass_checkhandle(state, index, type);
  const entry_t *e = o ? Lookup(o) : nullptr;
  return e && e->kind == kind ? static_cast<T *>(o) : nullptr;
}

static const jass_value_t *arg_value(jass_state_t *state, int index) {
  if (!state->framebase || index < 1) return nullptr;
  const jass_value_t *v = state->framebase + index;
  return v < state->stack + state->count ? v : nullptr;
}

// A location block is the runtime's; its size is checked before it is read.
static location_t *location_arg(jass_state_t *state, int index) {
  auto *l = static_cast<location_t *>(jass_checkhandle(state, index, "location"));
  const jass_value_t *v = arg_value(state, index);
  if (!l || !v || !v->info || v->info->size != (int32_t)sizeof(location_t)) return nullptr;
  return l->magic == kLocationMagic ? l : nullptr;
}

// A record of And, Or and Not, or NULL.
static jass_function_t *FindBoolexpr(void *handle) {
  auto found = host.boolexprs.find(static_cast<jass_function_t *>(handle));
  return found == host.boolexprs.end() ? nullptr : found->second.record;
}

static std::string real_text(double value) {
  char text[64];
  jh_cformat(text, sizeof(text), "%.3f", value);
  return text;
}

static bool player_live(player_t *p) { return p && PlayerBySlot((uint32_t)p->slot) != nullptr; }

static int push_marker(jass_state_t *state, kind_t kind, const char *type) {
  auto *marker = NewObject<int32_t>(kind, host.next_id);
  *marker = host.next_id++;
  return jass_pushlighthandle(state, marker, type);
}

// ---------------------------------------------------------------------------
// Natives

// Text the scripts show: a line on standard output for a live player.
static void ShowText(jass_state_t *, const jh_text_t *message) {
  const entry_t *e = message->player ? Lookup(message->player) : nullptr;
  if (e && e->kind == K_PLAYER && player_live(static_cast<player_t *>(message->player)))
    printf("%s\n", message->text);
}

static int n_Player(jass_state_t *state, const char *) {
  int32_t slot = jass_checkinteger(state, 1);
  if (slot < 0 || slot >= 28) return jass_pushnullhandle(state, "player");
  return jass_pushlighthandle(state, &host.players[slot], "player");
}

static int n_GetPlayerId(jass_state_t *state, const char *) {
  auto *p = object_arg<player_t>(state, 1, "player", K_PLAYER);
  return jass_pushinteger(state, p ? p->slot : 0);
}

static int make_boolexpr(jass_state_t *state, char op, jass_function_t *l, jass_function_t *r) {
  jass_function_t *record = jass_makeboolexpr(op, l, r);
  if (!record) return jass_pushnullhandle(state, "boolexpr");
  Register(K_BOOLEXPR, record, host.next_id++);
  host.boolexprs[record] = {record, op, l, r};
  return jass_pushlighthandle(state, record, "boolexpr");
}

static int n_And(jass_state_t *state, const char *) {
  return make_boolexpr(state, '&', jh_boolexpr_arg(state, 1), jh_boolexpr_arg(state, 2));
}

static int n_Or(jass_state_t *state, const char *) {
  return make_boolexpr(state, '|', jh_boolexpr_arg(state, 1), jh_boolexpr_arg(state, 2));
}

static int n_Not(jass_state_t *state, const char *) { return make_boolexpr(state, '!', jh_boolexpr_arg(state, 1), nullptr); }

static int n_CreateUnit(jass_state_t *state, const char *) {
  auto *owner = object_arg<player_t>(state, 1, "player", K_PLAYER);
  auto *u = NewObject<unit_t>(K_UNIT, host.next_id++);
  u->jass.owner = owner;
  u->jass.ownerslot = owner ? (uint8_t)owner->slot : 0;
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
    l->magic = kLocationMagic;
    l->id = host.next_id++;
    l->x = x;
    l->y = y;
  }
  return 1;
}

static int n_GetLocationX(jass_state_t *state, const char *) {
  location_t *l = location_arg(state, 1);
  return jass_pushnumber(state, l ? l->x : 0.0f);
}

static int n_GetLocationY(jass_state_t *state, const char *) {
  location_t *l = location_arg(state, 1);
  return jass_pushnumber(state, l ? l->y : 0.0f);
}

static int n_MoveLocation(jass_state_t *state, const char *) {
  location_t *l = location_arg(state, 1);
  float x = jass_checknumber(state, 2), y = jass_checknumber(state, 3);
  if (l) {
    l->x = x;
    l->y = y;
  }
  return 0;
}

static int n_RemoveLocation(jass_state_t *state, const char *) {
  jass_invalidateownedhandle(state, 1, "location");
  return 0;
}

static std::string describe(const jass_value_t *v) {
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
      return std::string(type) + " " + real_text(*static_cast<const float *>(v->data));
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
  if (v->info && v->info->invalid) return std::string(type) + " invalid";
  if (!v->info) return std::string(type) + " borrowed";
  if (v->info->size == (int32_t)sizeof(location_t)) {
    auto *l = static_cast<const location_t *>(v->data);
    if (l->magic == kLocationMagic)
      return std::string(type) + " (" + real_text(l->x) + ", " + real_text(l->y) + ")";
  }
  const entry_t *e = Lookup(v->data);
  if (!e) return std::string(type) + " object";
  switch (e->kind) {
    case K_PLAYER:
      return std::string(type) + " " + std::to_string(static_cast<const player_t *>(v->data)->slot);
    case K_UNIT: {
      auto *u = static_cast<const unit_t *>(v->data);
      // The type id as the host holds it, bytes from the lowest up.
      char code[5];
      for (int i = 0; i < 4; i++) {
        char c = (char)((uint32_t)u->type_id >> (8 * i));
        code[i] = c >= 32 && c < 127 ? c : '?';
      }
      code[4] = 0;
      return std::string(type) + " #" + std::to_string(e->id) + " " + code;
    }
    default:
      return std::string(type) + " #" + std::to_string(e->id);
  }
}

// Prints its argument; called with a per-player argument it runs once per
// player, so each lane is printed with its player.
static int n_JhostDump(jass_state_t *state, const char *) {
  std::string text = describe(arg_value(state, 1));
  if (currentplayer)
    printf("dump [%d] %s\n", static_cast<player_t *>(currentplayer)->slot, text.c_str());
  else
    printf("dump %s\n", text.c_str());
  return 0;
}

// jhost's own natives; JhostDump is for its tests, which call it by name.
static const jh_native_t implemented[] = {
    {"Player", n_Player, "takes integer number returns player"},
    {"GetPlayerId", n_GetPlayerId, "takes player whichPlayer returns integer"},
    {"And", n_And, "takes boolexpr operandA, boolexpr operandB returns boolexpr"},
    {"Or", n_Or, "takes boolexpr operandA, boolexpr operandB returns boolexpr"},
    {"Not", n_Not, "takes boolexpr operand returns boolexpr"},
    {"CreateUnit", n_CreateUnit, "takes player id, integer unitid, real x, real y, real face returns unit"},
    {"GetUnitTypeId", n_GetUnitTypeId, "takes unit whichUnit returns integer"},
    {"Location", n_Location, "takes real x, real y returns location"},
    {"GetLocationX", n_GetLocationX, "takes location whichLocation returns real"},
    {"GetLocationY", n_GetLocationY, "takes location whichLocation returns real"},
    {"MoveLocation", n_MoveLocation, "takes location whichLocation, real newX, real newY returns nothing"},
    {"RemoveLocation", n_RemoveLocation, "takes location whichLocation returns nothing"},
    {"JhostDump", n_JhostDump, nullptr},
    {nullptr, nullptr, nullptr},
};

// The natives table: the natives every host shares, jhost's own, and a stub
// returning the default of its type for every other native the scripts
// declare.
void BuildNatives() {
  jh_set_base_types(jass_types);
  host.natives = jh_build_natives(
      {jh_conversion_natives, jh_math_natives, jh_string_natives, jh_text_natives, jh_clock_natives, jh_control_natives,
       implemented},
      "jhost");
}

// What the shared timer and trigger natives need of jhost: the clock, and
// its registry, which gives every record an id and saves it.
static game_timer_t *NewTimer() { return NewObject<game_timer_t>(K_TIMER, host.next_id++); }

static trigger_t *NewTrigger() { return NewObject<trigger_t>(K_TRIGGER, host.next_id++); }

static game_timer_t *FindTimer(void *handle) {
  const entry_t *e = Lookup(handle);
  return e && e->kind == K_TIMER ? static_cast<game_timer_t *>(handle) : nullptr;
}

static trigger_t *FindTrigger(void *handle) {
  const entry_t *e = Lookup(handle);
  return e && e->kind == K_TRIGGER ? static_cast<trigger_t *>(handle) : nullptr;
}

static int PushMarker(jass_state_t *state, trigger_t *trigger, uint32_t kind, const char *type) {
  kind_t k = kind == JH_MARKER_ACTION ? K_ACTION : kind == JH_MARKER_CONDITION ? K_CONDITION : K_EVENT;
  int pushed = push_marker(state, k, type);
  trigger->markers.push_back(host.objects.back().second);
  return pushed;
}

static void free_object(uint32_t kind, void *o);

template <kind_t K>
static void free_kind(void *o) {
  free_object(K, o);
}

// What the script destroyed leaves the registry (its id is not given again)
// and waits in the clock's graveyard.
static void Forget(void *record) {
  const entry_t *e = Lookup(record);
  if (!e) return;
  uint32_t kind = e->kind;
  Unregister(record);
  switch (kind) {
    case K_TIMER:
      jh_clock_bury(record, JH_DEAD_TIMER, free_kind<K_TIMER>);
      break;
    case K_TRIGGER:
      jh_clock_bury(record, JH_DEAD_TRIGGER, free_kind<K_TRIGGER>);
      break;
    case K_ACTION:
      jh_clock_bury(record, JH_MARKER_ACTION, free_kind<K_EVENT>);
      break;
    case K_CONDITION:
      jh_clock_bury(record, JH_MARKER_CONDITION, free_kind<K_EVENT>);
      break;
    default:
      jh_clock_bury(record, JH_MARKER_EVENT, free_kind<K_EVENT>);
      break;
  }
}

void InstallHost(bool with_natives) {
  if (host.by_pointer.empty()) {
    for (int i = 0; i < 28; i++) {
      host.players[i].slot = i;
      Register(K_PLAYER, &host.players[i], 0x100000 + i);
    }
  }
  jass_host_t record = {};
  record.Alloc = Alloc;
  record.Free = Free;
  record.Now = Now;
  record.ReadFile = ReadFile;
  record.Natives = with_natives ? host.natives : nullptr;
  record.RawcodeSwaps = swaps;
  record.PlayerBySlot = PlayerBySlot;
  record.ReportError = ReportError;
  record.EncodeHandle = EncodeHandle;
  record.DecodeHandle = DecodeHandle;
  record.HandleToInteger = getenv("JHOST_NO_HANDLE_IDS") ? nullptr : HandleToInteger;
  record.TimerValid = TimerValid;
  record.GlobalChanged = trace_globals ? GlobalChanged : nullptr;  // asked for, or not paid for
  record.TraceCoroutine = TraceCoroutine;
  record.AiTrace = AiTrace;
  jass_sethost(&record);
  jh_set_text_output(ShowText);
  jh_set_handle_ids(HandleToInteger);
  jh_clock_host_t clock = {Now, NewTimer, NewTrigger, FindTimer, FindTrigger, PushMarker, FindBoolexpr, Forget};
  jh_clock_install(&clock);
}

// Between frames no script runs: what it destroyed may go.
void FireDueTimers() {
  jh_clock_sweep();
  jh_fire_due_timers(host.state, host.now);
}

static void free_object(uint32_t kind, void *o) {
  switch (kind) {
    case K_PLAYER:
      break;
    case K_UNIT:
      delete static_cast<unit_t *>(o);
      break;
    case K_TRIGGER:
      delete static_cast<trigger_t *>(o);
      break;
    case K_TIMER:
      delete static_cast<game_timer_t *>(o);
      break;
    case K_BOOLEXPR:
      jass_free(o);
      break;
    case K_FUNCTION:
      break;  // the runtime's own record
    default:
      delete static_cast<int32_t *>(o);
      break;
  }
}

void FreeObjects() {
  jh_clock_clear();
  for (auto &o : host.objects) free_object(o.first, o.second);
  for (auto &o : host.retired) free_object(o.first, o.second);
  host.objects.clear();
  host.retired.clear();
  host.by_pointer.clear();
  host.by_id.clear();
  host.boolexprs.clear();
}

}  // namespace jhost
