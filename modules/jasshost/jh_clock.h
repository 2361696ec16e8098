// Timers and triggers on a script host's game clock, alike in every host:
// the records, their natives, waits, and firing what is due. The host keeps
// the live records (it gives them ids and may save them) and tells the
// clock how to make and find them; the clock keeps the running timers in
// the order they are due, so a frame's cost follows them alone, and keeps
// what the script destroyed a while before it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jass.h"

struct jh_timer_t;

struct jh_trigger_t {
  jass_trigger_t jass;  // first: the handle is the runtime's trigger record
  bool destroyed = false;
  uint32_t executions = 0;
  // Every node ever added, kept (and freed) with the record: the runtime
  // may be walking a list while a condition changes it.
  std::vector<jass_triggerfunc_t *> nodes;
  std::vector<jh_timer_t *> event_timers;  // its own timer events, which go with it
  std::vector<jh_timer_t *> watched;       // timers whose expiry fires it
  std::vector<void *> markers;             // the host's handles of its events, actions and conditions

  jh_trigger_t() = default;
  jh_trigger_t(const jh_trigger_t &) = delete;
  jh_trigger_t &operator=(const jh_trigger_t &) = delete;
  ~jh_trigger_t();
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
  // When it was made: timers due at once fire in this order. And the due
  // time it is filed under among the running timers, while it is.
  uint64_t order = 0;
  bool scheduled = false;
  uint32_t scheduled_due = 0;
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
  // action or condition (type "event", "triggeraction", "triggercondition")
  // of a live trigger, and lists it in the trigger's markers: it goes when
  // the trigger does.
  int (*push_marker)(jass_state_t *state, jh_trigger_t *trigger, uint32_t kind, const char *type);
  // The condition a boolean-expression handle stands for when it is one of
  // the host's own records (And, Or, Not), else NULL; may be NULL. A script
  // function that Condition or Filter handed out is known without it.
  jass_function_t *(*find_boolexpr)(void *handle);
  // A timer, trigger or marker the script destroyed (or a timer event whose
  // trigger went): the host forgets it at once, its id free for another,
  // and hands it to jh_clock_bury. May be NULL: the host keeps them all.
  void (*forget)(void *record);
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

// Fires every running timer that is due by now, earliest first (those due
// at once in the order they were made; timers started meanwhile wait for
// the next round); a periodic timer shorter than a frame fires once per
// period, up to a bound.
void jh_fire_due_timers(jass_state_t *state, uint32_t now);

// Files a timer the host restored (from a save) among the running timers
// when it runs; the host adopts its timers in the order they were made.
void jh_clock_adopt(jh_timer_t *timer);

// The running timers, for the host to size a frame's work.
size_t jh_clock_running(void);

// The last timer serial given (serials are never given twice): a host's
// save keeps it, so that after a load they go on as they would have.
uint32_t jh_clock_last_serial(void);
void jh_clock_set_last_serial(uint32_t serial);  // never lowers it

// A record the script destroyed (kind: a jh_marker_t for a marker, else
// JH_DEAD_TIMER or JH_DEAD_TRIGGER), which the host no longer knows: kept
// while handles in the script, queued threads' contexts and the runtime's
// walk of a trigger's lists may still point at it, then freed with
// free_record. jh_clock_sweep frees all but the most recent few thousand;
// a host calls it between frames, when no script runs.
enum : uint32_t { JH_DEAD_TIMER = 4, JH_DEAD_TRIGGER = 5 };
void jh_clock_bury(void *record, uint32_t kind, void (*free_record)(void *record));
void jh_clock_sweep(void);

// What a save writes for a handle to a destroyed record not yet freed: the
// id of a dead record of its kind (ids 1 to 5, below every host's own), and
// what that id reads back as: a record of the kind that is never live, so
// the handle does nothing after a load as before it, and a save of the
// loaded save has the same bytes. A handle to a record already freed is
// no handle the host can name: it is saved as null.
bool jh_clock_dead_id(const void *record, uint32_t *id);
void *jh_clock_dead_record(uint32_t id);

// The script closed, or a save replaces what it made: no timer runs, every
// buried record is freed and serials start again.
void jh_clock_clear(void);

// Whether a thread a timer started may still run (the host's TimerValid,
// once it knows the record is one of its timers).
bool jh_timer_current(const jh_timer_t *timer, uint32_t serial);
