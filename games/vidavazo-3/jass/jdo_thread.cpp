// Script threads: code that may wait on the host's clock. A thread keeps an
// explicit stack of frames (calls, blocks, loops, if statements waiting for a
// function's answer) so it can stop between statements anywhere in a call
// chain; statements and expressions are still run by the tree evaluator.
#include <stdio.h>
#include <string.h>

#include "jdo_prep.h"

enum { FRAME_CALL = 0, FRAME_BLOCK = 1, FRAME_LOOP = 2, FRAME_IFWAIT = 3 };

// Resumes nested inside natives (a trigger executed from an action that
// executes it again) each take a new thread; past this depth the chain is
// ended rather than growing without bound.
static const int JASS_THREAD_NESTING = 64;
static int resume_depth;
static int walking_queue;

int jass_queue_busy(void) { return resume_depth || walking_queue; }

static uint32_t clock_now() { return jass_host.Now ? jass_host.Now() : 0; }

static const char *const ai_calls[] = {"CampaignAI",    "WaitForSignal",  "CommonSuicideOnPlayer", "SuicideOnPlayer",
                                       "SuicideUnits",  "InitAssaultGroup", "FormGroup",           "PrepSuicideOnPlayer",
                                       nullptr};
static const char *const ai_returns[] = {"main", "CampaignAI", "WaitForSignal", "SuicideOnPlayer", "SuicideUnits",
                                         nullptr};
// The function whose return the trace tells true or false.
static const char *const answer_traced = "PrepSuicideOnPlayer";

static int named(const char *const *list, const char *name) {
  if (!name) return 0;
  for (int i = 0; list[i]; i++)
    if (!strcmp(list[i], name)) return 1;
  return 0;
}

// The global's record, looked up again only when the root declared
// something: every start and resume of a thread asks for it. (A stamp is
// never given twice, and a root that declared nothing has no globals.)
static jass_var_t *loopindex_record(jass_state_t *root) {
  static const jass_state_t *seen_root;
  static uint32_t seen_stamp;
  static jass_var_t *seen;
  if (root != seen_root || root->declstamp != seen_stamp) {
    seen = jass_findglobal(root, "bj_forLoopAIndex");
    seen_root = root;
    seen_stamp = root->declstamp;
  }
  return seen;
}

jass_var_t *jass_loopindexglobal(jass_state_t *root) {
  jass_var_t *var = loopindex_record(root);
  if (!var || !var->value.data || var->value.lanes || !var->value.type) return nullptr;
  return jass_basetype(var->value.type) == JT_INTEGER ? var : nullptr;
}

static void set_loopindex(jass_state_t *root, int32_t value) {
  jass_var_t *var = loopindex_record(root);
  // Most threads leave it as they found it: nothing to put back.
  if (var && var->value.type == &jass_types[JT_INTEGER] && var->value.data && !var->value.lanes &&
      *(const int32_t *)var->value.data == value)
    return;
  if (!var || !var->value.type || jass_basetype(var->value.type) != JT_INTEGER) return;
  if (!var->value.data || var->value.lanes) {
    jass_setnull(&var->value);
    var->value.data = jass_allocdata(root, 4);
    if (!var->value.data) return;
  }
  *(int32_t *)var->value.data = value;
}

jass_state_t *jass_threadstate(jass_state_t *root, const jass_context_t *context) {
  jass_state_t *copy = jass_newstatecopy();
  if (!copy) return nullptr;
  jass_copystate(copy, root);
  if (context)
    copy->context = *context;
  else
    memset(&copy->context, 0, sizeof(copy->context));
  copy->count = 0;
  copy->framebase = &copy->stack[0];
  copy->root = root;
  copy->queuehead = nullptr;
  copy->queuetail = nullptr;
  copy->running = nullptr;
  return copy;
}

// ---------------------------------------------------------------------------
// Frames

jass_frame_t *jass_innermost_call(jass_coroutine_t *thread) {
  for (jass_frame_t *frame = thread ? thread->frames : nullptr; frame; frame = frame->next)
    if (frame->kind == FRAME_CALL) return frame;
  return nullptr;
}

jass_frame_t *jass_thread_insert_frame(jass_coroutine_t *thread, jass_frame_t *base, uint32_t kind,
                                       jass_token_t *block, jass_token_t *position, uint32_t passes) {
  jass_frame_t **link = &thread->frames;
  while (*link && *link != base) link = &(*link)->next;
  jass_frame_t *frame = jass_newframe();
  if (!frame) {
    jass_rterror(thread->state, "out of memory");
    return nullptr;
  }
  frame->kind = kind;
  frame->block = block;
  frame->position = position;
  frame->passes = passes;
  frame->next = *link;
  *link = frame;
  return frame;
}

static jass_frame_t *push_frame(jass_coroutine_t *thread, uint32_t kind, jass_token_t *block) {
  return jass_thread_insert_frame(thread, thread->frames, kind, block, block, 0);
}

void jass_popframe(jass_coroutine_t *thread) {
  jass_frame_t *frame = thread->frames;
  if (!frame) return;
  thread->frames = frame->next;
  jass_state_t *state = thread->state;
  if (frame->locals) {
    for (uint32_t i = 0; i < state->count && i < JASS_STACK_SIZE; i++)
      if (state->stack[i].locals == frame->locals) state->stack[i].locals = nullptr;
    jass_freelocals(frame->locals);
  }
  // A function's results do not outlive its frame.
  if (frame->kind == FRAME_CALL) jass_dropto(state, 1);
  jass_freeframe(frame);
}

// Slot 0 sees the locals of the innermost call, and the root names its
// function, so the tree evaluator finds both as it would in a plain call.
void jass_thread_view(jass_coroutine_t *thread) {
  jass_state_t *state = thread->state;
  jass_frame_t *call = jass_innermost_call(thread);
  if (state->count) state->stack[0].locals = call ? call->locals : nullptr;
  state->root->currentfunction = call ? call->function : nullptr;
}

// Calls nest no deeper in a thread than on the value stack of a plain call,
// where each takes a slot.
// Call frames the running thread's code owes rather than holds
// (jass_thread_owe_test); none while another thread runs (resumecoroutine).
static uint32_t owed;

uint32_t jass_thread_calls(jass_coroutine_t *thread) {
  uint32_t calls = owed;
  for (jass_frame_t *frame = thread->frames; frame; frame = frame->next) calls += frame->kind == FRAME_CALL;
  return calls;
}

static void check_depth(jass_coroutine_t *thread) {
  if (jass_thread_calls(thread) >= JASS_STACK_SIZE) jass_rterror(thread->state, "stack overflow");
}

// A call frame for a script function whose arguments lie on the stack from
// `base`, which they leave.
static void bind_call(jass_coroutine_t *thread, jass_function_t *function, uint32_t base, uint8_t returnstoif) {
  jass_state_t *state = thread->state;
  uint32_t n = state->count - base;
  jass_frame_t *frame = push_frame(thread, FRAME_CALL, function->body);
  if (!frame) return;
  frame->function = function;
  frame->returnstoif = returnstoif;
  jass_prepared_run(state, function);
  // Linked as it grows: the frame owns every local made so far.
  jass_var_t **tail = &frame->locals;
  uint32_t k = 0;
  for (jass_param_t *p = function->params; p; p = p->next, k++) {
    jass_var_t *var = jass_newvar();  // kept for the next call once its frame goes
    if (!var) break;
    var->name = p->name;
    var->value.type = p->type;
    *tail = var;
    tail = &var->next;
    if (k < n) jass_take(state, &var->value, &state->stack[base + k]);
  }
  jass_dropto(state, base);
}

// The frame of an if whose test waits for a call's answer.
static jass_frame_t *push_ifwait(jass_coroutine_t *thread, jass_token_t *branch, uint8_t negated) {
  jass_frame_t *wait = push_frame(thread, FRAME_IFWAIT, nullptr);
  if (!wait) return nullptr;
  wait->block = branch;
  wait->position = nullptr;
  wait->negated = negated;
  return wait;
}

// A call's arguments evaluated now, from the place returned on.
static uint32_t push_arguments(jass_coroutine_t *thread, jass_token_t *args) {
  jass_state_t *state = thread->state;
  check_depth(thread);
  uint32_t base = state->count;
  for (jass_token_t *a = args; a; a = a->next) {
    uint32_t before = state->count;
    jass_dotoken(state, a);
    if (state->count == before) jass_pushnull(state);
  }
  return base;
}

// A call frame for a script function, its arguments evaluated now.
static void push_call(jass_coroutine_t *thread, jass_function_t *function, jass_token_t *args, uint8_t returnstoif) {
  bind_call(thread, function, push_arguments(thread, args), returnstoif);
}

void jass_misplaced_wait(jass_state_t *state, const jass_token_t *t) {
  jass_state_t *root = jass_root(state);
  jass_coroutine_t *thread = root->running;
  if (!thread || !thread->yielded) return;
  // The thread's own statements run in its state with slot 0 as the frame;
  // anything else is a function called from an expression (or a native).
  bool own = state == thread->state && state->framebase == &state->stack[0];
  uint32_t line = t ? t->line : 0;
  // A player's lane is current only under a branch run once per player:
  // that is the reason, whatever called the function that waits.
  if (jass_current_lane() >= 0) {
    if (own)
      jass_rterrorf(state, "wait inside a per-player branch of %s at line %u: a thread waits for every player at once",
                    jass_errorfunctionname(state), line);
    jass_rterrorf(state, "wait inside %s at line %u, which was called from a per-player branch: a thread waits for "
                         "every player at once",
                  jass_errorfunctionname(state), line);
  }
  if (!own)
    jass_rterrorf(state, "wait inside %s at line %u, which was called from an expression: a thread waits only in "
                         "statements of its own",
                  jass_errorfunctionname(state), line);
}

static void complete_return(jass_coroutine_t *thread);

// Frames up to and including the nearest loop of the running call go; an
// exitwhen outside any loop ends the function, as it does in a plain call.
void jass_thread_exit_loop(jass_coroutine_t *thread) {
  while (jass_frame_t *frame = thread->frames) {
    if (frame->kind == FRAME_CALL) {
      complete_return(thread);
      return;
    }
    uint32_t kind = frame->kind;
    jass_popframe(thread);
    if (kind == FRAME_LOOP) return;
  }
}

static void complete_return(jass_coroutine_t *thread) {
  jass_state_t *state = thread->state;
  while (thread->frames && thread->frames->kind != FRAME_CALL) jass_popframe(thread);
  jass_frame_t *call = thread->frames;
  if (!call) return;
  if (call->returnstoif && call->next && call->next->kind == FRAME_IFWAIT && state->count > 1)
    call->next->truthmask = jass_truthmask(state, &state->stack[state->count - 1]);
  if (jass_host.AiTrace && call->function && named(ai_returns, call->function->name))
    jass_host.AiTrace(state, thread, call->function->name, "return");
  jass_popframe(thread);
}

// A per-player branch runs through the tree evaluator, which marks a return
// or an exitwhen in slot 0; the frames carry them out.
int jass_thread_after_tree(jass_coroutine_t *thread) {
  jass_state_t *state = thread->state;
  if (!state->count) return 0;
  jass_value_t *slot = &state->stack[0];
  if (slot->mustreturn) {
    slot->mustreturn = 0;
    slot->returnmark = -1;
    slot->exit = 0;
    complete_return(thread);
    return 1;
  }
  if (slot->exit) {
    slot->exit = 0;
    jass_thread_exit_loop(thread);
    return 1;
  }
  return 0;
}

// A mask over the live lanes only: all of them true is a full mask.
static uint32_t effective_mask(uint32_t mask, uint8_t negated) {
  if (negated) mask = mask == JASS_LANE_MASK ? 0 : mask == 0 ? JASS_LANE_MASK : ~mask & JASS_LANE_MASK;
  if (mask == 0 || mask == JASS_LANE_MASK) return mask;
  uint32_t live = 0;
  for (int i = 0; i < JASS_LANES; i++)
    if (jass_lane_live(i)) live |= 1u << i;
  mask &= live;
  if (live && mask == live) return JASS_LANE_MASK;
  return mask;
}

// The script function a branch's condition calls at its top (under one
// "not" at most), which may sleep; NULL for any other condition.
// (Inlined: it stands on every test's road.)
__attribute__((always_inline)) static inline jass_function_t *waiting_condition(jass_state_t *state, jass_token_t *b,
                                                                               uint8_t *negated, jass_token_t **args) {
  jass_token_t *c = b->condition;
  jass_token_t *call = c;
  *negated = 0;
  if (c->kind == CALL && c->text && !strcmp(c->text, "__not") && c->args && !c->args->next) {
    call = c->args;
    *negated = 1;
  }
  if (call->kind != CALL || !call->text) return nullptr;
  jass_function_t *function = jass_findfunction(state, call->text);
  if (!function || function->isnative) return nullptr;
  *args = call->args;
  return function;
}

// The returns traced, by name, and the one whose answer is.
int jass_thread_traces_return(const char *name) {
  return jass_host.AiTrace && name && (named(ai_returns, name) || !strcmp(name, answer_traced));
}

int jass_thread_traces_call(const char *name) { return jass_host.AiTrace && name && named(ai_calls, name); }

int jass_thread_if_waits(jass_state_t *state, jass_token_t *branch) {
  uint8_t negated;
  jass_token_t *args;
  return branch->condition && waiting_condition(state, branch, &negated, &args);
}

int jass_thread_push_block(jass_coroutine_t *thread, jass_token_t *body) {
  return body && push_frame(thread, FRAME_BLOCK, body);
}

void jass_thread_schedule_if(jass_coroutine_t *thread, jass_token_t *branch) {
  jass_state_t *state = thread->state;
  for (jass_token_t *b = branch; b; b = b->else_) {
    if (!b->condition) {
      if (b->body) push_frame(thread, FRAME_BLOCK, b->body);
      return;
    }
    uint8_t negated;
    jass_token_t *args = nullptr;
    if (jass_function_t *function = waiting_condition(state, b, &negated, &args)) {
      // The function may sleep: its answer decides the branch when it returns.
      jass_frame_t *wait = push_ifwait(thread, b, negated);
      if (!wait) return;
      uint32_t base = push_arguments(thread, args);
      // One whose code reaches no native answers at once; then its frame's
      // step is taken here.
      int truth = thread->frames == wait ? jass_thread_test_in_place(thread, function, base) : -1;
      if (truth < 0) {
        bind_call(thread, function, base, 1);
        return;
      }
      jass_popframe(thread);
      jass_thread_view(thread);
      if (effective_mask(truth ? JASS_LANE_MASK : 0, negated) == 0) continue;
      if (b->body) push_frame(thread, FRAME_BLOCK, b->body);
      return;
    }
    uint32_t mask;
    if (!jass_thread_mask(thread, b, &mask)) {
      uint32_t base = state->count;
      jass_evaltop(state, b->condition);
      mask = jass_truthmask(state, &state->stack[state->count - 1]);
      jass_dropto(state, base);
    }
    if (mask == JASS_LANE_MASK) {
      if (b->body) push_frame(thread, FRAME_BLOCK, b->body);
      return;
    }
    if (mask != 0) {
      jass_runperplayerif(state, b, mask);
      return;
    }
  }
}

static void take_ifwait(jass_coroutine_t *thread) {
  jass_frame_t *frame = thread->frames;
  uint32_t mask = effective_mask(frame->truthmask, frame->negated);
  jass_token_t *branch = frame->block;
  jass_popframe(thread);
  jass_thread_view(thread);
  if (!branch) return;
  if (mask == JASS_LANE_MASK) {
    if (branch->body) push_frame(thread, FRAME_BLOCK, branch->body);
  } else if (mask == 0) {
    jass_thread_schedule_if(thread, branch->else_);
  } else {
    jass_runperplayerif(thread->state, branch, mask);
  }
}

static void run_statement(jass_coroutine_t *thread, jass_frame_t *frame, jass_token_t *t) {
  jass_state_t *state = thread->state;
  switch (t->kind) {
    case VARDECL: {
      // Every frame stack has a call at its bottom, so there is an owner.
      jass_frame_t *owner = jass_innermost_call(thread);
      if (owner && !jass_thread_statement(thread, t)) jass_makevar(state, t, &owner->locals);
      jass_thread_view(thread);
      break;
    }
    case CALL: {
      if (jass_host.AiTrace && named(ai_calls, t->text)) jass_host.AiTrace(state, thread, t->text, "call");
      jass_function_t *function = t->text ? jass_findfunction(state, t->text) : nullptr;
      // One that reaches no native runs whole as flat code where it can.
      if (function && !function->isnative) {
        if (!jass_thread_loop(thread, t)) push_call(thread, function, t->args, 0);
      }
      else if (function && !function->native)
        jass_missingcall(state, "unimplemented native", t->text);
      else if (!jass_thread_statement(thread, t))
        eval_CALL(state, t);
      break;
    }
    case IF:
      jass_thread_schedule_if(thread, t);
      break;
    case LOOP:
      // A loop nothing in which can wait runs whole; any other gets a frame.
      if (!jass_thread_loop(thread, t) && !jass_thread_run_loop(thread, t)) push_frame(thread, FRAME_LOOP, t->body);
      break;
    case EXITWHEN: {
      if (int fast = jass_thread_statement(thread, t)) {
        if (fast == 2) jass_thread_exit_loop(thread);
        break;
      }
      uint32_t base = state->count;
      jass_dotoken(state, t->condition);
      int truth = state->count > base ? jass_toboolean(state, -1) : 0;
      jass_dropto(state, base);
      if (truth) jass_thread_exit_loop(thread);
      break;
    }
    case RETURN: {
      frame->position = nullptr;
      jass_frame_t *call = jass_innermost_call(thread);
      uint32_t base = state->count;
      if (t->body && !jass_thread_statement(thread, t)) jass_doreturn(state, t->body, call ? call->function : nullptr);
      jass_frame_t *top = thread->frames;
      if (jass_host.AiTrace && top && top->kind == FRAME_CALL && top->function && top->function->name &&
          !strcmp(top->function->name, answer_traced)) {
        int truth = t->body && state->count > base && jass_toboolean(state, -1);
        jass_host.AiTrace(state, thread, top->function->name, truth ? "return_true" : "return_false");
      }
      complete_return(thread);
      break;
    }
    case SET:
      if (!jass_thread_statement(thread, t)) eval_SET(state, t);
      break;
    default:
      fprintf(stderr, "Can't evaluate token of type %d\n", (int)t->kind);
      break;
  }
}

// Steps until the thread waits, ends, or has `until` on top.
static void run_frames(jass_coroutine_t *thread, const jass_frame_t *until) {
  jass_state_t *state = thread->state;
  for (jass_frame_t *frame; (frame = thread->frames) && frame != until;) {
    // Runs of statements prepared code takes whole go there first.
    int ran = jass_thread_steps(thread);
    if (ran == 2) break;
    if (ran == 1) continue;
    frame = thread->frames;
    if (frame->kind == FRAME_IFWAIT) {
      // The step taking a test's answer is still the tested function's.
      jass_work(state, 1);
      state->framebase = &state->stack[0];
      take_ifwait(thread);
    } else {
      // Any other is its own function's, whatever returned just before it.
      jass_thread_view(thread);
      jass_work(state, 1);
      state->framebase = &state->stack[0];
      if (!frame->position) {
        if (frame->kind == FRAME_LOOP) {
          frame->position = frame->block;
          if (++frame->passes > JASS_LOOP_LIMIT - 1)
            jass_rterrorf(state, "loop iteration limit reached in %s; thread ended like retail's op limit",
                          jass_errorfunctionname(state));
        } else {
          jass_popframe(thread);
        }
        continue;
      }
      jass_token_t *t = frame->position;
      frame->position = t->next;
      // Debug statements are for the editor's test runs; threads skip them.
      if (t->flags & TOKEN_DEBUG) continue;
      run_statement(thread, frame, t);
    }
    jass_thread_after_tree(thread);
    if (thread->yielded) break;
  }
}

int jass_thread_enter_call(jass_coroutine_t *thread, jass_function_t *function) {
  check_depth(thread);
  jass_frame_t *frame = push_frame(thread, FRAME_CALL, function->body);
  if (!frame) return 0;
  frame->function = function;
  frame->returnstoif = 1;
  jass_thread_view(thread);
  return 1;
}

void jass_thread_leave_call(jass_coroutine_t *thread) {
  jass_popframe(thread);
  jass_work(thread->state, 1);
  thread->state->framebase = &thread->state->stack[0];
  jass_thread_view(thread);
}

uint64_t jass_thread_tests_stepped;

uint32_t jass_thread_owe_test(jass_coroutine_t *thread) {
  check_depth(thread);
  jass_thread_tests_stepped++;
  return owed++;
}

void jass_thread_repay_test(uint32_t before) { owed = before; }

jass_frame_t *jass_thread_place_test(jass_coroutine_t *thread, jass_frame_t *below, jass_token_t *branch,
                                     jass_function_t *function, uint8_t negated) {
  jass_frame_t *wait = jass_newframe(), *call = wait ? jass_newframe() : nullptr;
  if (!call) {
    if (wait) jass_freeframe(wait);
    return nullptr;
  }
  jass_frame_t **link = &thread->frames;
  while (*link && *link != below) link = &(*link)->next;
  wait->kind = FRAME_IFWAIT;
  wait->block = branch;
  wait->negated = negated;
  call->kind = FRAME_CALL;
  call->block = call->position = function->body;
  call->function = function;
  call->returnstoif = 1;
  wait->next = *link;
  call->next = wait;
  *link = call;
  return call;
}

void jass_thread_answered_test(jass_coroutine_t *thread) {
  jass_state_t *state = thread->state;
  jass_dropto(state, 1);  // as the call frame's end drops its results
  jass_work(state, 1);
  state->framebase = &state->stack[0];
}

void jass_thread_complete_return(jass_coroutine_t *thread) { complete_return(thread); }

void jass_thread_bind_test(jass_coroutine_t *thread, jass_frame_t *below, jass_token_t *branch, uint32_t base) {
  jass_state_t *state = thread->state;
  uint8_t negated;
  jass_token_t *args = nullptr;
  jass_function_t *function = waiting_condition(state, branch, &negated, &args);
  jass_frame_t *wait = function ? jass_thread_insert_frame(thread, below, FRAME_IFWAIT, nullptr, nullptr, 0) : nullptr;
  if (!wait) {
    jass_dropto(state, base);
    return;
  }
  wait->block = branch;
  wait->negated = negated;
  bind_call(thread, function, base, 1);
}

void jass_thread_end_call(jass_coroutine_t *thread) {
  jass_popframe(thread);
  thread->state->framebase = &thread->state->stack[0];
  jass_thread_view(thread);
}

void jass_thread_show_call(jass_coroutine_t *thread, jass_function_t *function) {
  jass_frame_t *frame = thread ? jass_newframe() : nullptr;
  if (!frame) return;
  frame->kind = FRAME_CALL;
  frame->block = frame->position = function->body;
  frame->function = function;
  frame->returnstoif = 1;
  frame->next = thread->frames;
  thread->frames = frame;
}

int jass_thread_framed_test(jass_coroutine_t *thread, jass_token_t *branch, uint32_t base, int *truth) {
  jass_state_t *state = thread->state;
  uint8_t negated;
  jass_token_t *args = nullptr;
  jass_function_t *function = waiting_condition(state, branch, &negated, &args);
  jass_frame_t *wait = function ? push_ifwait(thread, branch, negated) : nullptr;
  if (!wait) {
    jass_dropto(state, base);
    return 0;
  }
  check_depth(thread);
  bind_call(thread, function, base, 1);
  run_frames(thread, wait);
  if (thread->frames != wait || thread->yielded) return 0;
  // An answer that differs between players is the interpreter's to take.
  uint32_t mask = effective_mask(wait->truthmask, wait->negated);
  if (mask != 0 && mask != JASS_LANE_MASK) return 0;
  // The step that takes the answer, as the loop above takes it.
  jass_work(state, 1);
  state->framebase = &state->stack[0];
  jass_popframe(thread);
  jass_thread_view(thread);
  jass_thread_after_tree(thread);
  *truth = mask != 0;
  return 1;
}

// A call statement of a script function whose arguments lie on the stack
// from `base`, run as the interpreter's step of it runs it, until it has
// returned; 0 where it waited or left frames of its own, which the thread
// goes on from.
int jass_thread_framed_call(jass_coroutine_t *thread, jass_function_t *function, uint32_t base) {
  jass_frame_t *below = thread->frames;
  check_depth(thread);
  bind_call(thread, function, base, 0);
  run_frames(thread, below);
  if (thread->frames != below || thread->yielded) return 0;
  jass_thread_view(thread);
  thread->state->framebase = &thread->state->stack[0];
  return 1;
}

// Runs the thread until it sleeps, finishes or fails; `entry` is its entry
// function's quiet code where the caller found it already.
static void resumecoroutine(jass_coroutine_t *thread, jass_flat *entry) {
  jass_state_t *state = thread->state;
  if (state->count == 0) {
    jass_value_t *slot = &state->stack[0];
    memset(slot, 0, sizeof(*slot));
    slot->type = &jass_types[JT_CODE];
    slot->data = state->context.function;
    slot->returnmark = -1;
    state->count = 1;
  }
  state->framebase = &state->stack[0];
  state->stack[0].perplayer = jass_current_lane() >= 0;
  jass_coroutine_t *volatile self = thread;
  const uint32_t outer = owed;  // (those of the thread that resumed this one)
  owed = 0;
  self->protected_ = 1;
  if (setjmp(self->jump) != 0) {
    self->protected_ = 0;
    self->done = 1;
    self->state->framebase = &self->state->stack[0];
    owed = outer;
    return;
  }
  thread->yielded = 0;
  // A fresh thread whose function cannot wait runs it whole as flat code.
  if (!jass_thread_entry(thread, entry)) run_frames(thread, nullptr);
  owed = outer;
  thread->protected_ = 0;
  if (!thread->frames && !thread->yielded) thread->done = 1;
  // The pass limit stops loops that never give the game a turn: a loop
  // that waits counts its passes from its last wait.
  if (thread->yielded)
    for (jass_frame_t *frame = thread->frames; frame; frame = frame->next)
      if (frame->kind == FRAME_LOOP) frame->passes = 0;
}

static const char *frame_name(jass_coroutine_t *thread) {
  jass_frame_t *call = jass_innermost_call(thread);
  return call && call->function ? call->function->name : nullptr;
}

static void trace(jass_state_t *root, jass_coroutine_t *thread, const char *word, uint32_t now) {
  if (jass_host.TraceCoroutine)
    jass_host.TraceCoroutine(root, thread, thread->state->context.trigger, frame_name(thread), word, now, thread->wake,
                             thread->yielded, thread->done);
}

// ---------------------------------------------------------------------------
// The interface

// A new thread's state and entry frame from the context; false (the error
// recorded) when memory runs out.
__attribute__((always_inline)) static inline bool set_up(jass_state_t *state, jass_state_t *root,
                                                         jass_coroutine_t *thread, const jass_context_t *context) {
  jass_state_t *copy = jass_threadstate(root, context);
  if (!copy) {
    jass_record_error(root, "out of memory");
    return false;
  }
  jass_context_t *c = &copy->context;
  if (!c->player) c->player = state->context.player;
  if (!c->currentplayer) c->currentplayer = currentplayer;
  if (!c->unit) c->unit = currentunit;
  if (!c->enumunit) c->enumunit = currentenumunit;
  if (!c->region) c->region = state->context.region;
  thread->state = copy;
  thread->wake = clock_now();
  if (!c->function) return true;
  jass_frame_t *frame = jass_newframe();
  if (!frame) {
    jass_freestatecopy(copy);
    thread->state = nullptr;
    jass_record_error(root, "out of memory");
    return false;
  }
  frame->kind = FRAME_CALL;
  frame->function = c->function;
  frame->block = c->function->body;
  frame->position = c->function->body;
  thread->frames = frame;
  return true;
}

// A thread takes its turn after those queued already.
static void enqueue(jass_state_t *root, jass_coroutine_t *thread) {
  if (root->queuetail)
    root->queuetail->next = thread;
  else
    root->queuehead = thread;
  root->queuetail = thread;
}

jass_coroutine_t *jass_startcoroutine(jass_state_t *state, const jass_context_t *context) {
  jass_state_t *root = jass_root(state);
  if (!root || !context) return nullptr;
  jass_coroutine_t *thread = jass_newthread();
  if (!thread) {
    jass_record_error(root, "out of memory");
    return nullptr;
  }
  if (!set_up(state, root, thread, context)) {
    jass_freethreadrecord(thread);
    return nullptr;
  }
  if (context->function) jass_prepared_run(thread->state, context->function);
  enqueue(root, thread);
  return thread;
}

// The caller's context with the named function as entry; false (reported)
// when no such function exists.
static bool context_for(jass_state_t *state, const char *name, jass_context_t *context) {
  jass_state_t *root = jass_root(state);
  if (!root) return false;
  jass_function_t *function = jass_findfunction(root, name);
  if (!function) {
    jass_missingcall(state, "unknown function", name);
    return false;
  }
  *context = state->context;
  context->function = function;
  return true;
}

jass_coroutine_t *jass_startcoroutinebyname(jass_state_t *state, const char *name) {
  jass_context_t context;
  if (!context_for(state, name, &context)) return nullptr;
  return jass_startcoroutine(state, &context);
}

jass_coroutine_t *jass_startcoroutinebynameforplayer(jass_state_t *state, const char *name, void *player) {
  jass_context_t context;
  if (!context_for(state, name, &context)) return nullptr;
  context.player = player;
  return jass_startcoroutine(state, &context);
}

int jass_callcoroutinebyname(jass_state_t *state, const char *name) {
  jass_state_t *root = jass_root(state);
  if (!root || !root->running) return 0;
  jass_function_t *function = jass_findfunction(root, name);
  if (!function || function->isnative) return 0;
  jass_coroutine_t *thread = root->running;
  uint32_t calls = 0;
  for (jass_frame_t *f = thread->frames; f; f = f->next) calls += f->kind == FRAME_CALL;
  if (calls >= JASS_STACK_SIZE) return 0;
  auto *frame = (jass_frame_t *)jass_alloc(sizeof(jass_frame_t));
  if (!frame) return 0;
  frame->kind = FRAME_CALL;
  frame->function = function;
  frame->block = function->body;
  frame->position = function->body;
  jass_prepared_run(thread->state, function);
  jass_var_t **tail = &frame->locals;
  for (jass_param_t *p = function->params; p; p = p->next) {
    auto *var = (jass_var_t *)jass_alloc(sizeof(jass_var_t));
    if (!var) break;
    var->name = p->name;
    var->value.type = p->type;
    *tail = var;
    tail = &var->next;
  }
  frame->next = thread->frames;
  thread->frames = frame;
  return 1;
}

void jass_sleep(jass_state_t *state, uint32_t ms) {
  jass_state_t *root = jass_root(state);
  if (!root) return;
  // A condition runs to its answer at once: nothing could wait for it.
  if (!root->running && jass_in_condition())
    jass_rterrorf(state, "wait inside %s, which was called as a condition: a condition cannot wait",
                  jass_errorfunctionname(state));
  if (!root->running) return;
  root->running->wake = clock_now() + ms;
  root->running->yielded = 1;
}

// Runs a thread whose turn it is, in its own context, then gives the caller
// back its own.
__attribute__((always_inline)) static inline void run_thread(jass_state_t *root, jass_coroutine_t *thread,
                                                             uint32_t now, int use_saved, jass_var_t *loopvar,
                                                             jass_flat *entry) {
  jass_context_t *context = &thread->state->context;
  jass_coroutine_t *outer = root->running;
  const char *native = root->currentnative;
  jass_function_t *function = root->currentfunction;
  int outermost = !outer && !root->protected_;
  char *guard = nullptr;
  if (outermost) {
    jass_guard_enter(&guard);
    root->work = 0;
  }
  void *player = currentplayer, *unit = currentunit, *enumunit = currentenumunit;
  root->running = thread;
  currentplayer = context->currentplayer;
  currentunit = context->unit;
  currentenumunit = context->enumunit;
  int32_t outer_index = 0;
  if (use_saved) {
    outer_index = *(const int32_t *)loopvar->value.data;
    if (thread->savedloopindex != outer_index) set_loopindex(root, thread->savedloopindex);
  }
  trace(root, thread, "resume", now);
  resume_depth++;
  resumecoroutine(thread, entry);
  resume_depth--;
  if (thread->yielded) {
    if (jass_var_t *index = jass_loopindexglobal(root)) {
      thread->savedloopindex = *(const int32_t *)index->value.data;
      thread->hassaved = 1;
    }
  }
  trace(root, thread, thread->done ? "done" : thread->yielded ? "yield" : "return", clock_now());
  currentplayer = player;
  currentunit = unit;
  currentenumunit = enumunit;
  root->running = outer;
  root->currentnative = native;
  root->currentfunction = function;
  if (use_saved) set_loopindex(root, outer_index);
  if (thread->done) jass_dropthreadstate(thread);
  if (outermost) {
    jass_guard_leave(guard);
    if (!guard) jass_prep_idle(root);
    jass_release_small_blocks();
  }
}

int jass_resume(jass_state_t *state, jass_coroutine_t *thread) {
  jass_state_t *root = jass_root(state);
  if (!root || !thread) return 0;
  uint32_t now = clock_now();
  jass_var_t *loopvar = jass_loopindexglobal(root);
  int use_saved = thread->hassaved && loopvar;
  if (thread->done || thread->wake > now) return 0;
  if (thread->protected_) return 0;  // it is running further up this call chain
  if (resume_depth >= JASS_THREAD_NESTING) {
    thread->done = 1;
    jass_rterror(state, "script threads nested too deeply");
    return 0;
  }
  jass_context_t *context = &thread->state->context;
  if (context->timercheck) {
    context->timercheck = 0;
    if (jass_host.TimerValid && !jass_host.TimerValid(context->timer, context->timerserial)) {
      thread->done = 1;
      trace(root, thread, "done", now);
      jass_dropthreadstate(thread);
      return 0;
    }
  }
  run_thread(root, thread, now, use_saved, loopvar, nullptr);
  return 1;
}

// A trigger's action whose code reaches no native, executed from a running
// thread or a protected run: it runs at once as its queued thread would, but
// its record lives here, never in the queue, since nothing in it can wait or
// look at the thread. Actions started before it in the same call wait their
// turn in the queue, so the caller takes it only ahead of them.
uint64_t jass_quiet_actions_run;

int jass_run_quiet_action(jass_state_t *state, const jass_context_t *context, jass_var_t *loopvar) {
  jass_state_t *root = jass_root(state);
  // An outermost run starts the work count and the guard: the queue's road.
  if (!root || (!root->running && !root->protected_) || resume_depth >= JASS_THREAD_NESTING) return 0;
  jass_flat *code = jass_quiet_entry(root, context->function);
  if (!code) return 0;
  jass_coroutine_t thread;
  memset(&thread, 0, offsetof(jass_coroutine_t, jump));
  thread.protected_ = 0;
  if (!set_up(state, root, &thread, context)) return 1;  // as a thread that could not start
  if (loopvar) {
    thread.savedloopindex = *(const int32_t *)loopvar->value.data;
    thread.hassaved = 1;
  }
  jass_quiet_actions_run++;
  run_thread(root, &thread, clock_now(), loopvar != nullptr, loopvar, code);
  if (!thread.done) {
    // (Only a wait could leave it unfinished: the queue keeps it then.)
    jass_coroutine_t *kept = jass_newthread();
    if (!kept) {
      jass_dropthreadstate(&thread);
      jass_record_error(root, "out of memory");
      return 1;
    }
    *kept = thread;
    enqueue(root, kept);
  }
  return 1;
}

void jass_runevents(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  // Called from code a thread runs (a condition included), the queue is
  // being walked further up already and must not change under it.
  if (!root || root->running || resume_depth || walking_queue) return;
  walking_queue = 1;
  jass_coroutine_t *previous = nullptr;
  jass_coroutine_t *thread = root->queuehead;
  while (thread) {
    jass_resume(root, thread);
    jass_coroutine_t *next = thread->next;
    if (thread->done) {
      if (previous)
        previous->next = next;
      else
        root->queuehead = next;
      if (root->queuetail == thread) root->queuetail = previous;
      jass_freethread(thread);
    } else {
      previous = thread;
    }
    if (root->halt) break;
    thread = next;
  }
  walking_queue = 0;
  jass_trim_state_copies();
}

int jass_isrunning(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  return root && root->running != nullptr;
}

int jass_coroutinedone(const jass_coroutine_t *thread) { return thread ? thread->done : 1; }

void jass_haltevents(jass_state_t *state) {
  if (jass_state_t *root = jass_root(state)) root->halt = 1;
}
