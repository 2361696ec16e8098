// Preparing script functions: names resolved once per function instead of on
// every use, literals read once. A root keeps its prepared functions until a
// declaration or a new host record could change what a name means.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_prep.h"

// Changes whenever what names resolve to may change (declarations, the host
// record, freed trees): tables made before it are retired.
uint32_t jass_prep_generation = 1;
static uint32_t decl_counter;
int jass_eval_mode;
uint64_t jass_loaded_limit = JASS_LOADED_LIMIT;

void jass_choose_evaluator(void) {
  static const char *const names[3] = {"flat", "prepared", "tree"};  // by mode
  const char *chosen = getenv("GVN_JASS_EVALUATOR");
  if (!chosen || !*chosen) return;  // as it is (the default: flat)
  for (int mode = 0; mode < 3; mode++) {
    if (!strcmp(chosen, names[mode])) {
      jass_eval_mode = mode;
      return;
    }
  }
  static int told;
  if (!told) fprintf(stderr, "JASS: GVN_JASS_EVALUATOR is \"%s\", none of tree, prepared and flat; flat runs\n", chosen);
  told = 1;
  jass_eval_mode = 0;
}

struct prep_chunk {
  prep_chunk *next;
  uint32_t used, size;
};

struct prep_entry {
  const void *key;
  void *value;
};

struct prep_map {
  prep_entry *slots;
  uint32_t capacity, count;
};

struct jass_prep_s {
  uint32_t stamp, generation;
  prep_chunk *chunks;
  uint64_t bytes, limit;  // its chunks hold, and may hold (what the programs leave of the bound)
  prep_map functions;   // jass_function_t -> jass_proto
  prep_map statements;  // statement token -> jass_pstmt
  jass_prep_s *retired;
};

void jass_declared(jass_state_t *state) {
  if (state) state->declstamp = ++decl_counter;
}

// ---------------------------------------------------------------------------
// Blocks of a table: everything it holds comes from its chunks.

static void *chunk_alloc(jass_prep_s *prep, uint32_t size) {
  size = (size + 15u) & ~15u;
  prep_chunk *c = prep->chunks;
  if (!c || c->size - c->used < size) {
    uint32_t want = size + (uint32_t)sizeof(prep_chunk) > 32768 ? size + (uint32_t)sizeof(prep_chunk) : 32768;
    if (prep->bytes + want > prep->limit) return nullptr;  // what does not fit runs unprepared
    c = (prep_chunk *)jass_alloc(want);
    if (!c) return nullptr;
    prep->bytes += want;
    c->size = want;
    c->used = ((uint32_t)sizeof(prep_chunk) + 15u) & ~15u;
    c->next = prep->chunks;
    prep->chunks = c;
  }
  void *p = (char *)c + c->used;
  c->used += size;
  return p;  // zero-filled: chunks come from Alloc and are never reused
}

static uint32_t pointer_hash(const void *p) {
  uint64_t x = (uint64_t)(uintptr_t)p;
  x ^= x >> 29;
  x *= 0xbf58476d1ce4e5b9ull;
  return (uint32_t)(x >> 32);
}

static void *map_find(const prep_map *map, const void *key) {
  if (!map->capacity) return nullptr;
  for (uint32_t i = pointer_hash(key) & (map->capacity - 1);; i = (i + 1) & (map->capacity - 1)) {
    if (map->slots[i].key == key) return map->slots[i].value;
    if (!map->slots[i].key) return nullptr;
  }
}

// A table's maps count toward what it holds.
static void map_put(jass_prep_s *prep, prep_map *map, const void *key, void *value) {
  if (2 * (map->count + 1) > map->capacity) {
    uint32_t capacity = map->capacity ? map->capacity * 2 : 64;
    uint64_t bytes = (uint64_t)sizeof(prep_entry) * capacity;
    if (capacity > (1u << 26) || prep->bytes + bytes > prep->limit) return;  // not remembered: made again when asked
    auto *slots = (prep_entry *)jass_alloc((uint32_t)bytes);
    if (!slots) return;
    prep->bytes += bytes - (uint64_t)sizeof(prep_entry) * map->capacity;
    for (uint32_t k = 0; k < map->capacity; k++) {
      if (!map->slots[k].key) continue;
      uint32_t i = pointer_hash(map->slots[k].key) & (capacity - 1);
      while (slots[i].key) i = (i + 1) & (capacity - 1);
      slots[i] = map->slots[k];
    }
    jass_free(map->slots);
    map->slots = slots;
    map->capacity = capacity;
  }
  uint32_t i = pointer_hash(key) & (map->capacity - 1);
  while (map->slots[i].key && map->slots[i].key != key) i = (i + 1) & (map->capacity - 1);
  if (!map->slots[i].key) map->count++;
  map->slots[i].key = key;
  map->slots[i].value = value;
}

// The statements asked for last (a script thread's steps ask for the same
// ones again and again), forgotten whenever a table goes.
struct statement_memo {
  const jass_prep_s *prep;
  const jass_token_t *token;
  jass_pstmt *statement;
};
static statement_memo statement_memos[256];

static void free_table(jass_prep_s *prep) {
  memset(statement_memos, 0, sizeof(statement_memos));
  while (prep_chunk *c = prep->chunks) {
    prep->chunks = c->next;
    jass_free(c);
  }
  jass_free(prep->functions.slots);
  jass_free(prep->statements.slots);
  jass_free(prep);
}

void jass_prep_idle(jass_state_t *root) {
  jass_prep_s *prep = root ? root->prep : nullptr;
  while (jass_prep_s *old = prep ? prep->retired : nullptr) {
    prep->retired = old->retired;
    free_table(old);
  }
}

uint64_t jass_prep_bytes(jass_state_t *root) {
  uint64_t bytes = 0;
  for (jass_prep_s *prep = root ? root->prep : nullptr; prep; prep = prep->retired) bytes += prep->bytes;
  return bytes;
}

void jass_prep_free(jass_state_t *root) {
  jass_prep_s *prep = root->prep;
  root->prep = nullptr;
  while (prep) {
    jass_prep_s *next = prep->retired;
    free_table(prep);
    prep = next;
  }
}

// The root's table, made anew when what names mean may have changed; NULL
// for a state that does not see the root's declarations as they are now.
static jass_prep_s *table_of(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (!root || state->declstamp != root->declstamp) return nullptr;
  jass_prep_s *prep = root->prep;
  if (prep && prep->stamp == root->declstamp && prep->generation == jass_prep_generation) return prep;
  uint64_t held = jass_program_bytes(root) + jass_prep_bytes(root);
  auto *fresh = (jass_prep_s *)jass_alloc(sizeof(jass_prep_s));
  if (!fresh) return nullptr;
  fresh->limit = held < jass_loaded_limit ? jass_loaded_limit - held : 0;
  fresh->stamp = root->declstamp;
  fresh->generation = jass_prep_generation;
  // Nodes of the old table may still be running further up: it goes once
  // nothing runs.
  fresh->retired = prep;
  root->prep = fresh;
  return fresh;
}

// ---------------------------------------------------------------------------
// Names of a function

struct name_set {
  const char **names;
  uint32_t capacity, count;
  bool failed;
};

static uint32_t text_hash(const char *s) {
  uint32_t h = 0x811c9dc5u;
  for (; *s; s++) h = (h ^ (unsigned char)*s) * 16777619u;
  return h;
}

static int name_slot(const name_set *set, const uint32_t *index, const char *name) {
  if (!set->capacity) return -1;
  for (uint32_t i = text_hash(name) & (set->capacity - 1);; i = (i + 1) & (set->capacity - 1)) {
    if (!set->names[i]) return -1;
    if (set->names[i] == name || !strcmp(set->names[i], name)) return (int)index[i];
  }
}

struct names_builder {
  name_set set;
  uint32_t *index;
  const char **order;  // names by slot
  uint32_t order_capacity;
};

static void add_name(names_builder *b, const char *name) {
  if (!name || b->set.failed) return;
  if (name_slot(&b->set, b->index, name) >= 0) return;
  if (2 * (b->set.count + 1) > b->set.capacity) {
    uint32_t capacity = b->set.capacity ? b->set.capacity * 2 : 32;
    auto *names = (const char **)jass_alloc((uint32_t)sizeof(char *) * capacity);
    auto *index = (uint32_t *)jass_alloc((uint32_t)sizeof(uint32_t) * capacity);
    if (!names || !index) {
      jass_free(names);
      jass_free(index);
      b->set.failed = true;
      return;
    }
    for (uint32_t k = 0; k < b->set.capacity; k++) {
      if (!b->set.names[k]) continue;
      uint32_t i = text_hash(b->set.names[k]) & (capacity - 1);
      while (names[i]) i = (i + 1) & (capacity - 1);
      names[i] = b->set.names[k];
      index[i] = b->index[k];
    }
    jass_free(b->set.names);
    jass_free(b->index);
    b->set.names = names;
    b->index = index;
    b->set.capacity = capacity;
  }
  if (b->set.count == b->order_capacity) {
    uint32_t capacity = b->order_capacity ? b->order_capacity * 2 : 32;
    auto *order = (const char **)jass_alloc((uint32_t)sizeof(char *) * capacity);
    if (!order) {
      b->set.failed = true;
      return;
    }
    if (b->set.count) memcpy(order, b->order, sizeof(char *) * b->set.count);
    jass_free(b->order);
    b->order = order;
    b->order_capacity = capacity;
  }
  uint32_t i = text_hash(name) & (b->set.capacity - 1);
  while (b->set.names[i]) i = (i + 1) & (b->set.capacity - 1);
  b->set.names[i] = name;
  b->index[i] = b->set.count;
  b->order[b->set.count++] = name;
}

static const int PREP_DEPTH = 160;  // deeper trees run as trees, under the evaluator's own guard

// Locals declared anywhere in a body, in the order they appear.
static void local_names(names_builder *b, jass_token_t *list, int depth) {
  if (depth > PREP_DEPTH) return;
  for (jass_token_t *t = list; t; t = t->next) {
    if (t->kind == VARDECL) add_name(b, t->text2);
    if (t->kind == IF) {
      local_names(b, t->body, depth + 1);
      for (jass_token_t *e = t->else_; e; e = e->else_) local_names(b, e->body, depth + 1);
    }
    if (t->kind == LOOP) local_names(b, t->body, depth + 1);
  }
}

static void expression_names(names_builder *b, jass_token_t *e, int depth) {
  for (; e && depth <= PREP_DEPTH; e = e->next) {
    if (e->kind == IDENTIFIER && !(e->flags & TOKEN_FUNCREF)) add_name(b, e->text);
    if (e->kind == ARRAYACCESS) add_name(b, e->text);
    if (e->kind == CALL || e->kind == LOGIC) expression_names(b, e->args, depth + 1);
    if (e->kind == ARRAYACCESS) {
      expression_names(b, e->index, depth + 1);
      for (jass_token_t *d = e->body; d; d = d->body) expression_names(b, d->index, depth + 1);
    }
  }
}

static void other_names(names_builder *b, jass_token_t *list, int depth) {
  if (depth > PREP_DEPTH) return;
  for (jass_token_t *t = list; t; t = t->next) {
    switch (t->kind) {
      case SET:
        add_name(b, t->text2);
        expression_names(b, t->value, depth + 1);
        break;
      case VARDECL:
        expression_names(b, t->value, depth + 1);
        break;
      case IF:
        expression_names(b, t->condition, depth + 1);
        other_names(b, t->body, depth + 1);
        for (jass_token_t *e = t->else_; e; e = e->else_) {
          if (e->condition) expression_names(b, e->condition, depth + 1);
          other_names(b, e->body, depth + 1);
        }
        break;
      case LOOP:
        other_names(b, t->body, depth + 1);
        break;
      case EXITWHEN:
        expression_names(b, t->condition, depth + 1);
        break;
      case RETURN:
        expression_names(b, t->body, depth + 1);
        break;
      case CALL:
        expression_names(b, t->args, depth + 1);
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Nodes

struct builder {
  jass_state_t *state;
  jass_prep_s *prep;
  jass_proto *proto;
  names_builder names;
  uint8_t *numeric;  // a slot every declaration of whose name is of an integer, real or boolean
};

static uint32_t slot_for(builder *b, const char *name) {
  if (!name) return UINT32_MAX;
  int slot = name_slot(&b->names.set, b->names.index, name);
  return slot >= 0 && (uint32_t)slot < b->proto->nlocal ? (uint32_t)slot : UINT32_MAX;
}

static int op_of(jass_cfunction_t fn) {
  if (fn == __add) return OP_ADD;
  if (fn == __sub) return OP_SUB;
  if (fn == __mul) return OP_MUL;
  if (fn == __div) return OP_DIV;
  if (fn == __lt) return OP_LT;
  if (fn == __le) return OP_LE;
  if (fn == __gt) return OP_GT;
  if (fn == __ge) return OP_GE;
  if (fn == __eq) return OP_EQ;
  if (fn == __ne) return OP_NE;
  return OP_OTHER;
}

static uint16_t clamp16(uint32_t v) { return v > 60000 ? 60000 : (uint16_t)v; }

static jass_pnode *node(builder *b, jass_token_t *e, int depth);

static jass_pnode *new_node(builder *b, jass_token_t *e, uint8_t kind) {
  auto *n = (jass_pnode *)chunk_alloc(b->prep, sizeof(jass_pnode));
  if (!n) return nullptr;
  n->kind = kind;
  n->token = e;
  n->room = 1;
  return n;
}

// A pure node needs room for all it would push; an operator over a call
// for its own frame (the tree evaluator pushes the function, the operands
// and the result, and overflows there even where prepared code computes the
// value in place); any other for its first push.
static jass_pnode *finish(jass_pnode *n) {
  if (n) {
    bool arith = n->kind >= P_INT && n->kind <= P_VAR;
    if (n->kind == P_OP2 || n->kind == P_NOT || n->kind == P_UNM || n->kind == P_ARRAY) {
      arith = n->args != nullptr;
      for (const jass_pnode *a = n->args; a && arith; a = a->next) arith = a->arith;
    }
    n->arith = arith;
  }
  if (n && n->pure)
    n->room = n->peak > 1 ? n->peak : 1;
  else if (n && (n->kind == P_OP2 || n->kind == P_NOT || n->kind == P_UNM))
    n->room = (uint16_t)(n->nargs + 2);
  return n;
}

// A node the tree evaluator runs: pure only when it reads and makes no call.
static jass_pnode *tree_node(builder *b, jass_token_t *e) {
  jass_pnode *n = new_node(b, e, P_TREE);
  if (n && (e->kind == STRING || (e->kind == IDENTIFIER && (e->flags & TOKEN_FUNCREF)))) {
    n->pure = 1;
    n->peak = 1;
    n->quiet = 1;
  }
  if (n && e->kind == STRING && e->text) {
    uint32_t length = jass_strlen32(e->text);
    auto *text = (char *)chunk_alloc(b->prep, length + 1);
    if (text) {
      memcpy(text, e->text, length + 1);
      n->length = jass_unescape(text);  // as the tree evaluator reads the literal
      n->text = text;
      n->bits = length;
    }
  }
  return n;
}

static jass_pnode *node_of(builder *b, jass_token_t *e, int depth);

static jass_pnode *node(builder *b, jass_token_t *e, int depth) { return finish(node_of(b, e, depth)); }

// Whether a pure node reads the local of a slot.
static bool reads_slot(const jass_pnode *n, uint32_t slot) {
  for (; n; n = n->next) {
    if ((n->kind == P_VAR || n->kind == P_ARRAY) && n->slot == slot) return true;
    if (reads_slot(n->args, slot) || reads_slot(n->right, slot)) return true;
  }
  return false;
}

// Arguments that may lend a string local to the call (jdo_fast): every
// argument after one is pure and none reads that local, so nothing between
// the lending and the call can see the local empty.
static void mark_lendable(const builder *b, jass_pnode *args) {
  for (jass_pnode *a = args; a; a = a->next) {
    if (a->kind != P_VAR || a->slot == UINT32_MAX) continue;
    if (b->numeric && b->numeric[a->slot]) continue;  // never a string to lend
    bool lendable = true;
    for (const jass_pnode *later = a->next; later && lendable; later = later->next)
      lendable = later->pure && !(later->kind == P_VAR || later->kind == P_ARRAY ? later->slot == a->slot
                                                                                 : reads_slot(later->args, a->slot) ||
                                                                                       reads_slot(later->right, a->slot));
    a->lendable = lendable;
  }
}

static jass_pnode *node_of(builder *b, jass_token_t *e, int depth) {
  if (!e) return nullptr;
  if (depth > PREP_DEPTH) return new_node(b, e, P_TREE);
  switch (e->kind) {
    case INTEGER:
    case FOURCC: {
      jass_pnode *n = new_node(b, e, P_INT);
      if (!n) return nullptr;
      if (e->kind == INTEGER) {
        int32_t value = 0;
        jass_read_integer(e->text, &value);
        n->bits = (uint32_t)value;
      } else {
        const char *text = e->text ? e->text : "";
        for (int i = 0; i < 4 && text[i]; i++) n->bits = (n->bits << 8) | (unsigned char)text[i];
      }
      n->pure = 1;
      n->peak = 1;
      return n;
    }
    case REAL: {
      jass_pnode *n = new_node(b, e, P_REAL);
      if (!n) return nullptr;
      float value = e->text ? (float)jass_strtod(e->text, nullptr) : 0.0f;
      memcpy(&n->bits, &value, 4);
      n->pure = 1;
      n->peak = 1;
      return n;
    }
    case BOOLEAN: {
      jass_pnode *n = new_node(b, e, P_BOOL);
      if (!n) return nullptr;
      n->bits = e->text && !strcmp(e->text, "true");
      n->pure = 1;
      n->peak = 1;
      return n;
    }
    case IDENTIFIER: {
      if (e->flags & TOKEN_FUNCREF) return tree_node(b, e);
      jass_pnode *n = new_node(b, e, P_VAR);
      if (!n) return nullptr;
      n->slot = slot_for(b, e->text);
      n->global = jass_findglobal(b->state, e->text);
      n->pure = 1;
      n->peak = 1;
      return n;
    }
    case CALL: {
      const char *name = e->text;
      jass_function_t *function = jass_findfunction(b->state, name);
      jass_cfunction_t fn = function ? nullptr : find_cfunction(name);
      bool is_operator = fn && name[0] == '_' && name[1] == '_';
      uint32_t nargs = 0;
      for (jass_token_t *a = e->args; a; a = a->next) nargs++;
      if (nargs > 60000) return tree_node(b, e);  // counted in 16 bits
      uint8_t kind = P_CALL;
      int op = OP_OTHER;
      if (is_operator && nargs == 2) {
        op = op_of(fn);
        if (op != OP_OTHER) kind = P_OP2;
      } else if (is_operator && nargs == 1 && (fn == __not || fn == __unm)) {
        kind = fn == __not ? P_NOT : P_UNM;
      }
      jass_pnode *n = new_node(b, e, kind);
      if (!n) return nullptr;
      n->op = (uint8_t)op;
      n->nargs = clamp16(nargs);
      n->function = function;
      n->fn = fn;
      n->block = fn ? jass_cfunction_block(b->state, fn) : nullptr;
      n->swap = (fn && !is_operator && name) ? jass_findswap(name) : nullptr;
      n->comment = name && !strcmp(name, "CommentString") && e->args;
      n->bound = kind == P_CALL && function && function->isnative && function->native && !function->mask &&
                 !function->rawmask && !n->comment;
      jass_pnode **tail = &n->args;
      bool pure = kind != P_CALL;
      uint32_t peak = nargs + 2;  // the function, the operands and an operator's own result
      uint32_t k = 1;
      for (jass_token_t *a = e->args; a; a = a->next, k++) {
        jass_pnode *arg = node(b, a, depth + 1);
        if (!arg) return nullptr;
        *tail = arg;
        tail = &arg->next;
        if (!arg->pure) pure = false;
        if (k + arg->peak > peak) peak = k + arg->peak;
      }
      n->pure = pure;
      n->peak = clamp16(peak);
      if (kind == P_CALL) mark_lendable(b, n->args);
      if (kind == P_OP2) {
        auto is_leaf = [](const jass_pnode *a) { return a->kind >= P_INT && a->kind <= P_VAR; };
        n->leaves = is_leaf(n->args) && is_leaf(n->args->next);
        auto is_view = [](const jass_pnode *a) { return a->kind == P_VAR || (a->kind == P_TREE && a->text); };
        n->views = (op == OP_EQ || op == OP_NE) && is_view(n->args) && is_view(n->args->next);
      }
      return n;
    }
    case LOGIC: {
      jass_pnode *n = new_node(b, e, P_LOGIC);
      if (!n) return nullptr;
      n->op = e->text && !strcmp(e->text, "__or");
      jass_token_t *left = e->args, *right = left ? left->next : nullptr;
      jass_pnode *l = node(b, left, depth + 1);
      jass_pnode *r = node(b, right, depth + 1);
      if ((left && !l) || (right && !r)) return nullptr;
      n->args = l;
      n->right = r;
      n->pure = (!l || l->pure) && (!r || r->pure);
      uint32_t peak = 1;
      if (l && l->peak > peak) peak = l->peak;
      if (r && r->peak > peak) peak = r->peak;
      n->peak = clamp16(peak);
      return n;
    }
    case ARRAYACCESS: {
      // One dimension over an index that makes no call: found through the
      // slot or the global, the index computed without the stack.
      if (e->body || !e->index) return tree_node(b, e);
      jass_pnode *index = node(b, e->index, depth + 1);
      if (!index) return nullptr;
      // An index that calls anything runs as a tree here; flat code, which
      // runs calls of its own kind, still finds the index and the variable.
      jass_pnode *n = index->pure ? new_node(b, e, P_ARRAY) : tree_node(b, e);
      if (!n) return nullptr;
      if (!index->pure) {
        n->args = index;
        n->slot = slot_for(b, e->text);
        n->global = jass_findglobal(b->state, e->text);
        n->peak = index->peak > 1 ? index->peak : 1;
        return n;
      }
      n->slot = slot_for(b, e->text);
      n->global = jass_findglobal(b->state, e->text);
      n->args = index;
      n->pure = 1;
      n->peak = index->peak > 1 ? index->peak : 1;
      return n;
    }
    default:
      return tree_node(b, e);
  }
}

static jass_pstmt *statements(builder *b, jass_token_t *list, int depth);

// The join of `set s = s + x + "a" + "b"` nearest the local marked when the
// statement assigns a local and every join after it is of a string literal:
// that join may grow the local's own block (see jdo_fast).
static void mark_growing(jass_pstmt *s) {
  if (s->slot == UINT32_MAX) return;
  for (jass_pnode *n = s->expr; n && n->kind == P_OP2 && n->op == OP_ADD; n = n->args) {
    jass_pnode *left = n->args;
    if (!left || !left->next) return;
    if (left->kind == P_VAR && left->slot == s->slot) {
      n->grows = 1;
      return;
    }
    if (!left->next->text) return;
  }
}

static jass_pstmt *statement(builder *b, jass_token_t *t, int depth) {
  auto *s = (jass_pstmt *)chunk_alloc(b->prep, sizeof(jass_pstmt));
  if (!s) return nullptr;
  s->token = t;
  s->proto = b->proto;
  s->kind = S_TREE;
  if (depth > PREP_DEPTH) return s;
  switch (t->kind) {
    case SET:
      // Compound assignments, and elements of more than one dimension or
      // with an index that calls anything, run as trees.
      if (t->text || (t->index && t->body)) break;
      if (t->index) {
        s->index = node(b, t->index, depth + 1);
        if (!s->index) return nullptr;
        if (!t->value) {
          s->index = nullptr;
          break;
        }
        if (!s->index->pure) {
          // Runs as a tree here, with the index, the variable and the value
          // kept for flat code, which runs calls of its own kind.
          s->slot = slot_for(b, t->text2);
          s->global = t->text2 ? jass_findglobal(b->state, t->text2) : nullptr;
          s->expr = node(b, t->value, depth + 1);
          if (!s->expr) return nullptr;
          break;
        }
      }
      s->kind = S_SET;
      s->slot = slot_for(b, t->text2);
      s->global = t->text2 ? jass_findglobal(b->state, t->text2) : nullptr;
      s->expr = node(b, t->value, depth + 1);
      if (t->value && !s->expr) return nullptr;
      if (!s->index) mark_growing(s);
      s->calm = (!s->expr || s->expr->pure) && (!s->index || s->index->pure);
      break;
    case CALL:
      s->kind = S_CALL;
      s->expr = node(b, t, depth + 1);
      if (!s->expr) return nullptr;
      break;
    case IF: {
      s->kind = S_IF;
      jass_pstmt *branch = s;
      for (jass_token_t *e = t; e; e = e->else_) {
        if (e != t) {
          branch->else_ = (jass_pstmt *)chunk_alloc(b->prep, sizeof(jass_pstmt));
          if (!branch->else_) return nullptr;
          branch = branch->else_;
          branch->kind = S_IF;
          branch->token = e;
          branch->proto = b->proto;
          map_put(b->prep, &b->prep->statements, e, branch);  // threads ask for a branch's condition
        }
        branch->expr = node(b, e->condition, depth + 1);
        if (e->condition && !branch->expr) return nullptr;
        branch->body = statements(b, e->body, depth + 1);
        if (e->body && !branch->body) return nullptr;
      }
      break;
    }
    case LOOP:
      s->kind = S_LOOP;
      s->body = statements(b, t->body, depth + 1);
      if (t->body && !s->body) return nullptr;
      break;
    case EXITWHEN:
      s->kind = S_EXITWHEN;
      s->expr = node(b, t->condition, depth + 1);
      if (t->condition && !s->expr) return nullptr;
      s->calm = !s->expr || s->expr->pure;
      break;
    case RETURN:
      s->kind = S_RETURN;
      s->expr = node(b, t->body, depth + 1);
      if (t->body && !s->expr) return nullptr;
      break;
    case VARDECL:
      s->kind = S_VARDECL;
      s->slot = slot_for(b, t->text2);
      s->type = find_type(b->state, t->text);
      s->expr = node(b, t->value, depth + 1);
      if (t->value && !s->expr) return nullptr;
      break;
    default:
      break;
  }
  map_put(b->prep, &b->prep->statements, t, s);
  return s;
}

static jass_pstmt *statements(builder *b, jass_token_t *list, int depth) {
  jass_pstmt *head = nullptr, **tail = &head;
  for (jass_token_t *t = list; t; t = t->next) {
    jass_pstmt *s = statement(b, t, depth);
    if (!s) return nullptr;
    *tail = s;
    tail = &s->next;
  }
  return head;
}

static bool scalar_row(const jass_type_t *t) {
  return t == &jass_types[JT_INTEGER] || t == &jass_types[JT_REAL] || t == &jass_types[JT_BOOLEAN];
}

static bool scalar_locals(jass_state_t *state, jass_token_t *list, int depth) {
  if (depth > PREP_DEPTH) return false;
  for (jass_token_t *t = list; t; t = t->next) {
    if (t->kind == VARDECL && ((t->flags & TOKEN_ARRAY) || !scalar_row(find_type(state, t->text)))) return false;
    if (t->kind == IF) {
      if (!scalar_locals(state, t->body, depth + 1)) return false;
      for (jass_token_t *e = t->else_; e; e = e->else_)
        if (!scalar_locals(state, e->body, depth + 1)) return false;
    }
    if (t->kind == LOOP && !scalar_locals(state, t->body, depth + 1)) return false;
  }
  return true;
}

// Whether every parameter and local holds an integer, a real or a boolean:
// such a call keeps its locals as scalars until the tree evaluator needs
// them as variables.
static bool scalars_only(jass_state_t *state, jass_function_t *function) {
  for (jass_param_t *p = function->params; p; p = p->next)
    if (!scalar_row(p->type)) return false;
  return scalar_locals(state, function->body, 0);
}

// Clears the slots of locals declared of any type but an integer, real or
// boolean (an array of them included); too deep, every slot.
static void numeric_locals(builder *b, jass_token_t *list, int depth) {
  if (depth > PREP_DEPTH) {
    memset(b->numeric, 0, b->proto->nlocal);
    return;
  }
  for (jass_token_t *t = list; t; t = t->next) {
    if (t->kind == VARDECL && ((t->flags & TOKEN_ARRAY) || !scalar_row(find_type(b->state, t->text)))) {
      uint32_t slot = slot_for(b, t->text2);
      if (slot != UINT32_MAX) b->numeric[slot] = 0;
    }
    if (t->kind == IF) {
      numeric_locals(b, t->body, depth + 1);
      for (jass_token_t *e = t->else_; e; e = e->else_) numeric_locals(b, e->body, depth + 1);
    }
    if (t->kind == LOOP) numeric_locals(b, t->body, depth + 1);
  }
}

static bool has_loop(const jass_token_t *list, int depth) {
  if (depth > PREP_DEPTH) return true;  // as good a guess as any: prepared, it runs as a tree there
  for (const jass_token_t *t = list; t; t = t->next) {
    if (t->kind == LOOP) return true;
    if (t->kind != IF) continue;
    if (has_loop(t->body, depth + 1)) return true;
    for (const jass_token_t *e = t->else_; e; e = e->else_)
      if (has_loop(e->body, depth + 1)) return true;
  }
  return false;
}

static jass_proto *prepare(jass_state_t *state, jass_prep_s *prep, jass_function_t *function, jass_proto *proto);

static jass_proto *prepared(jass_state_t *state, jass_function_t *function, bool now) {
  if (!function || function->isnative || jass_eval_mode >= 2) return nullptr;
  jass_prep_s *prep = table_of(state);
  if (!prep) return nullptr;
  if (auto *found = (jass_proto *)map_find(&prep->functions, function)) {
    if (!found->pending) return found->failed ? nullptr : found;
    if (!now && ++found->uses < 2) return nullptr;
    return prepare(state, prep, function, found);
  }
  if (!now && !has_loop(function->body, 0)) {
    auto *stub = (jass_proto *)chunk_alloc(prep, sizeof(jass_proto));
    if (!stub) return nullptr;
    stub->function = function;
    stub->pending = 1;
    stub->uses = 1;
    map_put(prep, &prep->functions, function, stub);
    return nullptr;
  }
  return prepare(state, prep, function, nullptr);
}

jass_proto *jass_prepared(jass_state_t *state, jass_function_t *function) { return prepared(state, function, false); }

jass_proto *jass_prepared_now(jass_state_t *state, jass_function_t *function) {
  return prepared(state, function, true);
}

void jass_prepared_run(jass_state_t *state, jass_function_t *function) {
  if (function && !function->isnative && jass_eval_mode < 2) prepared(state, function, false);
}

// The proto made whole (into the stub a first run left, when there is one).
static jass_proto *prepare(jass_state_t *state, jass_prep_s *prep, jass_function_t *function, jass_proto *proto) {
  if (proto) {
    memset(proto, 0, sizeof(*proto));
  } else {
    proto = (jass_proto *)chunk_alloc(prep, sizeof(jass_proto));
    if (!proto) return nullptr;
  }
  proto->function = function;
  proto->stamp = prep->stamp;
  builder b = {};
  b.state = jass_root(state);
  b.prep = prep;
  b.proto = proto;
  for (jass_param_t *p = function->params; p; p = p->next) {
    add_name(&b.names, p->name);
    proto->nparams++;
  }
  local_names(&b.names, function->body, 0);
  proto->nlocal = b.names.set.count;
  other_names(&b.names, function->body, 0);
  bool ok = !b.names.set.failed;
  if (ok) {
    proto->nnames = b.names.set.count;
    proto->names = (const char **)chunk_alloc(prep, (uint32_t)sizeof(char *) * (proto->nnames + 1));
    ok = proto->names != nullptr;
    if (ok && proto->nnames) memcpy(proto->names, b.names.order, sizeof(char *) * proto->nnames);
  }
  proto->param_slots = (uint32_t *)chunk_alloc(prep, (uint32_t)sizeof(uint32_t) * (proto->nparams + 1));
  if (!proto->param_slots) ok = false;
  uint32_t k = 0, used = 0;
  for (jass_param_t *p = function->params; ok && p; p = p->next, k++) {
    // The first parameter of a name is the one a search finds.
    int slot = p->name ? name_slot(&b.names.set, b.names.index, p->name) : -1;
    bool first = slot >= 0 && (uint32_t)slot >= used;
    proto->param_slots[k] = first ? (uint32_t)slot : UINT32_MAX;
    if (first) used = (uint32_t)slot + 1;
  }
  // Slots live on the machine stack while the function runs.
  proto->tree = proto->nlocal > 512;
  proto->light = proto->nlocal <= 64 && scalars_only(b.state, function);
  if (ok && proto->nlocal && (b.numeric = (uint8_t *)jass_alloc(proto->nlocal))) {
    memset(b.numeric, 1, proto->nlocal);
    for (jass_param_t *p = function->params; p; p = p->next) {
      uint32_t slot = slot_for(&b, p->name);
      if (slot != UINT32_MAX && !scalar_row(p->type)) b.numeric[slot] = 0;
    }
    numeric_locals(&b, function->body, 0);
  }
  if (ok) proto->body = statements(&b, function->body, 0);
  jass_free(b.numeric);
  if (function->body && !proto->body) ok = false;
  jass_free(b.names.set.names);
  jass_free(b.names.index);
  jass_free(b.names.order);
  proto->failed = !ok;
  map_put(prep, &prep->functions, function, proto);  // a failed one is not tried again
  return ok ? proto : nullptr;
}

void *jass_prep_alloc(jass_state_t *state, uint32_t size) {
  jass_prep_s *prep = table_of(state);
  return prep ? chunk_alloc(prep, size) : nullptr;
}

bool jass_prep_current(jass_state_t *state, const jass_proto *proto) {
  jass_prep_s *prep = table_of(state);
  return prep && proto && map_find(&prep->functions, proto->function) == proto;
}

jass_pstmt *jass_prepared_statement(jass_state_t *state, jass_function_t *function, jass_token_t *token) {
  if (jass_eval_mode >= 2) return nullptr;
  jass_prep_s *prep = table_of(state);
  if (!prep || !token) return nullptr;
  statement_memo *memo = &statement_memos[((uintptr_t)token >> 4) & 255u];
  if (memo->prep == prep && memo->token == token) return memo->statement;
  if (auto *s = (jass_pstmt *)map_find(&prep->statements, token)) {
    memo->prep = prep;
    memo->token = token;
    memo->statement = s;
    return s;
  }
  // A script thread's run of a function was counted when its frame was made
  // (jass_prepared_run); one the table does not know yet counts one now.
  if (!function || map_find(&prep->functions, function) || !jass_prepared(state, function)) return nullptr;
  prep = table_of(state);
  return prep ? (jass_pstmt *)map_find(&prep->statements, token) : nullptr;
}

uint32_t jass_proto_slot(const jass_proto *proto, const char *name, int *foreign) {
  *foreign = 0;
  if (!name) return UINT32_MAX;
  for (uint32_t i = 0; i < proto->nlocal; i++)
    if (proto->names[i] == name) return i;
  for (uint32_t i = 0; i < proto->nnames; i++) {
    if (proto->names[i] == name || !strcmp(proto->names[i], name)) {
      if (i < proto->nlocal) return i;
      *foreign = 1;
      return UINT32_MAX;
    }
  }
  return UINT32_MAX;
}
