// Script threads. The queue, the running thread and the thread records are
// in place; the interpreter that runs a thread statement by statement across
// sleeps is not built yet, so starting a thread is refused with a message.
#include <stdio.h>

#include "jdo_internal.h"

static void not_yet(const char *what) {
  static int said;
  if (said) return;
  said = 1;
  fprintf(stderr, "JASS: %s: script threads are not available yet\n", what);
}

jass_coroutine_t *jass_startcoroutine(jass_state_t *, const jass_context_t *) {
  not_yet("jass_startcoroutine");
  return nullptr;
}

jass_coroutine_t *jass_startcoroutinebyname(jass_state_t *state, const char *name) {
  if (!jass_findfunction(jass_root(state), name)) {
    jass_missingcall(state, "unknown function", name);
    return nullptr;
  }
  not_yet("jass_startcoroutinebyname");
  return nullptr;
}

jass_coroutine_t *jass_startcoroutinebynameforplayer(jass_state_t *state, const char *name, void *) {
  return jass_startcoroutinebyname(state, name);
}

// Refused: no thread can be running yet.
int jass_callcoroutinebyname(jass_state_t *, const char *) { return 0; }

void jass_sleep(jass_state_t *state, uint32_t ms) {
  jass_state_t *root = jass_root(state);
  if (!root || !root->running) return;
  uint32_t now = jass_host.Now ? jass_host.Now() : 0;
  root->running->wake = now + ms;
  root->running->yielded = 1;
}

int jass_resume(jass_state_t *, jass_coroutine_t *thread) {
  if (!thread) return 0;
  not_yet("jass_resume");
  return 0;
}

void jass_runevents(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (root && root->queuehead) not_yet("jass_runevents");
}

int jass_isrunning(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  return root && root->running != nullptr;
}

int jass_coroutinedone(const jass_coroutine_t *thread) { return thread ? thread->done : 1; }

void jass_haltevents(jass_state_t *state) {
  if (jass_state_t *root = jass_root(state)) root->halt = 1;
}
