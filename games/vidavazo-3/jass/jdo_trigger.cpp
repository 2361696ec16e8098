// Triggers fired by the host: conditions evaluated at once, each in a
// scratch copy of the state carrying the event, and one script thread per
// action. Boolean expressions and the host's per-player evaluations run the
// same way. Every evaluation has a protection of its own, so a failing
// condition counts as false and ends nothing else.
#include <stdio.h>
#include <string.h>

#include "jdo_prep.h"

// The timer of the timer call in progress: the timer of condition contexts.
static void *currenttimer;

// Scratch copies nest when a condition fires a trigger or a boolean
// expression holds others; each is a whole state, so the depth is bounded.
static const int JASS_SCRATCH_NESTING = 200;
static int scratch_depth;

int jass_in_condition(void) { return scratch_depth > 0; }

struct jass_triggercall_t {
  jass_trigger_t *trigger;
  void *unit;
  void *unit2;
  void *unit3;
  uint32_t eventint;
  uint32_t value;
  uint32_t eventid;
  uint8_t eventdata[8];
  void *player;
  const uint8_t *extra;
  uint8_t hasextra;
  void *timer;
  void *region;
  uint8_t timercheck;
};

struct boolexpr_record {
  jass_function_t function;  // first: the record is called as this function
  int32_t op;
  jass_function_t *left;
  jass_function_t *right;
};

jass_context_t *jass_getcontext(jass_state_t *state) { return state ? &state->context : nullptr; }

void jass_settimercontext(void *timer) { currenttimer = timer; }

int jass_triggerdisabled(const jass_trigger_t *trigger) { return trigger ? trigger->disabled : 0; }

static int context_has(const jass_context_t *c, void *unit) {
  return c->unit == unit || c->enumunit == unit || c->unit2 == unit || c->unit3 == unit;
}

int jass_context_references_entity(jass_state_t *state, void *unit) {
  jass_state_t *root = jass_root(state);
  if (!root || !unit) return 0;
  if (context_has(&root->context, unit)) return 1;
  for (jass_coroutine_t *t = root->queuehead; t; t = t->next)
    if (!t->done && t->state && context_has(&t->state->context, unit)) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Scratch evaluations

// A copy of the state, into the given scratch state when there is one (a
// trigger's next condition starts afresh in it).
static jass_state_t *scratch_copy(jass_state_t *state, jass_state_t *scratch = nullptr) {
  if (!scratch && scratch_depth >= JASS_SCRATCH_NESTING) {
    static int said;
    if (!said) fprintf(stderr, "JASS: conditions nested too deeply; counted as false\n");
    said = 1;
    return nullptr;
  }
  if (!scratch) scratch = jass_newstatecopy();
  if (!scratch) return nullptr;
  jass_copystate(scratch, state);
  scratch->count = 0;
  scratch->framebase = &scratch->stack[0];
  if (!scratch->root) scratch->root = state;
  return scratch;
}

// Calls a function with no arguments in the scratch state; the number of
// results, left on its stack.
static int scratch_call(jass_state_t *scratch, jass_function_t *function, void *unit) {
  void *saved_unit = currentunit;
  currentunit = unit;
  scratch_depth++;
  int results = 0;
  if (jass_pushfunction(scratch, function)) results = jass_isolated_call(scratch, 0);
  scratch_depth--;
  currentunit = saved_unit;
  return scratch->count == 1 ? results : 0;
}

static void *call_player(const jass_triggercall_t *call) {
  if (call->player) return call->player;
  if (call->unit) {
    auto *unit = (const jass_unit_t *)call->unit;
    if (unit->owner) return unit->owner;
    if (jass_host.PlayerBySlot && unit->ownerslot < JASS_LANES) return jass_host.PlayerBySlot(unit->ownerslot);
  }
  return nullptr;
}

// The event a trigger's run sees, as conditions and actions alike see it.
static void put_event(jass_context_t *c, const jass_triggercall_t *call, void *player) {
  c->trigger = call->trigger;
  c->unit = call->unit;
  c->unit2 = call->unit2;
  c->unit3 = call->unit3;
  c->eventint = call->eventint;
  c->value = call->value;
  c->eventid = call->eventid;
  memcpy(c->eventdata, call->eventdata, 8);
  if (call->extra)
    memcpy(c->eventextra, call->extra, 8);
  else
    memset(c->eventextra, 0, 8);
  c->haseventextra = call->hasextra;
  c->player = player;
  c->currentplayer = currentplayer;
}

// A condition's event, as its scratch state's context.
static void fill_context(jass_state_t *scratch, const jass_state_t *state, const jass_triggercall_t *call,
                         void *player) {
  jass_context_t *c = &scratch->context;
  put_event(c, call, player);
  c->timer = currenttimer;
  c->region = call->region ? call->region : state->context.region;
}

static int evaluate_conditions(jass_state_t *state, const jass_triggercall_t *call) {
  if (!state || !call->trigger) return 0;
  jass_state_t *scratch = nullptr;
  void *player = call_player(call);
  int holds = 1;
  // Flat code that reaches no native leaves its scratch as it found it (its
  // stack emptied again), so the next condition may start in it as it is.
  bool untouched = false;
  for (jass_triggerfunc_t *node = call->trigger->conditions; node;) {
    if (!node->function) {
      node = node->next;
      continue;
    }
    if (__builtin_expect(!untouched, 1) || scratch->count || scratch->framebase != &scratch->stack[0]) {
      scratch = scratch_copy(state, scratch);
      if (!scratch) return 0;
      fill_context(scratch, state, call, player);
    }
    // Those from here that flat code runs are taken in one go.
    jass_function_t *row[8];
    uint32_t n = 0;
    for (jass_triggerfunc_t *m = node; m && n < 8; m = m->next)
      if (m->function) row[n++] = m->function;
    int truth;
    uint32_t decided = jass_flat_conditions(scratch, row, n, &truth);
    untouched = decided != 0;
    if (untouched) {
      for (; decided; node = node->next) decided -= node->function != nullptr;
    } else {
      int results = scratch_call(scratch, node->function, call->unit);
      truth = results == 1 && jass_toboolean(scratch, -1);
      jass_dropto(scratch, 0);
      node = node->next;
    }
    if (!truth) {
      holds = 0;
      break;
    }
  }
  jass_freestatecopy(scratch);
  return holds;
}

static void start_actions(jass_state_t *state, const jass_triggercall_t *call, int run_now) {
  jass_state_t *root = jass_root(state);
  if (!root || !call->trigger) return;
  void *player = call_player(call);
  jass_var_t *loopvar = jass_loopindexglobal(root);
  jass_coroutine_t *first = nullptr, *last = nullptr;
  for (jass_triggerfunc_t *node = call->trigger->actions; node; node = node->next) {
    jass_context_t c;
    memset(&c, 0, sizeof(c));
    put_event(&c, call, player);
    c.timer = call->timer;
    c.region = call->region;
    c.timerserial = call->timer ? ((const jass_timer_t *)call->timer)->serial : 0;
    c.timercheck = call->timercheck;
    c.function = node->function;
    // Ahead of any action queued here, one that cannot wait runs now.
    if (run_now && !first && jass_run_quiet_action(state, &c, loopvar)) continue;
    jass_coroutine_t *thread = jass_startcoroutine(state, &c);
    if (!thread) continue;
    if (loopvar) {
      thread->savedloopindex = *(const int32_t *)loopvar->value.data;
      thread->hassaved = 1;
    }
    if (!first) first = thread;
    last = thread;
  }
  if (!run_now || !first) return;
  for (jass_coroutine_t *thread = first; thread; thread = thread->next) {
    jass_resume(state, thread);
    if (thread == last) break;
  }
}

static int fire(jass_state_t *state, const jass_triggercall_t *call) {
  if (!state || !call->trigger || call->trigger->disabled) return 0;
  if (!evaluate_conditions(state, call)) return 0;
  start_actions(state, call, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Firing

int jass_calltriggerwithvalue(jass_state_t *state, jass_trigger_t *trigger, void *unit, void *unit2, uint32_t value) {
  jass_triggercall_t call;
  memset(&call, 0, sizeof(call));
  call.trigger = trigger;
  call.unit = unit;
  call.unit2 = unit2;
  call.value = value;
  return fire(state, &call);
}

int jass_calltrigger(jass_state_t *state, jass_trigger_t *trigger, void *unit, void *unit2) {
  return jass_calltriggerwithvalue(state, trigger, unit, unit2, 0);
}

int jass_calltriggerwithtimer(jass_state_t *state, jass_trigger_t *trigger, void *timer) {
  jass_triggercall_t call;
  memset(&call, 0, sizeof(call));
  call.trigger = trigger;
  call.timer = timer;
  call.timercheck = 1;
  // Restored, not cleared: a timer call made from inside another keeps the
  // outer timer for the rest of the outer one.
  void *outer = currenttimer;
  currenttimer = timer;
  int fired = fire(state, &call);
  currenttimer = outer;
  return fired;
}

int jass_calltriggerevent(jass_state_t *state, jass_trigger_t *trigger, const jass_event_t *event) {
  if (!event) return 0;
  jass_triggercall_t call;
  memset(&call, 0, sizeof(call));
  call.trigger = trigger;
  call.unit = event->unit;
  call.unit2 = event->unit2;
  call.unit3 = event->unit3;
  call.eventint = event->eventint;
  call.value = event->value;
  call.eventid = event->id;
  memcpy(call.eventdata, event->data, 8);
  if (event->playerslot) {
    // The host's record is not trusted to index its own player table.
    if (event->playerslot > JASS_LANES) {
      fprintf(stderr, "JASS: event %u names player slot %u; not fired\n", event->id, event->playerslot - 1);
      return 0;
    }
    if (jass_host.PlayerBySlot) call.player = jass_host.PlayerBySlot(event->playerslot - 1);
  }
  if (event->hasextra) {
    call.extra = event->extra;
    call.hasextra = 1;
  }
  if (event->id == 5 || event->id == 6) {
    if (!event->source) {
      fprintf(stderr, "JASS: region event %u has no source; not fired\n", event->id);
      return 0;
    }
    memcpy(&call.region, (const uint8_t *)event->source + 48, sizeof(void *));
  }
  return fire(state, &call);
}

void jass_executetrigger(jass_state_t *state, jass_trigger_t *trigger, void *unit) {
  if (!state || !trigger) return;
  jass_triggercall_t call;
  memset(&call, 0, sizeof(call));
  call.trigger = trigger;
  call.unit = unit;
  start_actions(state, &call, 1);
}

int jass_evaluatetrigger(jass_state_t *state, jass_trigger_t *trigger, void *unit) {
  jass_triggercall_t call;
  memset(&call, 0, sizeof(call));
  call.trigger = trigger;
  call.unit = unit;
  return evaluate_conditions(state, &call);
}

// ---------------------------------------------------------------------------
// Boolean expressions and per-player evaluations

jass_function_t *jass_makeboolexpr(int op, jass_function_t *left, jass_function_t *right) {
  auto *record = (boolexpr_record *)jass_alloc(sizeof(boolexpr_record));
  if (!record) return nullptr;
  record->function.name = "boolexpr";
  record->function.isnative = 1;
  record->function.native = jass_boolexpr_native;
  record->op = op;
  record->left = left;
  record->right = right;
  return &record->function;
}

int jass_boolexpr_native(jass_state_t *state, const char *) {
  jass_value_t *self = state->framebase;
  auto *record = self && self->data ? (const boolexpr_record *)self->data : nullptr;
  if (!record || record->function.native != jass_boolexpr_native) return jass_pushboolean(state, 0);
  const jass_context_t *c = &state->context;
  void *unit = c->filterunit ? c->filterunit : c->unit;
  int truth;
  if (record->op == '&')
    truth = jass_evaluateboolexpr(state, record->left, unit) && jass_evaluateboolexpr(state, record->right, unit);
  else if (record->op == '|')
    truth = jass_evaluateboolexpr(state, record->left, unit) || jass_evaluateboolexpr(state, record->right, unit);
  else
    truth = !jass_evaluateboolexpr(state, record->left, unit);
  return jass_pushboolean(state, truth);
}

int jass_evaluateboolexpr(jass_state_t *state, jass_function_t *function, void *unit) {
  if (!function) return 1;
  if (!state) return 0;
  jass_state_t *scratch = scratch_copy(state);
  if (!scratch) return 0;
  scratch->context.filterunit = unit;
  if (!scratch->context.unit) scratch->context.unit = unit;
  int results = scratch_call(scratch, function, unit);
  int truth = results == 1 && jass_toboolean(scratch, -1);
  jass_dropto(scratch, 0);
  jass_freestatecopy(scratch);
  return truth;
}

int jass_evaluateplayerexpr(jass_state_t *state, jass_function_t *function, void *player) {
  if (!function) return 1;
  if (!state) return 0;
  jass_state_t *scratch = scratch_copy(state);
  if (!scratch) return 0;
  scratch->context.player = player;
  int results = scratch_call(scratch, function, currentunit);
  int truth = results == 1 && jass_toboolean(scratch, -1);
  jass_dropto(scratch, 0);
  jass_freestatecopy(scratch);
  return truth;
}

int jass_evaluateplayerinteger(jass_state_t *state, jass_function_t *function, void *player, int32_t *out) {
  if (out) *out = 0;
  if (!function || !state) return 0;
  jass_state_t *scratch = scratch_copy(state);
  if (!scratch) return 0;
  scratch->context.player = player;
  int results = scratch_call(scratch, function, currentunit);
  int ok = 0;
  if (results == 1) {
    jass_value_t *v = &scratch->stack[0];
    if (v->type && !v->lanes && jass_basetype(v->type) == JT_INTEGER) {
      if (out) *out = v->data ? *(const int32_t *)v->data : 0;
      ok = 1;
    }
  }
  jass_dropto(scratch, 0);
  jass_freestatecopy(scratch);
  return ok;
}
