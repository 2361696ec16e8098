// The static checker: every script walked in order against one table of
// declared names as it is parsed, a declaration or a statement at a time.
// Its own tables come from the system allocator.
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

struct decl_t {
  const char *name;
  uint32_t kind;
  uint32_t params;
  uint32_t extra;  // a script function's: the slots its body takes above its arguments
};

// A row found in a function body, kept until the body ends: a name used as
// a variable may be a local declared further down (which makes the use
// right), and the rows keep the order they were found in.
struct body_row {
  uint32_t code;
  uint32_t line;
  const char *name;  // in the body's arena
  uint8_t maybe_local;
};

struct checker_t {
  // Every declaration in order, and a table of their indexes (plus one)
  // hashed by name, at most half full.
  decl_t *decls;
  uint32_t ndecls, decl_capacity;
  uint32_t *table;
  uint32_t mask;
  jass_arena names;  // the declared names, kept to the end
  jass_check_error_t *errors;
  uint32_t capacity;
  uint32_t found;
  uint32_t script;
  uint32_t script_decls, script_found;  // where the script being checked began
  bool out_of_memory;
  // The function whose body is being checked: its parameters and its
  // top-level locals (so far), hashed, and its rows.
  jass_token_t *function;
  const char **locals;
  uint32_t localmask, nlocals;
  jass_arena body;
  body_row *rows;
  uint32_t nrows, row_capacity;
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

// The declaration of a name, NULL for none.
decl_t *lookup(checker_t *k, const char *name) {
  if (!k->table) return nullptr;
  for (uint32_t i = fnv1a(name) & k->mask;; i = (i + 1) & k->mask) {
    uint32_t at = k->table[i];
    if (!at) return nullptr;
    if (!strcmp(k->decls[at - 1].name, name)) return &k->decls[at - 1];
  }
}

// The table made again for the declarations there are, with room for one
// more; false without memory.
bool rehash(checker_t *k, uint32_t size) {
  auto *table = (uint32_t *)calloc(size, sizeof(uint32_t));
  if (!table) return false;
  free(k->table);
  k->table = table;
  k->mask = size - 1;
  for (uint32_t d = 0; d < k->ndecls; d++) {
    uint32_t i = fnv1a(k->decls[d].name) & k->mask;
    while (k->table[i]) i = (i + 1) & k->mask;
    k->table[i] = d + 1;
  }
  return true;
}

void write_row(checker_t *k, uint32_t code, uint32_t line, const char *name) {
  if (k->found < k->capacity) {
    jass_check_error_t *row = &k->errors[k->found];
    row->code = code;
    row->script = k->script;
    row->line = line;
    snprintf(row->text, sizeof(row->text), "%s", name ? name : "");
  }
  k->found++;
}

void ran_out(checker_t *k) {
  if (k->out_of_memory) return;
  k->out_of_memory = true;
  fprintf(stderr, "jass_check: out of memory for %u declarations\n", k->ndecls);
}

// A row; within a function body it waits for the body's end.
void report_row(checker_t *k, uint32_t code, uint32_t line, const char *name, bool maybe_local) {
  if (!k->function) {
    write_row(k, code, line, name);
    return;
  }
  if (k->nrows == k->row_capacity) {
    uint32_t capacity = k->row_capacity ? k->row_capacity * 2 : 64;
    auto *rows = (body_row *)realloc(k->rows, sizeof(body_row) * capacity);
    if (!rows) {
      ran_out(k);
      return;
    }
    k->rows = rows;
    k->row_capacity = capacity;
  }
  const char *text = name ? name : "";
  uint32_t length = jass_strlen32(text);
  auto *copy = (char *)jass_arena_alloc(&k->body, length + 1);
  if (!copy) {
    ran_out(k);
    return;
  }
  memcpy(copy, text, length);
  k->rows[k->nrows++] = {code, line, copy, (uint8_t)maybe_local};
}

void report(checker_t *k, uint32_t code, uint32_t line, const char *name) { report_row(k, code, line, name, false); }

void declare(checker_t *k, const char *name, uint32_t kind, uint32_t params, uint32_t line) {
  static const uint32_t unnamed[3] = {CHECK_EXP_TYPE, CHECK_EXP_VAR_NAME, CHECK_EXP_FUNC_NAME};
  if (!name) {
    report(k, unnamed[kind], line, "");
    return;
  }
  if (lookup(k, name)) {
    report(k, CHECK_REDEFINITION, line, name);
    return;
  }
  if (k->ndecls == k->decl_capacity) {
    uint32_t capacity = k->decl_capacity ? k->decl_capacity * 2 : 1024;
    auto *decls = capacity > k->decl_capacity ? (decl_t *)realloc(k->decls, sizeof(decl_t) * capacity) : nullptr;
    if (!decls) return ran_out(k);
    k->decls = decls;
    k->decl_capacity = capacity;
  }
  if (!k->table || (2ull * (k->ndecls + 1) > (uint64_t)k->mask + 1 &&
                     (k->mask >= (1u << 30) || !rehash(k, (k->mask + 1) * 2))))
    return ran_out(k);
  // The name outlives the token it was read from.
  uint32_t length = jass_strlen32(name);
  auto *copy = (char *)jass_arena_alloc(&k->names, length + 1);
  if (!copy) return ran_out(k);
  memcpy(copy, name, length);
  k->decls[k->ndecls] = {copy, kind, params, 0};
  uint32_t i = fnv1a(copy) & k->mask;
  while (k->table[i]) i = (i + 1) & k->mask;
  k->table[i] = ++k->ndecls;
}

bool is_type(checker_t *k, const char *name) {
  if (!name) return false;
  decl_t *d = lookup(k, name);
  return d && d->kind == KIND_TYPE;
}

void need_type(checker_t *k, const char *name, uint32_t line) {
  if (!is_type(k, name)) report(k, CHECK_EXP_TYPE, line, name);
}

bool is_local(const checker_t *k, const char *name) {
  if (!k->locals) return false;
  for (uint32_t i = fnv1a(name) & k->localmask; k->locals[i]; i = (i + 1) & k->localmask)
    if (!strcmp(k->locals[i], name)) return true;
  return false;
}

bool is_variable(checker_t *k, const char *name) {
  if (!name) return false;
  if (name[0] == 'n' && !strcmp(name, "null")) return true;
  if (is_local(k, name)) return true;
  decl_t *d = lookup(k, name);
  return d && d->kind == KIND_GLOBAL;
}

// A name used as a variable: a row unless it is one (inside a body, unless
// it is one by the body's end).
void need_variable(checker_t *k, const char *name, uint32_t line) {
  if (!is_variable(k, name)) report_row(k, CHECK_UNDECLARED, line, name, k->function != nullptr);
}

// `name` stays valid while the body is checked.
void add_local(checker_t *k, const char *name) {
  if (!name || is_local(k, name)) return;
  if (2 * (k->nlocals + 1) > k->localmask + 1 || !k->locals) {
    uint32_t size = k->locals ? (k->localmask + 1) * 2 : 64;
    auto *locals = size <= (1u << 30) ? (const char **)calloc(size, sizeof(char *)) : nullptr;
    if (!locals) return ran_out(k);
    for (uint32_t j = 0; k->locals && j <= k->localmask; j++) {
      if (!k->locals[j]) continue;
      uint32_t i = fnv1a(k->locals[j]) & (size - 1);
      while (locals[i]) i = (i + 1) & (size - 1);
      locals[i] = k->locals[j];
    }
    free(k->locals);
    k->locals = locals;
    k->localmask = size - 1;
  }
  uint32_t i = fnv1a(name) & k->localmask;
  while (k->locals[i]) i = (i + 1) & k->localmask;
  k->locals[i] = name;
  k->nlocals++;
}

// The body is done (or abandoned): its rows written unless `drop`.
void end_body(checker_t *k, bool drop) {
  // What the body takes above its arguments, for its callers; where a name
  // is declared twice, the larger body counts.
  const jass_token_t *f = k->function;
  if (decl_t *d = !drop && f && f->text ? lookup(k, f->text) : nullptr)
    if (d->kind == KIND_FUNCTION && k->extra > d->extra) d->extra = k->extra;
  for (uint32_t r = 0; r < k->nrows && !drop; r++) {
    const body_row &row = k->rows[r];
    if (!(row.maybe_local && is_local(k, row.name))) write_row(k, row.code, row.line, row.name);
  }
  k->function = nullptr;
  k->nrows = 0;
  free(k->locals);
  k->locals = nullptr;
  k->nlocals = 0;
  k->localmask = 0;
  jass_arena_release(&k->body, jass_arena_mark{});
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
          decl_t *d = t->text ? lookup(k, t->text) : nullptr;
          if (!d || d->kind != KIND_FUNCTION) report(k, CHECK_UNDECLARED, t->line, t->text);
        } else {
          need_variable(k, t->text, t->line);
        }
        break;
      case ARRAYACCESS:
        need_variable(k, t->text, t->line);
        for (jass_token_t *d = t; d; d = d->body) check_expression(k, d->index);
        break;
      case CALL:
      case LOGIC: {
        if (!is_operator(t)) {
          uint32_t count = 0;
          for (jass_token_t *a = t->args; a; a = a->next) count++;
          decl_t *d = t->text ? lookup(k, t->text) : nullptr;
          if (!d || d->kind != KIND_FUNCTION)
            report(k, CHECK_UNDECLARED, t->line, t->text);
          else if (d->params != count)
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
        decl_t *callee = e->text ? lookup(k, e->text) : nullptr;
        if (callee && callee->kind == KIND_FUNCTION && base + 1 + i + callee->extra > top)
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
        else
          need_variable(k, t->text2, t->line);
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

// What the parser hands over: each declaration as it is whole (a function
// with its header), each statement of a function's body as it is read.
void check_declaration(void *user, jass_token_t *t) {
  auto *k = (checker_t *)user;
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
      if (t->flags & TOKEN_NATIVE) break;
      // The body follows: the header's tokens stay until it ends.
      k->function = t;
      k->extra = 0;
      for (jass_token_t *p = t->args; p; p = p->next) add_local(k, p->text2);
      break;
    }
    default:
      break;
  }
}

void check_statements(void *user, jass_token_t *list) {
  auto *k = (checker_t *)user;
  check_block(k, list);
  for (jass_token_t *s = list; s; s = s->next) {
    if (s->kind != VARDECL || !s->text2) continue;
    // The statement goes once checked: the local's name is kept.
    uint32_t length = jass_strlen32(s->text2);
    auto *name = (char *)jass_arena_alloc(&k->body, length + 1);
    if (!name) return ran_out(k);
    memcpy(name, s->text2, length);
    add_local(k, name);
  }
}

void check_end(void *user, jass_token_t *) { end_body((checker_t *)user, false); }

}  // namespace

uint32_t jass_check(const jass_check_script_t *scripts, uint32_t count, jass_check_error_t *errors,
                    uint32_t capacity) {
  if (count == 0 || !scripts) return 0;
  if (!errors) capacity = 0;
  checker_t k;
  memset(&k, 0, sizeof(k));
  k.errors = errors;
  k.capacity = capacity;
  static const char *const base_types[] = {"integer", "real", "boolean", "string", "handle", "code", "nothing"};
  if (rehash(&k, 1024))
    for (const char *name : base_types) declare(&k, name, KIND_TYPE, 0, 0);
  const jass_parse_sink sink = {&k, check_declaration, check_statements, check_end};
  jass_arena tokens;
  memset(&tokens, 0, sizeof(tokens));
  // A script at a time, each checked as it is parsed: what is held is the
  // script's text and the statement being checked, not the scripts' trees.
  for (uint32_t i = 0; i < count && !k.out_of_memory; i++) {
    k.script = i;
    k.script_decls = k.ndecls;
    k.script_found = k.found;
    uint32_t length = scripts[i].length;
    if (!scripts[i].text && !length) continue;
    char *copy = (scripts[i].text && length < UINT32_MAX) ? (char *)malloc((size_t)length + 1) : nullptr;
    if (!copy) {
      fprintf(stderr, "jass_check: out of memory for a %u-byte script\n", length);
      write_row(&k, 0, 0, "");
      continue;
    }
    memcpy(copy, scripts[i].text, length);
    copy[length] = 0;
    jass_cleansource(copy);
    jass_parser_t cursor;
    jass_parser_open(&cursor, copy);
    jass_parse_arena(&tokens);
    int parsed = jass_parse_stream(&cursor, &sink);
    jass_parse_arena(nullptr);
    jass_arena_release(&tokens, jass_arena_mark{});
    free(copy);
    if (parsed) continue;
    // A script that does not parse has one row and declares nothing: what
    // was found in it until the error is taken back.
    end_body(&k, true);
    k.found = k.script_found;
    k.ndecls = k.script_decls;
    if (!rehash(&k, k.mask + 1)) ran_out(&k);
    write_row(&k, jass_parse_error.code, jass_parse_error.line, "");
  }
  if (!k.table) ran_out(&k);
  if (k.out_of_memory) write_row(&k, CHECK_UNKNOWN, 0, "");
  end_body(&k, true);
  jass_arena_free(&tokens);
  jass_arena_free(&k.names);
  jass_arena_free(&k.body);
  free(k.rows);
  free(k.decls);
  free(k.table);
  return k.found;
}
