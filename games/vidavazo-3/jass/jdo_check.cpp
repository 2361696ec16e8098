// The static checker: every script parsed, then all walked in order against
// one table of declared names. Its own tables come from the system allocator.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_internal.h"

enum {
  CHECK_SYNTAX = 0,
  CHECK_EXP_VAR_NAME = 7,
  CHECK_EXP_FUNC_NAME = 8,
  CHECK_EXP_TYPE = 9,
  CHECK_UNDECLARED = 10,
  CHECK_REDEFINITION = 11,
  CHECK_ARG_COUNT = 12,
  CHECK_UNKNOWN = 13,
  CHECK_PARSED = 14,  // never reported
  CHECK_EXITWHEN = 15,
  CHECK_TOO_LARGE = 16
};

static const char *const check_names[17] = {
    "SYNTAX",        "EXP_THEN", "EXP_ENDIF", "EXP_ENDLOOP", "EXP_EXTENDS",           "EXP_FUNCTION", "EXP_STATEMENT",
    "EXP_VAR_NAME", "EXP_FUNC_NAME", "EXP_TYPE", "UNDECLARED_IDENTIFIER", "REDEFINITION", "ARG_COUNT", "UNKNOWN",
    nullptr,        "EXITWHEN_OUTSIDE_LOOP", "EXPRESSION_TOO_LARGE"};

const char *jass_checkname(uint32_t code) { return code < 17 ? check_names[code] : nullptr; }

namespace {

enum { KIND_TYPE = 0, KIND_GLOBAL = 1, KIND_FUNCTION = 2 };

struct slot_t {
  const char *name;
  uint32_t kind;
  uint32_t params;
  uint32_t extra;  // a script function's: the slots its body takes above its arguments
};

struct checker_t {
  slot_t *slots;
  uint32_t mask;
  jass_check_error_t *errors;
  uint32_t capacity;
  uint32_t found;
  uint32_t script;
  jass_token_t *function;
  // Parameters and top-level locals of the function being checked, hashed
  // so long bodies stay linear.
  slot_t *locals;
  uint32_t localmask;
  uint32_t loops;  // loops around the statement being checked
  uint32_t extra;  // the most slots an expression of the function being checked takes
};

uint32_t fnv1a(const char *name) {
  uint32_t h = 0x811c9dc5u;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    h ^= *p;
    h *= 16777619u;
  }
  return h;
}

slot_t *lookup(checker_t *k, const char *name) {
  uint32_t i = fnv1a(name) & k->mask;
  while (k->slots[i].name && strcmp(k->slots[i].name, name) != 0) i = (i + 1) & k->mask;
  return &k->slots[i];
}

void report(checker_t *k, uint32_t code, uint32_t line, const char *name) {
  if (k->found < k->capacity) {
    jass_check_error_t *row = &k->errors[k->found];
    row->code = code;
    row->script = k->script;
    row->line = line;
    snprintf(row->text, sizeof(row->text), "%s", name ? name : "");
  }
  k->found++;
}

void declare(checker_t *k, const char *name, uint32_t kind, uint32_t params, uint32_t line) {
  static const uint32_t unnamed[3] = {CHECK_EXP_TYPE, CHECK_EXP_VAR_NAME, CHECK_EXP_FUNC_NAME};
  if (!name) {
    report(k, unnamed[kind], line, "");
    return;
  }
  slot_t *slot = lookup(k, name);
  if (slot->name) {
    report(k, CHECK_REDEFINITION, line, name);
    return;
  }
  slot->name = name;
  slot->kind = kind;
  slot->params = params;
}

bool is_type(checker_t *k, const char *name) {
  if (!name) return false;
  slot_t *slot = lookup(k, name);
  return slot->name && slot->kind == KIND_TYPE;
}

void need_type(checker_t *k, const char *name, uint32_t line) {
  if (!is_type(k, name)) report(k, CHECK_EXP_TYPE, line, name);
}

bool is_variable(checker_t *k, const char *name) {
  if (!name) return false;
  if (name[0] == 'n' && !strcmp(name, "null")) return true;
  if (k->locals) {
    uint32_t i = fnv1a(name) & k->localmask;
    while (k->locals[i].name) {
      if (!strcmp(k->locals[i].name, name)) return true;
      i = (i + 1) & k->localmask;
    }
  } else if (jass_token_t *f = k->function) {
    for (jass_token_t *p = f->args; p; p = p->next)
      if (p->text2 && !strcmp(p->text2, name)) return true;
    for (jass_token_t *s = f->body; s; s = s->next)
      if (s->kind == VARDECL && s->text2 && !strcmp(s->text2, name)) return true;
  }
  slot_t *slot = lookup(k, name);
  return slot->name && slot->kind == KIND_GLOBAL;
}

void add_local(checker_t *k, const char *name) {
  if (!name) return;
  uint32_t i = fnv1a(name) & k->localmask;
  while (k->locals[i].name) {
    if (!strcmp(k->locals[i].name, name)) return;
    i = (i + 1) & k->localmask;
  }
  k->locals[i].name = name;
}

void enter_locals(checker_t *k, jass_token_t *f) {
  uint64_t names = 0;
  for (jass_token_t *p = f->args; p; p = p->next) names++;
  for (jass_token_t *s = f->body; s; s = s->next)
    if (s->kind == VARDECL) names++;
  uint64_t size = 16;
  while (size < 2 * names + 16) size <<= 1;
  k->locals = size <= (1u << 30) ? (slot_t *)calloc((size_t)size, sizeof(slot_t)) : nullptr;
  if (!k->locals) return;  // fall back to scanning the body
  k->localmask = (uint32_t)(size - 1);
  for (jass_token_t *p = f->args; p; p = p->next) add_local(k, p->text2);
  for (jass_token_t *s = f->body; s; s = s->next)
    if (s->kind == VARDECL) add_local(k, s->text2);
}

// Operator chains are walked along their long side without recursion, in
// the same order as a plain left-to-right walk: comparisons and and/or chains
// grow through their last operand (a loop), additive and multiplicative
// chains through their first (collected, then taken from the bottom up).
bool is_operator(const jass_token_t *t) {
  return t->kind == LOGIC || (t->kind == CALL && t->text && !strncmp(t->text, "__", 2));
}

bool grows_right(const jass_token_t *t) {
  if (t->kind == LOGIC) return true;
  // The comparisons: __eq, __ne, __lt, __le, __gt, __ge.
  const char *s = t->text;
  if (s[0] != '_' || s[1] != '_' || !s[2] || !s[3] || s[4]) return false;
  char a = s[2], b = s[3];
  return (a == 'e' && b == 'q') || (a == 'n' && b == 'e') || ((a == 'l' || a == 'g') && (b == 't' || b == 'e'));
}

void check_expression(checker_t *k, jass_token_t *t);

void check_left_chain(checker_t *k, jass_token_t *t) {
  // Short chains (nearly all of them) are walked by plain recursion.
  uint32_t length = 0;
  for (jass_token_t *n = t; n && n->args && is_operator(n) && !grows_right(n) && length <= 64; n = n->args) length++;
  if (length <= 64) {
    for (jass_token_t *a = t->args; a; a = a->next) check_expression(k, a);
    return;
  }
  uint32_t count = 0, capacity = 128;
  auto **spine = (jass_token_t **)malloc(sizeof(jass_token_t *) * capacity);
  for (jass_token_t *n = t; n && n->args && is_operator(n) && !grows_right(n); n = n->args) {
    if (!spine) break;
    if (count == capacity) {
      auto **grown = (jass_token_t **)realloc(spine, sizeof(jass_token_t *) * capacity * 2);
      if (!grown) break;
      spine = grown;
      capacity *= 2;
    }
    spine[count++] = n;
  }
  if (!spine || count == 0) {
    free(spine);
    for (jass_token_t *a = t->args; a; a = a->next) check_expression(k, a);  // the plain walk
    return;
  }
  check_expression(k, spine[count - 1]->args);
  for (uint32_t i = count; i-- > 0;)
    for (jass_token_t *a = spine[i]->args->next; a; a = a->next) check_expression(k, a);
  free(spine);
}

void check_expression(checker_t *k, jass_token_t *t) {
  while (t) {
    jass_token_t *next = nullptr;
    switch (t->kind) {
      case IDENTIFIER:
        if (t->flags & TOKEN_FUNCREF) {
          slot_t *slot = t->text ? lookup(k, t->text) : nullptr;
          if (!slot || !slot->name || slot->kind != KIND_FUNCTION) report(k, CHECK_UNDECLARED, t->line, t->text);
        } else if (!is_variable(k, t->text)) {
          report(k, CHECK_UNDECLARED, t->line, t->text);
        }
        break;
      case ARRAYACCESS:
        if (!is_variable(k, t->text)) report(k, CHECK_UNDECLARED, t->line, t->text);
        for (jass_token_t *d = t; d; d = d->body) check_expression(k, d->index);
        break;
      case CALL:
      case LOGIC: {
        if (!is_operator(t)) {
          uint32_t count = 0;
          for (jass_token_t *a = t->args; a; a = a->next) count++;
          slot_t *slot = t->text ? lookup(k, t->text) : nullptr;
          if (!slot || !slot->name || slot->kind != KIND_FUNCTION)
            report(k, CHECK_UNDECLARED, t->line, t->text);
          else if (slot->params != count)
            report(k, CHECK_ARG_COUNT, t->line, t->text);
        } else if (!grows_right(t)) {
          check_left_chain(k, t);
          break;
        }
        for (jass_token_t *a = t->args; a; a = a->next) {
          if (is_operator(t) && !a->next) {
            next = a;  // the right-growing side: continue in this loop
            break;
          }
          check_expression(k, a);
        }
        break;
      }
      default:
        break;
    }
    t = next;
  }
}

// The most value-stack slots evaluating an expression takes with `base` in
// use, as the tree evaluator takes them: a call holds its function and the
// arguments before the one being evaluated, and a script function's body
// runs above all its arguments (the slots its own body takes were counted
// when it was checked; a function calling itself counts no further, the
// runtime's bound on nested calls holds it). Past the stack's size the count
// stops growing (and the walk stops going deeper).
static uint32_t stack_peak(checker_t *k, const jass_token_t *e, uint32_t base) {
  uint32_t peak = base;
  while (e && peak <= JASS_STACK_SIZE) {
    switch (e->kind) {
      case CALL: {
        if (e->text && !strcmp(e->text, "CommentString") && e->args) return peak;
        uint32_t i = 0, top = base + 1;
        for (const jass_token_t *a = e->args; a && top <= JASS_STACK_SIZE; a = a->next, i++) {
          uint32_t p = stack_peak(k, a, base + 1 + i);
          if (p > top) top = p;
        }
        if (base + 1 + i > top) top = base + 1 + i;
        slot_t *callee = e->text ? lookup(k, e->text) : nullptr;
        if (callee && callee->name && callee->kind == KIND_FUNCTION && base + 1 + i + callee->extra > top)
          top = base + 1 + i + callee->extra;
        return top > peak ? top : peak;
      }
      case ARRAYACCESS: {
        uint32_t top = base + 1;
        for (const jass_token_t *d = e; d && top <= JASS_STACK_SIZE; d = d->body) {
          uint32_t p = stack_peak(k, d->index, base);
          if (p > top) top = p;
        }
        return top > peak ? top : peak;
      }
      case LOGIC: {
        // Each operand is evaluated and dropped before the next: chains of
        // them (which group to the right) are walked here, not recursed.
        if (!e->args) return peak > base + 1 ? peak : base + 1;
        uint32_t p = stack_peak(k, e->args, base);
        if (p > peak) peak = p;
        if (base + 1 > peak) peak = base + 1;
        e = e->args->next;
        break;
      }
      default:
        return base + 1 > peak ? base + 1 : peak;
    }
  }
  return peak;
}

// An expression that needs more value-stack slots than there are can never
// run, whatever calls it (slot 0 holds the running function). What it
// needs on its own is what its function's callers need above it.
void check_room(checker_t *k, const jass_token_t *e, uint32_t line) {
  if (!e) return;
  uint32_t need = stack_peak(k, e, 0);
  if (need > k->extra) k->extra = need;
  if (need + 1 > JASS_STACK_SIZE) report(k, CHECK_TOO_LARGE, line, "");
}

void check_block(checker_t *k, jass_token_t *list) {
  for (jass_token_t *t = list; t; t = t->next) {
    switch (t->kind) {
      case VARDECL:
        need_type(k, t->text, t->line);
        check_room(k, t->value, t->line);
        check_expression(k, t->value);
        if (!t->text2) report(k, CHECK_EXP_VAR_NAME, t->line, "");
        break;
      case IF:
      case ELSE:
        // The else chain is walked here rather than by recursion, so long
        // elseif ladders cost no stack.
        for (jass_token_t *branch = t; branch; branch = branch->else_) {
          check_room(k, branch->condition, branch->line);
          check_expression(k, branch->condition);
          check_block(k, branch->body);
        }
        break;
      case SET:
        if (!t->text2)
          report(k, CHECK_EXP_VAR_NAME, t->line, "");
        else if (!is_variable(k, t->text2))
          report(k, CHECK_UNDECLARED, t->line, t->text2);
        check_room(k, t->index, t->line);
        for (const jass_token_t *d = t->body; d; d = d->body) check_room(k, d->index, t->line);
        check_room(k, t->value, t->line);
        check_expression(k, t->index);
        check_expression(k, t->value);
        break;
      case LOOP:
        k->loops++;
        check_block(k, t->body);
        k->loops--;
        break;
      case EXITWHEN:
        // Outside a loop it would end the function: a mistake, reported.
        if (!k->loops) report(k, CHECK_EXITWHEN, t->line, "");
        check_room(k, t->condition, t->line);
        check_expression(k, t->condition);
        break;
      case RETURN:
        check_room(k, t->body, t->line);
        check_expression(k, t->body);
        break;
      default:
        check_room(k, t, t->line);
        check_expression(k, t);
        break;
    }
  }
}

void check_script(checker_t *k, jass_token_t *list) {
  for (jass_token_t *t = list; t; t = t->next) {
    switch (t->kind) {
      case TYPEDEF:
        need_type(k, t->text2, t->line);
        declare(k, t->text, KIND_TYPE, 0, t->line);
        break;
      case GLOBAL:
        need_type(k, t->text, t->line);
        check_room(k, t->value, t->line);
        check_expression(k, t->value);
        declare(k, t->text2, KIND_GLOBAL, 0, t->line);
        break;
      case FUNCTION: {
        uint32_t params = 0;
        for (jass_token_t *p = t->args; p; p = p->next) params++;
        declare(k, t->text, KIND_FUNCTION, params, t->line);
        for (jass_token_t *p = t->args; p; p = p->next) need_type(k, p->text, p->line);
        if (t->text2) need_type(k, t->text2, t->line);
        k->function = t;
        k->extra = 0;
        enter_locals(k, t);
        check_block(k, t->body);
        // Where a name is declared twice, the larger body counts.
        if (slot_t *slot = t->text ? lookup(k, t->text) : nullptr)
          if (slot->name && slot->kind == KIND_FUNCTION && k->extra > slot->extra) slot->extra = k->extra;
        free(k->locals);
        k->locals = nullptr;
        k->function = nullptr;
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

uint32_t jass_check(const jass_check_script_t *scripts, uint32_t count, jass_check_error_t *errors,
                    uint32_t capacity) {
  if (count == 0 || !scripts) return 0;
  if (!errors) capacity = 0;
  jass_parse_arena(1);
  auto **lists = (jass_token_t **)calloc(count, sizeof(jass_token_t *));
  auto *results = (jass_parse_error_t *)calloc(count, sizeof(jass_parse_error_t));
  uint64_t declarations = 7;
  if (lists && results) {
    for (uint32_t i = 0; i < count; i++) {
      uint32_t length = scripts[i].length;
      char *copy = (scripts[i].text && length < UINT32_MAX) ? (char *)malloc((size_t)length + 1) : nullptr;
      if (!copy) {
        if (scripts[i].text || length) fprintf(stderr, "jass_check: out of memory for a %u-byte script\n", length);
        results[i].code = 0;
        results[i].line = 0;
        if (!scripts[i].text && !length) results[i].code = CHECK_PARSED;
        continue;
      }
      memcpy(copy, scripts[i].text, length);
      copy[length] = 0;
      jass_cleansource(copy);
      jass_parser_t cursor;
      memset(&cursor, 0, sizeof(cursor));
      cursor.cur = copy;
      cursor.start = copy;
      cursor.punct = jass_punctuation;
      lists[i] = JASS_ParseTokens(&cursor);
      if (cursor.error) {
        results[i] = jass_parse_error;
      } else {
        results[i].code = CHECK_PARSED;
        results[i].line = 0;
      }
      free(copy);
      for (jass_token_t *t = lists[i]; t; t = t->next) declarations++;
    }
  }
  uint64_t want = 2 * declarations + 64;
  uint64_t slots = 1;
  while (slots < want) slots <<= 1;
  checker_t k;
  memset(&k, 0, sizeof(k));
  k.errors = errors;
  k.capacity = capacity;
  k.slots = (lists && results && slots <= (1ull << 31)) ? (slot_t *)calloc((size_t)slots, sizeof(slot_t)) : nullptr;
  if (!k.slots) {
    fprintf(stderr, "jass_check: out of memory for %u declarations\n", (uint32_t)declarations);
    report(&k, CHECK_UNKNOWN, 0, "");
  } else {
    k.mask = (uint32_t)(slots - 1);
    static const char *const base_types[] = {"integer", "real", "boolean", "string", "handle", "code", "nothing"};
    for (const char *name : base_types) declare(&k, name, KIND_TYPE, 0, 0);
    for (uint32_t i = 0; i < count; i++) {
      k.script = i;
      if (results[i].code != CHECK_PARSED) {
        report(&k, results[i].code, results[i].line, "");
        continue;
      }
      check_script(&k, lists[i]);
    }
  }
  jass_parse_arena(0);  // every token of every list
  free(lists);
  free(results);
  free(k.slots);
  return k.found;
}
