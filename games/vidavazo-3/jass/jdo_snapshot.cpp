// Saved games: the "JSVM" stream of a running script state (non-constant
// globals, the return-bug table, live script threads with their frames) and
// the identity of the loaded programs it is bound to. Reading treats the
// stream as untrusted: everything is checked and built aside, and only a
// stream that passes every check replaces anything.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_internal.h"

static const uint32_t NO_TOKEN = 0xffffffffu;
// Values inside values (array elements, lanes): scripts make a few levels.
static const int VALUE_DEPTH = 64;
// Each thread is a whole state copy; a stream may not ask for more than this.
static const uint32_t THREAD_LIMIT = 16384;
// The bottom frame of a thread carries the thread's own bj_forLoopAIndex as
// a local under a name no script can declare.
static const char LOOP_INDEX_LOCAL[] = "(bj_forLoopAIndex)";
// Frame kinds (as the thread interpreter numbers them).
enum { FRAME_CALL = 0, FRAME_BLOCK = 1, FRAME_LOOP = 2, FRAME_IFWAIT = 3 };
static const uint32_t IFWAIT_NEGATED = 0x80000000u;

static const char *const owned_block_types[] = {
    "sound",       "camerasetup", "rect",       "location",    "force",       "gamecache",       "region",
    "fogmodifier", "version",     "itemtype",   "attacktype",  "damagetype",  "weapontype",      "soundtype",
    "pathingtype", "mousebuttontype", "aidifficulty", "playerscore", "itempool", nullptr};
static const char *const function_handle_types[] = {"boolexpr", "conditionfunc", "filterfunc", nullptr};

struct context_handle {
  size_t offset;
  const char *type;
};
static const context_handle context_handles[10] = {
    {offsetof(jass_context_t, trigger), "trigger"},     {offsetof(jass_context_t, unit), "unit"},
    {offsetof(jass_context_t, enumunit), "unit"},       {offsetof(jass_context_t, unit2), "unit"},
    {offsetof(jass_context_t, unit3), "unit"},          {offsetof(jass_context_t, filterunit), "unit"},
    {offsetof(jass_context_t, player), "player"},       {offsetof(jass_context_t, currentplayer), "player"},
    {offsetof(jass_context_t, timer), "timer"},         {offsetof(jass_context_t, region), "region"}};

static int in_list(const char *const *list, const char *name) {
  if (!name) return 0;
  for (int i = 0; list[i]; i++)
    if (!strcmp(list[i], name)) return 1;
  return 0;
}

// The base row a type ends at, -1 for a chain that ends elsewhere.
static int base_row(const jass_type_t *type) {
  for (int steps = 0; type && steps < 4096; steps++) {
    if (type >= &jass_types[0] && type < &jass_types[7]) return (int)(type - jass_types);
    type = type->parent;
  }
  return -1;
}

static void *alloc_array(uint64_t count, uint32_t size) {
  uint64_t bytes = count * size;
  if (bytes == 0) bytes = 1;
  if (bytes > 0x7fffffffu) return nullptr;
  return jass_alloc((uint32_t)bytes);
}

// ---------------------------------------------------------------------------
// Token walk: every token of every program in pre-order, without recursion
// along next or else chains (a program may hold very long ones).

enum { ROLE_OTHER = 0, ROLE_TOP, ROLE_FUNCTION_BODY, ROLE_LOOP_BODY, ROLE_BRANCH_BODY };

struct token_entry {
  jass_token_t *token;
  jass_token_t *owner;  // for the head of a statement list: the token whose body it is
  uint32_t head;        // id of the first token of the list this token is in
  uint8_t role;         // what kind of list that is
};

struct walk_item {
  jass_token_t *token;
  jass_token_t *owner;
  uint32_t head;  // NO_TOKEN: this token starts a list
  uint8_t role;
};

struct token_walk {
  walk_item fixed[256];
  walk_item *items;
  uint32_t count;
  uint32_t capacity;
  int failed;
};

static void walk_init(token_walk *w) {
  w->items = w->fixed;
  w->count = 0;
  w->capacity = 256;
  w->failed = 0;
}

static void walk_free(token_walk *w) {
  if (w->items != w->fixed) jass_free(w->items);
}

static void walk_push(token_walk *w, jass_token_t *token, jass_token_t *owner, uint32_t head, uint8_t role) {
  if (!token || w->failed) return;
  if (w->count == w->capacity) {
    auto *grown = (walk_item *)alloc_array((uint64_t)w->capacity * 2, sizeof(walk_item));
    if (!grown) {
      w->failed = 1;
      return;
    }
    memcpy(grown, w->items, sizeof(walk_item) * w->count);
    if (w->items != w->fixed) jass_free(w->items);
    w->items = grown;
    w->capacity *= 2;
  }
  w->items[w->count++] = {token, owner, head, role};
}

static uint8_t body_role(uint32_t kind) {
  switch (kind) {
    case FUNCTION:
      return ROLE_FUNCTION_BODY;
    case LOOP:
      return ROLE_LOOP_BODY;
    case IF:
    case ELSE:
      return ROLE_BRANCH_BODY;
    default:
      return ROLE_OTHER;
  }
}

// Calls visit(id, entry) for every token in id order; 0 when the walk could
// not finish (no memory for its work list).
template <typename Visit>
static int walk_tokens(jass_state_t *root, Visit visit) {
  token_walk w;
  walk_init(&w);
  uint32_t id = 0;
  for (jass_program_t *program = root->programs; program && !w.failed; program = program->next) {
    walk_push(&w, program->tokens, nullptr, NO_TOKEN, ROLE_TOP);
    while (w.count && !w.failed) {
      walk_item item = w.items[--w.count];
      jass_token_t *t = item.token;
      uint32_t head = item.head == NO_TOKEN ? id : item.head;
      token_entry entry = {t, item.head == NO_TOKEN ? item.owner : nullptr, head, item.role};
      visit(id, entry);
      id++;
      // Pushed in reverse: the value list is walked first, the next token last.
      walk_push(&w, t->next, nullptr, head, item.role);
      walk_push(&w, t->index, t, NO_TOKEN, ROLE_OTHER);
      walk_push(&w, t->else_, t, NO_TOKEN, ROLE_OTHER);
      walk_push(&w, t->condition, t, NO_TOKEN, ROLE_OTHER);
      walk_push(&w, t->args, t, NO_TOKEN, ROLE_OTHER);
      walk_push(&w, t->body, t, NO_TOKEN, body_role(t->kind));
      walk_push(&w, t->value, t, NO_TOKEN, ROLE_OTHER);
    }
  }
  int ok = !w.failed;
  walk_free(&w);
  return ok;
}

struct fnv {
  uint32_t h = 0x811c9dc5u;
  void bytes(const void *data, uint32_t n) {
    const auto *p = (const uint8_t *)data;
    for (uint32_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  }
  void u32(uint32_t v) {
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    bytes(b, 4);
  }
  void text(const char *s) {
    uint32_t n = s ? jass_strlen32(s) : 0;
    u32(n);
    if (n) bytes(s, n);
  }
};

uint32_t jass_programidentity(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  fnv hash;
  if (!root) return hash.h;
  int ok = walk_tokens(root, [&](uint32_t, const token_entry &e) {
    hash.u32(e.token->kind);
    hash.u32(e.token->flags);
    hash.text(e.token->text);
    hash.text(e.token->text2);
  });
  // A walk cut short must not match any stream.
  return ok ? hash.h : hash.h ^ 0xffffffffu;
}

// Every token by id, and pointers sorted for the way back.
struct token_index {
  token_entry *entries;
  uint32_t count;
  struct pointer_id {
    const void *pointer;
    uint32_t id;
  } *sorted;
};

static int compare_pointer_id(const void *a, const void *b) {
  auto *x = (const token_index::pointer_id *)a, *y = (const token_index::pointer_id *)b;
  return x->pointer < y->pointer ? -1 : x->pointer > y->pointer ? 1 : 0;
}

static void index_free(token_index *index) {
  jass_free(index->entries);
  jass_free(index->sorted);
  index->entries = nullptr;
  index->sorted = nullptr;
  index->count = 0;
}

static int index_build(jass_state_t *root, token_index *index, int with_sorted) {
  memset(index, 0, sizeof(*index));
  uint32_t count = 0;
  if (!walk_tokens(root, [&](uint32_t, const token_entry &) { count++; })) return 0;
  index->entries = (token_entry *)alloc_array(count, sizeof(token_entry));
  if (!index->entries) return 0;
  index->count = count;
  if (!walk_tokens(root, [&](uint32_t id, const token_entry &e) {
        if (id < count) index->entries[id] = e;
      })) {
    index_free(index);
    return 0;
  }
  if (with_sorted) {
    index->sorted = (token_index::pointer_id *)alloc_array(count, sizeof(token_index::pointer_id));
    if (!index->sorted) {
      index_free(index);
      return 0;
    }
    for (uint32_t i = 0; i < count; i++) index->sorted[i] = {index->entries[i].token, i};
    qsort(index->sorted, count, sizeof(token_index::pointer_id), compare_pointer_id);
  }
  return 1;
}

// The id of a token, NO_TOKEN for none; 0 when the token is in no program.
static int token_id(const token_index *index, const jass_token_t *token, uint32_t *id) {
  if (!token) {
    *id = NO_TOKEN;
    return 1;
  }
  token_index::pointer_id key = {token, 0};
  auto *found = (const token_index::pointer_id *)bsearch(&key, index->sorted, index->count,
                                                          sizeof(token_index::pointer_id), compare_pointer_id);
  if (!found) return 0;
  *id = found->id;
  return 1;
}

// ---------------------------------------------------------------------------
// Writing

struct written_block {
  int32_t id;
  int32_t size;
  const char *type;
};

struct writer {
  jass_snapshot_io_t *io;
  jass_state_t *root;
  token_index tokens;
  const void **functions;  // the root's function records, sorted
  uint32_t function_count;
  written_block *blocks;  // tag-3 ids written so far (open addressing)
  uint32_t block_capacity;
  uint32_t block_count;
  uint32_t now;
  uint32_t used;
  int failed;
  uint8_t buffer[4096];
};

static void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}

static int flush(writer *w) {
  if (w->failed) return 0;
  if (w->used && !w->io->io(w->io->user, w->buffer, w->used)) w->failed = 1;
  w->used = 0;
  return !w->failed;
}

static int put(writer *w, const void *data, uint32_t n) {
  const auto *p = (const uint8_t *)data;
  while (n && !w->failed) {
    if (w->used == sizeof(w->buffer) && !flush(w)) return 0;
    uint32_t room = (uint32_t)sizeof(w->buffer) - w->used;
    uint32_t take = n < room ? n : room;
    memcpy(w->buffer + w->used, p, take);
    w->used += take;
    p += take;
    n -= take;
  }
  return !w->failed;
}

static int put_u32(writer *w, uint32_t v) {
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  return put(w, b, 4);
}

static int put_u8(writer *w, uint8_t v) { return put(w, &v, 1); }

static int put_string(writer *w, const char *s) {
  if (!s) return put_u32(w, 0);
  size_t length = strlen(s) + 1;
  if (length > JASS_SNAPSHOT_LIMIT) {
    say("JASS snapshot: a string of %zu bytes is longer than a snapshot holds\n", length - 1);
    w->failed = 1;
    return 0;
  }
  return put_u32(w, (uint32_t)length) && put(w, s, (uint32_t)length);
}

static int compare_pointers(const void *a, const void *b) {
  const void *x = *(const void *const *)a, *y = *(const void *const *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

static int is_root_function(const writer *w, const jass_function_t *function) {
  if (!function || !w->functions) return 0;
  return bsearch(&function, w->functions, w->function_count, sizeof(void *), compare_pointers) != nullptr;
}

// A function record the reader can find again by its name.
static const char *savable_function(const writer *w, const jass_function_t *function) {
  if (!is_root_function(w, function) || !function->name) return nullptr;
  return jass_findfunction(w->root, function->name) ? function->name : nullptr;
}

// Whether a tag-3 block of this id may be written: the reader makes every
// occurrence of an id share one block, so they must agree on size and type.
static int block_agrees(writer *w, int32_t id, int32_t size, const char *type) {
  if (w->block_count * 2 + 2 > w->block_capacity) {
    uint32_t capacity = w->block_capacity ? w->block_capacity * 2 : 64;
    auto *grown = (written_block *)alloc_array(capacity, sizeof(written_block));
    if (!grown) return 0;
    for (uint32_t i = 0; i < w->block_capacity; i++) {
      written_block b = w->blocks[i];
      if (!b.id) continue;
      uint32_t j = ((uint32_t)b.id * 2654435769u) & (capacity - 1);
      while (grown[j].id) j = (j + 1) & (capacity - 1);
      grown[j] = b;
    }
    jass_free(w->blocks);
    w->blocks = grown;
    w->block_capacity = capacity;
  }
  uint32_t j = ((uint32_t)id * 2654435769u) & (w->block_capacity - 1);
  while (w->blocks[j].id) {
    if (w->blocks[j].id == id) return w->blocks[j].size == size && !strcmp(w->blocks[j].type, type);
    j = (j + 1) & (w->block_capacity - 1);
  }
  w->blocks[j] = {id, size, type};
  w->block_count++;
  return 1;
}

static int put_handle(writer *w, const jass_value_t *v) {
  const char *type = v->type->name;
  const jass_handleinfo_t *info = v->info;
  if ((info && info->invalid) || !strcmp(type, "terraindeformation")) return put_u32(w, 0);
  if (jass_is_value_handle(type)) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t size = info && info->size > 0 && info->size < 4 ? (uint32_t)info->size : 4;
    memcpy(bytes, v->data, size);
    return put_u32(w, 1) && put(w, bytes, 4);
  }
  if (in_list(owned_block_types, type) && info && info->size > 0 && (uint32_t)info->size <= JASS_SNAPSHOT_LIMIT &&
      info->id != 0 && block_agrees(w, info->id, info->size, type))
    return put_u32(w, 3) && put_u32(w, (uint32_t)info->id) && put_u32(w, (uint32_t)info->size) &&
           put(w, v->data, (uint32_t)info->size);
  uint32_t id = 0;
  if (in_list(function_handle_types, type) && info && info->type && in_list(function_handle_types, info->type->name)) {
    // A function the reader can find by name; a boolean expression the host
    // built goes through the host's codec, and without one it cannot be saved.
    if (const char *name = savable_function(w, (const jass_function_t *)v->data))
      return put_u32(w, 4) && put_string(w, name);
    if (jass_host.EncodeHandle && jass_host.EncodeHandle(type, v->data, &id)) return put_u32(w, 2) && put_u32(w, id);
    say("JASS snapshot: a %s made by the host from several functions cannot be saved without the host's codec\n",
        type);
    w->failed = 1;
    return 0;
  }
  if (!jass_host.EncodeHandle) {
    say("JASS snapshot: cannot encode %s handle\n", type);
    w->failed = 1;
    return 0;
  }
  if (jass_host.EncodeHandle(type, v->data, &id)) return put_u32(w, 2) && put_u32(w, id);
  return put_u32(w, 0);
}

static int put_var(writer *w, const jass_value_t *v, int depth);

static int put_elements(writer *w, const jass_value_t *v, int depth) {
  for (const jass_element_t *e = v->elements; e; e = e->next)
    if (!put_u32(w, (uint32_t)e->index) || !put_var(w, &e->value, depth + 1)) return 0;
  return 1;
}

static int put_var(writer *w, const jass_value_t *v, int depth) {
  if (depth > VALUE_DEPTH) {
    say("JASS snapshot: values nested too deeply\n");
    w->failed = 1;
    return 0;
  }
  if (!v->type || !v->type->name) {
    say("JASS snapshot: value has no declared type\n");
    w->failed = 1;
    return 0;
  }
  if (!put_string(w, v->type->name)) return 0;
  jass_unpack(const_cast<jass_value_t *>(v));  // written in its list's order
  uint32_t count = 0;
  for (const jass_element_t *e = v->elements; e; e = e->next) count++;
  if (count > JASS_SNAPSHOT_LIMIT) {
    say("JASS snapshot: an array of %u elements is larger than a snapshot holds\n", count);
    w->failed = 1;
    return 0;
  }
  if (v->lanes) {
    // An array given a whole array per player keeps elements of its own
    // beside its lanes; they follow the lanes, counted where such an entry
    // had 0, so a reader that knows no such elements refuses the entry.
    if (!put_u32(w, 2) || !put_u32(w, count)) return 0;
    for (int i = 0; i < JASS_LANES; i++) {
      if (v->lanes[i].lanes) {
        say("JASS snapshot: lanes inside lanes cannot be saved\n");
        w->failed = 1;
        return 0;
      }
      if (!put_var(w, &v->lanes[i], depth + 1)) return 0;
    }
    return put_elements(w, v, depth);
  }
  if (!v->data && !v->elements) return put_u32(w, 0) && put_u32(w, 0);
  if (!put_u32(w, 1) || !put_u32(w, count)) return 0;
  if (v->elements) return put_elements(w, v, depth);
  switch (base_row(v->type)) {
    case JT_INTEGER:
    case JT_REAL:
      return put(w, v->data, 4);
    case JT_STRING:
      return put_string(w, (const char *)v->data);
    case JT_BOOLEAN:
      return put(w, v->data, 1);
    case JT_CODE: {
      const char *name = savable_function(w, (const jass_function_t *)v->data);
      if (!name) {
        say("JASS snapshot: a %s value names no declared function\n", v->type->name);
        w->failed = 1;
        return 0;
      }
      return put_string(w, name);
    }
    case JT_HANDLE:
      return put_handle(w, v);
    default:
      say("JASS snapshot: unsupported value type %s\n", v->type->name);
      w->failed = 1;
      return 0;
  }
}

static int compare_names(const void *a, const void *b) {
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

// Whether a list of names holds one twice (or a missing one).
static int names_repeat(const char **names, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (!names[i]) return 1;
  qsort(names, count, sizeof(char *), compare_names);
  for (uint32_t i = 1; i < count; i++)
    if (!strcmp(names[i - 1], names[i])) return 1;
  return 0;
}

static uint32_t thread_frames(const jass_coroutine_t *thread) {
  uint32_t n = 0;
  for (const jass_frame_t *f = thread->frames; f; f = f->next) n++;
  return n;
}

// A thread the stream holds: live and with something left to run.
static int saved_thread(const jass_coroutine_t *thread) { return !thread->done && thread->frames; }

static const char *thread_name(const jass_coroutine_t *thread) {
  const jass_function_t *f = thread->state->context.function;
  return f && f->name ? f->name : "(no function)";
}

// What a stream could not be read back from is refused before anything is
// written.
static int check_threads(jass_state_t *root) {
  uint32_t count = 0;
  for (jass_coroutine_t *t = root->queuehead; t; t = t->next) {
    if (!saved_thread(t)) continue;
    if (++count > THREAD_LIMIT) {
      say("JASS snapshot: more than %u script threads cannot be saved\n", THREAD_LIMIT);
      return 0;
    }
    if (thread_frames(t) > JASS_SNAPSHOT_LIMIT) {
      say("JASS snapshot: thread %s is nested too deeply to be saved\n", thread_name(t));
      return 0;
    }
    const jass_frame_t *bottom = nullptr;
    uint32_t calls = 0;
    for (const jass_frame_t *f = t->frames; f; f = f->next) {
      bottom = f;
      if (f->kind == 0 && ++calls > JASS_STACK_SIZE) {
        say("JASS snapshot: thread %s is nested too deeply to be saved\n", thread_name(t));
        return 0;
      }
      if (f->kind > 3 || (f->kind == 0 && !f->function) || (f->kind != 0 && f->locals)) {
        say("JASS snapshot: thread %s has a frame that cannot be saved\n", thread_name(t));
        return 0;
      }
      uint32_t n = 0;
      for (const jass_var_t *v = f->locals; v; v = v->next) n++;
      if (n > JASS_SNAPSHOT_LIMIT) {
        say("JASS snapshot: thread %s has too many locals to be saved\n", thread_name(t));
        return 0;
      }
      if (!n) continue;
      auto *names = (const char **)alloc_array(n, sizeof(char *));
      if (!names) return 0;
      n = 0;
      for (const jass_var_t *v = f->locals; v; v = v->next) names[n++] = v->name;
      int repeat = names_repeat(names, n);
      jass_free(names);
      if (repeat) {
        say("JASS snapshot: %s has two locals of one name; thread %s cannot be saved\n",
            f->function && f->function->name ? f->function->name : "a function", thread_name(t));
        return 0;
      }
    }
    if (bottom && bottom->kind != 0) {
      say("JASS snapshot: thread %s has no call at its bottom\n", thread_name(t));
      return 0;
    }
  }
  return 1;
}

static int function_declares(jass_state_t *root, const jass_function_t *f, const char *name, const jass_type_t *type);

// A variable declared as no array keeps the type of a whole array it was
// given (a copy of elements takes their type), which the language has no
// way to write and a loader cannot tell from a save made for other
// declarations: such a save is refused here rather than written unreadable.
static int declared_as(const writer *w, const char *name, const char *type) {
  for (uint32_t i = 0; i < w->tokens.count; i++) {
    const jass_token_t *t = w->tokens.entries[i].token;
    if (t->kind == GLOBAL && t->text2 == name && t->text && !strcmp(t->text, type)) return 1;
  }
  return 0;
}

static int globals_keep_types(writer *w) {
  for (uint32_t i = 0; i < w->tokens.count; i++) {
    const jass_token_t *t = w->tokens.entries[i].token;
    if (t->kind != GLOBAL || !t->text || !t->text2) continue;
    for (jass_var_t *v = w->root->globalbuckets[jass_name_hash(t->text2)]; v; v = v->hashnext) {
      const jass_type_t *held = v->value.type;
      // A name a program declares twice is one text: any of its declarations will do.
      if (v->name != t->text2 || v->value.constant || v->value.array || !held || !held->name ||
          !strcmp(held->name, t->text) || declared_as(w, v->name, held->name))
        continue;
      say("JASS snapshot: global %s, declared %s, was given a whole %s array and cannot be saved\n", v->name, t->text,
          held->name);
      return 0;
    }
  }
  return 1;
}

static int put_thread(writer *w, jass_coroutine_t *thread) {
  const jass_context_t *c = &thread->state->context;
  const char *entry = nullptr;
  if (c->function) {
    entry = savable_function(w, c->function);
    if (!entry) {
      say("JASS snapshot: thread entry %s is no declared function\n", c->function->name ? c->function->name : "?");
      w->failed = 1;
      return 0;
    }
  }
  uint32_t low, high;
  memcpy(&low, c->eventdata, 4);
  memcpy(&high, c->eventdata + 4, 4);
  if (!put_string(w, entry) || !put_u32(w, c->value) || !put_u32(w, c->eventid) || !put_u32(w, c->eventint) ||
      !put_u32(w, low) || !put_u32(w, high) || !put(w, c->eventextra, 8) || !put_u8(w, c->haseventextra ? 1 : 0) ||
      !put_u32(w, c->timerserial) || !put_u8(w, c->timercheck ? 1 : 0))
    return 0;
  for (const context_handle &h : context_handles) {
    void *object;
    memcpy(&object, (const uint8_t *)c + h.offset, sizeof(object));
    uint32_t id = 0;
    if (!object) {
      if (!put_u32(w, 0)) return 0;
      continue;
    }
    if (!jass_host.EncodeHandle) {
      say("JASS snapshot: no host codec for %s context handle\n", h.type);
      w->failed = 1;
      return 0;
    }
    if (!jass_host.EncodeHandle(h.type, object, &id)) {
      say("JASS snapshot: stale %s context handle %p saved as null\n", h.type, object);
      if (!put_u32(w, 0)) return 0;
      continue;
    }
    if (!put_u32(w, 1) || !put_u32(w, id)) return 0;
  }
  uint32_t remaining = thread->wake > w->now ? thread->wake - w->now : 0;
  if (!put_u32(w, remaining) || !put_u32(w, thread_frames(thread))) return 0;
  for (const jass_frame_t *f = thread->frames; f; f = f->next) {
    uint32_t block, position;
    if (!token_id(&w->tokens, f->block, &block) || !token_id(&w->tokens, f->position, &position)) {
      say("JASS snapshot: thread %s runs code outside the loaded programs\n", thread_name(thread));
      w->failed = 1;
      return 0;
    }
    const char *name = nullptr;
    if (f->function) {
      name = savable_function(w, f->function);
      if (!name) {
        say("JASS snapshot: thread %s is inside %s, which is no declared function\n", thread_name(thread),
            f->function->name ? f->function->name : "?");
        w->failed = 1;
        return 0;
      }
    }
    uint32_t locals = 0;
    for (const jass_var_t *v = f->locals; v; v = v->next) locals++;
    int marker = !f->next && thread->hassaved;
    // An if statement waiting for its condition's call keeps, in place of
    // passes, the answer (once the call returned) and whether it is negated.
    uint32_t passes = f->kind == FRAME_IFWAIT ? (f->truthmask & JASS_LANE_MASK) | (f->negated ? IFWAIT_NEGATED : 0)
                                              : f->passes;
    if (!put_u32(w, f->kind) || !put_string(w, name) || !put_u32(w, block) || !put_u32(w, position) ||
        !put_u32(w, passes) || !put_u32(w, locals + (marker ? 1 : 0)))
      return 0;
    for (const jass_var_t *v = f->locals; v; v = v->next) {
      // As the loader reads it back: the local's type found by its name.
      const jass_type_t *held = v->value.type && v->value.type->name ? find_type(w->root, v->value.type->name) : nullptr;
      if (f->function && held && !function_declares(w->root, f->function, v->name, held)) {
        say("JASS snapshot: local %s of %s holds a %s, which it is not declared as (a whole array given to it makes "
            "it one), and cannot be saved\n",
            v->name ? v->name : "?", name, held->name);
        w->failed = 1;
        return 0;
      }
      if (!put_string(w, v->name) || !put_var(w, &v->value, 0)) return 0;
    }
    if (marker) {
      int32_t index = thread->savedloopindex;
      jass_value_t value = {};
      value.type = &jass_types[JT_INTEGER];
      value.data = &index;
      if (!put_string(w, LOOP_INDEX_LOCAL) || !put_var(w, &value, 0)) return 0;
    }
  }
  return 1;
}

int jass_writesnapshot(jass_state_t *state, jass_snapshot_io_t *io) {
  jass_state_t *root = jass_root(state);
  if (!root || !io || !io->io) return 0;
  uint32_t identity = jass_programidentity(root);
  uint32_t globals = 0, threads = 0;
  for (jass_var_t *v = root->globals; v; v = v->next)
    if (!v->value.constant) globals++;
  for (jass_coroutine_t *t = root->queuehead; t; t = t->next)
    if (saved_thread(t)) threads++;
  if (root->running || root->protected_) {
    say("JASS snapshot: save requested inside an active VM frame\n");
    return 0;
  }
  if (globals > JASS_SNAPSHOT_LIMIT) {
    say("JASS snapshot: %u globals are more than a snapshot holds\n", globals);
    return 0;
  }
  if (!check_threads(root)) return 0;
  auto *w = (writer *)jass_alloc(sizeof(writer));
  if (!w) return 0;
  w->io = io;
  w->root = root;
  w->now = jass_host.Now ? jass_host.Now() : 0;
  int ok = index_build(root, &w->tokens, 1);
  uint32_t function_count = 0;
  for (jass_function_t *f = root->functions; f; f = f->next) function_count++;
  w->functions = ok ? (const void **)alloc_array(function_count, sizeof(void *)) : nullptr;
  if (!w->functions) ok = 0;
  if (ok) {
    uint32_t i = 0;
    for (jass_function_t *f = root->functions; f; f = f->next) w->functions[i++] = f;
    w->function_count = i;
    qsort(w->functions, i, sizeof(void *), compare_pointers);
  } else {
    say("JASS snapshot: out of memory\n");
  }
  if (ok) ok = globals_keep_types(w);
  if (ok) {
    ok = put(w, "JSVM", 4) && put_u32(w, JASS_SNAPSHOT_VERSION) && put_u32(w, identity) && put_u32(w, globals) &&
         put_u32(w, threads);
    for (jass_var_t *v = root->globals; v && ok; v = v->next) {
      if (v->value.constant) continue;
      if (!v->name) {
        say("JASS snapshot: a global without a name cannot be saved\n");
        ok = 0;
        break;
      }
      ok = put_string(w, v->name) && put_var(w, &v->value, 0);
      if (!ok) say("JASS snapshot: global '%s' could not be saved\n", v->name);
    }
    if (ok) {
      if (!root->returnbug) {
        ok = put_u32(w, 0);
      } else {
        ok = put_u32(w, 256);
        for (int i = 0; i < 256 && ok; i++) ok = put_var(w, &root->returnbug[i], 0);
        if (!ok) say("JASS snapshot: return-bug handle table could not be saved\n");
      }
    }
    if (ok) ok = put_u32(w, threads);
    for (jass_coroutine_t *t = root->queuehead; t && ok; t = t->next)
      if (saved_thread(t)) ok = put_thread(w, t);
    if (ok) ok = flush(w);
  }
  index_free(&w->tokens);
  jass_free(w->functions);
  jass_free(w->blocks);
  int result = ok && !w->failed;
  jass_free(w);
  return result;
}

// ---------------------------------------------------------------------------
// Reading

struct read_block {
  read_block *next;
  int32_t id;
  int32_t size;
  const char *type;
  void *data;
  jass_handleinfo_t *info;
};

struct global_slot {
  jass_var_t *var;
  jass_value_t value;
  uint8_t filled;
};

struct reader {
  jass_snapshot_io_t *io;
  jass_state_t *root;
  token_index tokens;
  const char **names;  // local names the programs declare, sorted
  uint32_t name_count;
  int names_built;
  int32_t max_id;
  int failed;
  int ids;  // reading the return-bug table, whose elements are keyed by ids
};

static void refuse(reader *r, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void refuse(reader *r, const char *format, ...) {
  if (r->failed) return;
  r->failed = 1;
  va_list args;
  va_start(args, format);
  fputs("JASS snapshot: ", stderr);
  vfprintf(stderr, format, args);
  va_end(args);
}

static int get(reader *r, void *buffer, uint32_t n) {
  if (r->failed) return 0;
  if (n && !r->io->io(r->io->user, buffer, n)) {
    refuse(r, "stream ends early\n");
    return 0;
  }
  return 1;
}

static int get_u32(reader *r, uint32_t *v) {
  uint8_t b[4];
  if (!get(r, b, 4)) return 0;
  *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return 1;
}

static int get_flag(reader *r, uint8_t *v, const char *what) {
  if (!get(r, v, 1)) return 0;
  if (*v > 1) {
    refuse(r, "%s is neither 0 nor 1\n", what);
    return 0;
  }
  return 1;
}

// A string in a new block (NULL for a missing one); the caller frees it.
static int get_string(reader *r, char **out) {
  *out = nullptr;
  uint32_t length;
  if (!get_u32(r, &length)) return 0;
  if (length == 0) return 1;
  if (length > JASS_SNAPSHOT_LIMIT) {
    refuse(r, "a string of %u bytes is longer than a snapshot holds\n", length);
    return 0;
  }
  auto *text = (char *)jass_alloc(length);
  if (!text) {
    refuse(r, "out of memory\n");
    return 0;
  }
  if (!get(r, text, length) || text[length - 1] != 0) {
    refuse(r, "a string is not terminated\n");
    jass_free(text);
    return 0;
  }
  *out = text;
  return 1;
}

static read_block *find_block(reader *r, int32_t id) {
  for (auto *b = (read_block *)r->io->blocks; b; b = b->next)
    if (b->id == id) return b;
  return nullptr;
}

static jass_handleinfo_t *new_record(reader *r, jass_type_t *type, int32_t refs, int light) {
  auto *info = (jass_handleinfo_t *)jass_alloc(sizeof(jass_handleinfo_t));
  if (!info) {
    refuse(r, "out of memory\n");
    return nullptr;
  }
  info->refs = refs;
  info->light = (uint8_t)light;
  info->type = type;
  return info;
}

static int get_handle(reader *r, jass_value_t *v) {
  uint32_t tag;
  if (!get_u32(r, &tag)) return 0;
  const char *type = v->type->name;
  switch (tag) {
    case 0:
      return 1;
    case 1: {
      if (!jass_is_value_handle(type)) {
        refuse(r, "a %s handle is saved as a value handle\n", type);
        return 0;
      }
      auto *block = (uint8_t *)jass_alloc(4);
      if (!block) {
        refuse(r, "out of memory\n");
        return 0;
      }
      if (!get(r, block, 4)) {
        jass_free(block);
        return 0;
      }
      jass_handleinfo_t *info = new_record(r, v->type, 0, 0);
      if (!info) {
        jass_free(block);
        return 0;
      }
      info->size = 4;
      v->data = block;
      v->info = info;
      return 1;
    }
    case 2: {
      uint32_t id;
      if (!get_u32(r, &id)) return 0;
      void *object = jass_host.DecodeHandle ? jass_host.DecodeHandle(type, id) : nullptr;
      if (!object) {
        refuse(r, "cannot resolve %s handle %u\n", type, id);
        return 0;
      }
      jass_handleinfo_t *info = new_record(r, v->type, 1, 1);
      if (!info) return 0;
      v->data = object;
      v->info = info;
      return 1;
    }
    case 3: {
      uint32_t id, size;
      if (!get_u32(r, &id) || !get_u32(r, &size)) return 0;
      if (!in_list(owned_block_types, type) || id == 0 || id > 0x7fffffffu || size == 0 ||
          size > JASS_SNAPSHOT_LIMIT) {
        refuse(r, "a %s block (id %u, %u bytes) cannot be restored\n", type, id, size);
        return 0;
      }
      if (read_block *b = find_block(r, (int32_t)id)) {
        if (b->size != (int32_t)size || strcmp(b->type, type) != 0) {
          refuse(r, "block %u is saved twice with different contents\n", id);
          return 0;
        }
        if (!get(r, b->data, size)) return 0;
        b->info->refs++;
        v->data = b->data;
        v->info = b->info;
        return 1;
      }
      auto *node = (read_block *)jass_alloc(sizeof(read_block));
      auto *block = jass_alloc(size);
      jass_handleinfo_t *info = node && block ? new_record(r, v->type, 0, 0) : nullptr;
      if (!info) {
        refuse(r, "out of memory\n");
        jass_free(node);
        jass_free(block);
        return 0;
      }
      info->size = (int32_t)size;
      info->id = (int32_t)id;
      // The value owns block and record from here; the list only finds them.
      v->data = block;
      v->info = info;
      if (!get(r, block, size)) {
        jass_free(node);
        return 0;
      }
      node->id = (int32_t)id;
      node->size = (int32_t)size;
      node->type = v->type->name;
      node->data = block;
      node->info = info;
      node->next = (read_block *)r->io->blocks;
      r->io->blocks = node;
      if ((int32_t)id > r->max_id) r->max_id = (int32_t)id;
      return 1;
    }
    case 4: {
      if (!in_list(function_handle_types, type)) {
        refuse(r, "a %s handle is saved as a function\n", type);
        return 0;
      }
      char *name;
      if (!get_string(r, &name)) return 0;
      jass_function_t *function = name ? jass_findfunction(r->root, name) : nullptr;
      if (!function) {
        refuse(r, "no function %s for a %s handle\n", name ? name : "(none)", type);
        jass_free(name);
        return 0;
      }
      jass_free(name);
      jass_handleinfo_t *info = new_record(r, v->type, 1, 1);
      if (!info) return 0;
      v->data = function;
      v->info = info;
      return 1;
    }
    default:
      refuse(r, "unknown handle tag %u\n", tag);
      return 0;
  }
}

static int get_var(reader *r, jass_value_t *v, jass_type_t *expected, int depth);

// The elements of an array typed v->type, each linked before it is read.
static int get_elements(reader *r, jass_value_t *v, uint32_t count, int depth) {
  jass_element_t **tail = &v->elements;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t index;
    if (!get_u32(r, &index)) return 0;
    if (!r->ids && index >= JASS_ARRAY_SIZE) {
      refuse(r, "an array element at %u, past the arrays' bound\n", index);
      return 0;
    }
    auto *e = (jass_element_t *)jass_alloc(sizeof(jass_element_t));
    if (!e) {
      refuse(r, "out of memory\n");
      return 0;
    }
    e->index = (int32_t)index;
    *tail = e;
    tail = &e->next;
    if (!get_var(r, &e->value, v->type, depth + 1)) return 0;
    if (e->value.lanes) jass_element_lanes = 1;
  }
  return 1;
}

// One value into v (cleared); on failure v holds whatever was read so far,
// which the caller releases. A known type of that name is preferred, so a
// value keeps the very type row of the variable it belongs to.
static int get_var(reader *r, jass_value_t *v, jass_type_t *expected, int depth) {
  if (depth > VALUE_DEPTH) {
    refuse(r, "values nested too deeply\n");
    return 0;
  }
  char *name;
  if (!get_string(r, &name)) return 0;
  if (!name) {
    refuse(r, "value has no declared type\n");
    return 0;
  }
  jass_type_t *type = expected && expected->name && !strcmp(expected->name, name) ? expected : find_type(r->root, name);
  if (!type) {
    refuse(r, "unknown type %s\n", name);
    jass_free(name);
    return 0;
  }
  jass_free(name);
  v->type = type;
  uint32_t kind, count;
  if (!get_u32(r, &kind) || !get_u32(r, &count)) return 0;
  if (kind > 2 || count > JASS_SNAPSHOT_LIMIT || (kind == 0 && count != 0)) {
    refuse(r, "a %s value of kind %u with %u elements cannot be restored\n", type->name, kind, count);
    return 0;
  }
  if (kind == 0) return 1;
  if (kind == 2) {
    auto *lanes = (jass_value_t *)alloc_array(JASS_LANES, sizeof(jass_value_t));
    if (!lanes) {
      refuse(r, "out of memory\n");
      return 0;
    }
    v->lanes = lanes;
    for (int i = 0; i < JASS_LANES; i++) {
      if (!get_var(r, &lanes[i], type, depth + 1)) return 0;
      if (lanes[i].lanes) {
        refuse(r, "lanes inside lanes\n");
        return 0;
      }
    }
    return get_elements(r, v, count, depth);
  }
  if (count) return get_elements(r, v, count, depth);
  switch (base_row(type)) {
    case JT_INTEGER:
    case JT_REAL:
    case JT_BOOLEAN: {
      uint32_t size = base_row(type) == JT_BOOLEAN ? 1 : 4;
      void *block = jass_allocdata(r->root, size);
      if (!block) {
        refuse(r, "out of memory\n");
        return 0;
      }
      v->data = block;
      return get(r, block, size);
    }
    case JT_STRING: {
      char *text;
      if (!get_string(r, &text)) return 0;
      if (!text) {
        refuse(r, "a string value without text\n");
        return 0;
      }
      // A value's text in a block of its own kind (it ends at its first NUL).
      v->data = jass_newstring(r->root, text, jass_strlen32(text));
      jass_free(text);
      if (!v->data) {
        refuse(r, "out of memory\n");
        return 0;
      }
      return 1;
    }
    case JT_CODE: {
      char *function_name;
      if (!get_string(r, &function_name)) return 0;
      jass_function_t *function = function_name ? jass_findfunction(r->root, function_name) : nullptr;
      if (!function) refuse(r, "no function %s for a %s value\n", function_name ? function_name : "(none)", type->name);
      jass_free(function_name);
      v->data = function;
      return function != nullptr;
    }
    case JT_HANDLE:
      return get_handle(r, v);
    default:
      refuse(r, "unsupported value type %s\n", type->name);
      return 0;
  }
}

// Local names are the names of parameters and locals the programs declare;
// a read local borrows that text, as every variable name does.
static int is_local_name(const token_index *tokens, uint32_t i) {
  const token_entry &e = tokens->entries[i];
  if (!e.token->text2) return 0;
  if (e.token->kind == VARDECL) return 1;
  const token_entry &head = tokens->entries[e.head];
  return head.owner && head.owner->kind == FUNCTION && head.owner->args == head.token;
}

static int build_names(reader *r) {
  if (r->names_built) return r->names != nullptr || r->name_count == 0;
  r->names_built = 1;
  uint32_t count = 0;
  for (uint32_t i = 0; i < r->tokens.count; i++) count += (uint32_t)is_local_name(&r->tokens, i);
  r->name_count = count;
  if (!count) return 1;
  r->names = (const char **)alloc_array(count, sizeof(char *));
  if (!r->names) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < r->tokens.count && n < count; i++)
    if (is_local_name(&r->tokens, i)) r->names[n++] = r->tokens.entries[i].token->text2;
  qsort(r->names, n, sizeof(char *), compare_names);
  return 1;
}

static const char *declared_name(reader *r, const char *name) {
  if (!build_names(r)) {
    refuse(r, "out of memory\n");
    return nullptr;
  }
  auto *found = (const char *const *)bsearch(&name, r->names, r->name_count, sizeof(char *), compare_names);
  return found ? *found : nullptr;
}

static jass_token_t *token_of(reader *r, uint32_t id, int *ok) {
  if (id == NO_TOKEN) return nullptr;
  if (id >= r->tokens.count) {
    refuse(r, "token %u is not in the loaded programs\n", id);
    *ok = 0;
    return nullptr;
  }
  return r->tokens.entries[id].token;
}

// Among the functions of a name, the one whose body a call frame runs (a
// script loaded twice declares each of its functions twice).
static jass_function_t *function_for(jass_state_t *root, const char *name, int match, const jass_token_t *body) {
  jass_function_t *newest = nullptr;
  for (jass_function_t *f = root->functionbuckets[jass_name_hash(name)]; f; f = f->hashnext) {
    if (!f->name || strcmp(f->name, name) != 0) continue;
    if (!newest) newest = f;
    if (match && f->body == body) return f;
  }
  return newest;
}

// Whether a statement list declares a local of that name and type, in it
// or in the branches and loops inside it. An array may hold another type
// than it was declared with: assigned a whole array, it takes that array's.
static int list_declares(jass_state_t *root, const jass_token_t *list, const char *name, const jass_type_t *type) {
  for (const jass_token_t *t = list; t; t = t->next) {
    if (t->kind == VARDECL && t->text2 && !strcmp(t->text2, name) && t->text &&
        ((t->flags & TOKEN_ARRAY) ? type != nullptr : find_type(root, t->text) == type))
      return 1;
    if (t->kind == LOOP && list_declares(root, t->body, name, type)) return 1;
    if (t->kind == IF)
      for (const jass_token_t *branch = t; branch; branch = branch->else_)
        if (list_declares(root, branch->body, name, type)) return 1;
  }
  return 0;
}

// Whether a function declares a parameter or local of that name with this
// very type (any type for an array): a saved local is read back only as
// what its function makes it.
static int function_declares(jass_state_t *root, const jass_function_t *f, const char *name, const jass_type_t *type) {
  for (const jass_param_t *p = f->params; p; p = p->next)
    if (p->name && !strcmp(p->name, name)) return p->type == type;
  return list_declares(root, f->body, name, type);
}

static void free_threads(jass_coroutine_t *list) {
  while (list) {
    jass_coroutine_t *next = list->next;
    jass_freethread(list);
    list = next;
  }
}

static int get_frame(reader *r, jass_coroutine_t *thread, jass_frame_t **tail, int *is_call) {
  uint32_t kind, block_id, position_id, passes, locals;
  char *name = nullptr;
  if (!get_u32(r, &kind) || !get_string(r, &name)) return 0;
  int ok = get_u32(r, &block_id) && get_u32(r, &position_id) && get_u32(r, &passes) && get_u32(r, &locals);
  if (ok && kind > FRAME_IFWAIT) {
    refuse(r, "frame kind %u cannot be restored\n", kind);
    ok = 0;
  }
  if (ok && locals > JASS_SNAPSHOT_LIMIT) {
    refuse(r, "a frame with %u locals\n", locals);
    ok = 0;
  }
  if (ok && kind != FRAME_IFWAIT && passes >= JASS_LOOP_LIMIT) {
    refuse(r, "a loop past its pass limit\n");
    ok = 0;
  }
  if (ok && kind == FRAME_IFWAIT && (passes & ~(JASS_LANE_MASK | IFWAIT_NEGATED))) {
    refuse(r, "an if statement's answer is no truth mask\n");
    ok = 0;
  }
  jass_token_t *block = ok ? token_of(r, block_id, &ok) : nullptr;
  jass_token_t *position = ok ? token_of(r, position_id, &ok) : nullptr;
  jass_function_t *function = nullptr;
  if (ok && name) {
    function = function_for(r->root, name, kind == 0, block);
    if (!function) {
      refuse(r, "no function %s for a frame\n", name);
      ok = 0;
    }
  }
  // The frame must run a statement list of the kind it is, from a position
  // inside that list.
  // An if statement waiting for a call holds its branch (if or elseif),
  // and runs no list itself.
  if (ok && kind == FRAME_IFWAIT &&
      (!block || !block->condition || (block->kind != IF && block->kind != ELSE) || position || name)) {
    refuse(r, "an if statement's frame without its branch\n");
    ok = 0;
  }
  if (ok && block && kind != FRAME_IFWAIT) {
    const token_entry &e = r->tokens.entries[block_id];
    uint8_t want = kind == 0 ? ROLE_FUNCTION_BODY : kind == 1 ? ROLE_BRANCH_BODY : ROLE_LOOP_BODY;
    if (e.head != block_id || e.role != want ||
        (kind == 0 && (!e.owner || !e.owner->text || !name || strcmp(e.owner->text, name) != 0))) {
      refuse(r, "a frame runs code it does not belong to\n");
      ok = 0;
    }
  }
  if (ok && position && (!block || r->tokens.entries[position_id].head != block_id)) {
    refuse(r, "a frame's position lies outside its block\n");
    ok = 0;
  }
  if (ok && kind == 0 && (!function || function->isnative || (!block && function->body))) {
    refuse(r, "a call frame without a script function\n");
    ok = 0;
  }
  if (ok && kind != 0 && locals) {
    refuse(r, "locals outside a call frame\n");
    ok = 0;
  }
  jass_free(name);
  if (!ok) return 0;
  auto *frame = (jass_frame_t *)jass_alloc(sizeof(jass_frame_t));
  if (!frame) {
    refuse(r, "out of memory\n");
    return 0;
  }
  frame->kind = kind;
  frame->function = function;
  frame->block = block;
  frame->position = position;
  if (kind == FRAME_IFWAIT) {
    frame->truthmask = passes & JASS_LANE_MASK;
    frame->negated = (passes & IFWAIT_NEGATED) != 0;
  } else {
    frame->passes = passes;
  }
  *tail = frame;  // the thread owns it (and its locals) from here
  jass_var_t **local_tail = &frame->locals;
  for (uint32_t i = 0; i < locals; i++) {
    char *local;
    if (!get_string(r, &local)) return 0;
    if (!local) {
      refuse(r, "a local without a name\n");
      return 0;
    }
    if (!strcmp(local, LOOP_INDEX_LOCAL)) {
      jass_free(local);
      jass_value_t value = {};
      int got = get_var(r, &value, &jass_types[JT_INTEGER], 0);
      if (got && (value.type != &jass_types[JT_INTEGER] || !value.data || thread->hassaved)) {
        refuse(r, "a thread's loop index is saved wrongly\n");
        got = 0;
      }
      if (got) {
        thread->savedloopindex = *(const int32_t *)value.data;
        thread->hassaved = 1;
      }
      jass_setnull(&value);
      if (!got) return 0;
      continue;
    }
    const char *borrowed = declared_name(r, local);
    if (!borrowed) refuse(r, "local %s is declared nowhere\n", local);
    for (jass_var_t *v = frame->locals; v && borrowed; v = v->next)
      if (v->name == borrowed) {
        refuse(r, "local %s is saved twice\n", local);
        borrowed = nullptr;
      }
    jass_free(local);
    if (!borrowed) return 0;
    auto *var = (jass_var_t *)jass_alloc(sizeof(jass_var_t));
    if (!var) {
      refuse(r, "out of memory\n");
      return 0;
    }
    var->name = borrowed;
    *local_tail = var;
    local_tail = &var->next;
    if (!get_var(r, &var->value, nullptr, 0)) return 0;
    if (!function_declares(r->root, function, var->name, var->value.type)) {
      refuse(r, "local %s is no %s of %s\n", var->name, var->value.type ? var->value.type->name : "value",
             function->name ? function->name : "?");
      return 0;
    }
  }
  *is_call = kind == 0;
  return 1;
}

// The id of the statement list holding the statement a frame runs a part
// of: the if or loop statement whose body is the frame's block, or the if
// statement of an if-wait frame's branch; NO_TOKEN when none is found.
static uint32_t statement_list(reader *r, const jass_frame_t *f) {
  uint32_t id;
  if (!f->block || !token_id(&r->tokens, f->block, &id)) return NO_TOKEN;
  const jass_token_t *statement = f->kind == FRAME_IFWAIT ? f->block : r->tokens.entries[id].owner;
  // An elseif branch hangs from the branch before it, back to the if.
  for (uint32_t steps = 0; statement && statement->kind == ELSE && steps < r->tokens.count; steps++) {
    if (!token_id(&r->tokens, statement, &id)) return NO_TOKEN;
    statement = r->tokens.entries[r->tokens.entries[id].head].owner;
  }
  if (!statement || (statement->kind != IF && statement->kind != LOOP) || !token_id(&r->tokens, statement, &id))
    return NO_TOKEN;
  return r->tokens.entries[id].head;
}

// Whether a block, loop or if-wait frame runs code of the list the frame
// below it runs, as the thread's own frames always do: a crafted stream
// would otherwise run one function's branch with another's locals. A loop
// without a body is nobody's in particular.
static int nested_in(reader *r, const jass_frame_t *f, const jass_frame_t *below) {
  if (f->kind == FRAME_LOOP && !f->block) return 1;
  if (below->kind == FRAME_IFWAIT || !below->block) return 0;
  uint32_t list = statement_list(r, f), below_id;
  return list != NO_TOKEN && token_id(&r->tokens, below->block, &below_id) && below_id == list;
}

static jass_coroutine_t *get_thread(reader *r, uint32_t now) {
  jass_state_t *state = jass_threadstate(r->root);
  jass_coroutine_t *thread = jass_newthread();
  if (!state || !thread) {
    jass_free(state);
    jass_freethreadrecord(thread);
    refuse(r, "out of memory\n");
    return nullptr;
  }
  thread->state = state;
  thread->wake = now;
  thread->yielded = 1;
  jass_context_t *c = &state->context;
  char *entry = nullptr;
  uint32_t low = 0, high = 0, remaining = 0, frames = 0;
  int ok = get_string(r, &entry);
  if (ok && entry) {
    c->function = jass_findfunction(r->root, entry);
    if (!c->function) {
      refuse(r, "no function %s for a thread\n", entry);
      ok = 0;
    }
  }
  ok = ok && get_u32(r, &c->value) && get_u32(r, &c->eventid) && get_u32(r, &c->eventint) && get_u32(r, &low) &&
       get_u32(r, &high) && get(r, c->eventextra, 8) && get_flag(r, &c->haseventextra, "an event flag") &&
       get_u32(r, &c->timerserial) && get_flag(r, &c->timercheck, "a timer flag");
  memcpy(c->eventdata, &low, 4);
  memcpy(c->eventdata + 4, &high, 4);
  for (int i = 0; ok && i < 10; i++) {
    uint32_t present, id;
    if (!get_u32(r, &present)) {
      ok = 0;
      break;
    }
    if (present > 1) {
      refuse(r, "a context handle flag is neither 0 nor 1\n");
      ok = 0;
      break;
    }
    if (!present) continue;
    if (!get_u32(r, &id)) {
      ok = 0;
      break;
    }
    const char *type = context_handles[i].type;
    if (!jass_host.DecodeHandle) {
      refuse(r, "no host codec for %s context handle\n", type);
      ok = 0;
      break;
    }
    void *object = jass_host.DecodeHandle(type, id);
    if (!object) {
      refuse(r, "cannot resolve %s handle %u\n", type, id);
      ok = 0;
      break;
    }
    memcpy((uint8_t *)c + context_handles[i].offset, &object, sizeof(object));
  }
  ok = ok && get_u32(r, &remaining) && get_u32(r, &frames);
  if (ok && (frames == 0 || frames > JASS_SNAPSHOT_LIMIT)) {
    refuse(r, "a thread with %u frames\n", frames);
    ok = 0;
  }
  thread->wake = now + remaining;
  jass_frame_t **tail = &thread->frames;
  int is_call = 0;
  uint32_t calls = 0;
  for (uint32_t i = 0; ok && i < frames; i++) {
    ok = get_frame(r, thread, tail, &is_call);
    if (*tail) tail = &(*tail)->next;
    if (ok && is_call && ++calls > JASS_STACK_SIZE) {
      refuse(r, "a thread with calls nested %u deep\n", calls);
      ok = 0;
    }
  }
  if (ok && !is_call) {
    refuse(r, "a thread without a call at its bottom\n");
    ok = 0;
  }
  for (jass_frame_t *f = thread->frames; ok && f && f->next; f = f->next) {
    if (f->kind == FRAME_CALL) {
      // A call right above an if statement's frame is its condition's.
      if (f->next->kind == FRAME_IFWAIT) f->returnstoif = 1;
      continue;
    }
    if (!nested_in(r, f, f->next)) {
      refuse(r, "a frame does not belong to the frame below it\n");
      ok = 0;
    }
  }
  // The entry function, when it is the bottom frame's, is that very record.
  jass_frame_t *bottom = thread->frames;
  while (bottom && bottom->next) bottom = bottom->next;
  if (ok && entry && bottom && bottom->function && !strcmp(bottom->function->name, entry))
    c->function = bottom->function;
  jass_free(entry);
  if (!ok) {
    jass_freethread(thread);
    return nullptr;
  }
  return thread;
}

static int compare_slots(const void *a, const void *b) {
  auto *x = (const global_slot *)a, *y = (const global_slot *)b;
  return x->var < y->var ? -1 : x->var > y->var ? 1 : 0;
}

static global_slot *slot_of(global_slot *slots, uint32_t count, jass_var_t *var) {
  global_slot key = {};
  key.var = var;
  return (global_slot *)bsearch(&key, slots, count, sizeof(global_slot), compare_slots);
}

static void free_blocks(jass_snapshot_io_t *io) {
  while (auto *b = (read_block *)io->blocks) {
    io->blocks = b->next;
    jass_free(b);
  }
}

int jass_readsnapshot(jass_state_t *state, jass_snapshot_io_t *io) {
  jass_state_t *root = jass_root(state);
  if (!root) return 0;
  if (root->running || root->protected_ || jass_queue_busy()) {
    say("JASS snapshot: restore requested inside an active VM frame\n");
    return 0;
  }
  if (!io || !io->io) return 0;
  reader r;
  memset(&r, 0, sizeof(r));
  r.io = io;
  r.root = root;
  io->blocks = nullptr;
  uint32_t globals = 0;
  for (jass_var_t *v = root->globals; v; v = v->next)
    if (!v->value.constant) globals++;
  global_slot *slots = nullptr;
  jass_value_t *table = nullptr;
  jass_coroutine_t *threads = nullptr, **thread_tail = &threads;

  uint8_t magic[4];
  uint32_t version = 0, identity = 0, header_globals = 0, header_threads = 0;
  if (get(&r, magic, 4) && get_u32(&r, &version) && get_u32(&r, &identity) && get_u32(&r, &header_globals) &&
      get_u32(&r, &header_threads)) {
    if (memcmp(magic, "JSVM", 4) != 0)
      refuse(&r, "not a script snapshot\n");
    else if (version != JASS_SNAPSHOT_VERSION)
      refuse(&r, "version %u, this runtime reads version %u\n", version, JASS_SNAPSHOT_VERSION);
    else if (identity != jass_programidentity(root))
      refuse(&r, "saved with other scripts than the ones loaded (identity %08x, loaded %08x)\n", identity,
             jass_programidentity(root));
    else if (header_globals > JASS_SNAPSHOT_LIMIT || header_globals != globals)
      refuse(&r, "%u globals saved, %u loaded\n", header_globals, globals);
    else if (header_threads > JASS_SNAPSHOT_LIMIT || header_threads > THREAD_LIMIT)
      refuse(&r, "%u threads are more than a snapshot holds\n", header_threads);
  }
  if (!r.failed && !index_build(root, &r.tokens, 1)) refuse(&r, "out of memory\n");

  // Globals, matched by name; a name declared more than once (a script
  // loaded twice) matches its declarations in list order.
  if (!r.failed) {
    slots = (global_slot *)alloc_array(globals, sizeof(global_slot));
    if (!slots) {
      refuse(&r, "out of memory\n");
    } else {
      uint32_t n = 0;
      for (jass_var_t *v = root->globals; v; v = v->next)
        if (!v->value.constant) slots[n++].var = v;
      qsort(slots, globals, sizeof(global_slot), compare_slots);
    }
  }
  for (uint32_t i = 0; !r.failed && i < header_globals; i++) {
    char *name;
    if (!get_string(&r, &name)) break;
    if (!name) {
      refuse(&r, "a global without a name\n");
      break;
    }
    global_slot *slot = nullptr;
    int seen = 0;
    for (jass_var_t *v = root->globalbuckets[jass_name_hash(name)]; v && !slot; v = v->hashnext) {
      if (v->value.constant || !v->name || strcmp(v->name, name) != 0) continue;
      seen = 1;
      global_slot *s = slot_of(slots, globals, v);
      if (s && !s->filled) slot = s;
    }
    if (!slot) {
      refuse(&r, seen ? "global %s is saved twice\n" : "%s is no global that a snapshot holds\n", name);
      jass_free(name);
      break;
    }
    jass_free(name);
    slot->filled = 1;
    get_var(&r, &slot->value, slot->var->value.type, 0);
  }
  // A global array assigned a whole array of another type holds that type
  // (a copy takes the elements' type), so only other globals must match.
  for (uint32_t i = 0; !r.failed && i < globals; i++)
    if (slots[i].value.type != slots[i].var->value.type && !slots[i].var->value.array)
      refuse(&r, "global %s is saved as %s, declared %s\n", slots[i].var->name ? slots[i].var->name : "?",
             slots[i].value.type ? slots[i].value.type->name : "(none)",
             slots[i].var->value.type ? slots[i].var->value.type->name : "(none)");

  uint32_t buckets = 0;
  if (!r.failed && get_u32(&r, &buckets)) {
    if (buckets != 0 && buckets != 256) {
      refuse(&r, "a return-bug table of %u buckets\n", buckets);
    } else if (buckets) {
      table = (jass_value_t *)alloc_array(256, sizeof(jass_value_t));
      if (!table) refuse(&r, "out of memory\n");
      r.ids = 1;
      for (int i = 0; table && i < 256 && !r.failed; i++) {
        if (!get_var(&r, &table[i], &jass_types[JT_HANDLE], 0)) break;
        if (table[i].type != &jass_types[JT_HANDLE] || table[i].lanes || table[i].data)
          refuse(&r, "return-bug bucket %d is no table of handles\n", i);
      }
      r.ids = 0;
      // Only a table that passed is marked as buckets: a refused one is
      // released as it was read, since its type says who owns its data (a
      // string read into a bucket retyped as a handle would be left behind).
      if (table && !r.failed)
        for (int i = 0; i < 256; i++) table[i].array = JASS_ARRAY_KEYED;
    }
  }

  uint32_t count = 0;
  if (!r.failed && get_u32(&r, &count) && count > JASS_SNAPSHOT_LIMIT) refuse(&r, "%u threads\n", count);
  if (!r.failed && count != header_threads)
    refuse(&r, "%u threads saved, the header says %u\n", count, header_threads);
  uint32_t now = jass_host.Now ? jass_host.Now() : 0;
  for (uint32_t i = 0; !r.failed && i < count; i++) {
    jass_coroutine_t *thread = get_thread(&r, now);
    if (!thread) break;
    *thread_tail = thread;
    thread_tail = &thread->next;
  }

  int ok = !r.failed;
  if (ok) {
    for (uint32_t i = 0; i < globals; i++) {
      jass_value_t *dst = &slots[i].var->value;
      jass_value_t *src = &slots[i].value;
      jass_setnull(dst);
      dst->type = src->type;
      dst->data = src->data;
      dst->info = src->info;
      dst->elements = src->elements;
      dst->lanes = src->lanes;
      memset(src, 0, sizeof(*src));
    }
    while (jass_coroutine_t *old = root->queuehead) {
      root->queuehead = old->next;
      jass_freethread(old);
    }
    root->queuehead = threads;
    root->queuetail = nullptr;
    for (jass_coroutine_t *t = threads; t; t = t->next) root->queuetail = t;
    threads = nullptr;
    if (root->returnbug) jass_freereturnbug(root->returnbug);
    root->returnbug = table;
    table = nullptr;
    if (r.max_id > 0 && (uint32_t)r.max_id > root->handlecounter) root->handlecounter = (uint32_t)r.max_id;
  }
  for (uint32_t i = 0; slots && i < globals; i++) jass_setnull(&slots[i].value);
  jass_free(slots);
  if (table) jass_freereturnbug(table);
  free_threads(threads);
  free_blocks(io);
  index_free(&r.tokens);
  jass_free(r.names);
  // Number blocks released above wait in the runtime's reuse list; like a
  // call, a read hands them back when it ends.
  jass_release_small_blocks();
  return ok;
}
