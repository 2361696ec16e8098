// Event contexts and the trigger entry points. Contexts are read as they
// are; firing triggers and boolean expressions need script threads and are
// refused with a message until those exist.
#include <stdio.h>

#include "jdo_internal.h"

static void *currenttimer;

static void not_yet(const char *what) {
  static int said;
  if (said) return;
  said = 1;
  fprintf(stderr, "JASS: %s: triggers are not available yet\n", what);
}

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

int jass_calltriggerwithvalue(jass_state_t *, jass_trigger_t *, void *, void *, uint32_t) {
  not_yet("jass_calltriggerwithvalue");
  return 0;
}

int jass_calltrigger(jass_state_t *state, jass_trigger_t *trigger, void *unit, void *unit2) {
  return jass_calltriggerwithvalue(state, trigger, unit, unit2, 0);
}

int jass_calltriggerwithtimer(jass_state_t *, jass_trigger_t *, void *) {
  not_yet("jass_calltriggerwithtimer");
  return 0;
}

int jass_calltriggerevent(jass_state_t *, jass_trigger_t *, const jass_event_t *) {
  not_yet("jass_calltriggerevent");
  return 0;
}

void jass_executetrigger(jass_state_t *, jass_trigger_t *, void *) { not_yet("jass_executetrigger"); }

int jass_evaluatetrigger(jass_state_t *, jass_trigger_t *, void *) {
  not_yet("jass_evaluatetrigger");
  return 0;
}

jass_function_t *jass_makeboolexpr(int, jass_function_t *, jass_function_t *) {
  not_yet("jass_makeboolexpr");
  return nullptr;
}

int jass_evaluateboolexpr(jass_state_t *, jass_function_t *function, void *) {
  if (!function) return 1;
  not_yet("jass_evaluateboolexpr");
  return 0;
}

int jass_evaluateplayerexpr(jass_state_t *, jass_function_t *function, void *) {
  if (!function) return 1;
  not_yet("jass_evaluateplayerexpr");
  return 0;
}

int jass_evaluateplayerinteger(jass_state_t *, jass_function_t *, void *, int32_t *out) {
  if (out) *out = 0;
  not_yet("jass_evaluateplayerinteger");
  return 0;
}
