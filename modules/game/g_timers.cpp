// Timers and triggers on the game clock: script timers with their handler
// threads, triggers with actions, timer events, and waits. Records are kept
// until the script state closes, since a script may hold a handle to a
// destroyed one; every handle is checked against these lists.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "modules/game/g_local.h"

namespace {
struct script_trigger_t;

struct script_timer_t {
  jass_timer_t jass;  // first: the runtime reads the serial
  bool running = false;
  bool periodic = false;
  bool destroyed = false;
  uint32_t due = 0;
  uint32_t period = 0;
  jass_function_t *handler = nullptr;
  script_trigger_t *event_trigger = nullptr;  // a trigger's own timer event
};

struct script_trigger_t {
  jass_trigger_t jass;  // first: the handle is the runtime's trigger record
  bool destroyed = false;
  std::vector<std::unique_ptr<jass_triggerfunc_t>> nodes;
};

// What a native hands back for a registered event or an added action.
struct marker_t {
  int kind;
};

std::vector<std::unique_ptr<script_timer_t>> timers;
std::vector<std::unique_ptr<script_trigger_t>> triggers;
std::vector<std::unique_ptr<marker_t>> markers;

template <typename T>
T *find(const std::vector<std::unique_ptr<T>> &list, const void *handle) {
  if (!handle) return nullptr;
  for (const auto &item : list)
    if (item.get() == handle) return item.get();
  return nullptr;
}

script_timer_t *timer_arg(jass_state_t *state, int index) { return find(timers, jass_checkhandle(state, index, "timer")); }
script_trigger_t *trigger_arg(jass_state_t *state, int index) {
  return find(triggers, jass_checkhandle(state, index, "trigger"));
}

uint32_t to_ms(float seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds > 86400.0f * 365) return 86400u * 365 * 1000;
  return static_cast<uint32_t>(std::lround(seconds * 1000.0f));
}

script_timer_t *new_timer() {
  timers.push_back(std::make_unique<script_timer_t>());
  return timers.back().get();
}

void start(script_timer_t *t, uint32_t ms, bool periodic) {
  t->jass.serial++;
  t->running = true;
  t->periodic = periodic;
  t->period = ms;
  t->due = G_Now() + ms;
}

int push_marker(jass_state_t *state, int kind, const char *type) {
  markers.push_back(std::make_unique<marker_t>(marker_t{kind}));
  return jass_pushlighthandle(state, markers.back().get(), type);
}

int n_CreateTimer(jass_state_t *state, const char *) { return jass_pushlighthandle(state, new_timer(), "timer"); }

int n_TimerStart(jass_state_t *state, const char *) {
  script_timer_t *t = timer_arg(state, 1);
  float timeout = jass_checknumber(state, 2);
  int periodic = jass_checkboolean(state, 3);
  jass_function_t *handler = jass_checkcode(state, 4);
  if (!t || t->destroyed) return 0;
  t->handler = handler;
  start(t, to_ms(timeout), periodic != 0);
  return 0;
}

int n_PauseTimer(jass_state_t *state, const char *) {
  if (script_timer_t *t = timer_arg(state, 1)) t->running = false;
  return 0;
}

int n_DestroyTimer(jass_state_t *state, const char *) {
  if (script_timer_t *t = timer_arg(state, 1)) {
    t->running = false;
    t->destroyed = true;
    t->jass.serial++;
  }
  return 0;
}

int n_GetExpiredTimer(jass_state_t *state, const char *) {
  script_timer_t *t = find(timers, jass_getcontext(state)->timer);
  return t ? jass_pushlighthandle(state, t, "timer") : jass_pushnullhandle(state, "timer");
}

int n_CreateTrigger(jass_state_t *state, const char *) {
  triggers.push_back(std::make_unique<script_trigger_t>());
  return jass_pushlighthandle(state, triggers.back().get(), "trigger");
}

int n_GetTriggeringTrigger(jass_state_t *state, const char *) {
  script_trigger_t *t = find(triggers, jass_getcontext(state)->trigger);
  return t ? jass_pushlighthandle(state, t, "trigger") : jass_pushnullhandle(state, "trigger");
}

int n_TriggerRegisterTimerEvent(jass_state_t *state, const char *) {
  script_trigger_t *trigger = trigger_arg(state, 1);
  float timeout = jass_checknumber(state, 2);
  int periodic = jass_checkboolean(state, 3);
  if (!trigger) return jass_pushnullhandle(state, "event");
  script_timer_t *t = new_timer();
  t->event_trigger = trigger;
  start(t, to_ms(timeout), periodic != 0);
  return push_marker(state, 1, "event");
}

int n_TriggerAddAction(jass_state_t *state, const char *) {
  script_trigger_t *trigger = trigger_arg(state, 1);
  jass_function_t *action = jass_checkcode(state, 2);
  if (!trigger || !action) return jass_pushnullhandle(state, "triggeraction");
  trigger->nodes.push_back(std::make_unique<jass_triggerfunc_t>());
  jass_triggerfunc_t *node = trigger->nodes.back().get();
  node->function = action;
  jass_triggerfunc_t **link = &trigger->jass.actions;
  while (*link) link = &(*link)->next;
  *link = node;
  return push_marker(state, 2, "triggeraction");
}

int n_TriggerSleepAction(jass_state_t *state, const char *) {
  jass_sleep(state, to_ms(jass_checknumber(state, 1)));
  return 0;
}

int n_TriggerExecute(jass_state_t *state, const char *) {
  script_trigger_t *trigger = trigger_arg(state, 1);
  if (trigger && !trigger->destroyed) jass_executetrigger(state, &trigger->jass, nullptr);
  return 0;
}

void expire(jass_state_t *state, script_timer_t *t) {
  if (t->event_trigger && !t->event_trigger->destroyed) {
    jass_event_t event{};
    event.id = 4;  // the event of an expired timer
    jass_calltriggerevent(state, &t->event_trigger->jass, &event);
  }
  if (t->handler) {
    jass_context_t context{};
    context.timer = t;
    context.timerserial = t->jass.serial;
    context.timercheck = 1;
    context.function = t->handler;
    jass_startcoroutine(state, &context);
  }
}
}  // namespace

const jass_native_t g_timer_natives[] = {
    {"CreateTimer", n_CreateTimer},
    {"TimerStart", n_TimerStart},
    {"PauseTimer", n_PauseTimer},
    {"DestroyTimer", n_DestroyTimer},
    {"GetExpiredTimer", n_GetExpiredTimer},
    {"CreateTrigger", n_CreateTrigger},
    {"GetTriggeringTrigger", n_GetTriggeringTrigger},
    {"TriggerRegisterTimerEvent", n_TriggerRegisterTimerEvent},
    {"TriggerAddAction", n_TriggerAddAction},
    {"TriggerSleepAction", n_TriggerSleepAction},
    {"TriggerExecute", n_TriggerExecute},
    {nullptr, nullptr},
};

// Every timer due by now fires, earliest first; a periodic timer shorter
// than a frame fires once per period, up to a bound per frame.
void G_TimersFire(jass_state_t *state, uint32_t now) {
  for (int round = 0; round < 64; round++) {
    std::vector<script_timer_t *> due;
    for (const auto &t : timers)
      if (t->running && static_cast<int32_t>(now - t->due) >= 0) due.push_back(t.get());
    if (due.empty()) return;
    std::stable_sort(due.begin(), due.end(),
                     [](const script_timer_t *a, const script_timer_t *b) { return static_cast<int32_t>(a->due - b->due) < 0; });
    for (script_timer_t *t : due) {
      if (!t->running) continue;
      if (t->periodic && t->period > 0)
        t->due += t->period;
      else
        t->running = false;
      expire(state, t);
    }
  }
}

int G_TimerValid(void *timer, uint32_t serial) {
  script_timer_t *t = find(timers, timer);
  return t && !t->destroyed && t->jass.serial == serial;
}

void G_TimersFree() {
  timers.clear();
  triggers.clear();
  markers.clear();
}
