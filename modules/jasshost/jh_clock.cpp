// Timers and triggers on the game clock. A destroyed one is forgotten by
// its host at once and freed a while later: handles and queued threads may
// still point at it, and it never fires again. The runtime is told of each
// destroyed one first, so the return bug's table does not keep it; as any
// handle, since the record was found among the host's own and the script
// may have held it as any handle type.
#include "jh_clock.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include "jh_natives.h"

namespace {
jh_clock_host_t clock_host;

// The running timers by (due time, order made): the next due comes first.
std::set<std::tuple<uint32_t, uint64_t, jh_timer_t *>> schedule;
uint64_t timers_made;
// Serials are never given twice, so a thread of a timer long freed never
// passes for one of a new record at the same address.
uint32_t last_serial;

struct buried_t {
  void *record;
  void (*free_record)(void *record);
};
std::deque<buried_t> graveyard;
std::unordered_map<const void *, uint32_t> buried;  // the graveyard's records and their kinds

// The dead records saves name, one of each kind.
jh_timer_t dead_timer;
jh_trigger_t dead_trigger;
uint32_t dead_markers[3] = {JH_MARKER_EVENT, JH_MARKER_ACTION, JH_MARKER_CONDITION};

void free_buried(const buried_t &b) {
  buried.erase(b.record);
  b.free_record(b.record);
}
// Stale handles meet a record at the same address only after this many
// more were destroyed.
constexpr size_t kKeptDestroyed = 4096;

void reschedule(jh_timer_t *t) {
  if (t->scheduled) schedule.erase({t->scheduled_due, t->order, t});
  t->scheduled = t->running;
  if (!t->running) return;
  t->scheduled_due = t->due;
  schedule.insert({t->due, t->order, t});
}

void made(jh_timer_t *t) {
  t->order = ++timers_made;
  t->jass.serial = ++last_serial;
}

template <typename T>
void unlink(std::vector<T *> &list, const T *item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

void forget(void *record) {
  if (clock_host.forget) clock_host.forget(record);
}

// The threads it started before no longer run; nothing fires it or is fired
// by it.
void destroy_timer(jh_timer_t *t) {
  t->running = false;
  t->destroyed = true;
  t->jass.serial = ++last_serial;
  reschedule(t);
  for (jh_trigger_t *x : t->expire_triggers) unlink(x->watched, t);
  t->expire_triggers.clear();
  if (t->event_trigger) unlink(t->event_trigger->event_timers, t);
  t->event_trigger = nullptr;
  forget(t);
}

void destroy_trigger(jh_trigger_t *t) {
  t->destroyed = true;
  t->jass.disabled = 1;
  std::vector<jh_timer_t *> events;
  events.swap(t->event_timers);
  for (jh_timer_t *timer : events) {
    timer->event_trigger = nullptr;
    destroy_timer(timer);
  }
  for (jh_timer_t *timer : t->watched) unlink(timer->expire_triggers, t);
  t->watched.clear();
  for (void *marker : t->markers) forget(marker);
  t->markers.clear();
  forget(t);
}

int push_marker(jass_state_t *state, jh_trigger_t *t, uint32_t kind, const char *type) {
  if (!t || t->destroyed || !clock_host.push_marker) return jass_pushnullhandle(state, type);
  return clock_host.push_marker(state, t, kind, type);
}

jh_timer_t *timer_arg(jass_state_t *state, int index) {
  void *handle = jass_checkhandle(state, index, "timer");
  return handle && clock_host.find_timer ? clock_host.find_timer(handle) : nullptr;
}

jh_trigger_t *trigger_arg(jass_state_t *state, int index) {
  void *handle = jass_checkhandle(state, index, "trigger");
  return handle && clock_host.find_trigger ? clock_host.find_trigger(handle) : nullptr;
}

// The script functions handed out as handles, with their names. A map's
// set-up adds a condition to each of thousands of triggers, and walking the
// root's functions for each is quadratic. An entry may outlive its state and
// its address be reused since, so it counts only while the root still has a
// function of that name at that address.
std::unordered_map<const void *, std::string> function_handles;

jass_function_t *known_function(jass_state_t *state, const void *handle) {
  auto found = function_handles.find(handle);
  if (found == function_handles.end()) return nullptr;
  jass_function_t *f = jass_functionbyname(jass_getroot(state), found->second.c_str());
  return f == handle ? f : nullptr;
}

void remember_function(const jass_function_t *f) {
  if (const char *name = jass_functionname(f)) function_handles[f] = name;
}

uint32_t now() { return clock_host.now ? clock_host.now() : 0; }

uint32_t timer_left(const jh_timer_t *t) {
  if (t->running) return t->due > now() ? t->due - now() : 0;
  return t->paused_left;
}

int n_TriggerSleepAction(jass_state_t *state, const char *) {
  jass_sleep(state, jh_seconds_to_ms(jass_checknumber(state, 1)));
  return 0;
}

int n_CreateTrigger(jass_state_t *state, const char *) {
  jh_trigger_t *t = clock_host.new_trigger ? clock_host.new_trigger() : nullptr;
  return t ? jass_pushlighthandle(state, t, "trigger") : jass_pushnullhandle(state, "trigger");
}

int n_DestroyTrigger(jass_state_t *state, const char *) {
  if (jh_trigger_t *t = trigger_arg(state, 1)) {
    jass_invalidateownedhandle(state, 1, "handle");
    destroy_trigger(t);
  }
  return 0;
}

int n_TriggerAddAction(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  jass_function_t *f = jass_checkcode(state, 2);
  if (t && f) jh_trigger_append(t, &t->jass.actions, f);
  return push_marker(state, t, JH_MARKER_ACTION, "triggeraction");
}

int n_TriggerClearActions(jass_state_t *state, const char *) {
  if (jh_trigger_t *t = trigger_arg(state, 1)) t->jass.actions = nullptr;
  return 0;
}

int n_TriggerAddCondition(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  jass_function_t *f = jh_boolexpr_arg(state, 2);
  if (t && f) jh_trigger_append(t, &t->jass.conditions, f);
  return push_marker(state, t, JH_MARKER_CONDITION, "triggercondition");
}

int n_TriggerClearConditions(jass_state_t *state, const char *) {
  if (jh_trigger_t *t = trigger_arg(state, 1)) t->jass.conditions = nullptr;
  return 0;
}

int n_TriggerEvaluate(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  return jass_pushboolean(state, t ? jass_evaluatetrigger(state, &t->jass, nullptr) : 0);
}

// A function's handle is the function record itself.
int function_handle(jass_state_t *state, const char *type) {
  jass_function_t *f = jass_checkcode(state, 1);
  if (!f) return jass_pushnullhandle(state, type);
  if (!f->isnative) remember_function(f);
  return jass_pushlighthandle(state, f, type);
}

int n_Condition(jass_state_t *state, const char *) { return function_handle(state, "conditionfunc"); }
int n_Filter(jass_state_t *state, const char *) { return function_handle(state, "filterfunc"); }

int n_TriggerRegisterTimerEvent(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  float timeout = jass_checknumber(state, 2);
  int periodic = jass_checkboolean(state, 3);
  if (t && clock_host.new_timer) {
    if (jh_timer_t *timer = clock_host.new_timer()) {
      made(timer);
      timer->running = true;
      timer->periodic = periodic;
      timer->period = jh_seconds_to_ms(timeout);
      timer->due = now() + timer->period;
      timer->event_trigger = t;
      t->event_timers.push_back(timer);
      reschedule(timer);
    }
  }
  return push_marker(state, t, JH_MARKER_EVENT, "event");
}

int n_TriggerRegisterTimerExpireEvent(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  jh_timer_t *timer = timer_arg(state, 2);
  if (t && timer) {
    timer->expire_triggers.push_back(t);
    t->watched.push_back(timer);
  }
  return push_marker(state, t, JH_MARKER_EVENT, "event");
}

int n_EnableTrigger(jass_state_t *state, const char *) {
  if (jh_trigger_t *t = trigger_arg(state, 1))
    if (!t->destroyed) t->jass.disabled = 0;
  return 0;
}

int n_DisableTrigger(jass_state_t *state, const char *) {
  if (jh_trigger_t *t = trigger_arg(state, 1)) t->jass.disabled = 1;
  return 0;
}

int n_IsTriggerEnabled(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  return jass_pushboolean(state, t && !t->jass.disabled);
}

int n_TriggerExecute(jass_state_t *state, const char *) {
  if (jh_trigger_t *t = trigger_arg(state, 1)) {
    t->executions++;
    jass_executetrigger(state, &t->jass, nullptr);
  }
  return 0;
}

int n_GetTriggerExecCount(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  return jass_pushinteger(state, t ? (int32_t)t->executions : 0);
}

int n_GetTriggeringTrigger(jass_state_t *state, const char *) {
  void *handle = jass_getcontext(state)->trigger;
  jh_trigger_t *t = handle && clock_host.find_trigger ? clock_host.find_trigger(handle) : nullptr;
  return t ? jass_pushlighthandle(state, t, "trigger") : jass_pushnullhandle(state, "trigger");
}

int n_CreateTimer(jass_state_t *state, const char *) {
  jh_timer_t *t = clock_host.new_timer ? clock_host.new_timer() : nullptr;
  if (!t) return jass_pushnullhandle(state, "timer");
  made(t);
  return jass_pushlighthandle(state, t, "timer");
}

int n_TimerStart(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  float timeout = jass_checknumber(state, 2);
  int periodic = jass_checkboolean(state, 3);
  jass_function_t *f = jass_checkcode(state, 4);
  if (!t || t->destroyed) return 0;
  t->jass.serial = ++last_serial;  // threads of the earlier run of this timer no longer run
  t->running = true;
  t->periodic = periodic;
  t->period = jh_seconds_to_ms(timeout);
  t->due = now() + t->period;
  t->paused_left = 0;
  t->handler = f;
  reschedule(t);
  return 0;
}

int n_TimerGetRemaining(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  return jass_pushnumber(state, t ? timer_left(t) / 1000.0f : 0.0f);
}

int n_TimerGetElapsed(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  uint32_t left = t ? timer_left(t) : 0;
  return jass_pushnumber(state, t && t->period > left ? (t->period - left) / 1000.0f : 0.0f);
}

int n_TimerGetTimeout(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  return jass_pushnumber(state, t ? t->period / 1000.0f : 0.0f);
}

int n_PauseTimer(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  if (t && t->running) {
    t->paused_left = timer_left(t);
    t->running = false;
    reschedule(t);
  }
  return 0;
}

int n_ResumeTimer(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  if (t && !t->running && !t->destroyed && t->paused_left) {
    t->running = true;
    t->due = now() + t->paused_left;
    t->paused_left = 0;
    reschedule(t);
  }
  return 0;
}

int n_GetExpiredTimer(jass_state_t *state, const char *) {
  void *handle = jass_getcontext(state)->timer;
  jh_timer_t *t = handle && clock_host.find_timer ? clock_host.find_timer(handle) : nullptr;
  return t ? jass_pushlighthandle(state, t, "timer") : jass_pushnullhandle(state, "timer");
}

// A trigger's own timer event is no timer a script may destroy.
int n_DestroyTimer(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  if (t && !t->event_trigger) {
    jass_invalidateownedhandle(state, 1, "handle");
    destroy_timer(t);
  }
  return 0;
}

void expire(jass_state_t *state, jh_timer_t *t) {
  if (t->event_trigger) {
    jass_event_t event = {};
    event.id = 4;  // the game event of an expired timer
    // A run its conditions let through is one of its executions, as a
    // TriggerExecute is.
    jh_trigger_t *fired = t->event_trigger;
    if (jass_calltriggerevent(state, &fired->jass, &event)) fired->executions++;
  }
  if (t->handler) {
    jass_context_t context = {};
    context.timer = t;
    context.timerserial = t->jass.serial;
    context.timercheck = 1;
    context.function = t->handler;
    jass_startcoroutine(state, &context);
  }
  // A condition may destroy one of them meanwhile (it is only buried).
  for (size_t i = 0; i < t->expire_triggers.size(); i++) {
    jh_trigger_t *fired = t->expire_triggers[i];
    if (jass_calltriggerwithtimer(state, &fired->jass, t)) fired->executions++;
  }
}
}  // namespace

const jh_native_t jh_clock_natives[] = {
    {"TriggerSleepAction", n_TriggerSleepAction, "takes real timeout returns nothing"},
    {"CreateTrigger", n_CreateTrigger, "takes nothing returns trigger"},
    {"DestroyTrigger", n_DestroyTrigger, "takes trigger whichTrigger returns nothing"},
    {"TriggerAddAction", n_TriggerAddAction, "takes trigger whichTrigger, code actionFunc returns triggeraction"},
    {"TriggerClearActions", n_TriggerClearActions, "takes trigger whichTrigger returns nothing"},
    {"TriggerAddCondition", n_TriggerAddCondition,
     "takes trigger whichTrigger, boolexpr condition returns triggercondition"},
    {"TriggerClearConditions", n_TriggerClearConditions, "takes trigger whichTrigger returns nothing"},
    {"TriggerEvaluate", n_TriggerEvaluate, "takes trigger whichTrigger returns boolean"},
    {"Condition", n_Condition, "takes code func returns conditionfunc"},
    {"Filter", n_Filter, "takes code func returns filterfunc"},
    {"TriggerRegisterTimerEvent", n_TriggerRegisterTimerEvent,
     "takes trigger whichTrigger, real timeout, boolean periodic returns event"},
    {"TriggerRegisterTimerExpireEvent", n_TriggerRegisterTimerExpireEvent,
     "takes trigger whichTrigger, timer t returns event"},
    {"EnableTrigger", n_EnableTrigger, "takes trigger whichTrigger returns nothing"},
    {"DisableTrigger", n_DisableTrigger, "takes trigger whichTrigger returns nothing"},
    {"IsTriggerEnabled", n_IsTriggerEnabled, "takes trigger whichTrigger returns boolean"},
    {"TriggerExecute", n_TriggerExecute, "takes trigger whichTrigger returns nothing"},
    {"TriggerExecuteWait", n_TriggerExecute, "takes trigger whichTrigger returns nothing"},
    {"GetTriggerExecCount", n_GetTriggerExecCount, "takes trigger whichTrigger returns integer"},
    {"GetTriggeringTrigger", n_GetTriggeringTrigger, "takes nothing returns trigger"},
    {"CreateTimer", n_CreateTimer, "takes nothing returns timer"},
    {"TimerStart", n_TimerStart, "takes timer whichTimer, real timeout, boolean periodic, code handlerFunc returns nothing"},
    {"TimerGetRemaining", n_TimerGetRemaining, "takes timer whichTimer returns real"},
    {"TimerGetElapsed", n_TimerGetElapsed, "takes timer whichTimer returns real"},
    {"TimerGetTimeout", n_TimerGetTimeout, "takes timer whichTimer returns real"},
    {"PauseTimer", n_PauseTimer, "takes timer whichTimer returns nothing"},
    {"ResumeTimer", n_ResumeTimer, "takes timer whichTimer returns nothing"},
    {"GetExpiredTimer", n_GetExpiredTimer, "takes nothing returns timer"},
    {"DestroyTimer", n_DestroyTimer, "takes timer whichTimer returns nothing"},
    {nullptr, nullptr, nullptr},
};

void jh_clock_install(const jh_clock_host_t *host) {
  clock_host = host ? *host : jh_clock_host_t{};
  function_handles.clear();
}

jass_function_t *jh_boolexpr_arg(jass_state_t *state, int index) {
  void *handle = jass_checkhandle(state, index, "boolexpr");
  if (!handle) return nullptr;
  if (clock_host.find_boolexpr)
    if (jass_function_t *f = clock_host.find_boolexpr(handle)) return f;
  if (jass_function_t *f = known_function(state, handle)) return f;
  // One handed out before a save was loaded, or by another host's native.
  for (jass_function_t *f = jass_getroot(state)->functions; f; f = f->next)
    if (f == handle) {
      if (f->isnative) return nullptr;
      remember_function(f);
      return f;
    }
  return nullptr;
}

uint32_t jh_seconds_to_ms(float seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds > 4e6f) return 4000000000u;
  return (uint32_t)(seconds * 1000.0f + 0.5f);
}

jass_triggerfunc_t *jh_trigger_append(jh_trigger_t *trigger, jass_triggerfunc_t **list, jass_function_t *function) {
  auto *node = new jass_triggerfunc_t();
  node->function = function;
  trigger->nodes.push_back(node);
  while (*list) list = &(*list)->next;
  *list = node;
  return node;
}

void jh_fire_due_timers(jass_state_t *state, uint32_t now) {
  for (int round = 0; round < 64; round++) {
    std::vector<jh_timer_t *> due;
    for (auto it = schedule.begin(); it != schedule.end() && std::get<0>(*it) <= now; ++it)
      due.push_back(std::get<2>(*it));
    if (due.empty()) return;
    for (jh_timer_t *t : due) {
      if (!t->running || t->due > now) continue;
      if (t->periodic && t->period > 0)
        t->due += t->period;
      else
        t->running = false;
      reschedule(t);
      expire(state, t);
    }
  }
}

void jh_clock_adopt(jh_timer_t *timer) {
  timer->order = ++timers_made;
  if (timer->jass.serial > last_serial) last_serial = timer->jass.serial;
  timer->scheduled = false;
  reschedule(timer);
}

size_t jh_clock_running(void) { return schedule.size(); }

uint32_t jh_clock_last_serial(void) { return last_serial; }

void jh_clock_set_last_serial(uint32_t serial) {
  if (serial > last_serial) last_serial = serial;
}

void jh_clock_bury(void *record, uint32_t kind, void (*free_record)(void *record)) {
  if (!record || !free_record) return;
  graveyard.push_back({record, free_record});
  buried[record] = kind;
}

void jh_clock_sweep(void) {
  while (graveyard.size() > kKeptDestroyed) {
    buried_t b = graveyard.front();
    graveyard.pop_front();
    free_buried(b);
  }
}

void jh_clock_clear(void) {
  schedule.clear();
  // No thread of the run that ends can ask about a serial any more.
  last_serial = 0;
  timers_made = 0;
  while (!graveyard.empty()) {
    buried_t b = graveyard.front();
    graveyard.pop_front();
    free_buried(b);
  }
}

bool jh_clock_dead_id(const void *record, uint32_t *id) {
  auto found = record ? buried.find(record) : buried.end();
  uint32_t kind = found != buried.end() ? found->second : 0;
  if (record == &dead_timer) kind = JH_DEAD_TIMER;
  if (record == &dead_trigger) kind = JH_DEAD_TRIGGER;
  for (uint32_t &m : dead_markers)
    if (record == &m) kind = m;
  if (!kind) return false;
  *id = kind;
  return true;
}

void *jh_clock_dead_record(uint32_t id) {
  if (id == JH_DEAD_TIMER) {
    dead_timer.destroyed = true;
    return &dead_timer;
  }
  if (id == JH_DEAD_TRIGGER) {
    dead_trigger.destroyed = true;
    dead_trigger.jass.disabled = 1;
    return &dead_trigger;
  }
  return id >= JH_MARKER_EVENT && id <= JH_MARKER_CONDITION ? &dead_markers[id - 1] : nullptr;
}

jh_trigger_t::~jh_trigger_t() {
  for (jass_triggerfunc_t *node : nodes) delete node;
}

bool jh_timer_current(const jh_timer_t *timer, uint32_t serial) {
  return timer && !timer->destroyed && timer->jass.serial == serial;
}
