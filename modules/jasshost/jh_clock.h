// Timers and triggers on a script host's game clock, alike in every host:
// the records, their natives, waits, and firing what is due. The host keeps
// the records (it gives them ids and may save them) and tells the clock how
// to make and find them.
#pragma once

#include <cstdint>
#include <vector>

#include "jass.h"

struct jh_trigger_t {
  jass_trigger_t jass;  // first: the handle is the runtime's trigger record
  bool destroyed = false;
  uint32_t executions = 0;
  // Every node ever added, kept until the record goes: the runtime may be
  // walking a list while a condition changes it.
  std::vector<jass_triggerfunc_t *> nodes;
};

struct jh_timer_t {
  jass_timer_t jass;  // first: the runtime reads the serial
  bool running = false;
  bool periodic = false;
  bool destroyed = false;
  uint32_t due = 0;
  uint32_t period = 0;
  uint32_t paused_left = 0;  // while paused: what was left
  jass_function_t *handler = nullptr;
  jh_trigger_t *event_trigger = nullptr;       // a trigger's own timer event
  std::vector<jh_trigger_t *> expire_triggers;  // triggers on this timer's expiry
};

// What the markers natives hand back stand for.
enum jh_marker_t : uint32_t { JH_MARKER_EVENT = 1, JH_MARKER_ACTION = 2, JH_MARKER_CONDITION = 3 };

struct jh_native_t;

struct jh_clock_host_t {
  uint32_t (*now)(void);  // the game clock, ms
  jh_timer_t *(*new_timer)(void);  // a new record the host keeps (and fires)
  jh_trigger_t *(*new_trigger)(void);
  // The host's live record for a handle a script passed, or NULL: any
  // handle may come where a timer or trigger is expected.
  jh_timer_t *(*find_timer)(void *handle);
  jh_trigger_t *(*find_trigger)(void *handle);
  // Pushes the handle a native returns for a registered event, an added
  // action or condition (type "event", "triggeraction", "triggercondition").
  int (*push_marker)(jass_state_t *state, uint32_t kind, const char *type);
  // The condition a boolean-expression handle stands for when it is one of
  // the host's own records (And, Or, Not), else NULL; may be NULL. A script
  // function that Condition or Filter handed out is known without it.
  jass_function_t *(*find_boolexpr)(void *handle);
};

// The host for the clock natives; set before a script runs.
void jh_clock_install(const jh_clock_host_t *host);

// A boolean expression a script passed: a record of the host's (its
// find_boolexpr) or one of the root's own script functions (as Condition
// and Filter hand them out). Anything else is no function the runtime may
// call: NULL.
jass_function_t *jh_boolexpr_arg(jass_state_t *state, int index);

// CreateTimer, TimerStart, PauseTimer, ResumeTimer, DestroyTimer,
// GetExpiredTimer, TimerGetRemaining, TimerGetElapsed, TimerGetTimeout,
// CreateTrigger, DestroyTrigger, TriggerAddAction, TriggerClearActions,
// TriggerAddCondition, TriggerClearConditions, TriggerEvaluate, Condition,
// Filter, TriggerRegisterTimerEvent, TriggerRegisterTimerExpireEvent,
// EnableTrigger, DisableTrigger, IsTriggerEnabled, TriggerExecute,
// TriggerExecuteWait, GetTriggerExecCount, GetTriggeringTrigger,
// TriggerSleepAction.
extern const jh_native_t jh_clock_natives[];

// A script's seconds as clock milliseconds (0 for nothing or less).
uint32_t jh_seconds_to_ms(float seconds);

// Appends a function to a trigger's action or condition list.
jass_triggerfunc_t *jh_trigger_append(jh_trigger_t *trigger, jass_triggerfunc_t **list, jass_function_t *function);

// Fires every timer of the list that is due by now, earliest first (timers
// started meanwhile wait for the next call); a periodic timer shorter than a
// frame fires once per period, up to a bound.
void jh_fire_due_timers(jass_state_t *state, const std::vector<jh_timer_t *> &timers, uint32_t now);

// Whether a thread a timer started may still run (the host's TimerValid,
// once it knows the record is one of its timers).
bool jh_timer_current(const jh_timer_t *timer, uint32_t serial);
