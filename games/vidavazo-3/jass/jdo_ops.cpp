// The operator functions of the script language. Integer arithmetic wraps
// through unsigned 32-bit operations, so no operand can make the host trap.
#include <string.h>

#include "jdo_internal.h"
#include "jdo_scalar.h"

static const jass_value_t no_value = {};

static const jass_value_t *operand(jass_state_t *state, int index) {
  const jass_value_t *v = jass_slot(state, index);
  return v ? v : &no_value;
}

static uint32_t u(jass_state_t *state, int index) { return (uint32_t)jass_checkinteger(state, index); }

static int is_int(const jass_value_t *v) { return v->type && jass_basetype(v->type) == JT_INTEGER; }
static uint32_t int_of(const jass_value_t *v) { return v->data ? *(const uint32_t *)v->data : 0u; }

// An integer result takes over the first operand's block when it has one of
// its own: the operands are released right after the call.
static int push_integer_result(jass_state_t *state, const jass_value_t *first, int32_t value) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return 0;
  slot->type = &jass_types[JT_INTEGER];
  jass_value_t *owner = jass_slot(state, 1);
  if (owner == first && owner->data && !owner->info && !owner->lanes && !owner->elements) {
    slot->data = owner->data;
    owner->data = nullptr;
  } else {
    slot->data = jass_allocdata(state, 4);
    if (!slot->data) return 1;
  }
  *(int32_t *)slot->data = value;
  return 1;
}

// The integer fast path of the arithmetic operators: both operands read once.
#define INTEGER_OPERANDS(state, a, b)                      \
  const jass_value_t *a = operand(state, 1), *b = operand(state, 2); \
  bool integers = is_int(a) && is_int(b)

int __add(jass_state_t *state, const char *) {
  const jass_value_t *a = operand(state, 1), *b = operand(state, 2);
  if (a->type && b->type && jass_basetype(a->type) == JT_STRING && jass_basetype(b->type) == JT_STRING) {
    const char *sa = a->data ? (const char *)a->data : "";
    const char *sb = b->data ? (const char *)b->data : "";
    size_t la = jass_valuestringlength(a), lb = jass_valuestringlength(b);
    if (la + lb > JASS_STRING_LIMIT) {
      jass_rterror(state, "string too long");
      return 0;
    }
    jass_work(state, (la + lb) / 64);
    // The slot first: a full stack raises before anything is allocated.
    jass_value_t *slot = jass_pushslot(state);
    if (!slot) return 0;
    slot->type = &jass_types[JT_STRING];
    auto *block = (char *)jass_allocstring(state, (uint32_t)(la + lb + 1));
    if (!block) return 1;
    memcpy(block, sa, la);
    memcpy(block + la, sb, lb + 1);
    slot->data = block;
    return 1;
  }
  if (is_int(a) && is_int(b)) return push_integer_result(state, a, (int32_t)(int_of(a) + int_of(b)));
  return jass_pushnumber(state, jass_real_add(jass_checknumber(state, 1), jass_checknumber(state, 2)));
}

int __sub(jass_state_t *state, const char *) {
  INTEGER_OPERANDS(state, a, b);
  if (integers) return push_integer_result(state, a, (int32_t)(int_of(a) - int_of(b)));
  return jass_pushnumber(state, jass_checknumber(state, 1) - jass_checknumber(state, 2));
}

int __mul(jass_state_t *state, const char *) {
  INTEGER_OPERANDS(state, a, b);
  if (integers) return push_integer_result(state, a, (int32_t)(int_of(a) * int_of(b)));
  return jass_pushnumber(state, jass_real_mul(jass_checknumber(state, 1), jass_checknumber(state, 2)));
}

int __div(jass_state_t *state, const char *) {
  INTEGER_OPERANDS(state, x, y);
  if (integers) {
    int32_t a = (int32_t)int_of(x), b = (int32_t)int_of(y);
    if (b == 0) {
      jass_rterror(state, "integer division by zero");
      return 0;
    }
    if (b == -1) return push_integer_result(state, x, (int32_t)(0u - (uint32_t)a));  // INT32_MIN / -1 wraps
    return push_integer_result(state, x, a / b);
  }
  return jass_pushnumber(state, jass_checknumber(state, 1) / jass_checknumber(state, 2));
}

int __unm(jass_state_t *state, const char *) {
  const jass_value_t *a = operand(state, 1);
  if (a->type && jass_basetype(a->type) == JT_INTEGER) return jass_pushinteger(state, (int32_t)(0u - u(state, 1)));
  return jass_pushnumber(state, -jass_checknumber(state, 1));
}

static int compare(jass_state_t *state, int op) {
  int result;
  INTEGER_OPERANDS(state, x, y);
  if (integers) {
    int32_t a = (int32_t)int_of(x), b = (int32_t)int_of(y);
    result = op == 0 ? a < b : op == 1 ? a <= b : op == 2 ? a > b : a >= b;
  } else {
    float a = jass_checknumber(state, 1), b = jass_checknumber(state, 2);
    result = op == 0 ? a < b : op == 1 ? a <= b : op == 2 ? a > b : a >= b;
  }
  return jass_pushboolean(state, result);
}

int __lt(jass_state_t *state, const char *) { return compare(state, 0); }
int __le(jass_state_t *state, const char *) { return compare(state, 1); }
int __gt(jass_state_t *state, const char *) { return compare(state, 2); }
int __ge(jass_state_t *state, const char *) { return compare(state, 3); }

int __eq(jass_state_t *state, const char *) { return jass_pushboolean(state, var_eq(operand(state, 1), operand(state, 2))); }
int __ne(jass_state_t *state, const char *) { return jass_pushboolean(state, !var_eq(operand(state, 1), operand(state, 2))); }
int __not(jass_state_t *state, const char *) { return jass_pushboolean(state, !jass_toboolean(state, 1)); }

int __lsh(jass_state_t *state, const char *) {
  uint32_t a = u(state, 1), b = u(state, 2);
  return jass_pushinteger(state, (int32_t)(a << (b & 31)));
}

int __rsh(jass_state_t *state, const char *) {
  int32_t a = jass_checkinteger(state, 1);
  uint32_t b = u(state, 2);
  return jass_pushinteger(state, a >> (b & 31));
}

int __bor(jass_state_t *state, const char *) { return jass_pushinteger(state, (int32_t)(u(state, 1) | u(state, 2))); }
int __band(jass_state_t *state, const char *) { return jass_pushinteger(state, (int32_t)(u(state, 1) & u(state, 2))); }
int __xor(jass_state_t *state, const char *) { return jass_pushinteger(state, (int32_t)(u(state, 1) ^ u(state, 2))); }

const jass_operator_t jass_operators[18] = {
    {"__add", __add}, {"__sub", __sub}, {"__mul", __mul}, {"__div", __div}, {"__ne", __ne},   {"__eq", __eq},
    {"__ge", __ge},   {"__le", __le},   {"__gt", __gt},   {"__lt", __lt},   {"__unm", __unm}, {"__not", __not},
    {"__lsh", __lsh}, {"__rsh", __rsh}, {"__bor", __bor}, {"__band", __band}, {"__xor", __xor}, {nullptr, nullptr}};
