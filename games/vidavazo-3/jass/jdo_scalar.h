// Integers, reals and booleans carried as a base type (JT_INTEGER, JT_REAL,
// JT_BOOLEAN) and 32 bits, computed as the operator functions (jdo_ops) and
// copies (jdo_value) compute them, for the evaluators that keep such values
// out of blocks (jdo_fast, jdo_flat).
#pragma once

#include <string.h>

#include "jdo_prep.h"

static inline uint32_t jass_float_bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

// Real sums and products with two NaN operands: the processor gives the
// first operand's, and which one the compiler puts first is its own choice,
// so every evaluator fixes it here: the right operand's, quieted (what the
// operator functions have always given). One NaN, or none, is the
// processor's result whatever the order.
static inline float jass_nan_right(float r, float b) {
  if (__builtin_expect(r != r, 0) && b != b) {
    uint32_t bits;
    memcpy(&bits, &b, 4);
    bits |= 0x00400000u;
    memcpy(&r, &bits, 4);
  }
  return r;
}
static inline float jass_real_add(float a, float b) { return jass_nan_right(a + b, b); }
static inline float jass_real_mul(float a, float b) { return jass_nan_right(a * b, b); }

// jass_checknumber of the value.
static inline float jass_scalar_number(uint8_t base, uint32_t bits) {
  if (base == JT_INTEGER) return (float)(int32_t)bits;
  if (base == JT_REAL) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  return bits ? 1.0f : 0.0f;
}

static inline bool jass_scalar_truth(uint8_t base, uint32_t bits) {
  if (base == JT_REAL) return !(jass_scalar_number(base, bits) == 0.0f);
  return bits != 0;
}

// What a copy of the value into a variable of type `t` leaves there; false
// when `t` is no integer, real or boolean row.
static inline bool jass_scalar_convert(const jass_type_t *t, uint8_t base, uint32_t bits, uint32_t *out) {
  if (t == &jass_types[JT_INTEGER]) {
    *out = base == JT_BOOLEAN ? (bits & 0xffu) : bits;  // a real's bits as they are
  } else if (t == &jass_types[JT_REAL]) {
    *out = base == JT_REAL ? bits : base == JT_INTEGER ? jass_float_bits((float)(int32_t)bits) : 0u;
  } else if (t == &jass_types[JT_BOOLEAN]) {
    *out = bits & 0xffu;  // the first byte of the value
  } else {
    return false;
  }
  return true;
}

// An operator (OP_*) of two such values as its function computes it; false
// where the function must run (a division by zero raises its error there).
__attribute__((always_inline)) static inline bool jass_scalar_operate(int op, uint8_t ab, uint32_t a, uint8_t bb,
                                                                      uint32_t b, uint8_t *rb, uint32_t *r) {
  bool ints = ab == JT_INTEGER && bb == JT_INTEGER;
  int32_t x = (int32_t)a, y = (int32_t)b;
  float p, q;
  switch (op) {
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
      if (ints) {
        *rb = JT_INTEGER;
        *r = op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b;
      } else {
        p = jass_scalar_number(ab, a);
        q = jass_scalar_number(bb, b);
        *rb = JT_REAL;
        *r = jass_float_bits(op == OP_ADD ? jass_real_add(p, q) : op == OP_SUB ? p - q : jass_real_mul(p, q));
      }
      return true;
    case OP_DIV:
      if (ints) {
        if (y == 0) return false;
        *rb = JT_INTEGER;
        *r = y == -1 ? 0u - a : (uint32_t)(x / y);
      } else {
        *rb = JT_REAL;
        *r = jass_float_bits(jass_scalar_number(ab, a) / jass_scalar_number(bb, b));
      }
      return true;
    case OP_LT:
    case OP_LE:
    case OP_GT:
    case OP_GE: {
      bool t;
      if (ints) {
        t = op == OP_LT ? x < y : op == OP_LE ? x <= y : op == OP_GT ? x > y : x >= y;
      } else {
        p = jass_scalar_number(ab, a);
        q = jass_scalar_number(bb, b);
        t = op == OP_LT ? p < q : op == OP_LE ? p <= q : op == OP_GT ? p > q : p >= q;
      }
      *rb = JT_BOOLEAN;
      *r = t;
      return true;
    }
    case OP_EQ:
    case OP_NE: {
      bool eq;
      if (ab == bb)
        eq = a == b;  // integers and reals by their 32 bits, booleans by their byte
      else if (ab != JT_BOOLEAN && bb != JT_BOOLEAN)
        eq = jass_scalar_number(ab, a) == jass_scalar_number(bb, b);
      else
        eq = false;
      *rb = JT_BOOLEAN;
      *r = op == OP_EQ ? eq : !eq;
      return true;
    }
    default:
      return false;
  }
}

// __not (P_NOT) and __unm (P_UNM) of such a value.
static inline void jass_scalar_unary(uint8_t kind, uint8_t base, uint32_t bits, uint8_t *rb, uint32_t *r) {
  if (kind == P_NOT) {
    *rb = JT_BOOLEAN;
    *r = !jass_scalar_truth(base, bits);
  } else if (base == JT_INTEGER) {
    *rb = JT_INTEGER;
    *r = 0u - bits;
  } else {
    *rb = JT_REAL;
    *r = jass_float_bits(-jass_scalar_number(base, bits));
  }
}
