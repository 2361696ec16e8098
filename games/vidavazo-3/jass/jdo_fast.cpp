// Running prepared functions. The value stack stays exactly as the tree
// evaluator would leave it wherever anything can look at it: calls run at
// the depth they would run at, with their function and arguments in place,
// and every value a native or a script function receives is a real stack
// value. Integers, reals and booleans that only feed operators, conditions
// and assignments are carried in the evaluator's own variables instead; the
// slots they would have held are left as empty values ("holes") when
// something above them is pushed. Whatever the nodes do not cover is handed
// to the tree evaluator at the depth it expects, so both always agree on
// results, work, the stack limit and every message.
#include <alloca.h>
#include <stdio.h>
#include <string.h>

#include "jdo_scalar.h"

#define NOINLINE __attribute__((noinline))

namespace {

enum { FV_SCALAR, FV_STACK, FV_NONE, FV_MANY, FV_NULL };

// A value in flight: a plain integer, real or boolean of the base type
// itself (FV_SCALAR), or values on the stack from `pos` (FV_STACK: one,
// FV_MANY: `n`), or none.
struct fv {
  uint8_t kind;
  uint8_t base;  // FV_SCALAR: JT_INTEGER, JT_REAL or JT_BOOLEAN
  uint32_t bits;
  uint32_t pos;
  uint32_t n;
};

// Where the locals of the running call are: slots for the prepared names
// over the call's list of variables. A call whose locals are all integers,
// reals and booleans may keep them as scalars instead ("light": kinds
// FV_NONE not declared yet, FV_NULL declared without a value of the base
// type in `base`, FV_SCALAR), until anything that looks for them by name
// needs the list: then they become variables and stay so.
struct env {
  jass_state_t *S;
  jass_state_t *root;
  const jass_proto *proto;
  jass_var_t **slots;
  fv *lv;
  bool light;
  jass_var_t **list;  // the head of the call's locals
  jass_var_t *seen;   // the head the slots were filled from
  jass_value_t *frame;
  uint32_t stamp;     // the root's declarations the nodes were prepared under
  bool broken;        // the list holds what the slots cannot show: trees from here on
  fv *ret;            // where a scalar result goes when the caller takes it so
};

inline jass_value_t *stk(jass_state_t *S, uint32_t i) { return &S->stack[i]; }

void materialize(env *E);

// A stack value cleared by four wide stores (a string instruction, which
// the compiler may pick for memset, starts slowly).
__attribute__((always_inline)) inline void clear_value(jass_value_t *v) {
  typedef char wide __attribute__((vector_size(16), aligned(1), may_alias));
  static_assert(sizeof(jass_value_t) == 64, "a stack value is four wide stores");
  wide zero = {};
  wide *w = (wide *)v;
  w[0] = zero;
  w[1] = zero;
  w[2] = zero;
  w[3] = zero;
}

// Empty values up to a depth: the places of values the evaluator carries
// itself. Such places lie below a value the tree evaluator did push, so the
// stack limit cannot be reached here; the test keeps it so.
NOINLINE void fill_holes(jass_state_t *S, uint32_t to) {
  uint32_t end = to < JASS_STACK_SIZE ? to : JASS_STACK_SIZE;
  for (; S->count < end; S->count++) clear_value(stk(S, S->count));  // a few: no call of memset
  if (S->count < to) jass_pushslot(S);  // raises the overflow
}

// Most calls sit one hole above the scalar operand beside them, or two
// where an operator's own place lies below that operand.
inline void fill(jass_state_t *S, uint32_t to) {
  uint32_t count = S->count;
  if (count >= to) return;
  if (to - count <= 2 && to <= JASS_STACK_SIZE) {
    clear_value(stk(S, count));
    if (to - count == 2) clear_value(stk(S, count + 1));
    S->count = to;
  } else {
    fill_holes(S, to);
  }
}

inline bool plain_scalar(const jass_value_t *v, fv *out) {
  // The type first: a string or handle goes at the first test, and each row
  // names its base without reckoning it from the row's address.
  const jass_type_t *t = v->type;
  uint8_t base;
  if (t == &jass_types[JT_INTEGER])
    base = JT_INTEGER;
  else if (t == &jass_types[JT_REAL])
    base = JT_REAL;
  else if (t == &jass_types[JT_BOOLEAN])
    base = JT_BOOLEAN;
  else
    return false;
  if (!v->data || v->info || v->lanes || v->elements) return false;
  out->base = base;
  out->bits = base == JT_BOOLEAN ? *(const uint8_t *)v->data : *(const uint32_t *)v->data;
  out->kind = FV_SCALAR;
  return true;
}

// The scalar a value in flight holds, also when it is one on the stack.
inline bool scalar_of(jass_state_t *S, const fv *v, fv *out) {
  if (v->kind == FV_SCALAR) {
    *out = *v;
    return true;
  }
  return v->kind == FV_STACK && plain_scalar(stk(S, v->pos), out);
}

// A cleared new top, as jass_pushslot makes it, without the call; NULL on
// overflow (raised there).
inline jass_value_t *new_top(jass_state_t *S) {
  if (S->count >= JASS_STACK_SIZE) return jass_pushslot(S);
  jass_value_t *slot = stk(S, S->count++);
  clear_value(slot);
  return slot;
}

// A value's place on the stack: a hole below the top, or a new top.
inline jass_value_t *place_at(jass_state_t *S, uint32_t k) {
  if (S->count > k) return stk(S, k);
  fill(S, k);
  return new_top(S);
}

// Writes a scalar into its place on the stack.
NOINLINE void put(jass_state_t *S, const fv *v, uint32_t k) {
  jass_value_t *slot = place_at(S, k);
  if (!slot) return;
  slot->type = &jass_types[v->base];
  slot->data = jass_smallblock(S, v->base == JT_BOOLEAN ? v->bits & 0xff : v->bits);
}

// A value in flight made one stack value at its place (none pushes null,
// as an argument that gives no value does).
void place(jass_state_t *S, fv *v, uint32_t k) {
  if (v->kind == FV_SCALAR) {
    put(S, v, k);
  } else if (v->kind == FV_NONE) {
    jass_value_t *slot = place_at(S, k);
    if (!slot) return;
    slot->type = &jass_types[JT_HANDLE];  // as jass_pushnull makes it
  } else {
    return;
  }
  v->kind = FV_STACK;
  v->pos = k;
}

NOINLINE void from_stack(jass_state_t *S, uint32_t gen, fv *out) {
  uint32_t r = S->count > gen ? S->count - gen : 0;
  out->kind = r == 0 ? FV_NONE : r == 1 ? FV_STACK : FV_MANY;
  out->pos = gen;
  out->n = r;
}

inline void scalar(fv *out, uint8_t base, uint32_t bits) {
  out->kind = FV_SCALAR;
  out->base = base;
  out->bits = bits;
}

inline float number(const fv *v) { return jass_scalar_number(v->base, v->bits); }

inline bool truth(const fv *v) { return jass_scalar_truth(v->base, v->bits); }

// Releases what a node left above its place: holes go without a call.
inline void drop(jass_state_t *S, uint32_t base) {
  while (S->count > base) {
    const jass_value_t *v = stk(S, S->count - 1);
    if (v->data || v->info || v->lanes || v->elements || v->locals) {
      jass_dropto(S, base);
      return;
    }
    S->count--;
  }
}

bool stale(const env *E) { return E->broken || E->root->declstamp != E->stamp; }

// One unit of work, as jass_work charges it, through the root the run holds.
inline void charge(env *E) {
  if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
}

void ev(env *E, jass_pnode *n, uint32_t gen, fv *out);

// The tree evaluator, at the depth it expects.
NOINLINE void tree(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  if (E->light && !n->quiet) materialize(E);  // it looks for locals by name
  fill(S, gen);
  jass_dotoken(S, n->token);
  from_stack(S, gen, out);
}

// An operator of two scalars as its function computes it; false where the
// function must run (a division by zero raises its error there).
__attribute__((always_inline)) inline bool operate(int op, const fv *a, const fv *b, fv *out) {
  if (!jass_scalar_operate(op, a->base, a->bits, b->base, b->bits, &out->base, &out->bits)) return false;
  out->kind = FV_SCALAR;
  return true;
}

// __not and __unm of a scalar, as their functions compute them.
inline void unary(uint8_t kind, const fv *x, fv *out) {
  jass_scalar_unary(kind, x->base, x->bits, &out->base, &out->bits);
  out->kind = FV_SCALAR;
}

// The operator's function value and its operands at their places, then the
// call as the tree evaluator makes it.
NOINLINE void operator_call(env *E, jass_pnode *n, uint32_t gen, fv *vals, int count, fv *out) {
  jass_state_t *S = E->S;
  for (int i = 0; i < count; i++) place(S, &vals[i], vals[i].pos);
  if (S->count <= gen) {
    fill(S, gen);
    if (!jass_pushslot(S)) return;
  }
  jass_value_t *callee = stk(S, gen);
  callee->type = &jass_types[JT_CFUNCTION];
  callee->data = n->block ? n->block : jass_cfunction_block(S, n->fn);
  jass_finish_call(S, nullptr, n->fn, nullptr, gen, n->token->text);
  from_stack(S, gen, out);
}

// A light call's locals made the variables they stand for, parameters in
// their order at the list's end as a call makes them.
NOINLINE void materialize(env *E) {
  E->light = false;
  const jass_proto *proto = E->proto;
  memset(E->slots, 0, sizeof(jass_var_t *) * (proto->nlocal ? proto->nlocal : 1));
  jass_var_t *head = nullptr, **tail = &head;
  for (uint32_t pass = 0; pass < 2; pass++) {
    for (uint32_t i = 0; i < proto->nlocal; i++) {
      fv *l = &E->lv[i];
      bool param = false;
      for (uint32_t k = 0; k < proto->nparams; k++) param = param || proto->param_slots[k] == i;
      if (l->kind == FV_NONE || param != (pass == 1)) continue;
      jass_var_t *var = jass_newvar();
      if (!var) continue;
      var->name = proto->names[i];
      var->value.type = &jass_types[l->base];
      if (l->kind == FV_SCALAR) {
        var->value.data = jass_allocdata(E->S, 4);
        if (var->value.data) {
          if (l->base == JT_BOOLEAN)
            *(uint8_t *)var->value.data = (uint8_t)l->bits;
          else
            memcpy(var->value.data, &l->bits, 4);
        }
      }
      *tail = var;
      tail = &var->next;
      E->slots[i] = var;
    }
  }
  *tail = *E->list;
  *E->list = head;
  E->seen = *E->list;
}

// The local of a slot as a variable: NULL when it is not declared yet.
inline jass_var_t *local_var(env *E, uint32_t slot) {
  if (E->light) {
    if (E->lv[slot].kind == FV_NONE) return nullptr;
    materialize(E);
  }
  return E->slots[slot];
}

// The scalar of a literal, or of a variable that holds one; nothing charged.
__attribute__((always_inline)) inline bool peek(env *E, jass_pnode *n, fv *out) {
  if (n->kind == P_VAR) {
    jass_var_t *v = nullptr;
    if (n->slot != UINT32_MAX) {
      if (E->light) {
        fv *l = &E->lv[n->slot];
        if (l->kind == FV_SCALAR) {
          out->kind = FV_SCALAR;
          out->base = l->base;
          out->bits = l->bits;
          return true;
        }
        if (l->kind != FV_NONE) return false;  // null: read as the variable it is
      } else {
        v = E->slots[n->slot];
      }
    }
    if (!v) v = n->global;
    return v && plain_scalar(&v->value, out);
  }
  if (n->kind >= P_INT && n->kind <= P_BOOL) {
    scalar(out, (uint8_t)(n->kind == P_INT ? JT_INTEGER : n->kind == P_REAL ? JT_REAL : JT_BOOLEAN), n->bits);
    return true;
  }
  return false;
}

// A literal, or a variable holding a scalar, read in place of a call of ev
// (with the work it costs): the leaves of nearly every expression.
inline bool leaf(env *E, jass_pnode *n, uint32_t pos, fv *out) {
  if (pos >= JASS_STACK_SIZE || !peek(E, n, out)) return false;
  if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
  out->pos = pos;
  return true;
}

NOINLINE void call_value(env *E, jass_pnode *n, uint32_t gen, fv *out);

inline void eval(env *E, jass_pnode *n, uint32_t pos, fv *out) {
  if (!leaf(E, n, pos, out)) ev(E, n, pos, out);
}

// Operands from `pos` on, each at the place the tree evaluator gives it
// (the first `done` of them already evaluated). False when one gave more
// than one value: the function then gets them all.
bool operands(env *E, jass_pnode *args, uint32_t pos, fv *vals, int count, int done = 0) {
  bool single = true;
  jass_pnode *a = args;
  for (int i = 0; i < count; i++, a = a->next) {
    if (i >= done) {
      if (a->kind == P_CALL)
        call_value(E, a, pos, &vals[i]);  // ev's road for a call, without its tests for the rest
      else
        eval(E, a, pos, &vals[i]);
      vals[i].pos = pos;
    }
    if (vals[i].kind == FV_MANY) {
      single = false;
      pos += vals[i].n;
    } else {
      pos++;
    }
  }
  return single;
}

// A string of the base type itself, held plainly (no data is the empty one).
inline bool plain_string(const jass_value_t *v) {
  return v->type == &jass_types[JT_STRING] && !v->info && !v->lanes && !v->elements;
}

// A value == and != compare as it stands, as their functions do: one for
// every player, and no array's elements (strings, handles, code, nulls).
inline bool one_value(const jass_value_t *v) { return !v->lanes && !v->elements; }

// Puts the joined string in place of the operator's operands (above gen);
// false when no slot is left, the block then still the caller's.
bool push_joined(jass_state_t *S, uint32_t gen, char *block) {
  drop(S, gen);
  fill(S, gen);
  jass_value_t *slot = jass_pushslot(S);
  if (!slot) return false;
  slot->type = &jass_types[JT_STRING];
  slot->data = block;
  return true;
}

// The right text written after the la bytes a block already holds.
void append_text(char *block, uint32_t la, const char *b, size_t lb) {
  memcpy(block + la, b, lb);
  block[la + lb] = 0;
  jass_setstringlength(block, (uint32_t)(la + lb));
}

// Two strings joined as __add joins them, the result in the operator's own
// place; false (nothing done) where the operator's function must do it.
bool concat(env *E, uint32_t gen, const char *a, size_t la, const char *b, size_t lb) {
  jass_state_t *S = E->S;
  if (gen + 3 >= JASS_STACK_SIZE) return false;  // __add pushes its result above its operands
  if (la + lb > JASS_STRING_LIMIT) {
    jass_rterror(S, "string too long");
    return true;
  }
  jass_work(S, (la + lb) / 64);
  auto *block = (char *)jass_allocstring(S, (uint32_t)(la + lb + 1));
  if (block) {
    memcpy(block, a, la);
    memcpy(block + la, b, lb + 1);
  }
  if (!push_joined(S, gen, block)) jass_freestring(block);
  return true;
}

// concat where the left operand is the string the operator's own left
// operand made (at gen + 1, nothing else holds it): joined in its block when
// the block has room, so the join neither takes a block nor copies the left.
bool append_in_place(env *E, uint32_t gen, const char *b, size_t lb) {
  jass_state_t *S = E->S;
  if (gen + 3 >= JASS_STACK_SIZE || S->count < gen + 2) return false;
  jass_value_t *a = stk(S, gen + 1);
  if (!plain_string(a) || !a->data || a->locals || !jass_stringalone(a->data)) return false;
  char *block = (char *)a->data;
  uint32_t la = jass_stringlength(block);
  if (la + lb > JASS_STRING_LIMIT || la + lb + 1 > jass_stringroom(block)) return false;
  jass_work(S, (la + lb) / 64);
  append_text(block, la, b, lb);
  a->data = nullptr;
  if (!push_joined(S, gen, block)) jass_freestring(block);
  return true;
}

// concat where the left operand is the local the statement assigns (the
// join is marked `grows`): joined in the local's own block when it has room.
// The block moves to the operator's place and comes back to the local with
// the assignment, so neither the join nor the assignment copies the text;
// what runs between joins only string literals, so nothing reads the local
// while it is empty. An error between ends the call the local is of.
bool grow_local(env *E, uint32_t gen, jass_var_t *v, const char *b, size_t lb) {
  jass_state_t *S = E->S;
  char *block = (char *)v->value.data;
  if (!block || gen + 3 >= JASS_STACK_SIZE || !jass_stringalone(block)) return false;
  uint32_t la = jass_stringlength(block);
  if (la + lb > JASS_STRING_LIMIT || la + lb + 1 > jass_stringroom(block)) return false;
  jass_work(S, (la + lb) / 64);
  append_text(block, la, b, lb);
  if (!push_joined(S, gen, block)) {
    // No result, so no assignment: the local keeps the text it had.
    block[la] = 0;
    jass_setstringlength(block, la);
    return true;
  }
  v->value.data = nullptr;
  return true;
}

// Whether the join may grow the local it reads (see grow_local): only while
// no per-player branch runs (its assignment keeps the other players' text)
// and where an error leaves the call (as jass_rterror jumps).
jass_var_t *growing(env *E, const jass_pnode *n, jass_var_t *v) {
  if (!n->grows || jass_current_lane() >= 0) return nullptr;
  const jass_state_t *root = E->root;
  return (root->running && root->running->protected_) || root->protected_ ? v : nullptr;
}

// A string joined with a string literal: the literal's text as pushing it
// would make it, without the push (whose work is charged); false where the
// operator must run as it would. `owned`: the left is the operator's own
// left operand at gen + 1; `grow`: the left is that local's (grow_local).
bool literal_join(env *E, const jass_pnode *literal, uint32_t gen, const char *left, size_t length, fv *out,
                  bool owned = false, jass_var_t *grow = nullptr) {
  if (!literal->text || gen + 3 >= JASS_STACK_SIZE) return false;
  jass_state_t *S = E->S;
  if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
  jass_work(S, literal->bits / 64);
  if (!(owned && append_in_place(E, gen, literal->text, literal->length)) &&
      !(grow && grow_local(E, gen, grow, literal->text, literal->length)) &&
      !concat(E, gen, left, length, literal->text, literal->length))
    return false;
  from_stack(S, gen, out);
  return true;
}

// A string operand read where it lies, with the work pushing it would cost
// in `charge`: a string literal, or a variable holding a plain string (NULL
// text for a null one). False for anything else, nothing charged; only
// where nothing runs between the read and its use.
bool string_view(env *E, const jass_pnode *a, const char **text, uint32_t *length, uint32_t *charge) {
  if (a->kind == P_TREE) {
    if (!a->text) return false;  // only string literals keep their text
    *text = a->text;
    *length = a->length;
    *charge = 1 + a->bits / 64;
    return true;
  }
  if (a->kind != P_VAR) return false;
  jass_var_t *v = nullptr;
  if (a->slot != UINT32_MAX) {
    if (E->light) return false;  // its locals are scalars
    v = E->slots[a->slot];
  }
  if (!v) v = a->global;
  if (!v || !plain_string(&v->value) || v->value.array || v->value.locals) return false;
  *text = (const char *)v->value.data;
  *length = v->value.data ? jass_valuestringlength(&v->value) : 0;
  *charge = 1 + (v->value.data ? (*length + 1) / 64 : 0);
  return true;
}

// == and != of two strings read in place: equal by content, a null string
// only to a null one, as the operators compare them.
NOINLINE bool compare_strings(env *E, const jass_pnode *n, fv *out) {
  const char *a, *b;
  uint32_t la, lb, ca, cb;
  if (!string_view(E, n->args, &a, &la, &ca) || !string_view(E, n->args->next, &b, &lb, &cb)) return false;
  E->root->work += ca + cb;
  if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
  bool same = a && b ? jass_sametext(a, la, b, lb) : a == b;
  scalar(out, JT_BOOLEAN, same == (n->op == OP_EQ));
  return true;
}

// A string local added to something: read in place rather than copied (the
// copy's work is still charged), since nothing the right operand runs can
// change a local of this call.
bool borrowed_add(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_pnode *a = n->args;
  if (a->kind != P_VAR || a->slot == UINT32_MAX || E->light || gen + 3 >= JASS_STACK_SIZE) return false;
  jass_var_t *v = E->slots[a->slot];
  if (!v || !plain_string(&v->value)) return false;
  jass_state_t *S = E->S;
  const char *left = v->value.data ? (const char *)v->value.data : "";
  size_t length = jass_valuestringlength(&v->value);
  if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
  if (v->value.data) jass_work(S, (length + 1) / 64);
  jass_var_t *grow = growing(E, n, v);
  if (literal_join(E, a->next, gen, left, length, out, false, grow)) return true;
  const char *text;
  uint32_t tl, charge;
  if (a->next->kind == P_VAR && string_view(E, a->next, &text, &tl, &charge)) {
    // A string variable on the right as well: read in place too.
    E->root->work += charge;
    if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
    const char *right = text ? text : "";
    if ((grow && grow_local(E, gen, grow, right, tl)) || concat(E, gen, left, length, right, tl)) {
      from_stack(S, gen, out);
      return true;
    }
  }
  fv y;
  eval(E, a->next, gen + 2, &y);
  if (y.kind == FV_STACK && plain_string(stk(S, y.pos)) && S->count == gen + 3) {
    const jass_value_t *r = stk(S, y.pos);
    const char *right = r->data ? (const char *)r->data : "";
    if ((grow && grow_local(E, gen, grow, right, jass_valuestringlength(r))) ||
        concat(E, gen, left, length, right, jass_valuestringlength(r))) {
      from_stack(S, gen, out);
      return true;
    }
  }
  // The operator's function after all: the left operand takes its place
  // as the copy it stands for.
  jass_value_t *slot = place_at(S, gen + 1);
  if (slot) {
    slot->type = v->value.type;
    if (v->value.data) slot->data = jass_newstring(S, left, (uint32_t)length);
  }
  fv vals[2];
  vals[0].kind = FV_STACK;
  vals[0].pos = gen + 1;
  vals[1] = y;
  vals[1].pos = gen + 2;
  operator_call(E, n, gen, vals, 2, out);
  return true;
}

// A string literal on the left of ==, != or + with a string computed on its
// right (a call, a join): the literal is read where it lies and charged the
// work its push costs, first, as the tree evaluator charges it; its place
// stays empty while the right runs above it, as a scalar's place does. A
// right that is no plain string gets the operator's function after all.
bool literal_left(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  const jass_pnode *literal = n->args;
  if (!literal->text || gen + 3 >= JASS_STACK_SIZE) return false;
  jass_state_t *S = E->S;
  E->root->work += 1 + literal->bits / 64;
  if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
  fv y;
  eval(E, literal->next, gen + 2, &y);
  y.pos = gen + 2;
  if (y.kind == FV_STACK && S->count == gen + 3 && plain_string(stk(S, gen + 2))) {
    const jass_value_t *b = stk(S, gen + 2);
    if (n->op != OP_ADD) {
      bool same = b->data && jass_sametext(literal->text, literal->length, (const char *)b->data, jass_valuestringlength(b));
      drop(S, gen);
      scalar(out, JT_BOOLEAN, same == (n->op == OP_EQ));
      return true;
    }
    if (concat(E, gen, literal->text, literal->length, b->data ? (const char *)b->data : "",
               jass_valuestringlength(b))) {
      from_stack(S, gen, out);
      return true;
    }
  }
  jass_value_t *slot = place_at(S, gen + 1);
  if (slot) {
    slot->type = &jass_types[JT_STRING];
    slot->data = jass_newstring(S, literal->text, literal->length);
  }
  fv vals[2];
  vals[0].kind = FV_STACK;
  vals[0].pos = gen + 1;
  vals[1] = y;
  operator_call(E, n, gen, vals, 2, out);
  return true;
}

// == and != of a string computed on the left (a call, a join) and a string
// literal on the right: the literal compared where it lies, with the work
// its push costs. False, with the left evaluated into `left`, where the
// operator must run as it would.
bool literal_right(env *E, jass_pnode *n, uint32_t gen, fv *left, fv *out) {
  jass_state_t *S = E->S;
  const jass_pnode *literal = n->args->next;
  eval(E, n->args, gen + 1, left);
  left->pos = gen + 1;
  if (left->kind != FV_STACK || S->count != gen + 2 || !plain_string(stk(S, gen + 1)) || gen + 3 >= JASS_STACK_SIZE)
    return false;
  E->root->work += 1 + literal->bits / 64;
  if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
  const jass_value_t *a = stk(S, gen + 1);
  bool same = a->data && jass_sametext((const char *)a->data, jass_valuestringlength(a), literal->text, literal->length);
  drop(S, gen);
  scalar(out, JT_BOOLEAN, same == (n->op == OP_EQ));
  return true;
}

NOINLINE void op_node(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  int count = n->kind == P_OP2 ? 2 : 1;
  fv vals[2], x, y;
  int done = 0;
  if (count == 2 && leaf(E, n->args, gen + 1, &vals[0])) {
    // A number or boolean on the left, read in place: no road for strings
    // can take the operator, so straight to its right operand.
    done = 1;
  } else if ((n->op == OP_EQ || n->op == OP_NE) && n->kind == P_OP2) {
    // Two operands compare_strings can read were tried before the call
    // (ev_node), and it cannot read any other.
    if (n->args->text) {
      if (literal_left(E, n, gen, out)) return;
    } else if (n->args->next->text) {
      done = 1;
      if (literal_right(E, n, gen, &vals[0], out)) return;
    }
  }
  if (n->op == OP_ADD && n->kind == P_OP2 && !done) {
    if (borrowed_add(E, n, gen, out)) return;
    if (n->args->text && !n->args->next->text && literal_left(E, n, gen, out)) return;
    if (n->args->next->text) {
      // A string joined with a literal.
      eval(E, n->args, gen + 1, &vals[0]);
      vals[0].pos = gen + 1;
      done = 1;
      if (vals[0].kind == FV_STACK && S->count == gen + 2 && plain_string(stk(S, gen + 1))) {
        const jass_value_t *a = stk(S, gen + 1);
        if (literal_join(E, n->args->next, gen, a->data ? (const char *)a->data : "", jass_valuestringlength(a), out,
                         true))
          return;
      }
    }
  }
  if (operands(E, n->args, gen + 1, vals, count, done)) {
    if (count == 2) {
      if (scalar_of(S, &vals[0], &x) && scalar_of(S, &vals[1], &y) && operate(n->op, &x, &y, out)) {
        drop(S, gen);
        return;
      }
      if ((n->op == OP_EQ || n->op == OP_NE) && vals[0].kind == FV_STACK && vals[1].kind == FV_STACK &&
          S->count == gen + 3 && gen + 3 < JASS_STACK_SIZE && one_value(stk(S, gen + 1)) &&
          one_value(stk(S, gen + 2))) {
        bool same = var_eq(stk(S, gen + 1), stk(S, gen + 2));
        jass_prepared_compares++;
        drop(S, gen);
        return scalar(out, JT_BOOLEAN, same == (n->op == OP_EQ));
      }
      if (n->op == OP_ADD && vals[0].kind == FV_STACK && vals[1].kind == FV_STACK && S->count == gen + 3 &&
          plain_string(stk(S, gen + 1)) && plain_string(stk(S, gen + 2))) {
        const jass_value_t *a = stk(S, gen + 1), *b = stk(S, gen + 2);
        const char *right = b->data ? (const char *)b->data : "";
        if (append_in_place(E, gen, right, jass_valuestringlength(b)) ||
            concat(E, gen, a->data ? (const char *)a->data : "", jass_valuestringlength(a), right,
                   jass_valuestringlength(b))) {
          from_stack(S, gen, out);
          return;
        }
      }
    } else if (scalar_of(S, &vals[0], &x)) {
      unary(n->kind, &x, out);
      drop(S, gen);
      return;
    }
  }
  operator_call(E, n, gen, vals, count, out);
}

NOINLINE void push_var(env *E, jass_var_t *v, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  fill(S, gen);
  if (!v)
    jass_pushnull(S);
  else
    jass_pushvalue(S, &v->value);
  from_stack(S, gen, out);
}

inline void var_node(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  if (peek(E, n, out)) return;
  jass_var_t *v = n->slot != UINT32_MAX ? local_var(E, n->slot) : nullptr;
  if (!v) v = n->global;
  push_var(E, v, gen, out);
}


uint32_t mask_of(jass_state_t *S, const fv *v) {
  fv x;
  if (scalar_of(S, v, &x)) return truth(&x) ? JASS_LANE_MASK : 0;
  if (v->kind == FV_NONE) return 0;
  return jass_truthmask(S, stk(S, S->count - 1));
}

NOINLINE void logic_node(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  bool is_or = n->op != 0;
  fv v;
  uint32_t mask = 0, right_mask = 0;
  if (n->args) {
    ev(E, n->args, gen, &v);
    mask = mask_of(S, &v);
    drop(S, gen);
  }
  if (is_or && mask == JASS_LANE_MASK) return scalar(out, JT_BOOLEAN, 1);
  if (!is_or && mask == 0) return scalar(out, JT_BOOLEAN, 0);
  if (n->right) {
    ev(E, n->right, gen, &v);
    right_mask = mask_of(S, &v);
    drop(S, gen);
  }
  uint32_t combined = is_or ? (mask | right_mask) : (mask & right_mask);
  if (combined == 0 || combined == JASS_LANE_MASK) return scalar(out, JT_BOOLEAN, combined != 0);
  fill(S, gen);
  jass_push_mask(S, combined);
  from_stack(S, gen, out);
}

// Arguments from `pos` on, each a stack value at its place.
void arguments(env *E, jass_pnode *args, uint32_t pos) {
  for (jass_pnode *a = args; a; a = a->next) {
    fv v;
    ev(E, a, pos, &v);
    if (v.kind == FV_SCALAR || v.kind == FV_NONE) place(E->S, &v, pos);
    pos = E->S->count;
  }
}

// What an assignment of a scalar leaves in a variable of a base type, as a
// copy converts it; false where the copy itself must run.
inline bool convert_to(const jass_type_t *t, const fv *x, uint32_t *bits) {
  return jass_scalar_convert(t, x->base, x->bits, bits);
}

bool converted(const jass_value_t *dst, const fv *x, uint32_t *bits) {
  return !dst->lanes && !dst->elements && !dst->info && convert_to(dst->type, x, bits);
}

void run_list(env *E, jass_pstmt *list);
void end_call(jass_state_t *S, uint32_t gen, int results);

// A call's function value released: the function a code value names is
// borrowed, so a plain one only forgets it.
inline void release_callee(jass_value_t *v) {
  if (v->type == &jass_types[JT_CODE] && !v->info && !v->lanes && !v->elements && !v->locals)
    v->data = nullptr;
  else
    jass_release(v);
}

// A call of a function with flat code, its arguments evaluated: false,
// with nothing done, when they are no values flat code takes or the call
// cannot run so here.
bool flat_call(env *E, jass_proto *proto, uint32_t gen, const fv *vals, uint32_t k, fv *out) {
  jass_state_t *S = E->S;
  jass_flat *code = proto->flat_state == FLAT_DONE ? proto->flat : jass_flat_of(S, proto);
  if (!code) return false;
  jass_flatvalue few[4];
  jass_flatvalue *args = k <= 4 ? few : (jass_flatvalue *)alloca(sizeof(jass_flatvalue) * k);
  for (uint32_t i = 0; i < k; i++) {
    const fv *v = &vals[i];
    fv x;
    if (v->kind == FV_NONE) {
      args[i].tag = JASS_FLAT_NONE;
    } else if (scalar_of(S, v, &x)) {
      args[i].tag = x.base;
      args[i].bits = x.bits;
    } else {
      // A null stays one; what else a copy would turn into a number runs
      // as prepared code.
      const jass_value_t *a = stk(S, v->pos);
      if (a->data && plain_string(a) && !a->locals) {
        // Lent for a string parameter (the value stays on the stack through
        // the call); for another, a copy converts it, here.
        const jass_param_t *p = proto->function->params;
        for (uint32_t j = 0; p && j < i; j++) p = p->next;
        if (!p || p->type != &jass_types[JT_STRING]) return false;
        args[i] = jass_flat_string(a->data);
        continue;
      }
      if (a->data || a->lanes || a->elements || a->info) return false;
      const jass_type_t *t = a->type;
      bool row = t == &jass_types[JT_INTEGER] || t == &jass_types[JT_REAL] || t == &jass_types[JT_BOOLEAN];
      args[i].tag = row ? (uint8_t)(JASS_FLAT_NULL | (t - jass_types)) : (uint8_t)JASS_FLAT_HNULL;
    }
  }
  jass_flatvalue r;
  if (!jass_flat_call(S, code, args, k, gen, &r)) return false;
  // What the call held goes: its function value (borrowed, as end_call
  // leaves it) and its arguments' values; none when it was not made.
  if (S->count > gen) {
    release_callee(stk(S, gen));
    for (uint32_t j = gen + 1; j < S->count; j++) jass_release(stk(S, j));
    S->count = gen;
  }
  out->pos = gen;
  if (__builtin_expect(r.tag == JT_STRING, 0)) {
    // The block the call gave comes with it.
    fill(S, gen);
    jass_value_t *slot = jass_pushslot(S);
    if (!slot) {
      jass_freestring(jass_flat_text(&r));
      return true;
    }
    slot->type = &jass_types[JT_STRING];
    slot->data = jass_flat_text(&r);
    from_stack(S, gen, out);
  } else if (r.tag < JASS_FLAT_NULL) {
    scalar(out, r.tag, r.bits);
  } else if (r.tag == JASS_FLAT_NONE) {
    out->kind = FV_NONE;
  } else {
    // A null result is a value on the stack, as the call leaves it.
    fill(S, gen);
    jass_value_t *slot = jass_pushslot(S);
    if (slot) slot->type = &jass_types[r.tag == JASS_FLAT_HNULL ? JT_HANDLE : r.tag & 0x0f];
    from_stack(S, gen, out);
  }
  return true;
}

// The function value a call starts with, as jass_pushfunction makes it;
// false when the stack is full (the overflow is raised).
inline bool push_callee(jass_state_t *S, jass_function_t *function) {
  if (S->count >= JASS_STACK_SIZE) {
    jass_pushslot(S);
    return false;
  }
  jass_value_t *callee = stk(S, S->count++);
  clear_value(callee);
  callee->type = &jass_types[JT_CODE];
  callee->data = function;
  return true;
}

// A script function called from prepared code: jass_call_impl's road for
// one, with arguments that are scalars going straight into its parameters
// (their own places stay empty: nothing reads them once the parameters are
// made), its prepared body found through the node, and a scalar result
// handed back without a block.
// Literals and variables holding scalars as a call's arguments, read as
// operands reads them (one unit each); false, with nothing charged, when
// any is something else.
bool leaf_arguments(env *E, jass_pnode *args, uint32_t pos, fv *vals, uint32_t k) {
  jass_pnode *a = args;
  for (uint32_t i = 0; i < k; i++, a = a->next)
    if (!peek(E, a, &vals[i])) return false;
  for (uint32_t i = 0; i < k; i++) {
    if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
    vals[i].pos = pos + i;
  }
  return true;
}

// The general road of a script function's call; `read`: its k (at most 4)
// arguments, literals and variables, were read already, and flat code
// refused them.
NOINLINE void script_call_road(env *E, jass_pnode *n, uint32_t gen, fv *out, const fv *read);

// A script function called from prepared code. One that has flat code,
// called with literals and variables, takes that first, in a function
// small enough for the road of nearly every such call.
NOINLINE void script_call(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  uint32_t k = n->nargs;
  jass_proto *flat = n->callee && n->callee->flat_state == FLAT_DONE && n->callee->flat ? n->callee : nullptr;
  fv vals[4];
  if (flat && k <= 4 && gen + 1 + k <= JASS_STACK_SIZE && leaf_arguments(E, n->args, gen + 1, vals, k)) {
    // Nothing can look at the stack while such arguments are read or flat
    // code runs: the function value and the arguments' places are made only
    // should the call take another road.
    if (flat_call(E, flat, gen, vals, k, out)) return;
    return script_call_road(E, n, gen, out, vals);  // flat code cannot run it here
  }
  script_call_road(E, n, gen, out, nullptr);
}

void script_call_road(env *E, jass_pnode *n, uint32_t gen, fv *out, const fv *read) {
  jass_state_t *S = E->S;
  jass_function_t *function = n->function;
  uint32_t k = n->nargs;
  fv few[4];
  fv *vals = k <= 4 ? few : (fv *)alloca(sizeof(fv) * k);
  bool single = true, tried = false;
  if (read) {
    for (uint32_t i = 0; i < k; i++) vals[i] = read[i];
    tried = true;
    if (S->count < gen) fill(S, gen);
    if (!push_callee(S, function)) return;
  } else {
    if (S->count < gen) fill(S, gen);
    if (!push_callee(S, function)) return;
    single = operands(E, n->args, gen + 1, vals, (int)k);
  }
  jass_state_t *root = E->root;
  if (!n->callee) n->callee = jass_prepared_now(S, function);
  const jass_proto *proto = n->callee;
  if (!tried && single && proto && proto->flat_state != FLAT_BUSY && flat_call(E, n->callee, gen, vals, k, out))
    return;
  if (!single || !proto || proto->tree || (!root->protected_ && !root->running)) {
    // More values than arguments, or no prepared body: as jass_call makes it.
    for (uint32_t i = 0; i < k; i++) place(S, &vals[i], vals[i].pos);
    jass_finish_call(S, function, nullptr, nullptr, gen, n->token->text);
    from_stack(S, gen, out);
    return;
  }
  if (S->count < gen + 1 + k) fill(S, gen + 1 + k);  // the arguments' places
  jass_stack_guard(S);
  env C;
  C.S = S;
  C.root = root;
  C.proto = proto;
  C.slots = (jass_var_t **)alloca(sizeof(jass_var_t *) * (proto->nlocal ? proto->nlocal : 1));
  jass_value_t *f = stk(S, gen);
  C.list = &f->locals;
  C.frame = f;
  C.stamp = proto->stamp;  // a body prepared before a declaration made since runs as a tree
  C.broken = false;
  fv ret;
  ret.kind = FV_NONE;
  C.ret = &ret;
  // Light when every argument is a scalar or no value: the parameters are
  // then scalars too (a missing one, or no value, a null).
  fv x;
  C.light = proto->light;
  for (uint32_t i = 0; C.light && i < k; i++) C.light = vals[i].kind == FV_NONE || scalar_of(S, &vals[i], &x);
  C.lv = (fv *)alloca(sizeof(fv) * (proto->nlocal ? proto->nlocal : 1));
  if (!C.light) memset(C.slots, 0, sizeof(jass_var_t *) * (proto->nlocal ? proto->nlocal : 1));
  jass_value_t *savedbase = S->framebase;
  S->framebase = f;
  f->locals = nullptr;
  jass_var_t **tail = &f->locals;
  uint32_t i = 0;
  if (C.light) {
    for (uint32_t j = 0; j < proto->nlocal; j++) C.lv[j].kind = FV_NONE;
    for (jass_param_t *p = function->params; p && i < proto->nparams; p = p->next, i++) {
      uint32_t slot = proto->param_slots[i];
      if (slot == UINT32_MAX) continue;  // a second parameter of a name: never found
      fv *l = &C.lv[slot];
      l->base = (uint8_t)(p->type - jass_types);
      uint32_t bits;
      if (i < k && vals[i].kind == FV_SCALAR && p->type == &jass_types[vals[i].base]) {
        l->kind = FV_SCALAR;  // as it is
        l->bits = vals[i].bits;
      } else if (i < k && scalar_of(S, &vals[i], &x) && convert_to(p->type, &x, &bits)) {
        l->kind = FV_SCALAR;
        l->bits = bits;
      } else {
        l->kind = FV_NULL;
      }
    }
  }
  for (jass_param_t *p = C.light ? nullptr : function->params; p; p = p->next, i++) {
    jass_var_t *var = jass_newvar();
    if (!var) break;
    var->name = p->name;
    var->value.type = p->type;
    *tail = var;
    tail = &var->next;
    if (i < proto->nparams && proto->param_slots[i] != UINT32_MAX) C.slots[proto->param_slots[i]] = var;
    if (i >= k) continue;
    fv *a = &vals[i];
    uint32_t bits;
    if (a->kind == FV_SCALAR && converted(&var->value, a, &bits)) {
      var->value.data = jass_allocdata(S, 4);
      if (var->value.data) {
        if (var->value.type == &jass_types[JT_BOOLEAN])
          *(uint8_t *)var->value.data = (uint8_t)bits;
        else
          memcpy(var->value.data, &bits, 4);
      }
      continue;
    }
    place(S, a, a->pos);
    jass_take(S, &var->value, stk(S, a->pos));
  }
  C.seen = f->locals;
  f->perplayer = currentplayer ? jass_current_lane() >= 0 : 0;
  f->mustreturn = 0;
  f->exit = 0;
  f->returnmark = -1;
  jass_function_t *saved = root->currentfunction;
  root->currentfunction = function;
  run_list(&C, proto->body);
  root->currentfunction = saved;
  int results = 0;
  if (f->returnmark >= 0 && (uint32_t)f->returnmark <= S->count) results = (int)(S->count - (uint32_t)f->returnmark);
  S->framebase = savedbase;
  if (ret.kind == FV_SCALAR && !f->locals && S->count == gen + 1 + k) {
    // The common end: a scalar handed back, nothing of the call's left on
    // the stack but the function value and the arguments' places.
    bool empty = true;
    for (uint32_t j = gen + 1; j < S->count && empty; j++) {
      const jass_value_t *v = stk(S, j);
      empty = !v->data && !v->info && !v->lanes && !v->elements && !v->locals;
    }
    if (empty) {
      S->count = gen;
      *out = ret;
      out->pos = gen;
      return;
    }
  }
  if (S->count <= gen) {
    from_stack(S, gen, out);
    return;
  }
  jass_var_t *locals = f->locals;
  f->locals = nullptr;
  jass_freelocals(locals);
  end_call(S, gen, results);
  if (ret.kind == FV_SCALAR && results == 0) {
    *out = ret;
    out->pos = gen;
    return;
  }
  from_stack(S, gen, out);
}

// The end of a call as jass_call_impl makes it: what lies from the function
// value up to the results goes, and the results move down into its place.
void end_call(jass_state_t *S, uint32_t gen, int results) {
  if (S->count <= gen) return;  // the callee took its own slot
  uint32_t available = S->count - gen - 1;
  if (results < 0) results = 0;
  if ((uint32_t)results > available) results = (int)available;
  uint32_t first = S->count - (uint32_t)results;
  for (uint32_t j = gen; j < first; j++) {
    jass_value_t *v = stk(S, j);
    if (!v->info && !v->lanes && !v->elements && !v->locals) {
      if (!v->data) continue;
      if (v->type == &jass_types[JT_CODE]) {
        v->data = nullptr;  // the function called: borrowed
        continue;
      }
    }
    jass_release(v);
  }
  if (results == 1)
    *stk(S, gen) = *stk(S, first);
  else if (results)
    memmove(stk(S, gen), stk(S, first), sizeof(jass_value_t) * (uint32_t)results);
  S->count = gen + (uint32_t)results;
}

// A string local lent to a native as its last argument: its block moves to
// the argument's place for the call and back after it, where a copy would be
// made and freed (the copy's work is still charged). Nothing evaluated
// between can read the local: a native sees its arguments only, and a
// function it runs has locals of its own. Should the call never return, the
// block goes with the stack and the local, which goes with it, is empty.
struct lent_local {
  jass_var_t *var;
  uint32_t at;
  void *block;
};

bool lend(env *E, jass_pnode *a, uint32_t pos, lent_local *lent) {
  if (a->kind != P_VAR || !a->lendable || a->slot == UINT32_MAX || E->light || pos + a->room > JASS_STACK_SIZE)
    return false;
  jass_var_t *v = E->slots[a->slot];
  if (!v || !plain_string(&v->value) || !v->value.data || v->value.locals) return false;
  jass_state_t *S = E->S;
  if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);  // as ev charges the variable's node
  fill(S, pos);
  jass_value_t *slot = new_top(S);
  if (!slot) return true;
  slot->type = v->value.type;
  jass_work(S, (jass_stringlength(v->value.data) + 1) / 64);
  slot->data = v->value.data;
  v->value.data = nullptr;
  lent->var = v;
  lent->at = pos;
  lent->block = slot->data;
  return true;
}

// The local gets its block back; the argument's place keeps a copy only
// where the native left it among its results.
void give_back(jass_state_t *S, const lent_local *lent, uint32_t gen, int results) {
  lent->var->value.data = lent->block;
  jass_value_t *slot = stk(S, lent->at);
  if (slot->data != lent->block) return;
  uint32_t available = S->count > gen ? S->count - gen - 1 : 0;
  uint32_t kept = results < 0 ? 0 : (uint32_t)results > available ? available : (uint32_t)results;
  bool result = lent->at < S->count && lent->at >= S->count - kept;
  slot->data = result ? jass_sharestring(lent->block) : nullptr;
}

// A bound native without rawcode swaps: jass_call_impl's road for one. The
// native sees what jass_call shows it: the function value at its frame
// base, its arguments above it as stack values (a scalar one in a block of
// its own), empty places below where values in flight would lie, and
// itself as the current native. Only what it cannot see is cut: arguments
// that are literals or variables holding scalars go straight into their
// slots, a scalar result is carried on, and a single other result moves
// down without the general end of a call.
NOINLINE void native_call(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  jass_function_t *function = n->function;
  if (S->count != gen) fill(S, gen);
  if (!push_callee(S, function)) return;
  lent_local lent = {nullptr, 0, nullptr};
  uint32_t pos = gen + 1;
  bool lanes = false;
  for (jass_pnode *a = n->args; a; a = a->next) {
    if (a->lendable && !lent.var && lend(E, a, pos, &lent)) {
      pos = S->count;
      continue;
    }
    fv v;
    if (!leaf(E, a, pos, &v)) {
      if (a->kind == P_CALL)
        call_value(E, a, pos, &v);
      else
        ev(E, a, pos, &v);
    }
    if (v.kind == FV_SCALAR && S->count == pos && pos < JASS_STACK_SIZE) {
      // Straight into its slot: a new top, its block written once.
      jass_value_t *slot = stk(S, S->count++);
      clear_value(slot);
      slot->type = &jass_types[v.base];
      slot->data = jass_smallblock(S, v.base == JT_BOOLEAN ? v.bits & 0xff : v.bits);
      pos++;
      continue;
    }
    v.pos = pos;
    if (v.kind == FV_SCALAR || v.kind == FV_NONE) {
      place(S, &v, pos);
    } else {
      // Only what an argument left on the stack can have lanes; nothing
      // evaluated later changes the arguments before it.
      for (uint32_t j = pos; j < S->count; j++) lanes = lanes || stk(S, j)->lanes;
    }
    pos = S->count;
  }
  jass_state_t *root = E->root;
  if ((!root->protected_ && !root->running) || lanes) {
    if (lent.var) give_back(S, &lent, gen, (int)(S->count - gen));  // the call's road takes its own copy
    jass_finish_call(S, function, nullptr, nullptr, gen, n->token->text);
    from_stack(S, gen, out);
    return;
  }
  jass_stack_guard(S);
  uint32_t top = S->count;  // above the arguments
  jass_value_t *savedbase = S->framebase;
  S->framebase = stk(S, gen);
  const char *saved = root->currentnative;
  root->currentnative = function->name;
  int results = function->native(S, function->name);
  root->currentnative = saved;
  S->framebase = savedbase;
  if (lent.var) give_back(S, &lent, gen, results);
  if (results == 1 && S->count == top + 1) {
    jass_value_t *result = stk(S, top);
    if (plain_scalar(result, out)) {
      // The usual answer, one number or boolean above the arguments: carried
      // as a scalar, as the call's own place would hand it on. Its block
      // goes back as plain_scalar found it (of a base type, with nothing
      // beside its data; a stack value never holds an element's own bits).
      if (!result->locals && jass_small_count < JASS_SMALL_KEPT) {
        jass_small_blocks[jass_small_count++] = result->data;
        result->data = nullptr;
      } else {
        jass_release(result);
      }
      for (uint32_t j = top; j-- > gen + 1;) jass_release(stk(S, j));
      S->count = gen;
      out->pos = gen;
      return;
    }
    // One value of another kind: the arguments go and it moves down into
    // the function value's place.
    for (uint32_t j = top; j-- > gen + 1;) jass_release(stk(S, j));
    jass_value_t *callee = stk(S, gen);
    release_callee(callee);
    *callee = *stk(S, top);
    S->count = gen + 1;
    out->kind = FV_STACK;
    out->pos = gen;
    out->n = 1;
    return;
  }
  end_call(S, gen, results);
  from_stack(S, gen, out);
}

NOINLINE void call_node(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  const char *name = n->token->text;
  if (n->comment) {
    fprintf(stdout, "%s\n", n->token->args->text ? n->token->args->text : "");
    out->kind = FV_NONE;
    return;
  }
  jass_function_t *function = n->function;
  if (function && !function->isnative && function->body) return script_call(E, n, gen, out);
  if (function && function->isnative && function->native && !function->mask && !function->rawmask)
    return native_call(E, n, gen, out);
  if (function) {
    if (function->isnative && !function->native) {
      jass_missingcall(S, "unimplemented native", name);
      out->kind = FV_NONE;
      return;
    }
    fill(S, gen);
    if (!jass_pushfunction(S, function)) return;
  } else if (n->fn) {
    fill(S, gen);
    jass_value_t *callee = jass_pushslot(S);
    if (!callee) return;
    callee->type = &jass_types[JT_CFUNCTION];
    callee->data = n->block ? n->block : jass_cfunction_block(S, n->fn);
  } else {
    jass_missingcall(S, "unknown function", name);
    out->kind = FV_NONE;
    return;
  }
  arguments(E, n->args, gen + 1);
  jass_finish_call(S, function, n->fn, n->swap, gen, name);
  from_stack(S, gen, out);
}

// The variable an element access names, the local first, then the global;
// NULL where the tree evaluator must find it (a light call's locals are
// scalars, never arrays).
inline jass_var_t *array_of(env *E, uint32_t slot, jass_var_t *global) {
  if (slot != UINT32_MAX) {
    if (E->light) return nullptr;
    if (jass_var_t *v = E->slots[slot]) return v;
  }
  return global;
}

inline bool pure_operand(env *E, jass_pnode *n, fv *out, uint32_t *work);

// An element's index computed outright, its work counted in `work`; false
// where it is no plain integer inside the array (the tree evaluator then
// reads it as it reads any, or raises the error that names the array).
inline bool element_index(env *E, jass_pnode *index, int32_t *out, uint32_t *work) {
  fv x;
  if (!pure_operand(E, index, &x, work) || x.base != JT_INTEGER) return false;
  *out = (int32_t)x.bits;
  return *out >= 0 && *out < JASS_ARRAY_SIZE;
}

// An element read as the tree evaluator reads it: pushed as a copy, or the
// zero of the array's type where it was never set.
NOINLINE void element_node(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  jass_var_t *v = array_of(E, n->slot, n->global);
  uint32_t work = 1;  // the access's own node
  int32_t index;
  if (!v || !element_index(E, n->args, &index, &work)) return tree(E, n, gen, out);
  E->root->work += work;
  if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
  jass_element_t *e = jass_findelement(S, &v->value, index);
  fill(S, gen);
  if (e)
    jass_pushvalue(S, &e->value);
  else
    jass_pushzero(S, v->value.type);
  from_stack(S, gen, out);
}

// An element whose index calls a function (a tree node that keeps its
// index): the index computed at the access's place, read as the tree
// evaluator reads it (an integer, else 0), then the element as
// element_node reads it. A light call's locals and a player's lane take
// the tree evaluator's road.
NOINLINE void called_element(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  jass_state_t *S = E->S;
  if (E->light || jass_current_lane() >= 0) return tree(E, n, gen, out);
  charge(E);  // the access's own node
  fv x;
  eval(E, n->args, gen, &x);
  int32_t index = 0;
  if (x.kind == FV_SCALAR && x.base == JT_INTEGER) {
    index = (int32_t)x.bits;
  } else if (x.kind == FV_STACK) {
    const jass_value_t *top = stk(S, x.pos);
    if (top->lanes) {
      drop(S, gen);
      jass_access_each_lane(S, n->token);
      return from_stack(S, gen, out);
    }
    if (top->data && top->type && jass_basetype(top->type) == JT_INTEGER) index = *(const int32_t *)top->data;
  }
  drop(S, gen);
  jass_prepared_called_elements++;
  jass_var_t *v = array_of(E, n->slot, n->global);
  fill(S, gen);
  if (!v) {
    jass_pushnull(S);
    return from_stack(S, gen, out);
  }
  jass_element_t *e = jass_findelement(S, &v->value, jass_boundedindex(S, n->token->text, index));
  if (e)
    jass_pushvalue(S, &e->value);
  else
    jass_pushzero(S, v->value.type);
  from_stack(S, gen, out);
}

// A pure expression of scalars computed outright, counting the work its
// nodes cost; false (nothing done, nothing charged) where any part is not
// a scalar or an operator must run as a function. Pure nodes read and make
// no call, so nothing can happen between their steps that would tell when
// their work was charged.
bool pure_scalar(env *E, jass_pnode *n, fv *out, uint32_t *work);

// An element holding a scalar, or never set in an array of scalars, read
// without a search that costs work.
bool pure_element(env *E, jass_pnode *n, fv *out, uint32_t *work) {
  jass_var_t *v = array_of(E, n->slot, n->global);
  int32_t index;
  jass_element_t *e;
  if (!v || !element_index(E, n->args, &index, work)) return false;
  const jass_type_t *t = v->value.type;
  if (const jass_element_index_s *packed = jass_packedtable(&v->value)) {
    uint32_t bits = 0;  // its type's zero where none is set, or past the directory (the index is in range)
    jass_packedload(packed, (uint32_t)index, &bits);
    scalar(out, (uint8_t)(t - jass_types), bits);
    return true;
  }
  if (!jass_peekelement(&v->value, index, &e)) return false;
  if (e) return plain_scalar(&e->value, out);
  if (t != &jass_types[JT_INTEGER] && t != &jass_types[JT_REAL] && t != &jass_types[JT_BOOLEAN]) return false;
  scalar(out, (uint8_t)(t - jass_types), 0);
  return true;
}

// An operand of a pure expression: leaves read here, the rest below.
inline bool pure_operand(env *E, jass_pnode *n, fv *out, uint32_t *work) {
  if (n->kind > P_VAR) return pure_scalar(E, n, out, work);
  if (!peek(E, n, out)) return false;
  ++*work;
  return true;
}

bool pure_scalar(env *E, jass_pnode *n, fv *out, uint32_t *work) {
  switch (n->kind) {
    case P_INT:
    case P_REAL:
    case P_BOOL:
    case P_VAR:
      if (!peek(E, n, out)) return false;
      break;
    case P_OP2: {
      fv x, y;
      if (!pure_operand(E, n->args, &x, work) || !pure_operand(E, n->args->next, &y, work) ||
          !operate(n->op, &x, &y, out))
        return false;
      break;
    }
    case P_NOT:
    case P_UNM: {
      fv x;
      if (!pure_operand(E, n->args, &x, work)) return false;
      unary(n->kind, &x, out);
      break;
    }
    case P_ARRAY:
      if (!pure_element(E, n, out, work)) return false;
      break;
    default:
      return false;
  }
  ++*work;
  return true;
}

NOINLINE bool pure_expression(env *E, jass_pnode *n, fv *out) {
  uint32_t work = 0;
  if (!pure_scalar(E, n, out, &work)) return false;
  E->root->work += work;
  if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
  return true;
}

NOINLINE void ev_node(env *E, jass_pnode *n, uint32_t gen, fv *out);

// The most common node first, in a function small enough to need no frame
// of its own: an operator of two scalars read in place. Nothing runs between
// the reads, so the operands' work can be charged with the operator's.
void ev(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  out->pos = gen;
  if (n->leaves && gen + n->room <= JASS_STACK_SIZE) {
    fv x, y;
    if (peek(E, n->args, &x) && peek(E, n->args->next, &y) && operate(n->op, &x, &y, out)) {
      E->root->work += 3;
      if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
      return;
    }
  }
  ev_node(E, n, gen, out);
}

void ev_node(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  // Too close to the stack's end, the tree evaluator reaches it where it would.
  if (n->kind == P_TREE || gen + n->room > JASS_STACK_SIZE) {
    if (n->kind == P_TREE && n->args && n->token->kind == ARRAYACCESS && gen + n->room <= JASS_STACK_SIZE)
      return called_element(E, n, gen, out);
    tree(E, n, gen, out);
    return;
  }
  if (n->leaves) {
    // Tried in ev: the operator's own road below.
  } else if (n->arith && n->kind >= P_OP2 && pure_expression(E, n, out)) {
    out->pos = gen;
    return;
  }
  if (n->kind == P_ARRAY) return element_node(E, n, gen, out);  // charges as it goes
  // Trees are prepared only so deep, so the machine stack is watched by
  // statements and calls, and by the tree evaluator below them.
  if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
  switch (n->kind) {
    case P_INT:
      return scalar(out, JT_INTEGER, n->bits);
    case P_REAL:
      return scalar(out, JT_REAL, n->bits);
    case P_BOOL:
      return scalar(out, JT_BOOLEAN, n->bits);
    case P_VAR:
      return var_node(E, n, gen, out);
    case P_OP2:
      // Two strings compared where they lie, the commonest condition of a
      // string program, without the operator's general road.
      if (n->views && compare_strings(E, n, out)) return;
      return op_node(E, n, gen, out);
    case P_NOT:
    case P_UNM:
      return op_node(E, n, gen, out);
    case P_LOGIC:
      return logic_node(E, n, gen, out);
    default:
      // A bound native without rawcode swaps, the usual call, straight on.
      if (n->bound) return native_call(E, n, gen, out);
      return call_node(E, n, gen, out);
  }
}

// A call's value, as ev makes it, without ev's tests for the other kinds:
// the road of nearly every native call.
NOINLINE void call_value(env *E, jass_pnode *n, uint32_t gen, fv *out) {
  out->pos = gen;
  if (gen + n->room > JASS_STACK_SIZE) return tree(E, n, gen, out);
  if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(E->S);
  if (n->bound) return native_call(E, n, gen, out);
  call_node(E, n, gen, out);
}

// ---------------------------------------------------------------------------
// Environments

// Slots from the call's list: the first variable of a name is the one a
// search of the list finds. False when the list holds a variable the nodes
// read as a global (only a restored save can make one). The last answer is
// kept: a list with the same head, while no locals were freed, holds the
// same variables (a script thread's steps ask for the same call's again
// and again).
struct slot_memo {
  const jass_proto *proto;
  const jass_var_t *head;
  uint32_t locals, stamp, generation;
  bool ok;
  jass_var_t *slots[64];
};
slot_memo memo;

bool fill_slots(env *E) {
  uint32_t n = E->proto->nlocal;
  jass_var_t *head = *E->list;
  E->seen = head;
  if (head && n <= 64 && memo.proto == E->proto && memo.head == head && memo.locals == jass_locals_generation &&
      memo.stamp == E->stamp && memo.generation == jass_prep_generation) {
    if (memo.ok && n) memcpy(E->slots, memo.slots, sizeof(jass_var_t *) * n);
    return memo.ok;
  }
  memset(E->slots, 0, sizeof(jass_var_t *) * (n ? n : 1));
  bool ok = true;
  for (jass_var_t *v = head; v && ok; v = v->next) {
    int foreign;
    uint32_t slot = jass_proto_slot(E->proto, v->name, &foreign);
    if (foreign) ok = false;
    else if (slot != UINT32_MAX && !E->slots[slot]) E->slots[slot] = v;
  }
  if (head && n <= 64) {
    memo.proto = E->proto;
    memo.head = head;
    memo.locals = jass_locals_generation;
    memo.stamp = E->stamp;
    memo.generation = jass_prep_generation;
    memo.ok = ok;
    if (ok && n) memcpy(memo.slots, E->slots, sizeof(jass_var_t *) * n);
  }
  return ok;
}

// After the tree evaluator ran statements, locals it declared join the slots.
inline bool sync(env *E) { return *E->list == E->seen || fill_slots(E); }

// ---------------------------------------------------------------------------
// Statements

bool yielded(const env *E) {
  jass_coroutine_t *running = E->root->running;
  return running && running->yielded;
}

void run_list(env *E, jass_pstmt *list);

// The variable a statement names: the local first, then the global.
jass_var_t *target(env *E, uint32_t slot, jass_var_t *global, int *is_global) {
  jass_var_t *v = slot != UINT32_MAX ? local_var(E, slot) : nullptr;
  *is_global = v == nullptr;
  return v ? v : global;
}

void tree_statement(env *E, jass_token_t *t);

// A value in flight (at `base`) assigned as jass_assign_temporary assigns
// it, a scalar written into the variable's own block where a copy would
// only convert it (an element's: into its record, `own`).
void assign_in_flight(jass_state_t *S, jass_value_t *dst, fv *v, uint32_t base, int shared, void *own = nullptr) {
  fv x;
  uint32_t bits;
  if ((!shared || !currentplayer) && v->kind != FV_MANY && scalar_of(S, v, &x) && converted(dst, &x, &bits)) {
    if (!dst->data) dst->data = own ? memset(own, 0, 4) : jass_allocdata(S, 4);
    if (dst->data) {
      if (dst->type == &jass_types[JT_BOOLEAN])
        *(uint8_t *)dst->data = (uint8_t)bits;
      else
        memcpy(dst->data, &bits, 4);
    }
    return;
  }
  place(S, v, base);
  jass_value_t *src = stk(S, S->count - 1);
  if ((!shared || !currentplayer) && src->type == &jass_types[JT_STRING] && dst->type == &jass_types[JT_STRING] &&
      src->data && !src->info && !src->lanes && !src->elements && !src->locals && !dst->info && !dst->lanes &&
      !dst->elements && !dst->locals) {
    // A string result moved into a string variable, as jass_take moves it.
    jass_freestring(dst->data);
    dst->data = src->data;
    src->data = nullptr;
    return;
  }
  jass_assign_temporary(S, dst, src, shared);
}

// An element assigned as eval_SET assigns it: the index first, then the
// value, then the element found or made (the value's code may have replaced
// the whole array). Element assignments are never reported.
NOINLINE void element_set(env *E, jass_pstmt *s) {
  jass_state_t *S = E->S;
  jass_var_t *var = array_of(E, s->slot, s->global);
  uint32_t base = S->count, work = 0;
  int32_t index;
  if (!var || base + s->index->peak > JASS_STACK_SIZE || !element_index(E, s->index, &index, &work))
    return tree_statement(E, s->token);  // nothing was charged or done
  int shared = var == s->global || !S->framebase->perplayer;
  E->root->work += work;
  if (E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
  fv v;
  eval(E, s->expr, base, &v);
  if (v.kind == FV_MANY) {
    drop(S, base);  // anything but one value is a null
    v.kind = FV_NONE;
  }
  uint32_t bits;
  if (v.kind == FV_SCALAR && (!shared || jass_current_lane() < 0) && convert_to(var->value.type, &v, &bits) &&
      jass_packedset(&var->value, index, bits)) {
    drop(S, base);
    return;  // kept packed
  }
  jass_element_t *e = jass_makeelement(S, &var->value, index);
  if (e) assign_in_flight(S, &e->value, &v, base, shared, jass_elementbits(e));
  if (e && e->value.lanes) jass_element_lanes = 1;
  drop(S, base);
}

// The value an assignment takes, evaluated at `base`; false, with what it
// left dropped, when it gives none (nothing is then assigned).
inline bool assigned_value(env *E, jass_pnode *expr, uint32_t base, fv *v) {
  if (expr->kind == P_CALL)
    call_value(E, expr, base, v);
  else
    eval(E, expr, base, v);
  if (v->kind != FV_NONE) return true;
  drop(E->S, base);
  return false;
}

void set_statement(env *E, jass_pstmt *s) {
  if (s->index) return element_set(E, s);
  jass_state_t *S = E->S;
  jass_var_t *local = !E->light && s->slot != UINT32_MAX && s->expr ? E->slots[s->slot] : nullptr;
  if (local) {
    // A local that is a variable already, the usual case: never reported,
    // shared unless the call runs per player.
    uint32_t base = S->count;
    fv v;
    if (!assigned_value(E, s->expr, base, &v)) return;
    jass_value_t *dst = &local->value;
    uint32_t bits;
    if (v.kind == FV_SCALAR && (!currentplayer || S->framebase->perplayer) && dst->data && converted(dst, &v, &bits)) {
      // A number or boolean into the block the local holds.
      if (dst->type == &jass_types[JT_BOOLEAN])
        *(uint8_t *)dst->data = (uint8_t)bits;
      else
        memcpy(dst->data, &bits, 4);
    } else {
      assign_in_flight(S, dst, &v, base, !S->framebase->perplayer);
    }
    drop(S, base);
    return;
  }
  int is_global = 0;
  jass_var_t *var = nullptr;
  fv *light = nullptr;
  if (E->light && s->slot != UINT32_MAX && E->lv[s->slot].kind != FV_NONE)
    light = &E->lv[s->slot];
  else
    var = target(E, s->slot, s->global, &is_global);
  if (!light && !var) {
    const char *name = s->token->text2;
    fprintf(stderr, "Can't find variable %s\n", name ? name : "(null)");
    return;
  }
  int shared = is_global || !S->framebase->perplayer;
  uint32_t base = S->count;
  fv x, v;
  uint32_t bits;
  if (!s->expr || !assigned_value(E, s->expr, base, &v)) return;
  // Reading the value may have made the locals variables (a null local
  // read as one): the assignment goes to the variable then.
  if (light && !E->light) {
    light = nullptr;
    var = E->slots[s->slot];
  }
  if (light) {
    if ((!shared || !currentplayer) && v.kind != FV_MANY && scalar_of(S, &v, &x) &&
        convert_to(&jass_types[light->base], &x, &bits)) {
      light->kind = FV_SCALAR;
      light->bits = bits;
      drop(S, base);
      return;
    }
    materialize(E);
    var = E->slots[s->slot];
  }
  bool reported = is_global && jass_reports_globals();  // only globals are reported
  float old_value = reported ? jass_numbervalue(&var->value) : 0.0f;
  assign_in_flight(S, &var->value, &v, base, shared);
  drop(S, base);
  if (reported) jass_report_global(var->name, old_value, &var->value);
}

// The truth of a condition as exitwhen takes it (no value is false).
bool condition_true(env *E, jass_pnode *expr) {
  jass_state_t *S = E->S;
  uint32_t base = S->count;
  if (!expr) return false;
  fv v, x;
  eval(E, expr, base, &v);
  bool t;
  if (scalar_of(S, &v, &x))
    t = truth(&x);
  else
    t = v.kind != FV_NONE && jass_toboolean(S, -1);
  drop(S, base);
  return t;
}

uint32_t condition_mask(env *E, jass_pnode *expr) {
  jass_state_t *S = E->S;
  uint32_t base = S->count;
  if (!expr) return 0;
  fv v;
  eval(E, expr, base, &v);
  uint32_t mask = mask_of(S, &v);
  drop(S, base);
  return mask;
}

void return_statement(env *E, jass_pstmt *s) {
  jass_state_t *S = E->S;
  uint32_t base = S->count;
  if (s->expr) {
    fv v;
    eval(E, s->expr, base, &v);
    if (v.kind == FV_SCALAR) {
      // A scalar the return rules leave as it is goes to a caller that takes
      // it so (an integer returned as a handle is converted on the stack).
      jass_function_t *function = E->root->currentfunction;
      bool converts = function && function->returntype && v.base == JT_INTEGER &&
                      jass_basetype(function->returntype) == JT_HANDLE;
      if (E->ret && !converts && S->count <= base) {
        *E->ret = v;
        return;
      }
      put(S, &v, base);
    }
  }
  jass_finish_return(S, base, E->root->currentfunction);
}

void vardecl_statement(env *E, jass_pstmt *s) {
  jass_state_t *S = E->S;
  jass_token_t *token = s->token;
  uint32_t base = S->count;
  fv v, x;
  v.kind = FV_NONE;
  if (s->expr) eval(E, s->expr, base, &v);
  if (E->light && s->slot != UINT32_MAX) {
    fv *l = &E->lv[s->slot];
    uint32_t bits;
    l->base = (uint8_t)(s->type - jass_types);  // a light function's locals are of base types
    if (v.kind == FV_NONE) {
      l->kind = FV_NULL;
      return;
    }
    if (v.kind != FV_MANY && scalar_of(S, &v, &x) && convert_to(s->type, &x, &bits)) {
      l->kind = FV_SCALAR;
      l->bits = bits;
      drop(S, base);
      return;
    }
    l->kind = FV_NULL;  // declared; its value is taken as a variable's below
    materialize(E);
  }
  // A scalar goes straight into the variable when its type takes it as it is.
  bool direct = v.kind == FV_SCALAR && s->type == &jass_types[v.base];
  if (v.kind == FV_SCALAR && !direct) put(S, &v, base);
  int has_value = direct || S->count > base;
  jass_var_t *var = s->slot != UINT32_MAX ? E->slots[s->slot] : nullptr;
  if (var) {
    jass_setnull(&var->value);
  } else {
    var = jass_newvar();
    if (!var) {
      drop(S, base);
      return;
    }
    var->name = token->text2;
    var->next = *E->list;
    *E->list = var;
    if (E->seen == var->next) E->seen = var;
    if (s->slot != UINT32_MAX) E->slots[s->slot] = var;
  }
  var->value.type = s->type;
  var->value.constant = (token->flags & TOKEN_CONSTANT) ? 1 : 0;
  var->value.array = (token->flags & TOKEN_ARRAY) ? 1 : 0;
  if (direct) {
    var->value.data = jass_allocdata(S, 4);
    if (var->value.data) {
      if (v.base == JT_BOOLEAN)
        *(uint8_t *)var->value.data = (uint8_t)v.bits;
      else
        memcpy(var->value.data, &v.bits, 4);
    }
  } else if (has_value) {
    jass_take(S, &var->value, stk(S, S->count - 1));
  }
  drop(S, base);
}

void do_return(env *E, jass_pstmt *s) {
  // jass_setreturn on the call's own slot (the frame base while it runs)
  E->S->framebase->mustreturn = 1;
  E->S->framebase->returnmark = (int32_t)E->S->count;
  if (stale(E)) {
    if (E->light) materialize(E);
    jass_doreturn(E->S, s->token->body, E->root->currentfunction);
  } else {
    return_statement(E, s);
  }
}

bool do_exitwhen(env *E, jass_pstmt *s) {
  if (!stale(E)) return condition_true(E, s->expr);
  if (E->light) materialize(E);
  return jass_condition_true(E->S, s->token->condition);
}

void if_statement(env *E, jass_pstmt *s) {
  jass_state_t *S = E->S;
  for (jass_pstmt *branch = s; branch; branch = branch->else_) {
    if (!branch->token->condition) {
      run_list(E, branch->body);
      return;
    }
    uint32_t mask = condition_mask(E, branch->expr);
    if (mask == JASS_LANE_MASK) {
      run_list(E, branch->body);
      return;
    }
    if (mask == 0) continue;
    if (E->light) materialize(E);
    jass_runperplayerif(S, branch->token, mask);
    return;
  }
}

void statement(env *E, jass_pstmt *s);

void loop_statement(env *E, jass_pstmt *s) {
  jass_state_t *S = E->S;
  jass_value_t *frame = E->frame;
  for (uint32_t pass = 0; pass < JASS_LOOP_LIMIT; pass++) {
    jass_work(S, 1);
    for (jass_pstmt *t = s->body; t; t = t->next) {
      if (frame->mustreturn || yielded(E)) return;
      jass_work(S, 1);
      if (frame->exit) {
        frame->exit = 0;
        return;
      }
      if (t->kind == S_RETURN) {
        do_return(E, t);
        return;
      }
      if (t->kind == S_EXITWHEN) {
        if (do_exitwhen(E, t)) return;
        continue;
      }
      statement(E, t);
      if (yielded(E)) {
        jass_misplaced_wait(S, t->token);
        return;
      }
      if (frame->exit) {
        frame->exit = 0;
        return;
      }
    }
  }
  jass_rterrorf(S, "loop iteration limit reached in %s; thread ended like retail's op limit",
                jass_errorfunctionname(S));
}

// The tree evaluator's run of one statement, for what the nodes do not cover.
void tree_statement(env *E, jass_token_t *t) {
  if (E->light) materialize(E);
  jass_run_statement(E->S, t);
  if (!sync(E)) E->broken = true;  // a variable the nodes cannot see: the rest runs as a tree
}

void statement(env *E, jass_pstmt *s) {
  if (stale(E)) return tree_statement(E, s->token);
  switch (s->kind) {
    case S_SET:
      return set_statement(E, s);
    case S_CALL: {
      uint32_t base = E->S->count;
      fv v;
      ev(E, s->expr, base, &v);
      drop(E->S, base);
      return;
    }
    case S_IF:
      if_statement(E, s);
      if (!sync(E)) E->broken = true;
      return;
    case S_LOOP:
      return loop_statement(E, s);
    case S_VARDECL:
      return vardecl_statement(E, s);
    default:
      return tree_statement(E, s->token);
  }
}

// A statement list as the tree evaluator runs one.
void run_list(env *E, jass_pstmt *list) {
  jass_state_t *S = E->S;
  jass_stack_guard(S);
  jass_value_t *frame = E->frame;
  for (jass_pstmt *s = list; s; s = s->next) {
    if (frame->mustreturn || frame->exit || yielded(E)) break;
    if (++E->root->work > JASS_WORK_LIMIT) jass_work_exceeded(S);
    if (s->kind == S_RETURN) {
      do_return(E, s);
      continue;
    }
    if (s->kind == S_EXITWHEN) {
      if (do_exitwhen(E, s)) {
        frame->exit = 1;
        break;
      }
      continue;
    }
    statement(E, s);
    if (yielded(E)) {
      jass_misplaced_wait(S, s->token);
      break;
    }
  }
}

// A statement thread steps take: an assignment, a declaration, a return's
// value or a call, done (0), or an exitwhen, false (1) or true (2).
int simple_step(env *E, jass_pstmt *s) {
  if (s->kind == S_SET) {
    set_statement(E, s);
    return 0;
  }
  if (s->kind == S_VARDECL) {
    vardecl_statement(E, s);
    return 0;
  }
  if (s->kind == S_RETURN) {
    return_statement(E, s);
    return 0;
  }
  if (s->kind == S_CALL) {
    uint32_t base = E->S->count;
    fv v;
    ev(E, s->expr, base, &v);
    drop(E->S, base);
    return 0;
  }
  return condition_true(E, s->expr) ? 2 : 1;
}

// An environment over a list for a thread's statement; false when the
// statement must run as a tree.
bool thread_env(env *E, jass_state_t *S, jass_pstmt *s, jass_var_t **list, jass_var_t **slots) {
  E->S = S;
  E->root = jass_root(S);
  E->proto = s->proto;
  E->slots = slots;
  E->list = list;
  E->frame = S->framebase;
  E->stamp = E->root->declstamp;
  E->broken = false;
  E->ret = nullptr;
  E->lv = nullptr;
  E->light = false;
  return fill_slots(E);
}

}  // namespace

namespace {

// A prepared body over the parameters a call just made.
void run_prepared(jass_state_t *state, const jass_proto *proto, jass_value_t *frame) {
  env E;
  E.S = state;
  E.root = jass_root(state);
  E.proto = proto;
  E.slots = (jass_var_t **)alloca(sizeof(jass_var_t *) * (proto->nlocal ? proto->nlocal : 1));
  E.list = &frame->locals;
  E.frame = frame;
  E.stamp = E.root->declstamp;
  E.broken = false;
  E.ret = nullptr;
  E.lv = nullptr;
  E.light = false;
  // The parameters, in order: the first of a name is the one found.
  memset(E.slots, 0, sizeof(jass_var_t *) * (proto->nlocal ? proto->nlocal : 1));
  uint32_t k = 0;
  for (jass_var_t *v = frame->locals; v; v = v->next, k++) {
    if (k < proto->nlocal && proto->names[k] == v->name) {
      if (!E.slots[k]) E.slots[k] = v;
      continue;
    }
    int foreign;
    uint32_t slot = jass_proto_slot(proto, v->name, &foreign);
    if (slot != UINT32_MAX && !E.slots[slot]) E.slots[slot] = v;
  }
  E.seen = frame->locals;
  run_list(&E, proto->body);
}

}  // namespace

void jass_run_body(jass_state_t *state, jass_function_t *function, const jass_proto *proto, jass_value_t *frame) {
  if (!proto || proto->tree) {
    eval_TOKENS(state, function->body);
    return;
  }
  run_prepared(state, proto, frame);
}

int jass_flat_enter(jass_state_t *state, jass_proto *proto, uint32_t gen, uint32_t n) {
  if (!proto || proto->tree || proto->flat_state == FLAT_BUSY) return -1;
  // The arguments as prepared code's call holds those it pushed: values on
  // the stack, which flat_call checks and releases as it does there.
  env E;
  E.S = state;
  E.root = jass_root(state);
  fv few[4];
  fv *vals = n <= 4 ? few : (fv *)alloca(sizeof(fv) * n);
  for (uint32_t i = 0; i < n; i++) {
    vals[i].kind = FV_STACK;
    vals[i].pos = gen + 1 + i;
    vals[i].n = 1;
  }
  fv out;
  if (!flat_call(&E, proto, gen, vals, n, &out)) return -1;
  if (out.kind == FV_SCALAR) put(state, &out, gen);
  return state->count > gen ? (int)(state->count - gen) : 0;
}

uint64_t jass_thread_statements_run;
uint64_t jass_prepared_called_elements;
uint64_t jass_prepared_compares;

// Whether everything below each call in an expression lies on the stack as
// the tree evaluator lays it: prepared code leaves an operator's own place
// and operands it holds as scalars empty beneath a call among its operands,
// where the tree's hold the operator's function and those values. Calls at
// the top, under and / or only, with arguments that call nothing, are so.
bool jass_laid_alike(const jass_pnode *n) {
  if (!n || n->pure) return true;
  if (n->kind == P_LOGIC) return jass_laid_alike(n->args) && jass_laid_alike(n->right);
  if (n->kind != P_CALL) return false;
  for (const jass_pnode *a = n->args; a; a = a->next)
    if (!a->pure) return false;
  return true;
}

// The thread's own interpreter hands over assignments, declarations, the
// values of returns and calls of natives and functions by name; what needs
// its frames stays with it. A declaration or a return goes as the tree
// evaluator would lay out its calls, or stays.
int jass_thread_statement(jass_coroutine_t *thread, jass_token_t *token) {
  jass_state_t *S = thread->state;
  jass_frame_t *call = jass_innermost_call(thread);
  if (!call || !call->function) return 0;
  jass_pstmt *s = jass_prepared_statement(S, call->function, token);
  if (!s || s->proto->tree || s->proto->failed ||
      (s->kind != S_SET && s->kind != S_CALL && s->kind != S_EXITWHEN && s->kind != S_VARDECL &&
       s->kind != S_RETURN))
    return 0;
  bool named = s->kind == S_VARDECL || s->kind == S_RETURN;
  if (named && !jass_laid_alike(s->expr)) return 0;
  env E;
  jass_var_t **slots = (jass_var_t **)alloca(sizeof(jass_var_t *) * (s->proto->nlocal ? s->proto->nlocal : 1));
  if (!thread_env(&E, S, s, &call->locals, slots)) return 0;
  if (named) jass_thread_statements_run++;
  int done = simple_step(&E, s);
  return done ? done : 1;
}

namespace {

// The truth mask of an if branch's condition taken as one value (anything
// else is null).
uint32_t branch_mask(env *E, jass_pstmt *s) {
  jass_state_t *S = E->S;
  uint32_t base = S->count;
  fv v, x;
  uint32_t mask;
  eval(E, s->expr, base, &v);
  if (scalar_of(S, &v, &x))
    mask = truth(&x) ? JASS_LANE_MASK : 0;
  else if (v.kind == FV_STACK)
    mask = jass_truthmask(S, stk(S, S->count - 1));
  else
    mask = 0;  // no value, or more than one: a null
  drop(S, base);
  return mask;
}

// An if the steps take as the interpreter's schedule would: true when the
// branch that holds got its block frame (or none held), false when the
// interpreter's own road took the rest (a condition that may sleep, one
// held for some players only).
bool step_if(jass_coroutine_t *thread, env *E, jass_pstmt *s) {
  jass_state_t *S = E->S;
  for (jass_pstmt *b = s; b; b = b->else_) {
    jass_token_t *branch = b->token;
    if (!branch->condition) {
      jass_thread_push_block(thread, branch->body);
      return true;
    }
    if (!b->waits || b->waits_stamp != E->stamp) {
      b->waits = jass_thread_if_waits(S, branch) ? 2 : 1;
      b->waits_stamp = E->stamp;
    }
    if (!b->expr || b->waits == 2) {
      jass_thread_schedule_if(thread, branch);
      return false;
    }
    uint32_t mask = branch_mask(E, b);
    if (mask == JASS_LANE_MASK) {
      jass_thread_push_block(thread, branch->body);
      return true;
    }
    if (mask) {
      jass_runperplayerif(S, branch, mask);
      return false;
    }
  }
  return true;
}

// A statement the steps take: kinds that change no frames but by exitwhen.
inline bool steppable(const jass_pstmt *s) {
  if (s->kind == S_SET || s->kind == S_EXITWHEN) return true;
  if (s->kind != S_CALL) return false;
  const jass_pnode *call = s->expr;
  // Script functions get frames of their own, and traced names their trace.
  if (call->function) return call->function->isnative && call->function->native;
  return !jass_host.AiTrace;
}

// A step begins as the interpreter's does: one unit of work, past its
// token. False for a token of a debug statement, which runs nothing.
bool begin_step(jass_state_t *S, jass_frame_t *frame) {
  jass_work(S, 1);
  jass_token_t *t = frame->position;
  frame->position = t->next;
  return !(t->flags & TOKEN_DEBUG);
}

}  // namespace

int jass_thread_steps(jass_coroutine_t *thread) {
  jass_frame_t *frame = thread->frames;
  if (!frame || frame->kind == 3 || !frame->position) return 0;
  jass_frame_t *call = jass_innermost_call(thread);
  if (!call || !call->function) return 0;
  jass_state_t *S = thread->state;
  jass_pstmt *s = jass_prepared_statement(S, call->function, frame->position);
  if (!s || s->proto->tree || s->proto->failed || !steppable(s)) return 0;
  env E;
  jass_var_t **slots = (jass_var_t **)alloca(sizeof(jass_var_t *) * (s->proto->nlocal ? s->proto->nlocal : 1));
  S->framebase = &S->stack[0];
  jass_thread_view(thread);
  if (!thread_env(&E, S, s, &call->locals, slots)) return 0;
  jass_pstmt *first = nullptr;  // the loop's first statement, once known
  jass_frame_t *first_of = nullptr;  // the loop frame it is of
  int ran = 0;
  for (;;) {
    // One step of the interpreter's loop, taken only when it is one of ours.
    if (!frame->position) {
      if (frame->kind == 1 && frame->next) {
        // The end of a branch's block: on after its if.
        jass_work(S, 1);
        jass_popframe(thread);
        frame = thread->frames;
        ran = 1;
        s = frame->position ? jass_prepared_statement(S, call->function, frame->position) : nullptr;
        if (s && s->proto != E.proto) return 3;
        continue;
      }
      if (frame->kind != 2 || !frame->block) return ran ? 3 : 0;
      if (!first || first_of != frame) {
        first = jass_prepared_statement(S, call->function, frame->block);
        first_of = frame;
        if (!first || first->proto != E.proto) return ran ? 3 : 0;
      }
      jass_work(S, 1);
      frame->position = frame->block;
      if (++frame->passes > JASS_LOOP_LIMIT - 1)
        jass_rterrorf(S, "loop iteration limit reached in %s; thread ended like retail's op limit",
                      jass_errorfunctionname(S));
      s = first;
      ran = 1;
      continue;
    }
    if (s && s->kind == S_IF && s->token == frame->position && !stale(&E)) {
      ran = 1;
      jass_pstmt *next = s->next;
      if (begin_step(S, frame)) {
        jass_frame_t *outer = frame;
        bool ours = step_if(thread, &E, s);
        if (jass_thread_after_tree(thread) || !ours) return thread->yielded ? 2 : 1;
        if (thread->yielded) return 2;
        if (thread->frames != outer) {
          // The branch's block, from its first statement.
          frame = thread->frames;
          next = nullptr;
          for (jass_pstmt *b = s; b && !next; b = b->else_)
            if (b->body && b->body->token == frame->position) next = b->body;
        }
      }
      s = next;
      continue;
    }
    if (!s || s->token != frame->position || !steppable(s) || stale(&E)) return ran ? 3 : 0;
    ran = 1;
    jass_pstmt *next = s->next;
    if (begin_step(S, frame)) {
      if (simple_step(&E, s) == 2) {
        jass_thread_exit_loop(thread);
        jass_thread_after_tree(thread);
        return thread->yielded ? 2 : 1;
      }
      if ((S->stack[0].mustreturn || S->stack[0].exit) && jass_thread_after_tree(thread))
        return thread->yielded ? 2 : 1;
      if (thread->yielded) return 2;
    }
    s = next;
  }
}

namespace {

// A level of a thread's loop run whole: the loop, or a branch's block in it,
// with what the frame the interpreter would hold for it would say. A
// prepared list has a statement for each token of its list, in order.
struct run_level {
  const run_level *outer;
  uint32_t kind;  // 1 a block, 2 a loop, as the frames
  jass_token_t *block;
  jass_pstmt *at;  // the next statement, NULL at the end of the list
  uint32_t passes;
};

struct loop_run {
  jass_coroutine_t *thread;
  env E;
  jass_frame_t *base;  // the frame of the statement that began the run
};

enum { RUN_ON, RUN_EXIT, RUN_HANDED };

// The frames of every level from `inner` out, so the interpreter goes on
// where the run stands (below any a native pushed meanwhile).
int hand_over(loop_run *R, const run_level *inner) {
  for (const run_level *l = inner; l; l = l->outer)
    jass_thread_insert_frame(R->thread, R->base, l->kind, l->block, l->at ? l->at->token : nullptr, l->passes);
  return RUN_HANDED;
}

// What a statement did that only the frames can carry on with: a wait, a
// frame a native pushed, a return or exitwhen marked by a tree.
inline bool needs_frames(const loop_run *R) {
  const jass_coroutine_t *thread = R->thread;
  const jass_value_t *slot = R->E.frame;
  return thread->yielded || thread->frames != R->base || slot->mustreturn || slot->exit;
}

int run_statements(loop_run *R, run_level *L);

// A branch's block: its statements, then the step that ends its frame.
int run_block(loop_run *R, const run_level *L, jass_token_t *body, jass_pstmt *first) {
  if (!body) return RUN_ON;
  run_level B = {L, 1, body, first, 0};
  int r = run_statements(R, &B);
  if (r == RUN_ON) charge(&R->E);
  return r;
}

// An if as the interpreter schedules it (the if's own step is charged).
int run_if(loop_run *R, run_level *L, jass_pstmt *s) {
  env *E = &R->E;
  jass_state_t *S = E->S;
  for (jass_pstmt *b = s; b; b = b->else_) {
    jass_token_t *branch = b->token;
    if (!branch->condition) return run_block(R, L, branch->body, b->body);
    if (!b->waits || b->waits_stamp != E->stamp) {
      b->waits = jass_thread_if_waits(S, branch) ? 2 : 1;
      b->waits_stamp = E->stamp;
    }
    if (!b->expr || b->waits == 2) {
      hand_over(R, L);
      jass_thread_schedule_if(R->thread, branch);
      return RUN_HANDED;
    }
    uint32_t mask = branch_mask(E, b);
    if (mask == JASS_LANE_MASK && !needs_frames(R)) return run_block(R, L, branch->body, b->body);
    if (mask == JASS_LANE_MASK || mask || needs_frames(R)) {
      hand_over(R, L);
      if (mask == JASS_LANE_MASK)
        jass_thread_push_block(R->thread, branch->body);
      else if (mask)
        jass_runperplayerif(S, branch, mask);
      else
        jass_thread_schedule_if(R->thread, branch->else_);
      return RUN_HANDED;
    }
  }
  return RUN_ON;
}

// A loop as its frame steps: each pass's start past the first charged and
// counted against the pass limit.
int run_loop(loop_run *R, const run_level *L, jass_token_t *token, jass_pstmt *s) {
  run_level P = {L, 2, token->body, s->body, 0};
  for (;;) {
    int r = run_statements(R, &P);
    if (r == RUN_EXIT) return RUN_ON;
    if (r == RUN_HANDED) return r;
    jass_state_t *S = R->E.S;
    charge(&R->E);
    P.at = s->body;
    if (++P.passes > JASS_LOOP_LIMIT - 1)
      jass_rterrorf(S, "loop iteration limit reached in %s; thread ended like retail's op limit",
                    jass_errorfunctionname(S));
  }
}

// A level's statements from where it stands to the end of its list, each
// charged as the interpreter's step; those the run cannot take (a call of a
// script function, a return, a declaration) go to the interpreter untouched.
int run_statements(loop_run *R, run_level *L) {
  env *E = &R->E;
  jass_state_t *S = E->S;
  bool check = true;  // whether what ran last may have declared, waited or pushed a frame
  while (jass_pstmt *s = L->at) {
    if (check && stale(E)) return hand_over(R, L);
    check = true;
    jass_token_t *t = s->token;
    if (t->flags & TOKEN_DEBUG) {
      charge(E);
      L->at = s->next;
      continue;
    }
    int r = RUN_ON;
    switch (s->kind) {
      case S_SET:
        charge(E);
        L->at = s->next;
        set_statement(E, s);
        if (s->calm) {
          check = false;  // it called nothing: nothing it did needs the frames
          continue;
        }
        break;
      case S_EXITWHEN:
        charge(E);
        L->at = s->next;
        if (condition_true(E, s->expr)) {
          if (!needs_frames(R)) return RUN_EXIT;
          hand_over(R, L);
          jass_thread_exit_loop(R->thread);
          return RUN_HANDED;
        }
        if (s->calm) {
          check = false;
          continue;
        }
        break;
      case S_CALL: {
        if (!steppable(s)) return hand_over(R, L);
        charge(E);
        L->at = s->next;
        uint32_t base = S->count;
        fv v;
        ev(E, s->expr, base, &v);
        drop(S, base);
        break;
      }
      case S_IF:
        charge(E);
        L->at = s->next;
        r = run_if(R, L, s);
        if (r != RUN_ON) return r;
        continue;
      case S_LOOP:
        charge(E);
        L->at = s->next;
        // As the interpreter's: flat code first, where it can take the loop
        // (and stops where a native in it waited, its frames made).
        r = jass_thread_loop(R->thread, t) ? RUN_ON : run_loop(R, L, t, s);
        if (r != RUN_ON) return r;
        if (needs_frames(R)) return hand_over(R, L);
        continue;
      default:
        return hand_over(R, L);
    }
    if (needs_frames(R)) return hand_over(R, L);
  }
  return RUN_ON;
}

}  // namespace

bool jass_thread_run_loop(jass_coroutine_t *thread, jass_token_t *token) {
  jass_state_t *S = thread->state;
  jass_frame_t *call = jass_innermost_call(thread);
  if (!call || !call->function) return false;
  jass_pstmt *s = jass_prepared_statement(S, call->function, token);
  if (!s || s->kind != S_LOOP || s->token != token || s->proto->tree || s->proto->failed) return false;
  loop_run R;
  R.thread = thread;
  R.base = thread->frames;
  jass_var_t **slots = (jass_var_t **)alloca(sizeof(jass_var_t *) * (s->proto->nlocal ? s->proto->nlocal : 1));
  S->framebase = &S->stack[0];
  if (!thread_env(&R.E, S, s, &call->locals, slots)) return false;
  run_loop(&R, nullptr, token, s);
  return true;
}

int jass_thread_mask(jass_coroutine_t *thread, jass_token_t *branch, uint32_t *mask) {
  jass_state_t *S = thread->state;
  jass_frame_t *call = jass_innermost_call(thread);
  if (!call || !call->function) return 0;
  jass_pstmt *s = jass_prepared_statement(S, call->function, branch);
  if (!s || s->kind != S_IF || s->token != branch || !s->expr || s->proto->tree || s->proto->failed) return 0;
  env E;
  jass_var_t **slots = (jass_var_t **)alloca(sizeof(jass_var_t *) * (s->proto->nlocal ? s->proto->nlocal : 1));
  if (!thread_env(&E, S, s, &call->locals, slots)) return 0;
  *mask = branch_mask(&E, s);
  return 1;
}
