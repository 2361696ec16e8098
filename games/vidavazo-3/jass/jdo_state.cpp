// The host record, states and their lifetime, loading, the error flag and
// text, protected calls and the list of names called but missing.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_prep.h"

jass_host_t jass_host;

static void jass_default_error(const char *text) { fprintf(stderr, "JASS runtime error: %s\n", text); }

// Before the host is set, blocks still come from somewhere sane.
static void *fallback_alloc(uint32_t size) { return calloc(1, size ? size : 1); }
static void fallback_free(void *block) { free(block); }

void jass_sethost(const jass_host_t *host) {
  jass_release_small_blocks();  // back to the host that made them
  jass_release_state_copies();
  jass_forget_natives();
  if (host) {
    jass_host = *host;
  } else {
    memset(&jass_host, 0, sizeof(jass_host));
  }
  if (!jass_host.ReportError) jass_host.ReportError = jass_default_error;
  jass_forget_call_sites();
  jass_prep_generation++;  // names bound to natives may bind otherwise now
  jass_choose_evaluator();
}

void *jass_alloc(uint32_t size) {
  if (!jass_host.Alloc) return fallback_alloc(size);
  return jass_host.Alloc(size);
}

void jass_free(void *block) {
  if (!block) return;
  if (!jass_host.Free) {
    fallback_free(block);
    return;
  }
  jass_host.Free(block);
}

jass_state_t *jass_root(jass_state_t *state) {
  if (!state) return nullptr;
  return state->root ? state->root : state;
}

jass_state_t *jass_getroot(jass_state_t *state) { return jass_root(state); }

jass_state_t *jass_newstate(void) {
  auto *state = (jass_state_t *)jass_alloc(sizeof(jass_state_t));
  if (!state) return nullptr;
  state->root = state;
  state->framebase = &state->stack[0];
  return state;
}

// A state's name tables change only with a declaration, which gives it a
// stamp no other state has had: a block last filled with a copy at the same
// stamp (or never filled, at stamp 0, as a root that declared nothing) holds
// those tables already, and they are most of its bytes. The stack is not
// copied: a copy starts with none, and a push clears the slot it takes (as
// on the root, whose stack is never cleared), so no slot at or above the
// count is read.
void jass_copystate(jass_state_t *to, const jass_state_t *from) {
  auto span = [&](size_t start, size_t end) { memcpy((char *)to + start, (const char *)from + start, end - start); };
  if (to->declstamp != from->declstamp) {
    span(offsetof(jass_state_t, globalbuckets), offsetof(jass_state_t, types));
    span(offsetof(jass_state_t, functionbuckets), offsetof(jass_state_t, programs));
  }
  span(0, offsetof(jass_state_t, globalbuckets));
  span(offsetof(jass_state_t, types), offsetof(jass_state_t, functionbuckets));
  span(offsetof(jass_state_t, programs), offsetof(jass_state_t, stack));
  // The error text and jump point are only ever the root's: a copy's are
  // never read.
  span(offsetof(jass_state_t, count), offsetof(jass_state_t, errortext));
  span(offsetof(jass_state_t, currentnative), offsetof(jass_state_t, jump));
  span(offsetof(jass_state_t, protected_), sizeof(jass_state_t));
}

// What a thread holds besides its record: its frames, its stack's values and
// its state. A finished thread gives them up at once, as its record waits
// in the queue for the next pass to unlink it.
void jass_dropthreadstate(jass_coroutine_t *thread) {
  jass_state_t *state = thread->state;
  uint32_t count = state ? (state->count < JASS_STACK_SIZE ? state->count : JASS_STACK_SIZE) : 0;
  // Slot 0 only views the locals of the innermost call frame (the frames
  // own them, freed below; after an error the view may even be stale); the
  // slot of a call the tree evaluator was making when an error ended the
  // thread owns its own.
  if (count) state->stack[0].locals = nullptr;
  while (jass_frame_t *frame = thread->frames) {
    thread->frames = frame->next;
    jass_freelocals(frame->locals);
    jass_freeframe(frame);
  }
  if (state) {
    for (uint32_t i = 0; i < count; i++) jass_setnull(&state->stack[i]);
    jass_freestatecopy(state);
  }
  thread->state = nullptr;
}

void jass_freethread(jass_coroutine_t *thread) {
  jass_dropthreadstate(thread);
  jass_freethreadrecord(thread);
}

// A parsed program holds about six bytes of tokens and texts for a byte of
// its cleaned text (the outside game's two files: 5.9 and 6.3).
static const uint32_t PARSED_PER_BYTE = 6;

// A loaded program in one block with the arena its tokens and their texts
// come from: it goes whole.
struct program_block {
  jass_program_t program;
  jass_arena arena;
  char *records;  // the records of its functions and globals, in one block
  uint64_t records_size;
};

static void free_program(jass_program_t *program) {
  auto *block = (program_block *)program;
  jass_forget_call_sites();  // they remember tokens
  if (!block->arena.lent) jass_free(block->records);  // lent records go with the arena
  jass_arena_free(&block->arena);
  jass_free(program);
}

// Where the declarations being run take their records: a thousand natives
// and globals are declared at every start, and a block each was most of
// their cost. Records made outside a load get a block of their own.
static char *record_next, *record_end;

void *jass_decl_record(uint32_t size) {
  size = (size + 7u) & ~7u;
  if (record_next && (uint64_t)(record_end - record_next) >= size) {
    void *record = record_next;
    record_next += size;
    return record;
  }
  return jass_alloc(size);
}

static uint64_t record_size(const jass_token_t *token) {
  uint64_t size = 0;
  if (token->kind == FUNCTION) {
    size = sizeof(jass_function_t);
    for (const jass_token_t *p = token->args; p; p = p->next) size += sizeof(jass_param_t);
  } else if (token->kind == GLOBAL) {
    size = sizeof(jass_var_t);
  }
  return (size + 7u) & ~(uint64_t)7u;
}

// Whether a function's or global's record lies in a program's block (it
// goes with the program, not by itself).
static bool in_records(const jass_state_t *root, const void *record) {
  for (const jass_program_t *p = root->programs; p; p = p->next) {
    auto *block = (const program_block *)p;
    if (block->records && (const char *)record >= block->records &&
        (const char *)record < block->records + block->records_size)
      return true;
  }
  return false;
}

uint64_t jass_program_bytes(jass_state_t *root) {
  uint64_t bytes = 0;
  for (jass_program_t *p = root ? root->programs : nullptr; p; p = p->next) bytes += ((program_block *)p)->arena.bytes;
  return bytes;
}

void jass_close(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (!root) return;
  jass_forget_call_sites();
  while (jass_coroutine_t *thread = root->queuehead) {
    root->queuehead = thread->next;
    jass_freethread(thread);
  }
  root->queuetail = nullptr;
  for (uint32_t i = 0; i < root->count && i < JASS_STACK_SIZE; i++) jass_setnull(&root->stack[i]);
  root->count = 0;
  while (jass_var_t *var = root->globals) {
    root->globals = var->next;
    jass_setnull(&var->value);
    if (!in_records(root, var)) jass_free(var);
  }
  if (root->returnbug) {
    jass_freereturnbug(root->returnbug);
    root->returnbug = nullptr;
  }
  while (jass_missing_t *missing = root->missing) {
    root->missing = missing->next;
    jass_free(missing);
  }
  while (jass_function_t *function = root->functions) {
    root->functions = function->next;
    if (!in_records(root, function)) jass_free(function);  // its parameters with it
  }
  while (jass_type_t *type = root->types) {
    root->types = type->next;
    jass_free(type);
  }
  jass_type_declared();  // answers about its types go with them
  jass_forget_natives();  // made again when asked: a host's blocks all go back with its states
  while (jass_program_t *program = root->programs) {
    root->programs = program->next;
    free_program(program);
  }
  jass_freecfunctions(root);
  jass_prep_free(root);
  jass_free(root);
  jass_release_small_blocks();
  jass_release_state_copies();
}

// ---------------------------------------------------------------------------
// Errors

void jass_record_error(jass_state_t *state, const char *text) {
  jass_state_t *root = jass_root(state);
  if (!root) return;
  char copy[JASS_ERROR_SIZE];
  // The text may be the root's own error text.
  snprintf(copy, sizeof(copy), "%s", text ? text : "(nil)");
  root->error = 1;
  memcpy(root->errortext, copy, sizeof(copy));
  if (jass_host.ReportError) jass_host.ReportError(root->errortext);
}

jass_unwinder *jass_unwinders;

void jass_rterror(jass_state_t *state, const char *text) {
  jass_state_t *root = jass_root(state);
  if (!root) return;
  jass_record_error(root, text);
  root->currentnative = nullptr;
  root->currentfunction = nullptr;
  const void *landing = jass_error_landing(root);
  while (landing && jass_unwinders && jass_unwinders->landing == landing) {
    jass_unwinder *holder = jass_unwinders;
    jass_unwinders = holder->prev;
    holder->release(holder);
  }
  if (root->running && root->running->protected_) longjmp(root->running->jump, 1);
  if (root->protected_) longjmp(root->jump, 1);
}

void jass_rterrorf(jass_state_t *state, const char *format, ...) {
  char text[JASS_ERROR_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  jass_rterror(state, text);
}

int jass_rterror_pending(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  return root ? root->error : 0;
}

const char *jass_rterror_message(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  return root ? root->errortext : "";
}

void jass_rterror_clear(jass_state_t *state) {
  if (jass_state_t *root = jass_root(state)) root->error = 0;
}

void jass_missingcall(jass_state_t *state, const char *kind, const char *name) {
  jass_state_t *root = jass_root(state);
  if (!root) return;
  if (!name) name = "(null)";
  jass_missing_t *found = root->missing;
  while (found && strcmp(found->name, name) != 0) found = found->next;
  if (!found) {
    uint32_t length = jass_strlen32(name);
    // The node and its name in one block.
    auto *node = (jass_missing_t *)jass_alloc((uint32_t)sizeof(jass_missing_t) + length + 1);
    if (node) {
      node->name = (char *)(node + 1);
      memcpy(node->name, name, length + 1);
      node->next = root->missing;
      root->missing = node;
    }
  }
  char text[256];
  snprintf(text, sizeof(text), "%s: %s", kind, name);
  if (root->running || root->protected_)
    jass_rterror(state, text);
  else
    jass_record_error(state, text);
}

uint32_t jass_missingcount(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  uint32_t count = 0;
  for (jass_missing_t *m = root ? root->missing : nullptr; m; m = m->next) count++;
  return count;
}

const char *jass_missingname(jass_state_t *state, uint32_t i) {
  jass_state_t *root = jass_root(state);
  for (jass_missing_t *m = root ? root->missing : nullptr; m; m = m->next, i--)
    if (i == 0) return m->name;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Protected calls and the machine-stack guard

// Script recursion holds value-stack slots, but statements and expressions
// nest without them, so deep scripts are also bounded by how much of the
// calling thread's stack they use.
char *jass_guard_limit;
static pthread_t guard_thread;
static char *guard_thread_low;
static int guard_thread_known;

static void guard_begin(char **saved);

void jass_guard_enter(char **saved) { guard_begin(saved); }
void jass_guard_leave(char *saved) { jass_guard_limit = saved; }

// The bound as it always was: at most the budget below the outermost entry,
// and never within the margin of the thread's lowest stack address.
static char *guard_bound(char *entry) {
  const size_t margin = 256 * 1024;       // room for libc, host natives and reports
  const size_t budget = 6 * 1024 * 1024;  // never more than this, whatever the thread has
  char *limit = entry - budget;
  if (guard_thread_low && guard_thread_low + margin > limit) limit = guard_thread_low + margin;
  if (limit >= entry) limit = entry - 64 * 1024;
  return limit;
}

static void guard_learn(pthread_t self) {
  guard_thread_known = 1;
  guard_thread = self;
  guard_thread_low = nullptr;
  pthread_attr_t attr;
  if (pthread_getattr_np(self, &attr) == 0) {
    void *low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) guard_thread_low = (char *)low;
    pthread_attr_destroy(&attr);
  }
}

// On the process's first thread, finding its stack's low end means reading
// /proc/self/maps, a tenth of a millisecond that most runs never need: they
// start with a nearer bound that any stack the rlimit allows has room for,
// and learn the true one only when a recursion reaches it.
static const size_t GUARD_FIRST_ROOM = 512 * 1024;
static char *guard_entry;       // where the outermost run began
static char *guard_first;       // the nearer bound it was given, if it was
static pthread_t wait_thread;   // the thread asked about last, and the answer
static int wait_known, wait_ok;

static int guard_may_wait(pthread_t self) {
  if (wait_known && pthread_equal(self, wait_thread)) return wait_ok;
  wait_known = 1;
  wait_thread = self;
  wait_ok = 0;
  struct rlimit limit;
  if (getpid() == (pid_t)syscall(SYS_gettid) && getrlimit(RLIMIT_STACK, &limit) == 0)
    wait_ok = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 4 * 1024 * 1024;  // others learn it cheaply
  return wait_ok;
}

static void guard_begin(char **saved) {
  *saved = jass_guard_limit;
  if (jass_guard_limit) return;
  char *here = (char *)__builtin_frame_address(0);
  pthread_t self = pthread_self();
  guard_entry = here;
  guard_first = nullptr;
  if (!guard_thread_known || !pthread_equal(self, guard_thread)) {
    if (guard_may_wait(self)) {
      jass_guard_limit = guard_first = here - GUARD_FIRST_ROOM;
      return;
    }
    guard_learn(self);
  }
  jass_guard_limit = guard_bound(here);
}

void jass_stack_exceeded(jass_state_t *state) {
  if (guard_first && jass_guard_limit == guard_first) {
    pthread_t self = pthread_self();
    if (!guard_thread_known || !pthread_equal(self, guard_thread)) guard_learn(self);
    jass_guard_limit = guard_bound(guard_entry);
    if ((char *)__builtin_frame_address(0) >= jass_guard_limit) return;  // room after all
  }
  jass_rterror(state, "script nested too deeply");
}

void jass_work_exceeded(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (!root->protected_ && !root->running) return;  // nothing to end
  root->work = 0;
  jass_rterrorf(state, "script ran too long in %s; thread ended", jass_errorfunctionname(state));
}

// An isolated call made inside a running or protected one: the small
// blocks it frees are the outer call's to give back when it ends (a
// condition evaluated per step would otherwise empty them each time).
static int isolated_inside;

int jass_protected_run(jass_state_t *state, void (*body)(jass_state_t *, void *), void *arg, uint32_t keep) {
  jass_state_t *root = jass_root(state);
  if (root->running || root->protected_) {
    body(state, arg);
    return 1;
  }
  jass_state_t *volatile target = state;
  jass_value_t *volatile savedbase = state->framebase;
  void *volatile savedplayer = currentplayer;
  char *savedguard = nullptr;
  guard_begin(&savedguard);
  char *volatile keepguard = savedguard;
  jass_state_t *volatile protected_root = root;
  protected_root->protected_ = 1;
  protected_root->work = 0;
  if (setjmp(protected_root->jump) == 0) {
    body(target, arg);
    protected_root->protected_ = 0;
    jass_guard_limit = keepguard;
    if (!keepguard) jass_prep_idle(protected_root);
    if (!isolated_inside) jass_release_small_blocks();
    return 1;
  }
  protected_root->protected_ = 0;
  jass_guard_limit = keepguard;
  if (!keepguard) jass_prep_idle(protected_root);
  currentplayer = savedplayer;
  jass_dropto(target, keep);
  target->framebase = savedbase;
  if (!isolated_inside) jass_release_small_blocks();
  return 0;
}

// What `run` does, seen from inside as the outermost call: it gets its own
// jump point, and a sleep inside it has no thread to stop.
static int isolated(jass_state_t *state, int (*run)(jass_state_t *, void *), void *arg) {
  jass_state_t *root = jass_root(state);
  if (!root) return 0;
  jass_coroutine_t *running = root->running;
  uint8_t was_protected = root->protected_;
  const char *native = root->currentnative;
  jass_function_t *function = root->currentfunction;
  uint64_t work = root->work;
  jmp_buf outer;
  memcpy(&outer, &root->jump, sizeof(jmp_buf));
  root->running = nullptr;
  root->protected_ = 0;
  int inside = isolated_inside;
  isolated_inside = running || was_protected;
  int results = run(state, arg);
  isolated_inside = inside;
  root->running = running;
  root->protected_ = was_protected;
  memcpy(&root->jump, &outer, sizeof(jmp_buf));
  root->currentnative = native;
  root->currentfunction = function;
  // Its work counts toward the call it was made from (whose next step
  // checks the limit).
  if (running || was_protected) root->work += work;
  return results;
}

int jass_isolated_call(jass_state_t *state, int n) {
  return isolated(state, [](jass_state_t *s, void *arg) { return jass_call(s, *(int *)arg); }, &n);
}

struct isolated_body {
  void (*body)(jass_state_t *, void *);
  void *arg;
  uint32_t keep;
};

int jass_isolated_run(jass_state_t *state, void (*body)(jass_state_t *, void *), void *arg, uint32_t keep) {
  isolated_body b = {body, arg, keep};
  return isolated(
      state, [](jass_state_t *s, void *x) {
        auto *b = (isolated_body *)x;
        return jass_protected_run(s, b->body, b->arg, b->keep);
      },
      &b);
}

// ---------------------------------------------------------------------------
// Loading

static void run_program_body(jass_state_t *state, void *tokens) { jass_runprogram(state, tokens); }


int jass_dobuffer_ex(jass_state_t *state, char *text, uint32_t mode) {
  jass_state_t *root = jass_root(state);
  if (!root) return 0;
  if (!text) {
    jass_record_error(root, "null buffer");
    return 0;
  }
  jass_cleansource(text);
  if (mode > 1) {
    root->error = 1;
    snprintf(root->errortext, sizeof(root->errortext), "%s", "unknown syntax mode");
    return 0;
  }
  auto *block = (program_block *)jass_alloc(sizeof(program_block));
  if (!block) {
    jass_record_error(root, "out of memory");
    return 0;
  }
  jass_parser_t cursor;
  jass_parser_open(&cursor, text);
  // The program's tokens and texts come from its own arena, each name once,
  // within what the state's bound leaves.
  uint64_t held = jass_program_bytes(root) + jass_prep_bytes(root);
  block->arena.limit = held < jass_loaded_limit ? jass_loaded_limit - held : 1;
  size_t length = strlen(text);
  block->arena.expect = (uint64_t)length * PARSED_PER_BYTE;
  jass_parse_arena(&block->arena);
  jass_parse_intern(length < UINT32_MAX ? (uint32_t)length + 1 : UINT32_MAX);
  jass_token_t *tokens = JASS_ParseTokens(&cursor);
  jass_parse_intern(0);
  jass_parse_arena(nullptr);
  if (cursor.error) {
    bool bound = block->arena.refused;
    free_program(&block->program);
    root->error = 1;
    if (bound)
      snprintf(root->errortext, sizeof(root->errortext), "script too large once loaded (its parsed form passes %llu MiB)",
               (unsigned long long)(jass_loaded_limit >> 20));
    else
      snprintf(root->errortext, sizeof(root->errortext), "%s", "parse error");
    return 0;
  }
  if (mode == 1) {
    jass_token_t **link = &tokens;
    while (jass_token_t *token = *link) {
      bool known = false;
      if (token->kind == TYPEDEF)
        known = token->text && find_type(state, token->text);
      else if (token->kind == GLOBAL)
        known = token->text2 && jass_findglobal(state, token->text2);
      else if (token->kind == FUNCTION)
        known = token->text && jass_findfunction(state, token->text);
      if (known)
        *link = token->next;  // it stays in the arena until the program goes
      else
        link = &token->next;
    }
  }
  if (!tokens) {
    free_program(&block->program);
  } else {
    jass_program_t *program = &block->program;
    program->tokens = tokens;
    program->next = root->programs;
    root->programs = program;
    auto *loaded = (program_block *)program;
    for (const jass_token_t *t = tokens; t; t = t->next) loaded->records_size += record_size(t);
    // The records take what room the program's huge pages have left, whose
    // pages need no fault of their own, before a block of their own.
    if (loaded->records_size && loaded->records_size < UINT32_MAX) {
      loaded->records = (char *)jass_arena_lend(&loaded->arena, (uint32_t)loaded->records_size);
      if (!loaded->records) loaded->records = (char *)jass_alloc((uint32_t)loaded->records_size);
    }
    if (!loaded->records) loaded->records_size = 0;
    jass_arena_settle(&loaded->arena);  // later programs are bounded by what this one took
    // A load from inside a global's initialiser has its own block.
    char *outer_next = record_next, *outer_end = record_end;
    record_next = loaded->records;
    record_end = loaded->records + loaded->records_size;
    bool declaring = jass_declaring;
    jass_declaring = true;
    jass_protected_run(state, run_program_body, tokens, state->count);
    jass_declaring = declaring;  // also when an initialiser's error ended the run
    record_next = outer_next;
    record_end = outer_end;
  }
  return root->error ? 0 : 1;
}

int jass_dobuffer(jass_state_t *state, char *text) { return jass_dobuffer_ex(state, text, 0); }

int jass_dofile_ex(jass_state_t *state, const char *name, uint32_t mode) {
  if (!jass_host.ReadFile || !state) return 0;
  uint32_t size = 0;
  void *bytes = jass_host.ReadFile(name, &size);
  if (!bytes) return 0;
  if (size == UINT32_MAX) {
    jass_free(bytes);
    jass_record_error(state, "file too large");
    return 0;
  }
  auto *copy = (char *)jass_alloc(size + 1);
  if (!copy) {
    jass_free(bytes);
    jass_record_error(state, "out of memory");
    return 0;
  }
  memcpy(copy, bytes, size);
  copy[size] = 0;
  jass_free(bytes);
  int result = jass_dobuffer_ex(state, copy, mode);
  jass_free(copy);
  return result;
}

int jass_dofile(jass_state_t *state, const char *name) { return jass_dofile_ex(state, name, 0); }

// ---------------------------------------------------------------------------
// Names

jass_var_t *jass_findglobal(jass_state_t *state, const char *name) {
  if (!state || !name) return nullptr;
  for (jass_var_t *var = state->globalbuckets[jass_name_hash(name)]; var; var = var->hashnext)
    if (var->name && var->name[0] == name[0] && strcmp(var->name, name) == 0) return var;
  return nullptr;
}

jass_function_t *jass_findfunction(jass_state_t *state, const char *name) {
  if (!state || !name) return nullptr;
  for (jass_function_t *f = state->functionbuckets[jass_name_hash(name)]; f; f = f->hashnext)
    if (f->name && (f->name == name || strcmp(f->name, name) == 0)) return f;  // a native's own name is its record's
  return nullptr;
}

int jass_hasfunction(jass_state_t *state, const char *name) {
  return jass_findfunction(jass_root(state), name) != nullptr;
}

// Hosts ask for the same name over and over (ExecuteFunc in a loop): the
// last answer holds while its root declares nothing (a stamp is never
// given twice).
jass_function_t *jass_functionbyname(jass_state_t *state, const char *name) {
  static const jass_state_t *seen_root;
  static uint32_t seen_stamp;
  static jass_function_t *seen;
  jass_state_t *root = jass_root(state);
  if (seen && root == seen_root && root->declstamp == seen_stamp && name && strcmp(seen->name, name) == 0) return seen;
  jass_function_t *f = jass_findfunction(root, name);
  if (f && f->name) {
    seen = f;
    seen_root = root;
    seen_stamp = root->declstamp;
  }
  return f;
}

const char *jass_functionname(const jass_function_t *function) { return function ? function->name : nullptr; }

static jass_frame_t *innermost_call(jass_coroutine_t *thread) {
  for (jass_frame_t *frame = thread ? thread->frames : nullptr; frame; frame = frame->next)
    if (frame->kind == 0) return frame;
  return nullptr;
}

const char *jass_currentfunctionname(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (!root) return nullptr;
  if (root->running) {
    jass_frame_t *frame = innermost_call(root->running);
    return frame && frame->function ? frame->function->name : nullptr;
  }
  return state->context.function ? state->context.function->name : nullptr;
}

const char *jass_errorfunctionname(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (root && root->currentfunction && root->currentfunction->name) return root->currentfunction->name;
  const char *name = jass_currentfunctionname(state);
  return name ? name : "?";
}

uint32_t jass_formatcallchain(jass_state_t *state, char *buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  jass_state_t *root = jass_root(state);
  if (!root) return 0;
  bool whole = false;
  uint32_t length = 0;
  if (root->running) {
    for (jass_frame_t *frame = root->running->frames; frame; frame = frame->next) {
      if (frame->kind != 0 || !frame->function || !frame->function->name) continue;
      int wrote = snprintf(buffer + length, size - length, "%s%s", whole ? " <- " : "", frame->function->name);
      if (wrote < 0) break;
      if ((uint32_t)wrote >= size - length) {
        length = size - 1;
        break;
      }
      length += (uint32_t)wrote;
      whole = true;
    }
  }
  if (!whole && state->context.function && state->context.function->name)
    snprintf(buffer, size, "%s", state->context.function->name);
  return (uint32_t)strlen(buffer);
}
