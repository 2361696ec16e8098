// Values: the type rows, who owns a value's data, release, copy with
// conversion and the same-value test; the value stack with the push and
// argument readers natives use; handles.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_internal.h"

jass_type_t jass_types[7] = {{nullptr, nullptr, "integer"}, {nullptr, nullptr, "real"},
                             {nullptr, nullptr, "string"},  {nullptr, nullptr, "boolean"},
                             {nullptr, nullptr, "code"},    {nullptr, nullptr, "handle"},
                             {nullptr, nullptr, "cfunction"}};

static const char *const value_handles[] = {
    "race",        "alliancetype",   "racepreference", "igamestate",    "fgamestate",      "playerstate",
    "playergameresult", "unitstate", "gameevent",      "playerevent",   "playerunitevent", "widgetevent",
    "dialogevent", "unitevent",      "limitop",        "unittype",      "gamespeed",       "placement",
    "startlocprio", "gamedifficulty", "aidifficulty",  "gametype",      "mapflag",         "mapvisibility",
    "mapsetting",  "mapdensity",     "mapcontrol",     "playercolor",   "playerslotstate", "volumegroup",
    "camerafield", "blendmode",      "raritycontrol",  "texmapflags",   "fogstate",        "effecttype",
    "itemtype",    nullptr};

static const char *const event_names[] = {"eventid",         "gameevent",   "playerevent", "playerunitevent",
                                          "unitevent",       "widgetevent", "dialogevent", nullptr};

static int in_list(const char *const *list, const char *name) {
  if (!name) return 0;
  for (int i = 0; list[i]; i++)
    if (!strcmp(list[i], name)) return 1;
  return 0;
}

enum { VALUE_HANDLE = 1, EVENT_HANDLE = 2 };

// Which of the two lists a handle type's name is in. Handles are compared
// often, most often two of one type, so the last two names asked are kept
// with their answer: a name of the same text has the same answer, however
// old the memory it lies in. (Kept as the small blocks are: the runtime
// runs on one thread at a time.)
static int handle_kind(const char *name) {
  struct kept {
    char text[32];
    int kind;
  };
  static kept last[2];
  static int next;
  if (!name) return 0;
  for (const kept &k : last)
    if (k.text[0] && !strcmp(k.text, name)) return k.kind;
  int kind = (in_list(value_handles, name) ? VALUE_HANDLE : 0) | (in_list(event_names, name) ? EVENT_HANDLE : 0);
  size_t length = strlen(name);
  if (length < sizeof(last[0].text)) {
    kept &k = last[next];
    next ^= 1;
    memcpy(k.text, name, length + 1);
    k.kind = kind;
  }
  return kind;
}

int jass_is_value_handle(const char *type_name) { return (handle_kind(type_name) & VALUE_HANDLE) != 0; }

// The types a list of types reaches, by name, in a table at most half full:
// declarations ask for the same few names thousands of times. A table
// answers for the list head it was made for while no type was taken away
// anywhere (a state closed); a type declared on that head is added to it.
// Two are kept, for a host that works with two states by turns. Past
// TYPE_INDEXED types, what the table does not hold is looked for in the list.
static const uint32_t TYPE_SLOTS = 512, TYPE_INDEXED = TYPE_SLOTS / 2;
struct type_index {
  const jass_type_t *head;
  uint32_t declared;  // types_declared when it was made; 0: never made
  uint32_t count;
  bool partial;  // some of the list is not in it
  uint32_t hashes[TYPE_SLOTS];
  jass_type_t *types[TYPE_SLOTS];
};
static type_index type_indexes[2];
static uint32_t types_declared = 1;

void jass_type_declared(void) { types_declared++; }

static uint32_t type_hash(const char *name) {
  uint32_t h = 2166136261u;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) h = (h ^ *p) * 16777619u;
  return h | 1u;  // never 0, the mark of a free slot
}

// The slot holding the name, or the free one where it would go.
static uint32_t type_slot(const type_index *x, const char *name, uint32_t h) {
  uint32_t i = h & (TYPE_SLOTS - 1);
  while (x->hashes[i] && !(x->hashes[i] == h && !strcmp(x->types[i]->name, name))) i = (i + 1) & (TYPE_SLOTS - 1);
  return i;
}

static bool type_is_base(const jass_type_t *type) { return type >= &jass_types[0] && type < &jass_types[7]; }

// Adds a type whose name is not held yet (by a base type or a newer one).
static void type_index_add(type_index *x, jass_type_t *type) {
  if (!type->name) return;
  uint32_t h = type_hash(type->name);
  uint32_t i = type_slot(x, type->name, h);
  if (x->hashes[i]) return;
  if (x->count >= TYPE_INDEXED) {
    x->partial = true;
    return;
  }
  x->hashes[i] = h;
  x->types[i] = type;
  x->count++;
}

static type_index *type_index_used;  // the one that answered last

static type_index *type_index_for(const jass_type_t *head) {
  for (type_index &x : type_indexes)
    if (x.declared == types_declared && x.head == head) return type_index_used = &x;
  // The one that did not answer last is made again.
  type_index *x = type_index_used == &type_indexes[0] ? &type_indexes[1] : &type_indexes[0];
  memset(x, 0, sizeof(*x));
  x->head = head;
  x->declared = types_declared;
  for (jass_type_t &row : jass_types) type_index_add(x, &row);
  for (jass_type_t *t = (jass_type_t *)head; t; t = t->next) type_index_add(x, t);  // the newest first
  return type_index_used = x;
}

void jass_type_added(jass_type_t *type) {
  for (type_index &x : type_indexes) {
    if (x.declared != types_declared || x.head != type->next) continue;
    x.head = type;
    if (!type->name) continue;
    uint32_t i = type_slot(&x, type->name, type_hash(type->name));
    if (!x.hashes[i])
      type_index_add(&x, type);
    else if (!type_is_base(x.types[i]))
      x.types[i] = type;  // it hides the older one
  }
}

jass_type_t *find_type(jass_state_t *state, const char *name) {
  if (!name) return nullptr;
  const jass_type_t *head = state ? state->types : nullptr;
  type_index *x = type_index_for(head);
  uint32_t i = type_slot(x, name, type_hash(name));
  if (x->hashes[i]) return x->types[i];
  if (!x->partial) return nullptr;
  for (jass_type_t *t = (jass_type_t *)head; t; t = t->next)
    if (t->name && !strcmp(t->name, name)) return t;
  return nullptr;
}

int jass_basetype(const jass_type_t *type) {
  if (!type) return JT_HANDLE;
  // Parents always name rows declared earlier, but a bound keeps a damaged
  // chain from looping.
  for (int steps = 0; type->parent && steps < 4096; steps++) type = type->parent;
  if (type >= &jass_types[0] && type < &jass_types[7]) return (int)(type - jass_types);
  return JT_HANDLE;
}

int is_handle_convertible(const jass_type_t *type, const jass_type_t *target) {
  if (!type || !target) return 0;
  for (int steps = 0; type && steps < 4096; steps++, type = type->parent)
    if (type == target) return 1;
  return 0;
}

// The data of integers, reals and booleans: every such block is at least 4
// bytes, so a released one can serve any of them again. A few are kept for
// reuse while a call runs and handed back to the host when it ends.
void *jass_small_blocks[JASS_SMALL_KEPT];
uint32_t jass_small_count;

void *jass_allocdata(jass_state_t *, uint32_t size) {
  if (size <= 4) {
    if (jass_small_count) {
      void *block = jass_small_blocks[--jass_small_count];
      memset(block, 0, 4);
      return block;
    }
    return jass_alloc(4);
  }
  return jass_alloc(size);
}

static void release_small(void *block) {
  if (!block) return;
  if (jass_small_count < sizeof(jass_small_blocks) / sizeof(jass_small_blocks[0]))
    jass_small_blocks[jass_small_count++] = block;
  else
    jass_free(block);
}

// The kept string blocks (see jass_allocstring).
const uint32_t jass_string_sizes[JASS_STRING_CLASSES] = {16,  32,  48,   64,   96,   128,  192,  256,
                                                         384, 512, 768, 1024, 1536, 2048, 3072, 4096};
void *jass_string_blocks[JASS_STRING_CLASSES][JASS_STRINGS_KEPT];
uint32_t jass_string_counts[JASS_STRING_CLASSES];
void *jass_string_more[JASS_SMALL_STRING_CLASSES][JASS_SMALL_STRINGS_MORE];
uint32_t jass_string_more_counts[JASS_SMALL_STRING_CLASSES];

void *jass_newstring(jass_state_t *, const char *text, uint32_t length) {
  auto *block = (char *)jass_allocstring(nullptr, length + 1);
  if (!block) return nullptr;
  memcpy(block, text, length);
  block[length] = 0;
  return block;
}

// Records of one size kept the same way: cleared when taken again, as
// Alloc gives them.
struct spare_pool {
  void **blocks;
  uint32_t capacity, count;
};

static void *take_spare(spare_pool *pool, uint32_t size) {
  if (!pool->count) return jass_alloc(size);
  void *block = pool->blocks[--pool->count];
  memset(block, 0, size);
  return block;
}

static void give_spare(spare_pool *pool, void *block) {
  if (pool->count < pool->capacity)
    pool->blocks[pool->count++] = block;
  else
    jass_free(block);
}

static void empty_spares(spare_pool *pool) {
  while (pool->count) jass_free(pool->blocks[--pool->count]);
}

// Locals and parameters; and a script thread's frames, as a block frame
// comes and goes with every branch a thread takes.
static void *spare_var_blocks[256], *spare_frame_blocks[64];
static spare_pool spare_vars = {spare_var_blocks, 256, 0};
static spare_pool spare_frames = {spare_frame_blocks, 64, 0};

jass_var_t *jass_newvar(void) { return (jass_var_t *)take_spare(&spare_vars, sizeof(jass_var_t)); }

static void release_var(jass_var_t *var) { give_spare(&spare_vars, var); }

jass_frame_t *jass_newframe(void) { return (jass_frame_t *)take_spare(&spare_frames, sizeof(jass_frame_t)); }

void jass_freeframe(jass_frame_t *frame) {
  if (frame) give_spare(&spare_frames, frame);
}

// Whole states (a thread's, a condition's) are kept as they were left, not
// cleared: the taker copies a state over one (jass_copystate), which skips
// what the block already holds. Maps start threads by the hundred in a
// frame (every timer and trigger action is one), so as many as the last
// pass of the queue saw started are kept for the next.
static void *spare_state_blocks[256];
static spare_pool spare_states = {spare_state_blocks, 256, 0};
static uint32_t states_taken;  // since the queue's last pass

jass_state_t *jass_newstatecopy(void) {
  states_taken++;
  if (!spare_states.count) return (jass_state_t *)jass_alloc(sizeof(jass_state_t));
  return (jass_state_t *)spare_states.blocks[--spare_states.count];
}

void jass_freestatecopy(jass_state_t *state) {
  if (state) give_spare(&spare_states, state);
}

// Thread records come many to a block: a map starts threads by the
// thousand in a frame (each ExecuteFunc and trigger action is one), and
// each record lives until the queue's next pass unlinks it.
struct thread_block;
struct thread_slot {
  thread_block *block;
  thread_slot *next_free;
  jass_coroutine_t record;
};
struct thread_block {
  thread_block *next;
  uint32_t used;
};
// Blocks under 2 KB, which a zero-filling allocator clears with vector
// stores rather than a string instruction.
static const uint32_t THREADS_PER_BLOCK = (2000 - sizeof(thread_block)) / sizeof(thread_slot);
static thread_block *thread_blocks;
static thread_slot *free_thread_slots;

static thread_slot *slot_of(jass_coroutine_t *thread) {
  return (thread_slot *)((char *)thread - offsetof(thread_slot, record));
}

jass_coroutine_t *jass_newthread(void) {
  if (!free_thread_slots) {
    auto *block = (thread_block *)jass_alloc(sizeof(thread_block) + THREADS_PER_BLOCK * sizeof(thread_slot));
    if (!block) return nullptr;
    auto *slots = (thread_slot *)(block + 1);
    for (uint32_t i = THREADS_PER_BLOCK; i-- > 0;) {
      slots[i].block = block;
      slots[i].next_free = free_thread_slots;
      free_thread_slots = &slots[i];
    }
    block->next = thread_blocks;
    thread_blocks = block;
  }
  thread_slot *slot = free_thread_slots;
  free_thread_slots = slot->next_free;
  slot->block->used++;
  memset(&slot->record, 0, sizeof(slot->record));
  return &slot->record;
}

void jass_freethreadrecord(jass_coroutine_t *thread) {
  if (!thread) return;
  thread_slot *slot = slot_of(thread);
  slot->next_free = free_thread_slots;
  free_thread_slots = slot;
  slot->block->used--;
}

// The blocks none of whose records is in use go back to the host.
static void trim_thread_blocks(void) {
  bool idle = false;
  for (thread_block *b = thread_blocks; b && !idle; b = b->next) idle = b->used == 0;
  if (!idle) return;
  thread_slot **link = &free_thread_slots;
  while (thread_slot *slot = *link) {
    if (slot->block->used == 0)
      *link = slot->next_free;
    else
      link = &slot->next_free;
  }
  for (thread_block **b = &thread_blocks; *b;) {
    thread_block *block = *b;
    if (block->used == 0) {
      *b = block->next;
      jass_free(block);
    } else {
      b = &block->next;
    }
  }
}

void jass_trim_state_copies(void) {
  while (spare_states.count > states_taken) jass_free(spare_states.blocks[--spare_states.count]);
  states_taken = 0;
  trim_thread_blocks();
}

// They go back with the states (or the host) they were made under.
void jass_release_state_copies(void) {
  empty_spares(&spare_states);
  states_taken = 0;
  trim_thread_blocks();
}

void jass_release_small_blocks(void) {
  while (jass_small_count) jass_free(jass_small_blocks[--jass_small_count]);
  for (uint32_t c = 0; c < JASS_STRING_CLASSES; c++)
    while (jass_string_counts[c]) jass_free(jass_string_blocks[c][--jass_string_counts[c]]);
  for (uint32_t c = 0; c < JASS_SMALL_STRING_CLASSES; c++)
    while (jass_string_more_counts[c]) jass_free(jass_string_more[c][--jass_string_more_counts[c]]);
  empty_spares(&spare_vars);
  empty_spares(&spare_frames);
}

// ---------------------------------------------------------------------------
// Release, copy, comparison

uint32_t jass_locals_generation = 1;

void jass_freelocals(jass_var_t *locals) {
  if (locals) jass_locals_generation++;  // names resolved to these locals are forgotten
  while (locals) {
    jass_var_t *next = locals->next;
    jass_setnull(&locals->value);
    release_var(locals);
    locals = next;
  }
}

static void release_record(jass_value_t *value) {
  jass_handleinfo_t *info = value->info;
  if (info->light) {
    // A host object: its record goes with the last holder, the object stays.
    if (info->refs > 1)
      info->refs--;
    else
      jass_free(info);
  } else if (info->refs > 0) {
    info->refs--;
  } else {
    jass_free(value->data);
    jass_free(info);
  }
}

static bool made_in_leaf(const jass_value_t *array, const jass_element_t *e);
static void drop_table(jass_value_t *array);

// An indexed array whose table holds every element of its list releases
// them leaf by leaf, in the order they lie in memory, not the list's: an
// element holding a number in its record, or nothing, has nothing to give
// back.
static void release_leaves(jass_value_t *array) {
  jass_element_index_s *table = array->elementindex;
  for (uint32_t i = 0; i < table->capacity; i++) {
    jass_element_leaf_s *leaf = table->leaves[i].leaf;
    jass_element_t *made = table->leaves[i].made;
    if (!leaf && !made) continue;
    for (uint32_t k = 0; k < JASS_LEAF_SIZE; k++) {
      jass_element_t *e = leaf ? leaf->at[k] : made[k].index >= 0 ? made + k : nullptr;
      if (!e) continue;
      jass_value_t *v = &e->value;
      if (v->info || v->lanes || v->elements || v->locals || (v->data && !jass_inlinebits(v))) jass_setnull(v);
      if (made && e == made + k)
        made[k].index = -1;
      else
        jass_free(e);
      if (leaf) leaf->at[k] = nullptr;
    }
    if (leaf) leaf->count = 0;
  }
  table->count = table->listed = 0;
  array->elements = nullptr;
}

void jass_setnull(jass_value_t *value) {
  if (!value) return;
  if (!value->info && !value->lanes && !value->elements && !value->locals) {
    // The common case first: a plain number, boolean or string, or nothing.
    const jass_type_t *t = value->type;
    if (!value->data) return;
    if (t == &jass_types[JT_INTEGER] || t == &jass_types[JT_REAL] || t == &jass_types[JT_BOOLEAN]) {
      if (!jass_heldbits(value)) release_small(value->data);
      value->data = nullptr;
      return;
    }
    if (t == &jass_types[JT_STRING]) {
      jass_freestring(value->data);
      value->data = nullptr;
      return;
    }
    if (t == &jass_types[JT_CODE] || t == &jass_types[JT_CFUNCTION]) {
      value->data = nullptr;  // borrowed
      return;
    }
  }
  // (for an array, locals is its element index, freed below)
  if (value->lanes) {
    for (int i = 0; i < JASS_LANES; i++) jass_setnull(&value->lanes[i]);
    jass_free(value->lanes);
    value->lanes = nullptr;
  }
  if (value->elements && value->array == JASS_ARRAY_INDEXED && value->elementindex &&
      value->elementindex->count == value->elementindex->listed)
    release_leaves(value);
  while (jass_element_t *element = value->elements) {
    value->elements = element->next;
    jass_setnull(&element->value);
    if (!made_in_leaf(value, element)) jass_free(element);
  }
  if (value->array) {
    drop_table(value);
  } else if (value->locals) {
    jass_freelocals(value->locals);
    value->locals = nullptr;
  }
  if (!value->type) {
    // Untyped values hold handles: a record decides, data without one is
    // borrowed.
    if (value->info) release_record(value);
    value->data = nullptr;
    value->info = nullptr;
    return;
  }
  switch (jass_basetype(value->type)) {
    case JT_INTEGER:
    case JT_REAL:
    case JT_BOOLEAN:
      if (value->info) {
        // A host block typed as a number: its size is the host's.
        jass_free(value->data);
        jass_free(value->info);
      } else if (!jass_heldbits(value)) {
        release_small(value->data);
      }
      break;
    case JT_STRING:
      if (value->info) {
        jass_free(value->data);
        jass_free(value->info);
      } else {
        jass_freestring(value->data);
      }
      break;
    case JT_CODE:
    case JT_CFUNCTION:
      break;
    default:
      // A handle without record never owns its data (it borrowed it from a
      // code value or the like).
      if (value->info) release_record(value);
      break;
  }
  value->data = nullptr;
  value->info = nullptr;
}

static uint32_t data_size(int base, const void *data) {
  switch (base) {
    case JT_INTEGER:
    case JT_REAL:
      return 4;
    case JT_BOOLEAN:
      return 1;
    case JT_STRING:
      return (uint32_t)strlen((const char *)data) + 1;
    default:
      return 0;
  }
}

// A plain value of one of the data-owning types: no record, lanes or elements.
static int plain(const jass_value_t *v) { return v->type && !v->info && !v->lanes && !v->elements; }

// jass_copy, where `own` (when not NULL) is the place a number or boolean
// the destination receives is kept in instead of a new block: the record of
// the element the destination is.
static void copy_value(jass_state_t *state, jass_value_t *dst, const jass_value_t *src, void *own);

void jass_copy(jass_state_t *state, jass_value_t *dst, const jass_value_t *src) { copy_value(state, dst, src, nullptr); }

void jass_copyelement(jass_state_t *state, jass_element_t *dst, const jass_value_t *src) {
  copy_value(state, &dst->value, src, jass_elementbits(dst));
}

bool jass_givebits(jass_state_t *state, jass_value_t *v) {
  void *block = jass_allocdata(state, 4);
  if (block) memcpy(block, v->data, 4);
  v->data = block;
  return block != nullptr;
}

static void copy_value(jass_state_t *state, jass_value_t *dst, const jass_value_t *src, void *own) {
  if (!dst || dst == src) return;
  // A number or boolean over a number or boolean reuses the destination's
  // own block: nothing else holds it.
  if (src && src->data && dst->data && plain(src) && plain(dst) && !dst->locals) {
    int to = jass_basetype(dst->type), from = jass_basetype(src->type);
    if (to == JT_INTEGER && (from == JT_INTEGER || from == JT_REAL)) {
      memcpy(dst->data, src->data, 4);
      return;
    }
    if (to == JT_REAL && from == JT_REAL) {
      memcpy(dst->data, src->data, 4);
      return;
    }
    if (to == JT_REAL && from == JT_INTEGER) {
      *(float *)dst->data = (float)*(const int32_t *)src->data;
      return;
    }
    if (to == JT_BOOLEAN && from == JT_BOOLEAN) {
      *(uint8_t *)dst->data = *(const uint8_t *)src->data;
      return;
    }
  }
  jass_setnull(dst);
  if (!src) return;
  jass_unpack(const_cast<jass_value_t *>(src));  // copied element by element, in its list's order
  // Work is charged before anything is allocated and every new block is
  // linked before the next charge, so a copy cut short by the work limit
  // leaves nothing unowned.
  if (src->elements) {
    dst->type = src->type;
    jass_element_t **tail = &dst->elements;
    for (jass_element_t *e = src->elements; e; e = e->next) {
      if (state) jass_work(state, 1);
      auto *copy = (jass_element_t *)jass_alloc(sizeof(jass_element_t));
      if (!copy) break;
      copy->index = e->index;
      copy->value.type = dst->type;
      *tail = copy;
      tail = &copy->next;
      jass_copyelement(state, copy, &e->value);
    }
    return;
  }
  if (src->lanes) {
    auto *lanes = (jass_value_t *)jass_alloc(sizeof(jass_value_t) * JASS_LANES);
    if (!lanes) return;
    for (int i = 0; i < JASS_LANES; i++) lanes[i].type = dst->type;
    dst->lanes = lanes;
    for (int i = 0; i < JASS_LANES; i++) jass_copy(state, &lanes[i], &src->lanes[i]);
    return;
  }
  if (!src->data) return;
  int from = jass_basetype(src->type);
  int to = dst->type ? jass_basetype(dst->type) : JT_HANDLE;
  switch (to) {
    case JT_INTEGER: {
      auto *block = (int32_t *)(own ? memset(own, 0, 4) : jass_allocdata(state, 4));
      if (!block) return;
      if (src->type && (from == JT_INTEGER || from == JT_REAL))
        memcpy(block, src->data, 4);
      else if (src->type && from == JT_BOOLEAN)
        *block = *(const uint8_t *)src->data;
      dst->data = block;
      return;
    }
    case JT_REAL: {
      auto *block = (float *)(own ? memset(own, 0, 4) : jass_allocdata(state, 4));
      if (!block) return;
      if (src->type && from == JT_INTEGER)
        *block = (float)*(const int32_t *)src->data;
      else if (src->type && from == JT_REAL)
        *block = *(const float *)src->data;
      dst->data = block;
      return;
    }
    case JT_STRING: {
      if (!src->type || from != JT_STRING) return;
      uint32_t size = jass_valuestringlength(src) + 1;
      if (state) jass_work(state, size / 64);  // a copy's cost, though the block is shared
      if (!src->info) {
        dst->data = jass_sharestring(src->data);
        return;
      }
      auto *block = (char *)jass_allocstring(nullptr, size);
      if (!block) return;
      memcpy(block, src->data, size);
      dst->data = block;
      return;
    }
    case JT_BOOLEAN: {
      auto *block = (uint8_t *)(own ? memset(own, 0, 4) : jass_allocdata(state, 1));
      if (!block) return;
      if (src->type && (from == JT_INTEGER || from == JT_REAL || from == JT_STRING || from == JT_BOOLEAN))
        *block = *(const uint8_t *)src->data;
      else
        *block = 1;
      dst->data = block;
      return;
    }
    case JT_CODE:
    case JT_CFUNCTION:
      dst->data = src->data;
      return;
    default:
      break;
  }
  // A handle (or untyped) destination.
  if (dst->type && src->type && !is_handle_convertible(src->type, dst->type))
    fprintf(stderr, "Warning: Passing %s to %s type\n", src->type->name, dst->type->name);
  if (src->info) {
    dst->data = src->data;
    dst->info = src->info;
    src->info->refs++;
    return;
  }
  if (!src->type || from == JT_CODE || from == JT_CFUNCTION || from == JT_HANDLE) {
    dst->data = src->data;  // borrowed, never freed through this value
    return;
  }
  // Plain data taken as a handle: a private copy with a record of its own,
  // so no holder is left pointing at a block another value frees.
  uint32_t size = data_size(from, src->data);
  auto *block = jass_allocdata(state, size);
  auto *info = (jass_handleinfo_t *)jass_alloc(sizeof(jass_handleinfo_t));
  if (!block || !info) {
    jass_free(block);
    jass_free(info);
    return;
  }
  memcpy(block, src->data, size);
  info->type = src->type;
  dst->data = block;
  dst->info = info;
}

void jass_take(jass_state_t *state, jass_value_t *dst, jass_value_t *src) {
  // Bits held in an element's record or a slot stay there: a number taken
  // from it, or into it, is copied.
  if (dst != src && src->data && plain(src) && !src->locals && dst->type && !dst->lanes && !dst->elements &&
      !jass_heldbits(src) && !jass_heldbits(dst)) {
    int to = jass_basetype(dst->type), from = jass_basetype(src->type);
    if (to == from && (to == JT_INTEGER || to == JT_REAL || to == JT_STRING || to == JT_BOOLEAN)) {
      jass_setnull(dst);
      dst->data = src->data;
      src->data = nullptr;
      return;
    }
  }
  jass_copy(state, dst, src);
}

int jass_samevalue(const jass_value_t *a, const jass_value_t *b) {
  if (!a->data && !b->data) return 1;
  if (!a->data || !b->data) return 0;
  if (!a->type && !b->type) return a->data == b->data;
  int ta = jass_basetype(a->type), tb = jass_basetype(b->type);
  if (ta != tb) return 0;
  switch (ta) {
    case JT_INTEGER:
      return *(const int32_t *)a->data == *(const int32_t *)b->data;
    case JT_REAL:
      return *(const float *)a->data == *(const float *)b->data;
    case JT_STRING:
      return jass_samestring(a, b);
    case JT_BOOLEAN:
      return *(const uint8_t *)a->data == *(const uint8_t *)b->data;
    default:
      return a->data == b->data;
  }
}

int jass_truth(const jass_value_t *value) {
  if (!value || !value->data) return 0;
  if (!value->type) return 1;
  switch (jass_basetype(value->type)) {
    case JT_INTEGER:
      return *(const int32_t *)value->data != 0;
    case JT_REAL:
      return !(*(const float *)value->data == 0.0f);
    case JT_STRING:
      return *(const char *)value->data != 0;
    case JT_BOOLEAN:
      return *(const uint8_t *)value->data != 0;
    case JT_CFUNCTION:
      return 0;
    default:
      return 1;
  }
}

float jass_numbervalue(const jass_value_t *value) {
  if (!value || !value->data || !value->type) return 0.0f;
  switch (jass_basetype(value->type)) {
    case JT_INTEGER:
      return (float)*(const int32_t *)value->data;
    case JT_REAL:
      return *(const float *)value->data;
    default:
      return 0.0f;
  }
}

int var_eq(const jass_value_t *a, const jass_value_t *b) {
  if (!a->data && !b->data) return 1;
  if (!a->data || !b->data) {
    const jass_value_t *other = a->data ? a : b;
    return other->type && jass_basetype(other->type) == JT_BOOLEAN && *(const uint8_t *)other->data == 0;
  }
  if (!a->type && !b->type) return a->data == b->data;
  int ta = jass_basetype(a->type), tb = jass_basetype(b->type);
  if (ta == tb) {
    switch (ta) {
      case JT_INTEGER:
      case JT_REAL:
        return memcmp(a->data, b->data, 4) == 0;
      case JT_STRING:
        return jass_samestring(a, b);
      case JT_BOOLEAN:
        return *(const uint8_t *)a->data == *(const uint8_t *)b->data;
      case JT_CODE:
        return a->data == b->data;
      case JT_CFUNCTION:
        return jass_cfunctionof(a) == jass_cfunctionof(b);
      default: {
        if (a->data == b->data) return 1;
        const char *na = a->type ? a->type->name : nullptr;
        const char *nb = b->type ? b->type->name : nullptr;
        int kind = handle_kind(na);
        if (kind & EVENT_HANDLE) return (handle_kind(nb) & EVENT_HANDLE) && memcmp(a->data, b->data, 4) == 0;
        return a->type == b->type && (kind & VALUE_HANDLE) && memcmp(a->data, b->data, 4) == 0;
      }
    }
  }
  if ((ta == JT_INTEGER && tb == JT_REAL) || (ta == JT_REAL && tb == JT_INTEGER))
    return jass_numbervalue(a) == jass_numbervalue(b);
  return 0;
}

// ---------------------------------------------------------------------------
// Elements

uint64_t jass_element_steps;
uint8_t jass_element_lanes;

static void index_insert(jass_element_index_s *table, jass_element_t *e) {
  uint32_t i = jass_index_home(table, e->index);
  while (table->slots[i]) i = (i + 1) & (table->capacity - 1);
  table->slots[i] = e;
  table->count++;
}

// A seed no script can foresee: the table's own address (the heap lies where
// the loader put it) and a count of tables made.
static uint32_t index_seed(const jass_element_index_s *table) {
  static uint32_t made;
  uint64_t bits = (uint64_t)(uintptr_t)table ^ ((uint64_t)__atomic_fetch_add(&made, 1, __ATOMIC_RELAXED) << 32);
  bits *= 0x9e3779b97f4a7c15ull;
  return (uint32_t)(bits >> 32);
}

static jass_element_index_s *new_table(uint32_t capacity, uint32_t entry) {
  auto *table = (jass_element_index_s *)jass_alloc(
      (uint32_t)(offsetof(jass_element_index_s, slots) + entry * (capacity < 2 ? 2 : capacity)));
  if (table) table->capacity = capacity;
  return table;
}

// Whether an element's record lies in its array's leaf (and goes with it).
static bool made_in_leaf(const jass_value_t *array, const jass_element_t *e) {
  if (array->array != JASS_ARRAY_INDEXED || !array->elementindex) return false;
  uint32_t leaf = (uint32_t)e->index >> JASS_LEAF_BITS;
  if (leaf >= array->elementindex->capacity) return false;
  const jass_element_t *made = array->elementindex->leaves[leaf].made;
  return made && e == &made[(uint32_t)e->index & (JASS_LEAF_SIZE - 1)];
}

static void drop_table(jass_value_t *array) {
  jass_element_index_s *table = array->elementindex;
  if (!table) return;
  if (array->array == JASS_ARRAY_INDEXED)
    for (uint32_t i = 0; i < table->capacity; i++) {
      jass_free(table->leaves[i].made);
      jass_free(table->leaves[i].leaf);
      jass_free(table->leaves[i].pack);
    }
  jass_free(table);
  array->elementindex = nullptr;
}

void jass_forgetindex(jass_value_t *array) {
  jass_unpack(array);
  for (jass_element_t **link = &array->elements; jass_element_t *e = *link;) {
    if (!made_in_leaf(array, e)) {
      link = &e->next;
      continue;
    }
    auto *own = (jass_element_t *)jass_alloc(sizeof(jass_element_t));
    if (!own) {
      // Nothing left to hold it in: the element goes, as if never set.
      *link = e->next;
      jass_setnull(&e->value);
      continue;
    }
    memcpy(own, e, sizeof(*own));
    if (jass_inlinebits(&e->value)) own->value.data = jass_elementbits(own);  // its bits moved with it
    *link = own;
    link = &own->next;
  }
  drop_table(array);
}

// The directory entry of an indexed array's table for `index`, the
// directory grown as needed; NULL for an index no script array holds, or
// when memory ran out.
static jass_element_dir_s *indexed_entry(jass_value_t *array, int32_t index) {
  if (index < 0 || index >= JASS_ARRAY_SIZE) return nullptr;
  uint32_t leaf = (uint32_t)index >> JASS_LEAF_BITS;
  jass_element_index_s *table = array->elementindex;
  if (leaf >= table->capacity) {
    uint32_t capacity = table->capacity;
    while (capacity <= leaf) capacity <<= 1;
    jass_element_index_s *grown = new_table(capacity, sizeof(jass_element_dir_s));
    if (!grown) return nullptr;
    grown->count = table->count;
    grown->inuse = table->inuse;
    grown->listed = table->listed;
    grown->packed = table->packed;
    grown->small = table->small;
    grown->packedas = table->packedas;
    memcpy(grown->leaves, table->leaves, sizeof(jass_element_dir_s) * table->capacity);
    jass_free(table);
    array->elementindex = table = grown;
  }
  return &table->leaves[leaf];
}

// The leaf of an indexed array's table that holds `index`, the directory
// grown and the leaf made as needed; NULL for an index no script array
// holds, or when memory ran out.
static jass_element_leaf_s *indexed_leaf(jass_value_t *array, int32_t index) {
  jass_element_dir_s *d = indexed_entry(array, index);
  if (!d) return nullptr;
  if (!d->leaf && (d->leaf = (jass_element_leaf_s *)jass_alloc(sizeof(jass_element_leaf_s))) && !d->made)
    array->elementindex->inuse++;
  return d->leaf;
}

static void index_build(jass_value_t *array, uint32_t want);

// Enters an element the table does not hold yet; one whose index it cannot
// hold stays in the list only, where no indexed search finds it (no script
// index reaches there).
static void index_add(jass_value_t *array, jass_element_t *e) {
  jass_element_index_s *table = array->elementindex;
  if (array->array == JASS_ARRAY_INDEXED) {
    if (jass_element_leaf_s *leaf = indexed_leaf(array, e->index)) {
      leaf->at[(uint32_t)e->index & (JASS_LEAF_SIZE - 1)] = e;
      leaf->count++;
      array->elementindex->count++;
    }
  } else if (2 * (table->count + 1) > table->capacity) {
    index_build(array, table->count + 1);
  } else {
    index_insert(table, e);
  }
}

// An indexed array is built only while it has no table, so every record of
// its list lies in a block of its own; a keyed one again as it grows.
static void index_build(jass_value_t *array, uint32_t want) {
  drop_table(array);
  jass_element_index_s *table;
  if (array->array == JASS_ARRAY_INDEXED) {
    table = new_table(4, sizeof(jass_element_dir_s));
    array->elementindex = table;
    if (!table) return;
    // The list may hold an index twice only if it was built that way; the
    // first (newest) one wins, as a search of the list finds it first.
    uint32_t listed = 0;
    for (jass_element_t *e = array->elements; e; e = e->next, listed++) {
      if (jass_indexed_element(array->elementindex, e->index)) continue;
      index_add(array, e);
    }
    if (array->elementindex) array->elementindex->listed = listed;
    return;
  }
  uint32_t capacity = 64;
  while (capacity < 2 * want + 2 && capacity < (1u << 30)) capacity <<= 1;
  table = new_table(capacity, sizeof(jass_element_t *));
  array->elementindex = table;
  if (!table) return;
  table->seed = index_seed(table);
  for (jass_element_t *e = array->elements; e; e = e->next) {
    uint32_t i = jass_index_home(table, e->index);
    bool seen = false;
    while (table->slots[i]) {
      if (table->slots[i]->index == e->index) seen = true;
      i = (i + 1) & (table->capacity - 1);
    }
    if (!seen) index_insert(table, e);
  }
}

// A packed array's element as a record, the array given its records first
// (apart, so a search of a table costs no more for it); a short one is a
// list again, searched as one.
__attribute__((noinline)) static jass_element_t *unpacked_element(jass_state_t *state, jass_value_t *array,
                                                                  int32_t index) {
  jass_unpack_slow(array);
  return jass_findelement(state, array, index);
}

jass_element_t *jass_findelement(jass_state_t *state, jass_value_t *array, int32_t index) {
  if (!array) return nullptr;
  if (array->array && array->elementindex) {
    if (array->array == JASS_ARRAY_KEYED) return jass_keyed_element(array->elementindex, index);
    jass_element_t *e = jass_indexed_element(array->elementindex, index);
    if (e || array->elementindex->packed != JASS_PACKED) return e;
    return unpacked_element(state, array, index);  // its caller wants a record (a packed leaf holds none)
  }
  uint64_t scanned = 0;
  jass_element_t *found = nullptr;
  for (jass_element_t *e = array->elements; e; e = e->next, scanned++) {
    if (e->index == index) {
      found = e;
      break;
    }
  }
  if (array->array && scanned >= JASS_INDEX_AFTER) {
    uint32_t count = 0;
    for (jass_element_t *e = array->elements; e; e = e->next) count++;
    index_build(array, count);
  }
  if (state) jass_work(state, scanned / 16);
  return found;
}

// The record of an index in a leaf that has its block: the element there,
// or a new one made in the block.
static jass_element_t *make_in_block(jass_value_t *array, jass_element_index_s *table, jass_element_dir_s *d,
                                     int32_t index) {
  uint32_t k = (uint32_t)index & (JASS_LEAF_SIZE - 1);
  jass_element_t *e = &d->made[k];
  if (e->index == index) return e;
  if (d->leaf) {
    if (jass_element_t *own = d->leaf->at[k]) return own;
    d->leaf->at[k] = e;
    d->leaf->count++;
  }
  e->index = index;  // free and clear: no element of the index was there
  e->value.type = array->type;
  e->next = array->elements;
  array->elements = e;
  table->count++;
  table->listed++;
  return e;
}

// A list of strings just grown takes its small table once it is long
// enough, while its searches are free (see JASS_SMALL_TEXT).
static void index_small_text(jass_value_t *array) {
  uint32_t listed = 0;
  for (const jass_element_t *e = array->elements; e; e = e->next)
    if (++listed >= JASS_INDEX_AFTER) return;
  if (listed < JASS_PACK_SMALL_AFTER) return;
  index_build(array, listed);
  if (array->elementindex) array->elementindex->small = JASS_SMALL_TEXT;
}

jass_element_t *jass_makeelement_slow(jass_state_t *state, jass_value_t *array, int32_t index) {
  // An element given elements of its own keeps no number in its record
  // beside them: a value with data there has no lanes, elements or record.
  if (!jass_ownbits(state, array)) return nullptr;
  jass_unpack(array);
  jass_element_index_s *table = array->elementindex;
  if (array->array == JASS_ARRAY_INDEXED && table && (uint32_t)index < (uint32_t)JASS_ARRAY_SIZE &&
      ((uint32_t)index >> JASS_LEAF_BITS) < table->capacity) {
    // Filling an array: found or made in its leaf's block at once.
    jass_element_dir_s *d = &table->leaves[(uint32_t)index >> JASS_LEAF_BITS];
    if (d->made) return make_in_block(array, table, d, index);
  }
  if (jass_element_t *found = jass_findelement(state, array, index)) return found;
  if (table && table->small == JASS_SMALL_TEXT && table->count + 1 >= JASS_INDEX_AFTER) jass_forgetindex(array);
  if (array->array == JASS_ARRAY_INDEXED && array->elementindex && array->elementindex->small != JASS_SMALL_TEXT) {
    // A leaf takes its block of records once it holds a few elements, and a
    // new leaf of an array whose leaves hold that many on average at once,
    // with no leaf beside it: its records say which indexes are set.
    jass_element_dir_s *d = indexed_entry(array, index);
    jass_element_index_s *table = array->elementindex;
    bool fresh = d && !d->leaf && !d->made;
    if (d && !d->made &&
        (fresh ? table->count >= JASS_LEAF_SHARED_AFTER * (table->inuse + 1)
               : d->leaf->count >= JASS_LEAF_SHARED_AFTER || table->count >= JASS_LEAF_SHARED_AFTER * table->inuse) &&
        (d->made = (jass_element_t *)jass_alloc(sizeof(jass_element_t) * JASS_LEAF_SIZE))) {
      for (uint32_t k = 0; k < JASS_LEAF_SIZE; k++) d->made[k].index = -1;
      if (fresh) table->inuse++;
    }
    if (d && d->made) return make_in_block(array, table, d, index);
  }
  auto *e = (jass_element_t *)jass_alloc(sizeof(jass_element_t));
  if (!e) return nullptr;
  e->index = index;
  e->value.type = array->type;
  e->next = array->elements;
  array->elements = e;
  if (array->array == JASS_ARRAY_INDEXED && array->elementindex) array->elementindex->listed++;
  if (array->array && array->elementindex) index_add(array, e);
  else if (array->array == JASS_ARRAY_INDEXED && array->type == &jass_types[JT_STRING]) index_small_text(array);
  return e;
}

// Whether an array may keep its elements packed: an indexed one of numbers
// or booleans, plain itself, whose table holds every element of its list,
// each a plain one of the array's type with its number.
static bool plain_array(const jass_value_t *array) {
  const jass_type_t *t = array->type;
  if (t != &jass_types[JT_INTEGER] && t != &jass_types[JT_REAL] && t != &jass_types[JT_BOOLEAN]) return false;
  return !array->data && !array->info && !array->lanes;
}
static bool plain_element(const jass_value_t *array, const jass_element_t *e) {
  const jass_value_t *v = &e->value;
  return v->type == array->type && v->data && !v->info && !v->lanes && !v->elements && !v->locals;
}
static bool packable(const jass_value_t *array) {
  if (!plain_array(array)) return false;
  const jass_element_index_s *table = array->elementindex;
  if (table->count != table->listed) return false;
  for (const jass_element_t *e = array->elements; e; e = e->next)
    if (!plain_element(array, e)) return false;
  return true;
}

// Packs an array's elements (their records and blocks freed), each keeping
// its place in the order they were made; false, with nothing changed, where
// memory ran out.
static bool pack(jass_value_t *array) {
  jass_element_index_s *table = array->elementindex;
  jass_element_index_s *packed = new_table(table->capacity, sizeof(jass_element_dir_s));
  if (!packed) return false;
  uint32_t order = table->listed;
  for (const jass_element_t *e = array->elements; e; e = e->next) {
    order--;  // the list runs newest first
    jass_element_dir_s *d = &packed->leaves[(uint32_t)e->index >> JASS_LEAF_BITS];
    if (!d->pack && (d->pack = (jass_element_pack_s *)jass_alloc(sizeof(jass_element_pack_s)))) packed->inuse++;
    if (!d->pack) {
      array->elementindex = packed;
      drop_table(array);
      array->elementindex = table;
      return false;
    }
    uint32_t k = (uint32_t)e->index & (JASS_LEAF_SIZE - 1), bits = 0;
    memcpy(&bits, e->value.data, e->value.type == &jass_types[JT_BOOLEAN] ? 1 : 4);
    d->pack->bits[k] = bits;
    d->pack->order[k] = order;
    d->pack->set |= 1u << k;
  }
  packed->count = packed->listed = table->listed;
  packed->packed = JASS_PACKED;
  packed->packedas = (uint32_t)(array->type - jass_types) + 1;
  while (jass_element_t *e = array->elements) {
    array->elements = e->next;
    jass_setnull(&e->value);
    if (!made_in_leaf(array, e)) jass_free(e);
  }
  drop_table(array);
  array->elementindex = packed;
  return true;
}

// A short list packed as a new element is about to join it (false, with
// nothing changed, where it may not): at least JASS_PACK_SMALL_AFTER plain
// elements, few enough that it stays shorter than a search that costs work
// once the new one is in.
static bool pack_small(jass_value_t *array, int32_t index) {
  if (!plain_array(array)) return false;
  uint32_t listed = 0;
  for (const jass_element_t *e = array->elements; e; e = e->next, listed++)
    if (e->index == index || listed + 2 >= JASS_INDEX_AFTER || !plain_element(array, e)) return false;
  if (listed < JASS_PACK_SMALL_AFTER) return false;
  index_build(array, listed);
  if (!array->elementindex) return false;
  if (!pack(array)) {
    jass_forgetindex(array);
    return false;
  }
  array->elementindex->small = 1;
  return true;
}

bool jass_packedset_slow(jass_value_t *array, int32_t index, uint32_t bits) {
  if (array->array != JASS_ARRAY_INDEXED || (uint32_t)index >= (uint32_t)JASS_ARRAY_SIZE) return false;
  if (!array->elementindex && !pack_small(array, index)) return false;
  jass_element_index_s *table = array->elementindex;
  if (table->small == JASS_SMALL_TEXT) return false;  // kept as records (an array that held strings)
  if (!table->packed) {
    // Decided once, when the first element is stored after the table was
    // made: an array that cannot pack then keeps its records.
    if (!packable(array) || !pack(array)) {
      table->packed = JASS_UNPACKED;
      return false;
    }
  }
  if (array->elementindex->packed != JASS_PACKED) return false;
  jass_element_dir_s *d = indexed_entry(array, index);
  if (!d) return false;
  table = array->elementindex;
  if (!d->pack) {
    if (!(d->pack = (jass_element_pack_s *)jass_alloc(sizeof(jass_element_pack_s)))) return false;
    table->inuse++;
  }
  uint32_t k = (uint32_t)index & (JASS_LEAF_SIZE - 1);
  if (!(d->pack->set >> k & 1)) {
    // A short list that would reach a search's cost is a list again first.
    if (table->small && table->count + 1 >= JASS_INDEX_AFTER) return false;
    d->pack->set |= 1u << k;
    d->pack->order[k] = table->count++;
    table->listed = table->count;
  }
  d->pack->bits[k] = bits;
  return true;
}

void jass_unpack_slow(jass_value_t *array) {
  jass_element_index_s *table = array->elementindex;
  table->packed = JASS_UNPACKED;
  table->packedas = 0;
  uint32_t count = table->count;
  // Every element's place in the list, oldest first: the orders are those
  // of the elements made, one each.
  auto **order = count ? (jass_element_t **)jass_alloc((uint32_t)(sizeof(jass_element_t *) * count)) : nullptr;
  uint32_t made = 0;
  jass_element_t *unordered = nullptr;
  for (uint32_t i = 0; i < table->capacity; i++) {
    jass_element_dir_s *d = &table->leaves[i];
    jass_element_pack_s *p = d->pack;
    if (!p) continue;
    d->pack = nullptr;
    // The leaf's records in one block, as a filled array's are.
    d->made = (jass_element_t *)jass_alloc(sizeof(jass_element_t) * JASS_LEAF_SIZE);
    if (!d->made) {
      table->inuse--;  // nothing left to hold them in: they go, as if never set
      jass_free(p);
      continue;
    }
    for (uint32_t k = 0; k < JASS_LEAF_SIZE; k++) {
      jass_element_t *e = &d->made[k];
      e->index = -1;
      if (!(p->set >> k & 1)) continue;
      e->index = (int32_t)(i * JASS_LEAF_SIZE + k);
      e->bits = p->bits[k];
      e->value.type = array->type;
      e->value.data = jass_elementbits(e);
      made++;
      if (order && p->order[k] < count && !order[p->order[k]]) {
        order[p->order[k]] = e;
      } else {
        e->next = unordered;  // (only where memory ran out)
        unordered = e;
      }
    }
    jass_free(p);
  }
  array->elements = unordered;
  for (uint32_t o = 0; order && o < count; o++)
    if (jass_element_t *e = order[o]) {
      e->next = array->elements;
      array->elements = e;
    }
  jass_free(order);
  table->count = table->listed = made;
  if (table->small) jass_forgetindex(array);  // the list it would have stayed
}

void jass_removeelement(jass_value_t *array, jass_element_t *element) {
  jass_element_t **link = &array->elements;
  while (*link && *link != element) link = &(*link)->next;
  if (!*link) return;
  *link = element->next;
  bool in_leaf = made_in_leaf(array, element);
  if (array->array == JASS_ARRAY_INDEXED && array->elementindex) {
    jass_element_index_s *table = array->elementindex;
    table->listed--;
    uint32_t leaf = (uint32_t)element->index >> JASS_LEAF_BITS;
    jass_element_leaf_s *at = leaf < table->capacity ? table->leaves[leaf].leaf : nullptr;
    if (at && at->at[(uint32_t)element->index & (JASS_LEAF_SIZE - 1)] == element) {
      at->at[(uint32_t)element->index & (JASS_LEAF_SIZE - 1)] = nullptr;
      at->count--;
      table->count--;
    } else if (!at && in_leaf) {
      table->count--;  // a block with no leaf beside it
    }
  } else if (array->array && array->elementindex) {
    // Out of the open-addressed index, moving back the entries after it
    // that would no longer be found past the hole.
    jass_element_index_s *table = array->elementindex;
    uint32_t mask = table->capacity - 1, hole = jass_index_home(table, element->index);
    while (table->slots[hole] && table->slots[hole] != element) hole = (hole + 1) & mask;
    if (table->slots[hole]) {
      table->slots[hole] = nullptr;
      table->count--;
      for (uint32_t i = (hole + 1) & mask; table->slots[i]; i = (i + 1) & mask) {
        uint32_t home = jass_index_home(table, table->slots[i]->index);
        // The entry stays when its home lies cyclically in (hole, i].
        bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays) continue;
        table->slots[hole] = table->slots[i];
        table->slots[i] = nullptr;
        hole = i;
      }
    }
  }
  jass_setnull(&element->value);
  if (in_leaf) {
    memset(element, 0, sizeof(*element));  // as its leaf was made, for the next element of its index
    element->index = -1;
  } else
    jass_free(element);
}

// ---------------------------------------------------------------------------
// cfunction values: one block per function, owned by the root, so calling an
// operator a million times makes no new block.

struct jass_cfunction_block_s {
  jass_cfunction_t fn;  // first: the value's data is read as a function pointer
  jass_cfunction_block_t *next;
};

void *jass_cfunction_block(jass_state_t *state, jass_cfunction_t fn) {
  jass_state_t *root = jass_root(state);
  jass_cfunction_block_t **link = &root->cfunctions;
  for (jass_cfunction_block_t *b = *link; b; link = &b->next, b = b->next) {
    if (b->fn == fn) {
      // Move to the front: operators are asked for again and again.
      *link = b->next;
      b->next = root->cfunctions;
      root->cfunctions = b;
      return b;
    }
  }
  auto *b = (jass_cfunction_block_t *)jass_alloc(sizeof(jass_cfunction_block_t));
  if (!b) return nullptr;
  b->fn = fn;
  b->next = root->cfunctions;
  root->cfunctions = b;
  return b;
}

void jass_freecfunctions(jass_state_t *root) {
  while (jass_cfunction_block_t *b = root->cfunctions) {
    root->cfunctions = b->next;
    jass_free(b);
  }
}

jass_cfunction_t jass_cfunctionof(const jass_value_t *value) {
  return value && value->data ? *(const jass_cfunction_t *)value->data : nullptr;
}

// The host's natives by name, made when first asked for after each
// jass_sethost: declaring a thousand natives would otherwise search the
// table a thousand times. The first row of a name is the one found.
struct natives_index {
  const jass_native_t **rows;
  uint32_t mask;
  jass_cfunction_t fallback;  // the end row's function
  bool made;
};
static natives_index natives_by_name;

void jass_forget_natives(void) {
  jass_free(natives_by_name.rows);
  natives_by_name = natives_index{};
}

static uint32_t name_fnv(const char *name) {
  uint32_t h = 0x811c9dc5u;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) h = (h ^ *p) * 16777619u;
  return h;
}

static void index_natives(void) {
  natives_by_name.made = true;
  uint32_t count = 0;
  for (const jass_native_t *n = jass_host.Natives; n && n->name; n++) count++;
  if (jass_host.Natives) natives_by_name.fallback = jass_host.Natives[count].func;
  uint32_t size = 16;
  while (size < 2 * count && size < (1u << 28)) size <<= 1;
  if (!count || size < 2 * count) return;
  auto *rows = (const jass_native_t **)jass_alloc((uint32_t)sizeof(jass_native_t *) * size);
  if (!rows) return;  // searched row by row instead
  for (const jass_native_t *n = jass_host.Natives; n->name; n++) {
    uint32_t i = name_fnv(n->name) & (size - 1);
    while (rows[i] && strcmp(rows[i]->name, n->name) != 0) i = (i + 1) & (size - 1);
    if (!rows[i]) rows[i] = n;
  }
  natives_by_name.rows = rows;
  natives_by_name.mask = size - 1;
}

jass_cfunction_t jass_native_fallback(void) {
  if (!natives_by_name.made) index_natives();
  return natives_by_name.fallback;
}

const jass_native_t *jass_findnative(const char *name) {
  if (!name) return nullptr;
  if (!natives_by_name.made) index_natives();
  if (const jass_native_t **rows = natives_by_name.rows) {
    for (uint32_t i = name_fnv(name) & natives_by_name.mask; rows[i]; i = (i + 1) & natives_by_name.mask)
      if (!strcmp(rows[i]->name, name)) return rows[i];
    return nullptr;
  }
  for (const jass_native_t *n = jass_host.Natives; n && n->name; n++)
    if (!strcmp(n->name, name)) return n;
  return nullptr;
}

jass_cfunction_t find_cfunction(const char *name) {
  if (!name) return nullptr;
  if (name[0] == '_' && name[1] == '_')
    for (int i = 0; jass_operators[i].name; i++)
      if (!strcmp(jass_operators[i].name, name)) return jass_operators[i].func;
  const jass_native_t *n = jass_findnative(name);
  return n ? n->func : nullptr;
}

const jass_rawcode_swap_t *jass_findswap(const char *name) {
  if (!name) return nullptr;
  for (const jass_rawcode_swap_t *s = jass_host.RawcodeSwaps; s && s->name; s++)
    if (!strcmp(s->name, name)) return s;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The stack

jass_value_t *jass_slot(jass_state_t *state, int index) {
  if (!state) return nullptr;
  jass_value_t *top = state->stack + (state->count <= JASS_STACK_SIZE ? state->count : JASS_STACK_SIZE);
  jass_value_t *slot;
  if (index >= 0) {
    if (!state->framebase || state->framebase < state->stack || state->framebase >= state->stack + JASS_STACK_SIZE)
      return nullptr;
    if (index >= JASS_STACK_SIZE) return nullptr;
    slot = state->framebase + index;
  } else {
    if (-(int64_t)index > (int64_t)state->count) return nullptr;
    slot = top + index;
  }
  return slot >= state->stack && slot < top ? slot : nullptr;
}

// (Inline in this file's pushes of numbers, which natives make often.)
static inline jass_value_t *push_slot(jass_state_t *state) {
  if (!state) return nullptr;
  if (__builtin_expect(state->count >= JASS_STACK_SIZE, 0)) {
    jass_rterror(state, "stack overflow");
    return nullptr;
  }
  jass_value_t *slot = &state->stack[state->count++];
  memset(slot, 0, sizeof(*slot));
  return slot;
}

jass_value_t *jass_pushslot(jass_state_t *state) { return push_slot(state); }

void jass_droptop(jass_state_t *state) {
  if (!state || state->count == 0) return;
  if (state->count > JASS_STACK_SIZE) state->count = JASS_STACK_SIZE;
  jass_setnull(&state->stack[state->count - 1]);
  state->count--;
}

void jass_dropto(jass_state_t *state, uint32_t count) {
  if (!state || state->count <= count) return;
  if (state->count > JASS_STACK_SIZE) state->count = JASS_STACK_SIZE;
  while (state->count > count) {
    // Most slots hold nothing to release: no call for them.
    jass_value_t *v = &state->stack[state->count - 1];
    jass_release(v);
    state->count--;
  }
}

int jass_top(jass_state_t *state) { return state ? (int)state->count - 1 : -1; }

void jass_pop(jass_state_t *state, int n) {
  if (!state || n <= 0) return;
  state->count = (uint32_t)n >= state->count ? 0 : state->count - (uint32_t)n;
}

int jass_gettype(jass_state_t *state, int index) {
  jass_value_t *v = jass_slot(state, index);
  return v ? jass_basetype(v->type) : JT_HANDLE;
}

int jass_checktype(const jass_value_t *value, int index) { return value && jass_basetype(value->type) == index; }

void jass_setreturn(jass_state_t *state) {
  if (!state || !state->framebase) return;
  state->framebase->mustreturn = 1;
  state->framebase->returnmark = (int32_t)state->count;
}

int jass_mustreturn(jass_state_t *state) { return state && state->framebase ? state->framebase->mustreturn : 0; }

int jass_pushnull(jass_state_t *state) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  slot->type = &jass_types[JT_HANDLE];
  return 1;
}

__attribute__((noinline)) static int push_bits_slow(jass_state_t *state, int base, uint32_t bits) {
  jass_value_t *slot = push_slot(state);
  if (!slot) return 0;
  slot->type = &jass_types[base];
  slot->data = jass_smallblock(state, bits);
  return 1;
}

// A number's or boolean's push: with room on the stack and a kept block,
// the slot filled at once; anything else (no state, an overflow, a block
// to allocate) the full road.
static inline int push_bits(jass_state_t *state, int base, uint32_t bits) {
  if (__builtin_expect(!state || state->count >= JASS_STACK_SIZE || !jass_small_count, 0))
    return push_bits_slow(state, base, bits);
  jass_value_t *slot = &state->stack[state->count++];
  memset(slot, 0, sizeof(*slot));
  slot->type = &jass_types[base];
  void *block = jass_small_blocks[--jass_small_count];
  memcpy(block, &bits, 4);
  slot->data = block;
  return 1;
}

static int push_block(jass_state_t *state, int base, const void *bytes, uint32_t size) {
  uint32_t bits = 0;
  memcpy(&bits, bytes, size);
  return push_bits(state, base, bits);
}

int jass_pushinteger(jass_state_t *state, int32_t value) { return push_block(state, JT_INTEGER, &value, 4); }

int jass_pushzero(jass_state_t *state, jass_type_t *type) {
  static const uint8_t zero[4] = {0, 0, 0, 0};
  int base = jass_basetype(type);
  if (base > JT_BOOLEAN) {
    jass_value_t *slot = jass_pushslot(state);
    if (slot) slot->type = type;
    return slot ? 1 : 0;
  }
  if (base == JT_STRING) {
    if (!jass_pushstringlen(state, "", 0)) return 0;
  } else if (!push_block(state, base, zero, base == JT_BOOLEAN ? 1 : 4)) {
    return 0;
  }
  state->stack[state->count - 1].type = type;
  return 1;
}
int jass_pushnumber(jass_state_t *state, float value) { return push_block(state, JT_REAL, &value, 4); }
int jass_pushboolean(jass_state_t *state, int value) {
  uint8_t byte = value ? 1 : 0;
  return push_block(state, JT_BOOLEAN, &byte, 1);
}

// Texts this short are copied byte by byte, and measured in the same pass:
// most of a script's strings are a few characters (a character cut out, a
// number written), where calling memcpy and memchr would cost more.
static const uint32_t short_text = 16;

// A short text copied into its block byte by byte; the text ends at its
// first NUL, as every reader of it sees it.
static inline void copy_short(char *block, const char *text, uint32_t length, int measured) {
  uint32_t i = 0;
  for (; i < length && (measured || text[i]); i++) block[i] = text[i];
  block[i] = 0;
  if (i < length) jass_setstringlength(block, i);
}

// A text copied into its block, ending at its first NUL. `measured`: the
// length is where the text's NUL is, so no NUL comes sooner.
static inline void copy_text(char *block, const char *text, uint32_t length, int measured) {
  if (length <= short_text) {
    copy_short(block, text, length, measured);
    return;
  }
  memcpy(block, text, length);
  block[length] = 0;
  if (!measured)
    if (const void *nul = memchr(block, 0, length)) jass_setstringlength(block, (uint32_t)((const char *)nul - block));
}

static int push_string(jass_state_t *state, const char *text, uint32_t length, int measured) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  slot->type = &jass_types[JT_STRING];
  if (!text || length == UINT32_MAX) return 1;
  jass_work(state, length / 64);
  auto *block = (char *)jass_allocstring(nullptr, length + 1);
  if (!block) return 1;
  slot->data = block;
  copy_text(block, text, length, measured);
  return 1;
}

// A text of at most `most` bytes into a kept block of either pool, with
// room on the stack and work left, made at once (a recursion on strings
// leaves its blocks in the second pool); false for every other.
template <uint32_t most>
static inline bool push_kept(jass_state_t *state, const char *text, uint32_t length, int measured) {
  if (__builtin_expect(!state || !text || length > most || state->count >= JASS_STACK_SIZE, 0)) return false;
  const jass_state_t *root = state->root ? state->root : state;
  uint32_t c = jass_string_class(length + 1 + JASS_STRING_HEADER);
  if (__builtin_expect(root->work > JASS_WORK_LIMIT, 0)) return false;
  char *block;
  if (__builtin_expect(jass_string_counts[c] != 0, 1))
    block = (char *)jass_string_blocks[c][--jass_string_counts[c]];
  else if (jass_string_more_counts[c])
    block = (char *)jass_string_more[c][--jass_string_more_counts[c]];
  else
    return false;
  block += JASS_STRING_HEADER;
  uint32_t header[2] = {1, length};
  memcpy(block - JASS_STRING_HEADER, header, JASS_STRING_HEADER);
  if constexpr (most <= short_text)
    copy_short(block, text, length, measured);
  else
    copy_text(block, text, length, measured);
  jass_value_t *slot = &state->stack[state->count++];
  memset(slot, 0, sizeof(*slot));
  slot->type = &jass_types[JT_STRING];
  slot->data = block;
  return true;
}

// The usual push is a short text (push_kept<short_text>); a longer one of
// a small block's size (which costs no work of its length) goes beside it,
// so the usual keeps its own few instructions.
static const uint32_t pooled_text = JASS_SMALL_STRING_CLASSES * 16 - 1 - JASS_STRING_HEADER;
static_assert(pooled_text < 64, "a pooled text's push charges no work");

// Every push but the usual: a kept block of either pool where one serves,
// else the full road (push_string raises what there is to raise, in its
// order).
__attribute__((noinline)) static int push_other(jass_state_t *state, const char *text, uint32_t length, int measured) {
  return push_kept<pooled_text>(state, text, length, measured) || push_string(state, text, length, measured);
}

int jass_pushstringlen(jass_state_t *state, const char *text, uint32_t length) {
  return push_kept<short_text>(state, text, length, 0) || push_other(state, text, length, 0);
}

int jass_pushtext(jass_state_t *state, const char *text, uint32_t length) {
  return push_kept<short_text>(state, text, length, 1) || push_other(state, text, length, 1);
}

int jass_pushstring(jass_state_t *state, const char *text) {
  if (!text) text = "";
  size_t length = strlen(text);
  return push_string(state, text, length >= UINT32_MAX ? UINT32_MAX - 1 : (uint32_t)length, length < UINT32_MAX - 1);
}

int jass_pushcfunction(jass_state_t *state, jass_cfunction_t fn) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  slot->type = &jass_types[JT_CFUNCTION];
  if (fn) slot->data = jass_cfunction_block(state, fn);
  return 1;
}

int jass_pushfunction(jass_state_t *state, jass_function_t *function) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  slot->type = &jass_types[JT_CODE];
  slot->data = function;
  return 1;
}

int jass_pushcopy(jass_state_t *state, const jass_value_t *value) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  if (!value) {
    slot->type = &jass_types[JT_HANDLE];
    return 1;
  }
  slot->type = value->type;
  const jass_type_t *t = value->type;
  if (value->data && !value->info && !value->lanes && !value->elements && !value->locals &&
      (t == &jass_types[JT_INTEGER] || t == &jass_types[JT_REAL] || t == &jass_types[JT_BOOLEAN])) {
    // A plain number or boolean: its 4 bytes in a block of its own.
    slot->data = jass_allocdata(state, 4);
    if (slot->data) memcpy(slot->data, value->data, t == &jass_types[JT_BOOLEAN] ? 1 : 4);
    return 1;
  }
  if (value->data && t == &jass_types[JT_STRING] && !value->info && !value->lanes && !value->elements &&
      !value->locals) {
    // A plain string: its block shared, charged as a copy is.
    jass_work(state, (jass_stringlength(value->data) + 1) / 64);
    slot->data = jass_sharestring(value->data);
    return 1;
  }
  jass_copy(state, slot, value);
  return 1;
}

int jass_pushvalue(jass_state_t *state, const jass_value_t *value) {
  if (value && value->lanes) {
    int lane = jass_current_lane();
    if (lane >= 0) {
      jass_value_t *slot = jass_pushslot(state);
      if (!slot) return 0;
      slot->type = value->type;
      jass_copy(state, slot, &value->lanes[lane]);
      return 1;
    }
  }
  return jass_pushcopy(state, value);
}

// ---------------------------------------------------------------------------
// Native arguments

static void argument_error(jass_state_t *state, const char *expected) {
  jass_state_t *root = jass_root(state);
  const char *native = root && root->currentnative ? root->currentnative : "?";
  jass_rterrorf(state, "invalid native argument: expected %s (%s in %s)", expected, native,
                jass_errorfunctionname(state));
}

// An argument of the native being called where it plainly lies on the
// stack: its slot above the frame base and below the count (at most the
// stack's size), the slot jass_slot finds; false for any other index. The
// tests are unsigned, in a word wider than any index's offset: an index of
// 0 or below lies at or past the base's own offset, and a frame base below
// the stack wraps far past any slot's.
static inline bool argument_at(jass_state_t *state, int index, jass_value_t **slot) {
  if (__builtin_expect(!state, 0)) return false;
  const uintptr_t size = sizeof(jass_value_t);
  uint32_t count = state->count < JASS_STACK_SIZE ? state->count : JASS_STACK_SIZE;
  uintptr_t base = (uintptr_t)state->framebase - (uintptr_t)state->stack;
  uintptr_t at = base + (uintptr_t)(uint32_t)index * size;
  *slot = (jass_value_t *)((uintptr_t)state->stack + at);
  return base < at && at < (uintptr_t)count * size;
}
static inline jass_value_t *argument_slot(jass_state_t *state, int index) {
  jass_value_t *v;
  return argument_at(state, index, &v) ? v : nullptr;
}

static inline jass_value_t *argument(jass_state_t *state, int index) {
  jass_value_t *v = argument_slot(state, index);
  return v ? v : jass_slot(state, index);
}

// The readers' usual case (an argument of the very type asked for) is
// answered inline; every other goes to the full reading, out of line.
__attribute__((noinline)) static int32_t other_integer(jass_state_t *state, int index) {
  jass_value_t *v = argument(state, index);
  if (!v) return 0;
  if (!v->type || jass_basetype(v->type) != JT_INTEGER) {
    argument_error(state, "jasstype_integer");
    return 0;
  }
  return v->data ? *(const int32_t *)v->data : 0;
}

int32_t jass_checkinteger(jass_state_t *state, int index) {
  jass_value_t *v;
  if (argument_at(state, index, &v) && v->type == &jass_types[JT_INTEGER]) return v->data ? *(const int32_t *)v->data : 0;
  return other_integer(state, index);
}

float jass_checknumber(jass_state_t *state, int index) {
  // A real or an integer, the usual arguments, without finding a base type.
  jass_value_t *v;
  if (argument_at(state, index, &v)) {
    if (v->type == &jass_types[JT_REAL]) return v->data ? *(const float *)v->data : 0.0f;
    if (v->type == &jass_types[JT_INTEGER]) return v->data ? (float)*(const int32_t *)v->data : 0.0f;
  }
  v = argument(state, index);
  if (!v || !v->data || !v->type) return 0.0f;
  switch (jass_basetype(v->type)) {
    case JT_REAL:
      return *(const float *)v->data;
    case JT_INTEGER:
      return (float)*(const int32_t *)v->data;
    case JT_BOOLEAN:
      return *(const uint8_t *)v->data ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

int jass_checkboolean(jass_state_t *state, int index) {
  jass_value_t *v;
  if (argument_at(state, index, &v) && v->type == &jass_types[JT_BOOLEAN])
    return v->data ? *(const uint8_t *)v->data != 0 : 0;
  v = argument(state, index);
  if (!v) return 0;
  if (!v->type || jass_basetype(v->type) != JT_BOOLEAN) {
    argument_error(state, "jasstype_boolean");
    return 0;
  }
  return v->data ? *(const uint8_t *)v->data != 0 : 0;
}

__attribute__((noinline)) static const char *other_string(jass_state_t *state, int index) {
  jass_value_t *v = argument(state, index);
  if (!v) return "";
  int base = jass_basetype(v->type);
  if (v->type && base == JT_STRING) return v->data ? (const char *)v->data : "";
  if (!v->data && base == JT_HANDLE) return "";
  argument_error(state, "jasstype_string");
  return "";
}

const char *jass_checkstring(jass_state_t *state, int index) {
  jass_value_t *v;
  if (argument_at(state, index, &v) && v->type == &jass_types[JT_STRING]) return v->data ? (const char *)v->data : "";
  return other_string(state, index);
}

jass_function_t *jass_checkcode(jass_state_t *state, int index) {
  jass_value_t *v = jass_slot(state, index);
  if (!v) return nullptr;
  int base = jass_basetype(v->type);
  if (v->type && base == JT_CODE) return (jass_function_t *)v->data;
  // "null" for a code argument (a timer without handler) reads as no function.
  if (!v->data && base == JT_HANDLE) return nullptr;
  argument_error(state, "jasstype_code");
  return nullptr;
}

int jass_toboolean(jass_state_t *state, int index) {
  jass_value_t *v = jass_slot(state, index);
  if (!v) return 0;
  if (v->lanes) {
    jass_state_t *root = jass_root(state);
    jass_perplayerlimit(root && root->currentnative ? root->currentnative : "exitwhen", jass_limit_any);
    for (int i = 0; i < JASS_LANES; i++)
      if (jass_lane_live(i) && jass_truth(&v->lanes[i])) return 1;
    return 0;
  }
  return jass_truth(v);
}

int jass_popboolean(jass_state_t *state) {
  if (!state || state->count == 0) return 0;
  int truth = jass_toboolean(state, -1);
  jass_droptop(state);
  return truth;
}

// ---------------------------------------------------------------------------
// Handles

// A native names its type by the same text each call: the type found stands
// while the state declares nothing (a stamp is never given twice).
namespace {
struct named_type {
  const char *name;
  uint32_t stamp;
  jass_type_t *type;
  bool handle;  // the type is a handle's
};
}  // namespace

// (Whether it is a handle's is found only for a reader that asks.)
static const named_type *type_named(jass_state_t *state, const char *name, named_type *seen, bool base) {
  if (!name || name != seen->name || state->declstamp != seen->stamp || !seen->stamp) {
    seen->type = find_type(state, name);
    seen->name = name;
    seen->stamp = state->declstamp;
    if (base) seen->handle = seen->type && jass_basetype(seen->type) == JT_HANDLE;
  }
  return seen;
}

// A handle answer's type and record, apart from the pushing of nulls, which
// stays as short as it was.
__attribute__((noinline)) static int handle_answer(jass_state_t *state, jass_value_t *slot, void *data,
                                                    const char *type_name) {
  static named_type pushed;
  slot->type = type_named(state, type_name, &pushed, false)->type;
  auto *info = (jass_handleinfo_t *)jass_alloc(sizeof(jass_handleinfo_t));
  if (!info) return 1;
  info->type = slot->type;
  slot->data = data;
  slot->info = info;
  return 1;
}

int jass_pushhandle(jass_state_t *state, void *data, const char *type_name) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  if (data) return handle_answer(state, slot, data, type_name);
  slot->type = find_type(state, type_name);
  if (!slot->type) slot->type = &jass_types[JT_HANDLE];
  return 1;
}

int jass_pushnullhandle(jass_state_t *state, const char *type_name) { return jass_pushhandle(state, nullptr, type_name); }

void *jass_newhandle(jass_state_t *state, uint32_t size, const char *type_name) {
  if (size == 0) {
    jass_pushhandle(state, nullptr, type_name);
    return nullptr;
  }
  jass_state_t *root = jass_root(state);
  if (!root || state->count >= JASS_STACK_SIZE) {
    jass_pushslot(state);  // raises the overflow
    return nullptr;
  }
  void *block = jass_alloc(size);
  if (!block) {
    jass_pushhandle(state, nullptr, type_name);
    return nullptr;
  }
  if (!jass_pushhandle(state, block, type_name)) {
    jass_free(block);
    return nullptr;
  }
  jass_value_t *slot = &state->stack[state->count - 1];
  if (!slot->info) {
    // No record could be made: the value cannot own the block.
    jass_free(block);
    slot->data = nullptr;
    return nullptr;
  }
  root->handlecounter++;
  slot->info->size = (int32_t)(size > INT32_MAX ? INT32_MAX : size);
  slot->info->id = (int32_t)root->handlecounter;
  return block;
}

int jass_pushlighthandle(jass_state_t *state, void *object, const char *type_name) {
  if (!object) return jass_pushhandle(state, nullptr, type_name);
  if (!jass_pushhandle(state, object, type_name)) return 0;
  jass_value_t *slot = &state->stack[state->count - 1];
  if (!slot->info) {
    slot->data = nullptr;
    return 1;
  }
  slot->info->refs = 1;
  slot->info->light = 1;
  return 1;
}

void *jass_checkhandle(jass_state_t *state, int index, const char *type_name) {
  jass_value_t *v = jass_slot(state, index);
  if (!v || !v->data) return nullptr;
  static named_type asked;
  const named_type *named = type_named(state, type_name, &asked, true);
  jass_type_t *wanted = named->type;
  // The usual case: a value of the very handle type asked, its record's the same.
  if (v->type == wanted && named->handle && v->info && (v->info->type == wanted || !v->info->type))
    return v->info->invalid ? nullptr : v->data;
  if (v->type && wanted && !is_handle_convertible(v->type, wanted))
    fprintf(stderr, "Warning: jass_checkhandle type mismatch\n");
  // Only a handle record says the data is a host object; an integer, a
  // string or a function record handed to the host as one would be read as
  // something it is not.
  if (!v->info || v->info->invalid) return nullptr;
  if (v->type && jass_basetype(v->type) != JT_HANDLE) return nullptr;
  if (v->info->type && jass_basetype(v->info->type) != JT_HANDLE) return nullptr;
  return v->data;
}

void jass_invalidateownedhandle(jass_state_t *state, int index, const char *type_name) {
  jass_value_t *v = jass_slot(state, index);
  if (!v || !v->data || !v->info) return;
  jass_type_t *wanted = find_type(state, type_name);
  if (!wanted || !is_handle_convertible(v->type, wanted)) return;
  if (v->info->size && v->info->id) v->info->invalid = 1;
  // The host destroyed it: the return bug's table lets go of it, or every
  // handle ever converted would stay for the life of the state.
  jass_forgetreturnbug(state, v);
}
