// The recursive-descent parser from cleaned text to token trees. A syntax
// error prints one message, records its code and line and abandons the text;
// partial trees stay linked so nothing leaks. Nesting is bounded, so hostile
// scripts end in a parse error rather than exhausting the machine stack.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_internal.h"

jass_parse_error_t jass_parse_error;

static jass_parser_t *parser_current;
static int parse_failed;
static uint32_t parse_depth;
// Nesting units: a bracketed list costs 16 and a statement block 16 (each is
// several frames of recursion here and in every walk of the tree), a prefix
// operator 2, each operator of a chain 1 (chains are walked in loops).
static const uint32_t PARSE_DEPTH_LIMIT = 6000;
static const uint32_t LIST_UNITS = 16;
static const uint32_t BLOCK_UNITS = 16;

void parser_throw(void) {}

static void fail(jass_parser_t *, uint32_t code, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
static void fail(jass_parser_t *, uint32_t code, uint32_t line, const char *format, ...) {
  if (parse_failed) return;
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  fflush(stderr);
  jass_parse_error.code = code;
  jass_parse_error.line = line;
  parse_failed = 1;
  parser_throw();
}

static uint32_t next_line(jass_parser_t *c) { return parser_current ? jass_lex_line(c) : 0; }

// The token ahead, tested by its word; a parse in progress lexes each once.
static inline const jass_lexeme *next(jass_parser_t *c) { return jass_lex_next(c); }
static inline void skip(jass_parser_t *c) { jass_lex_skip(c); }
static inline int eat(jass_parser_t *c, uint8_t word) {
  if (jass_lex_next(c)->word != word) return 0;
  jass_lex_skip(c);
  return 1;
}

static int deeper(jass_parser_t *c, uint32_t units) {
  parse_depth += units;
  if (parse_depth > PARSE_DEPTH_LIMIT) {
    fail(c, 0, next_line(c), "nesting too deep at line %u", next_line(c));
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Where tokens come from

static jass_arena *parse_arena;
// The checker's handler of declarations and statements while it streams
// (see jass_parse_stream); NULL while a list is built.
static const jass_parse_sink *parse_sink;

void jass_parse_arena(jass_arena *arena) { parse_arena = arena; }

void *jass_parse_alloc(uint32_t size) { return parse_arena ? jass_arena_take(parse_arena, size) : nullptr; }

int jass_parse_arena_set(void) { return parse_arena != nullptr; }

// No room for what the parse makes: the arena's bound, or memory.
static void out_of_room(jass_parser_t *c) {
  uint32_t line = next_line(c);
  if (parse_arena && parse_arena->refused)
    fail(c, 13, line, "script too large once loaded at line %u", line);
  else
    fail(c, 13, line, "out of memory at line %u", line);
}

static jass_token_t *new_token(jass_parser_t *c, uint32_t kind) {
  auto *t = parse_arena ? (jass_token_t *)jass_parse_alloc(sizeof(jass_token_t))
                        : (jass_token_t *)jass_alloc(sizeof(jass_token_t));
  if (!t) {
    out_of_room(c);
    return nullptr;
  }
  t->line = next_line(c);
  t->kind = kind;
  return t;
}

// A token's text; no memory for it ends the parse.
static char *text_of(jass_parser_t *c, const char *text, size_t length) {
  char *copy = length < UINT32_MAX ? jass_strndup(text, (uint32_t)length) : nullptr;
  if (!copy) out_of_room(c);
  return copy;
}

static char *copy_text(jass_parser_t *c, const char *text) { return text_of(c, text, strlen(text)); }

// The parse's own readers of names and operators; the exported ones below
// also serve a host that lexes outside a parse.
static char *ident(jass_parser_t *c) {
  const jass_lexeme *l = next(c);
  if (!(l->flags & JLX_IDENT)) return nullptr;
  char *copy = text_of(c, l->text, l->length);
  skip(c);
  return copy;
}

static jass_token_t *ident_token(jass_parser_t *c, uint32_t kind) {
  jass_token_t *t = new_token(c, kind);
  if (!t) return nullptr;
  const jass_lexeme *l = next(c);
  t->text = text_of(c, l->text, l->length);
  skip(c);
  return t;
}

static const char *operator_name(uint8_t word) {
  switch (word) {
    case JW_PLUS: return "__add";
    case JW_MINUS: return "__sub";
    case JW_STAR: return "__mul";
    case JW_SLASH: return "__div";
    case JW_EQ: return "__eq";
    case JW_NE: return "__ne";
    case JW_LT: return "__lt";
    case JW_GT: return "__gt";
    case JW_LE: return "__le";
    default: return "__ge";  // the callers test for the operators
  }
}

static jass_token_t *operator_token(jass_parser_t *c) {
  jass_token_t *t = new_token(c, CALL);
  if (!t) return nullptr;
  const char *name = operator_name(next(c)->word);
  skip(c);
  t->text = copy_text(c, name);
  return t;
}

char *read_identifier(jass_parser_t *cursor) {
  if (!cursor) return nullptr;
  if (jass_lex_caching) return ident(cursor);
  if (!is_identifier(peek_token(cursor))) return nullptr;
  return copy_text(cursor, parse_token(cursor));
}

jass_token_t *alloc_ident_token(jass_parser_t *cursor, uint32_t kind) {
  if (jass_lex_caching) return ident_token(cursor, kind);
  jass_token_t *t = new_token(cursor, kind);
  if (!t) return nullptr;
  t->text = copy_text(cursor, parse_token(cursor));
  return t;
}

jass_token_t *parse_operator_token(jass_parser_t *cursor) {
  jass_token_t *t = new_token(cursor, CALL);
  if (!t) return nullptr;
  char op[80];
  snprintf(op, sizeof(op), "%s", parse_token(cursor));
  t->text = copy_text(cursor, jass_getoperator(op));
  return t;
}

static char *read_name(jass_parser_t *c, uint32_t code) {
  const jass_lexeme *l = next(c);
  if (l->flags & JLX_RESERVED) {
    uint32_t line = next_line(c);
    fail(c, code, line, "'%s' is a keyword, not a name, at line %u", l->text, line);
    return nullptr;
  }
  return ident(c);
}

// ---------------------------------------------------------------------------
// Expressions

static jass_token_t *expression_list(jass_parser_t *c);

static jass_token_t *unary(jass_parser_t *c) {
  const jass_lexeme *l = next(c);
  const char *text = l->text;
  if (l->word == JW_FUNCTION) {
    skip(c);
    jass_token_t *t = ident_token(c, IDENTIFIER);
    if (t) t->flags |= TOKEN_FUNCREF;
    return t;
  }
  if (l->word == JW_MINUS || l->word == JW_NOT) {
    const char *name = l->word == JW_MINUS ? "__unm" : "__not";
    if (!deeper(c, 2)) {
      parse_depth -= 2;
      return nullptr;
    }
    jass_token_t *t = new_token(c, CALL);
    skip(c);
    if (t) {
      t->text = copy_text(c, name);
      t->args = unary(c);
    }
    parse_depth -= 2;
    return t;
  }
  if (l->word == JW_LPAREN) {
    skip(c);
    return expression_list(c);
  }
  // A word (a letter or underscore first) is never a number: strtol reads
  // none, and what strtod reads of one (inf, nan, infinity) stays a name.
  bool word = jass_isalpha((unsigned char)text[0]) || text[0] == '_';
  if (!word && is_integer(text)) return ident_token(c, INTEGER);
  if (!word && is_float(text)) return ident_token(c, REAL);
  if (text[0] == '"' || text[0] == '\'') {
    const char *open = c->cur;  // where the lexer finds it: past blanks and byte-order marks
    for (;;) {
      if (jass_isspace((unsigned char)*open))
        open++;
      else if (open[0] == '\xEF' && open[1] == '\xBB' && open[2] == '\xBF')
        open += 3;
      else
        break;
    }
    jass_token_t *t = new_token(c, text[0] == '"' ? STRING : FOURCC);
    if (!t) return nullptr;
    l = next(c);
    const char *quoted = l->text;
    size_t length = l->length;
    skip(c);
    // A literal the lexer had to cut would lose its end and keep its
    // opening quote.
    if ((size_t)(c->cur - open) > length) {
      fail(c, 0, t->line, "literal longer than %u characters at line %u", JASS_TOKEN_MAX - 2, t->line);
      return t;
    }
    // The text without its quotes (texts may be shared: made as they stay).
    if (length >= 2 && quoted[length - 1] == quoted[0])
      t->text = text_of(c, quoted + 1, length - 2);
    else
      t->text = text_of(c, quoted, length);
    return t;
  }
  if (l->word == JW_TRUE || l->word == JW_FALSE) return ident_token(c, BOOLEAN);
  if (l->flags & JLX_IDENT) {
    jass_token_t *t = ident_token(c, IDENTIFIER);
    if (!t) return nullptr;
    if (eat(c, JW_LPAREN)) {
      t->kind = CALL;
      if (!eat(c, JW_RPAREN)) t->args = expression_list(c);
    } else if (eat(c, JW_LBRACKET)) {
      t->kind = ARRAYACCESS;
      t->index = expression_list(c);
      jass_token_t *last = t;
      uint32_t levels = 0;
      while (!parse_failed && next(c)->word == JW_LBRACKET) {
        levels++;
        if (!deeper(c, 1)) break;
        skip(c);
        jass_token_t *dimension = new_token(c, ARRAYACCESS);
        if (!dimension) break;
        last->body = dimension;
        last = dimension;
        dimension->index = expression_list(c);
      }
      parse_depth -= levels;
    }
    return t;
  }
  return nullptr;
}

// An operand is one expression: a bracketed list such as "(1, s)" brings the
// rest of its list along, which would be lost when the operand is linked to
// its neighbour, so the rest is freed here.
static jass_token_t *single(jass_token_t *t) {
  if (t && t->next) {
    JASS_FreeTokens(t->next);
    t->next = nullptr;
  }
  return t;
}

// Left-grouping chains from their first operand, parsed by the caller:
// each operator takes the chain so far as its left operand.
static jass_token_t *left_chain(jass_parser_t *c, jass_token_t *left, jass_token_t *(*operand)(jass_parser_t *),
                                uint8_t op1, uint8_t op2) {
  uint32_t levels = 0;
  while (!parse_failed) {
    uint8_t word = next(c)->word;
    if (word != op1 && word != op2) break;
    levels++;
    if (!deeper(c, 1)) break;
    jass_token_t *op = operator_token(c);
    if (!op) break;
    jass_token_t *right = operand(c);
    if (left) {
      op->args = single(left);
      left->next = right;
    } else {
      op->args = right;
    }
    left = op;
  }
  parse_depth -= levels;
  return left;
}

static jass_token_t *multiplicative(jass_parser_t *c) { return left_chain(c, unary(c), unary, JW_STAR, JW_SLASH); }
static jass_token_t *additive(jass_parser_t *c) {
  return left_chain(c, multiplicative(c), multiplicative, JW_PLUS, JW_MINUS);
}

// Right-grouping chains from their first operand, built iteratively: each
// operator's right operand is the rest of the chain.
static jass_token_t *right_chain(jass_parser_t *c, jass_token_t *left, jass_token_t *(*operand)(jass_parser_t *),
                                 int logic) {
  jass_token_t *root = nullptr;
  jass_token_t **slot = &root;
  uint32_t levels = 0;
  while (!parse_failed) {
    uint8_t word = next(c)->word;
    if (logic ? word != JW_AND && word != JW_OR : word < JW_EQ || word > JW_GE) break;
    levels++;
    if (!deeper(c, 1)) break;
    jass_token_t *op;
    if (logic) {
      op = new_token(c, LOGIC);
      skip(c);
      if (op) op->text = copy_text(c, word == JW_AND ? "__and" : "__or");
    } else {
      op = operator_token(c);
    }
    if (!op) break;
    jass_token_t **next_slot;
    if (left) {
      op->args = single(left);
      next_slot = &left->next;
    } else {
      next_slot = &op->args;
    }
    *slot = op;
    slot = next_slot;
    left = operand(c);
  }
  *slot = left;
  parse_depth -= levels;
  return root;
}

static jass_token_t *comparison(jass_parser_t *c) { return right_chain(c, additive(c), additive, 0); }

// The loosest chain. Its first operand is the first operand of every chain
// below it, and most expressions are one operand with no operator after it:
// such an operand passes through none of them.
static jass_token_t *logic_chain(jass_parser_t *c) {
  jass_token_t *first = unary(c);
  if (!parse_failed) {
    uint8_t word = next(c)->word;
    if (!((word >= JW_PLUS && word <= JW_GE) || word == JW_AND || word == JW_OR)) return first;
  }
  jass_token_t *t = left_chain(c, first, unary, JW_STAR, JW_SLASH);
  t = left_chain(c, t, multiplicative, JW_PLUS, JW_MINUS);
  t = right_chain(c, t, additive, 0);
  return right_chain(c, t, comparison, 1);
}

static jass_token_t *expression_list(jass_parser_t *c) {
  if (!deeper(c, LIST_UNITS)) {
    parse_depth -= LIST_UNITS;
    return nullptr;
  }
  jass_token_t *head = nullptr;
  jass_token_t *tail = nullptr;
  for (;;) {
    jass_token_t *e = logic_chain(c);
    if (e) {
      if (tail)
        tail->next = e;
      else
        head = e;
      tail = e;
      while (tail->next) tail = tail->next;
    }
    if (parse_failed) break;
    if (eat(c, JW_COMMA)) continue;
    if (!eat(c, JW_RPAREN)) eat(c, JW_RBRACKET);
    break;
  }
  parse_depth -= LIST_UNITS;
  return head;
}

// ---------------------------------------------------------------------------
// Statements

struct body_list {
  jass_token_t **head;
  jass_token_t *tail;
};

static void append(body_list *list, jass_token_t *t) {
  if (!t) return;
  if (list->tail)
    list->tail->next = t;
  else
    *list->head = t;
  list->tail = t;
  while (list->tail->next) list->tail = list->tail->next;
}

// A keyword table's rows by the word each row names, made at first use
// (the tables name reserved words only).
struct keyword_index {
  const jass_keyword_t *row[JW_COUNT];
  bool ready;
};

static const jass_keyword_t *keyword_row(keyword_index *index, const jass_keyword_t *table, uint8_t word) {
  if (!index->ready) {
    for (const jass_keyword_t *r = table; r->word; r++)
      for (int i = 0; jass_reserved[i]; i++)
        if (strcmp(jass_reserved[i], r->word) == 0) index->row[JW_AND + i] = r;
    index->ready = true;
  }
  return word < JW_COUNT ? index->row[word] : nullptr;
}

static keyword_index statement_index;
static const jass_keyword_t *statement_word(uint8_t word) {
  return keyword_row(&statement_index, function_keywords, word);
}

static void parse_body(jass_parser_t *c, body_list *list) {
  const jass_lexeme *l = next(c);
  const char *text = l->text;
  const jass_keyword_t *row = statement_word(l->word);
  if (!row) {
    uint32_t line = next_line(c);
    fail(c, 6, line, "error parsing function at line %u near '%s'", line, text);
    return;
  }
  skip(c);
  jass_token_t *t = row->parse(c);
  if (!t) {
    if (!parse_failed) {
      uint32_t line = next_line(c);
      fail(c, 6, line, "error parsing function at line %u near '%s'", line, next(c)->text);
    }
    return;
  }
  append(list, t);
}

static jass_token_t *p_set(jass_parser_t *c) {
  jass_token_t *t = new_token(c, SET);
  if (!t) return nullptr;
  t->text2 = ident(c);
  if (eat(c, JW_LBRACKET)) t->index = expression_list(c);
  if (!parse_failed && eat(c, JW_ASSIGN)) t->value = expression_list(c);
  return t;
}

static jass_token_t *p_call(jass_parser_t *c) { return expression_list(c); }

static jass_token_t *p_local(jass_parser_t *c) {
  jass_token_t *t = new_token(c, VARDECL);
  if (!t) return nullptr;
  t->text = ident(c);
  if (eat(c, JW_ARRAY)) t->flags |= TOKEN_ARRAY;
  t->text2 = read_name(c, 7);
  if (!parse_failed && eat(c, JW_ASSIGN)) t->value = expression_list(c);
  return t;
}

static void need_then(jass_parser_t *c) {
  if (parse_failed || eat(c, JW_THEN)) return;
  uint32_t line = next_line(c);
  fail(c, 1, line, "THEN expected at line %u near '%s'", line, next(c)->text);
}

static jass_token_t *p_if(jass_parser_t *c) {
  jass_token_t *t = new_token(c, IF);
  if (!t) return nullptr;
  if (!deeper(c, BLOCK_UNITS)) {
    parse_depth -= BLOCK_UNITS;
    return t;
  }
  t->condition = expression_list(c);
  need_then(c);
  jass_token_t *branch = t;
  jass_token_t **else_slot = &t->else_;
  body_list body = {&t->body, nullptr};
  while (!parse_failed) {
    const jass_lexeme *l = next(c);
    if (!l->text[0] || l->word == JW_ENDFUNCTION) {
      uint32_t line = next_line(c);
      fail(c, 2, line, "%s expected at line %u", "endif", line);
      break;
    }
    if (eat(c, JW_ENDIF)) break;
    bool is_elseif = l->word == JW_ELSEIF;
    if (is_elseif || l->word == JW_ELSE) {
      skip(c);
      jass_token_t *e = new_token(c, ELSE);
      if (!e) break;
      *else_slot = e;
      else_slot = &e->else_;
      branch = e;
      body.head = &branch->body;
      body.tail = nullptr;
      if (is_elseif) {
        e->condition = expression_list(c);
        need_then(c);
      }
      continue;
    }
    parse_body(c, &body);
  }
  parse_depth -= BLOCK_UNITS;
  return t;
}

static jass_token_t *p_loop(jass_parser_t *c) {
  jass_token_t *t = new_token(c, LOOP);
  if (!t) return nullptr;
  if (parser_current) t->line = parser_line_at(c->start, c->cur);
  if (!deeper(c, BLOCK_UNITS)) {
    parse_depth -= BLOCK_UNITS;
    return t;
  }
  body_list body = {&t->body, nullptr};
  while (!parse_failed) {
    const jass_lexeme *l = next(c);
    if (!l->text[0] || l->word == JW_ENDFUNCTION) {
      uint32_t line = next_line(c);
      fail(c, 3, line, "%s expected at line %u", "endloop", line);
      break;
    }
    if (eat(c, JW_ENDLOOP)) break;
    if (eat(c, JW_EXITWHEN)) {
      jass_token_t *e = new_token(c, EXITWHEN);
      if (!e) break;
      append(&body, e);
      e->condition = expression_list(c);
      continue;
    }
    parse_body(c, &body);
  }
  parse_depth -= BLOCK_UNITS;
  return t;
}

static jass_token_t *p_return(jass_parser_t *c) {
  jass_token_t *t = new_token(c, RETURN);
  if (!t) return nullptr;
  if (parser_current) t->line = parser_line_at(c->start, c->cur);
  const char *p = c->cur;
  while (*p == ' ' || *p == '\t') p++;
  if (*p == '\n' || *p == '\r' || *p == 0) return t;
  t->body = expression_list(c);
  return t;
}

static jass_token_t *p_exitwhen(jass_parser_t *c) {
  jass_token_t *t = new_token(c, EXITWHEN);
  if (!t) return nullptr;
  t->condition = expression_list(c);
  return t;
}

static jass_token_t *p_debug(jass_parser_t *c) {
  const jass_lexeme *l = next(c);
  const char *text = l->text;
  const jass_keyword_t *row = statement_word(l->word);
  if (!row) {
    uint32_t line = next_line(c);
    fail(c, 6, line, "invalid debug statement at line %u near '%s'", line, text);
    return nullptr;
  }
  if (!deeper(c, 1)) {
    parse_depth -= 1;
    return nullptr;
  }
  skip(c);
  jass_token_t *t = row->parse(c);
  if (t) t->flags |= TOKEN_DEBUG;
  parse_depth -= 1;
  return t;
}

const jass_keyword_t function_keywords[9] = {{"set", p_set},       {"call", p_call},     {"local", p_local},
                                             {"if", p_if},         {"loop", p_loop},     {"return", p_return},
                                             {"exitwhen", p_exitwhen}, {"debug", p_debug}, {nullptr, nullptr}};

// ---------------------------------------------------------------------------
// Declarations

static jass_token_t *function_header(jass_parser_t *c, uint32_t flags) {
  jass_token_t *t = new_token(c, FUNCTION);
  if (!t) return nullptr;
  t->flags |= flags;
  t->text = read_name(c, 8);
  if (parse_failed) return t;
  if (eat(c, JW_TAKES)) {
    if (!eat(c, JW_NOTHING)) {
      jass_token_t **slot = &t->args;
      do {
        jass_token_t *param = new_token(c, VARDECL);
        if (!param) break;
        *slot = param;
        slot = &param->next;
        param->text = ident(c);
        param->text2 = read_name(c, 7);
      } while (!parse_failed && eat(c, JW_COMMA));
    }
  }
  if (!parse_failed && eat(c, JW_RETURNS)) t->text2 = ident(c);
  return t;
}

static jass_token_t *function_with_body(jass_parser_t *c, uint32_t flags) {
  jass_token_t *t = function_header(c, flags);
  if (!t) return nullptr;
  if (parse_sink) {
    // The header first, then each statement of the body on its own.
    if (!parse_failed) parse_sink->declaration(parse_sink->user, t);
    while (!parse_failed && !eat(c, JW_ENDFUNCTION)) {
      jass_token_t *statement = nullptr;
      body_list one = {&statement, nullptr};
      jass_arena_mark mark = jass_arena_mark_of(parse_arena);
      parse_body(c, &one);
      if (!parse_failed && statement) parse_sink->statements(parse_sink->user, statement);
      jass_arena_release(parse_arena, mark);
    }
    if (!parse_failed) parse_sink->end(parse_sink->user, t);
    return t;
  }
  body_list body = {&t->body, nullptr};
  while (!parse_failed && !eat(c, JW_ENDFUNCTION)) parse_body(c, &body);
  return t;
}

static jass_token_t *top_function(jass_parser_t *c) { return function_with_body(c, 0); }
static jass_token_t *top_native(jass_parser_t *c) { return function_header(c, TOKEN_NATIVE); }

static jass_token_t *top_constant(jass_parser_t *c) {
  if (eat(c, JW_NATIVE)) return function_header(c, TOKEN_NATIVE | TOKEN_CONSTANT);
  if (eat(c, JW_FUNCTION)) return function_with_body(c, TOKEN_CONSTANT);
  uint32_t line = next_line(c);
  fail(c, 5, line, "expected native or function after constant at line %u", line);
  return nullptr;
}

static jass_token_t *top_type(jass_parser_t *c) {
  jass_token_t *t = new_token(c, TYPEDEF);
  if (!t) return nullptr;
  t->text = ident(c);
  if (!eat(c, JW_EXTENDS)) {
    uint32_t line = next_line(c);
    fail(c, 4, line, "EXTENDS expected at line %u", line);
    return t;
  }
  t->text2 = ident(c);
  return t;
}

static jass_token_t *top_globals(jass_parser_t *c) {
  jass_token_t *head = nullptr;
  body_list list = {&head, nullptr};
  while (!parse_failed && !eat(c, JW_ENDGLOBALS)) {
    jass_arena_mark mark = parse_sink ? jass_arena_mark_of(parse_arena) : jass_arena_mark{};
    jass_token_t *g = new_token(c, GLOBAL);
    if (!g) break;
    if (!parse_sink) append(&list, g);
    if (eat(c, JW_CONSTANT)) g->flags |= TOKEN_CONSTANT;
    g->text = ident(c);
    if (eat(c, JW_ARRAY)) g->flags |= TOKEN_ARRAY;
    g->text2 = read_name(c, 7);
    if (parse_failed) break;
    if (!g->text || !g->text2) {
      uint32_t line = next_line(c);
      fail(c, 7, line, "variable expected at line %u", line);
      break;
    }
    if (eat(c, JW_ASSIGN)) g->value = expression_list(c);
    if (parse_sink) {
      // Each global on its own: a block may hold many.
      if (!parse_failed) parse_sink->declaration(parse_sink->user, g);
      jass_arena_release(parse_arena, mark);
    }
  }
  return head;
}

static const jass_keyword_t top_keywords[] = {{"globals", top_globals}, {"function", top_function},
                                              {"type", top_type},       {"native", top_native},
                                              {"constant", top_constant}, {nullptr, nullptr}};

static keyword_index top_index;
static const jass_keyword_t *top_word(uint8_t word) { return keyword_row(&top_index, top_keywords, word); }

// The top level, building the list of declarations or, with a sink, handing
// each over and releasing it.
static jass_token_t *parse_text(jass_parser_t *cursor) {
  memset(&jass_parse_error, 0, sizeof(jass_parse_error));
  if (!cursor || !cursor->cur) return nullptr;
  jass_parser_t *saved_current = parser_current;
  parser_current = cursor;
  jass_lex_reset();
  jass_lex_caching_set(1);
  parse_failed = 0;
  parse_depth = 0;
  jass_token_t *head = nullptr;
  body_list list = {&head, nullptr};
  while (!parse_failed) {
    const jass_lexeme *l = next(cursor);
    const char *text = l->text;
    if (!*text) break;
    const jass_keyword_t *row = top_word(l->word);
    if (!row) {
      uint32_t line = next_line(cursor);
      fail(cursor, 0, line, "unknown keyword at line %u near '%s'", line, text);
      break;
    }
    skip(cursor);
    if (!parse_sink) {
      append(&list, row->parse(cursor));
      continue;
    }
    // Functions and globals hand themselves over; types and natives here.
    jass_arena_mark mark = jass_arena_mark_of(parse_arena);
    jass_token_t *t = row->parse(cursor);
    if (!parse_failed && t && (t->kind == TYPEDEF || (t->kind == FUNCTION && (t->flags & TOKEN_NATIVE))))
      parse_sink->declaration(parse_sink->user, t);
    jass_arena_release(parse_arena, mark);
  }
  parser_current = saved_current;
  jass_lex_caching_set(0);
  jass_lexed.here = nullptr;  // what the parse lexed is not the host's
  if (parse_failed) {
    parse_failed = 0;
    JASS_FreeTokens(head);
    cursor->error = 1;
    fputs("Parser Error\n", stderr);
    return nullptr;
  }
  return head;
}

jass_token_t *JASS_ParseTokens(jass_parser_t *cursor) {
  const jass_parse_sink *saved = parse_sink;
  parse_sink = nullptr;
  jass_token_t *head = parse_text(cursor);
  parse_sink = saved;
  return head;
}

int jass_parse_stream(jass_parser_t *cursor, const jass_parse_sink *sink) {
  if (!parse_arena || !sink) return 0;
  parse_sink = sink;
  parse_text(cursor);
  parse_sink = nullptr;
  return cursor && !cursor->error;
}

// Iterative, so lists of any length and long else chains free without deep
// recursion: children are spliced onto the work list.
void JASS_FreeTokens(jass_token_t *list) {
  if (parse_arena) return;  // an arena's: they go with it
  if (list) jass_forget_call_sites();
  jass_token_t *work = list;
  while (work) {
    jass_token_t *t = work;
    work = t->next;
    jass_token_t *children[6] = {t->value, t->body, t->args, t->condition, t->else_, t->index};
    for (jass_token_t *child : children) {
      if (!child) continue;
      jass_token_t *tail = child;
      while (tail->next) tail = tail->next;
      tail->next = work;
      work = child;
    }
    free(t->text);
    free(t->text2);
    jass_free(t);
  }
}

int jass_find_integer_call_constant(const char *text, uint32_t length, const char *name, const char *function,
                                    int32_t *out) {
  if (!text || !name || !function || !out) return 0;
  if (length > UINT32_MAX - 4) return 0;
  auto *copy = (char *)malloc((size_t)length + 4);
  if (!copy) return 0;
  memcpy(copy, text, length);
  memset(copy + length, 0, 4);
  jass_cleansource(copy);
  jass_parser_t cursor;
  jass_parser_open(&cursor, copy);
  jass_token_t *tokens = JASS_ParseTokens(&cursor);
  int result = 0;
  for (jass_token_t *t = tokens; t; t = t->next) {
    if (t->kind != GLOBAL || !(t->flags & TOKEN_CONSTANT) || !t->text2 || strcmp(t->text2, name) != 0) continue;
    jass_token_t *v = t->value;
    if (!v || v->kind != CALL || !v->text || strcmp(v->text, function) != 0) continue;
    jass_token_t *arg = v->args;
    if (!arg || arg->next || arg->kind != INTEGER || !arg->text) continue;
    const char *literal = arg->text;
    char *end = nullptr;
    errno = 0;
    long long value = literal[0] == '$' ? strtoll(literal + 1, &end, 16) : strtoll(literal, &end, 0);
    if (literal[0] == '$' && !literal[1]) break;
    if (errno == 0 && end && *end == 0 && value >= INT32_MIN && value <= INT32_MAX) {
      *out = (int32_t)value;
      result = 1;
    }
    break;
  }
  JASS_FreeTokens(tokens);
  free(copy);
  return result;
}
