// Timers and triggers on the game clock. Records stay when destroyed:
// handles and queued threads may still name them; they never fire again.
// The runtime is told of each destroyed one, so the return bug's table
// does not keep it for the life of the script; as any handle, since the
// record was found among the host's own and the script may have held it
// as any handle type.
#include "jh_clock.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "jh_natives.h"

namespace {
jh_clock_host_t clock_host;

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
    t->destroyed = true;
    t->jass.disabled = 1;
    jass_invalidateownedhandle(state, 1, "handle");
  }
  return 0;
}

int n_TriggerAddAction(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  jass_function_t *f = jass_checkcode(state, 2);
  if (t && f) jh_trigger_append(t, &t->jass.actions, f);
  return clock_host.push_marker(state, JH_MARKER_ACTION, "triggeraction");
}

int n_TriggerClearActions(jass_state_t *state, const char *) {
  if (jh_trigger_t *t = trigger_arg(state, 1)) t->jass.actions = nullptr;
  return 0;
}

int n_TriggerAddCondition(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  jass_function_t *f = jh_boolexpr_arg(state, 2);
  if (t && f) jh_trigger_append(t, &t->jass.conditions, f);
  return clock_host.push_marker(state, JH_MARKER_CONDITION, "triggercondition");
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
      timer->running = true;
      timer->periodic = periodic;
      timer->period = jh_seconds_to_ms(timeout);
      timer->due = now() + timer->period;
      timer->event_trigger = t;
    }
  }
  return clock_host.push_marker(state, JH_MARKER_EVENT, "event");
}

int n_TriggerRegisterTimerExpireEvent(jass_state_t *state, const char *) {
  jh_trigger_t *t = trigger_arg(state, 1);
  jh_timer_t *timer = timer_arg(state, 2);
  if (t && timer) timer->expire_triggers.push_back(t);
  return clock_host.push_marker(state, JH_MARKER_EVENT, "event");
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
  return t ? jass_pushlighthandle(state, t, "timer") : jass_pushnullhandle(state, "timer");
}

int n_TimerStart(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  float timeout = jass_checknumber(state, 2);
  int periodic = jass_checkboolean(state, 3);
  jass_function_t *f = jass_checkcode(state, 4);
  if (!t || t->destroyed) return 0;
  t->jass.serial++;  // threads of the earlier run of this timer no longer run
  t->running = true;
  t->periodic = periodic;
  t->period = jh_seconds_to_ms(timeout);
  t->due = now() + t->period;
  t->paused_left = 0;
  t->handler = f;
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
  }
  return 0;
}

int n_ResumeTimer(jass_state_t *state, const char *) {
  jh_timer_t *t = timer_arg(state, 1);
  if (t && !t->running && !t->destroyed && t->paused_left) {
    t->running = true;
    t->due = now() + t->paused_left;
    t->paused_left = 0;
  }
  return 0;
}

int n_GetExpiredTimer(jass_state_t *state, const char *) {
  void *handle = jass_getcontext(state)->timer;
  jh_timer_t *t = handle && clock_host.find_timer ? clock_host.find_timer(handle) : nullptr;
  return t ? jass_pushlighthandle(state, t, "timer") : jass_pushnullhandle(state, "timer");
}

int n_DestroyTimer(jass_state_t *state, const char *) {
  if (jh_timer_t *t = timer_arg(state, 1)) {
    t->running = false;
    t->destroyed = true;
    t->jass.serial++;
    jass_invalidateownedhandle(state, 1, "handle");
  }
  return 0;
}

void expire(jass_state_t *state, jh_timer_t *t) {
  if (t->event_trigger) {
    jass_event_t event = {};
    event.id = 4;  // the game event of an expired timer
    jass_calltriggerevent(state, &t->event_trigger->jass, &event);
  }
  if (t->handler) {
    jass_context_t context = {};
    context.timer = t;
    context.timerserial = t->jass.serial;
    context.timercheck = 1;
    context.function = t->handler;
    jass_startcoroutine(state, &context);
  }
  for (size_t i = 0; i < t->expire_triggers.size(); i++)
    jass_calltriggerwithtimer(state, &t->expire_triggers[i]->jass, t);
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

void jh_fire_due_timers(jass_state_t *state, const std::vector<jh_timer_t *> &timers, uint32_t now) {
  for (int round = 0; round < 64; round++) {
    std::vector<jh_timer_t *> due;
    for (jh_timer_t *t : timers)
      if (t->running && t->due <= now) due.push_back(t);
    if (due.empty()) return;
    std::stable_sort(due.begin(), due.end(), [](jh_timer_t *a, jh_timer_t *b) { return a->due < b->due; });
    for (jh_timer_t *t : due) {
      if (!t->running || t->due > now) continue;
      if (t->periodic && t->period > 0)
        t->due += t->period;
      else
        t->running = false;
      expire(state, t);
    }
  }
}

bool jh_timer_current(const jh_timer_t *timer, uint32_t serial) {
  return timer && !timer->destroyed && timer->jass.serial == serial;
}
