// Shared declarations of the runtime's own files. Everything here is hidden:
// only the names of jass.h leave the library.
#pragma once

#define JASS_BUILDING 1
#include "jass.h"

#include <locale.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#define JASS_INTERNAL __attribute__((visibility("hidden")))


// The library-wide host record.
extern JASS_INTERNAL jass_host_t jass_host;

// Base type indexes of jass_types.
enum { JT_INTEGER = 0, JT_REAL = 1, JT_STRING = 2, JT_BOOLEAN = 3, JT_CODE = 4, JT_HANDLE = 5, JT_CFUNCTION = 6 };

// Numbers and characters in the C locale, whatever the host's locale is.
static inline int jass_isspace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static constexpr inline int jass_isdigit(unsigned char c) { return c >= '0' && c <= '9'; }
static inline int jass_isxdigit(unsigned char c) {
  return jass_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
static constexpr inline int jass_isalpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
JASS_INTERNAL double jass_strtod(const char *text, char **end);
JASS_INTERNAL locale_t jass_c_locale(void);  // (locale_t)0 when none could be made
JASS_INTERNAL int jass_read_integer(const char *text, int32_t *out);  // "$" hex or base 0; 1 when read whole
JASS_INTERNAL uint32_t jass_name_hash(const char *name);
// A parser name of `length` bytes of text, NUL added: from the arena set
// (see below), else the system allocator; NULL without memory.
JASS_INTERNAL char *jass_strndup(const char *text, uint32_t length);
// While on (a parse into an arena), equal parser names are one copy: on for
// a text of `expect` bytes, off for 0. Turning it on or off forgets the
// names it knows.
JASS_INTERNAL void jass_parse_intern(uint32_t expect);
// Equal texts, the first characters compared in place (neither may be NULL).
static inline int jass_streq(const char *a, const char *b) {
  return a[0] == b[0] && (a[0] == 0 || __builtin_strcmp(a + 1, b + 1) == 0);
}
// An arena (jdo_arena): zero-filled pieces given back all at once or back
// to a mark. Zero-initialised; `limit` (0 for none) bounds the bytes its
// chunks hold, and `refused` tells that a piece was refused by it;
// `expect` (0 for unknown) is about what it will hold, for its first chunk.
struct jass_arena_chunk {
  jass_arena_chunk *next;  // older chunks
  uint32_t used, size;
  uint32_t first;  // where its first piece went: past the head, or at a huge page's start
};
struct jass_arena {
  jass_arena_chunk *chunks;
  jass_arena_chunk *spare;
  uint64_t bytes;
  uint64_t limit;
  uint64_t expect;
  uint8_t refused;
  uint8_t lent;  // a block was lent from it (jass_arena_lend)
};
struct jass_arena_mark {
  jass_arena_chunk *chunk;
  uint32_t used;
};
JASS_INTERNAL void *jass_arena_alloc(jass_arena *arena, uint32_t size);  // NULL without memory or room
// The same, with no call while the newest chunk has room (a parse takes a
// piece for every token and text).
static inline void *jass_arena_take(jass_arena *arena, uint32_t size) {
  jass_arena_chunk *c = arena->chunks;
  uint32_t rounded = (size + 7u) & ~7u;
  if (!c || rounded < size || c->size - c->used < rounded) return jass_arena_alloc(arena, size);
  void *p = (char *)c + c->used;
  c->used += rounded;
  return p;
}
JASS_INTERNAL jass_arena_mark jass_arena_mark_of(const jass_arena *arena);
JASS_INTERNAL void jass_arena_release(jass_arena *arena, jass_arena_mark mark);
JASS_INTERNAL void jass_arena_free(jass_arena *arena);
// Once nothing more will be put in it: the rest of the chunk taken for what
// was expected is no longer counted against the bound (nor handed out).
JASS_INTERNAL void jass_arena_settle(jass_arena *arena);
// A zero-filled block from the room the chunk taken for what was expected
// has left, or NULL when that room is smaller: its pages are laid already
// (huge pages). It goes with the arena and is not counted against its bound.
JASS_INTERNAL void *jass_arena_lend(jass_arena *arena, uint32_t size);
// Faults in the whole pages of a block in one call: a table that is read
// before it is written otherwise costs two faults a page.
JASS_INTERNAL void jass_pages_ready(void *block, size_t size);
// While an arena is set, the parser's tokens and their texts come from it
// (and never leave it: JASS_FreeTokens leaves them alone); NULL sets none.
JASS_INTERNAL void jass_parse_arena(jass_arena *arena);
JASS_INTERNAL void *jass_parse_alloc(uint32_t size);  // NULL when no arena is set
JASS_INTERNAL int jass_parse_arena_set(void);
// A parse that hands what it reads over as it goes instead of building the
// list, into the arena set: each declaration once whole (a function once its
// header is, then its body's statements one by one and `end` when it is
// done), released when its handler returns. Nothing is handed over past a
// syntax error; 1 when the text parsed.
struct jass_parse_sink {
  void *user;
  void (*declaration)(void *user, jass_token_t *declaration);
  void (*statements)(void *user, jass_token_t *statements);
  void (*end)(void *user, jass_token_t *function);
};
JASS_INTERNAL int jass_parse_stream(jass_parser_t *cursor, const jass_parse_sink *sink);
JASS_INTERNAL uint32_t jass_strlen32(const char *text);

// State and errors.
JASS_INTERNAL jass_state_t *jass_root(jass_state_t *state);
JASS_INTERNAL void jass_record_error(jass_state_t *state, const char *text);
JASS_INTERNAL void jass_rterrorf(jass_state_t *state, const char *format, ...) __attribute__((format(printf, 2, 3)));
JASS_INTERNAL void jass_missingcall(jass_state_t *state, const char *kind, const char *name);
JASS_INTERNAL int jass_protected_run(jass_state_t *state, void (*body)(jass_state_t *, void *), void *arg,
                                     uint32_t keep);
// What a runtime error's jump would skip over and must give back first
// (flat code's string registers): each holder is made under the jump point
// an error would reach then, and innermost last; an error gives back, in
// order, every holder of the point it jumps to.
struct jass_unwinder {
  jass_unwinder *prev;
  const void *landing;
  void (*release)(jass_unwinder *self);
};
extern JASS_INTERNAL jass_unwinder *jass_unwinders;
// The jump point a runtime error raised now would reach; NULL when none.
static inline const void *jass_error_landing(jass_state_t *root) {
  if (root->running && root->running->protected_) return &root->running->jump;
  return root->protected_ ? &root->jump : nullptr;
}
// jass_call under a protection of its own wherever it is made from (inside a
// script thread or a protected call): its runtime errors end only itself.
JASS_INTERNAL int jass_isolated_call(jass_state_t *state, int n);
// The same for a body of the runtime's own, run as jass_protected_run runs
// it (`keep`: the count an error drops the stack to); false when it failed.
JASS_INTERNAL int jass_isolated_run(jass_state_t *state, void (*body)(jass_state_t *, void *), void *arg,
                                    uint32_t keep);
// The machine-stack guard of an outermost run (protected calls set it, and
// so does the outermost thread resume).
JASS_INTERNAL void jass_guard_enter(char **saved);
JASS_INTERNAL void jass_guard_leave(char *saved);
JASS_INTERNAL void jass_stack_exceeded(jass_state_t *state);
extern JASS_INTERNAL char *jass_guard_limit;  // lowest stack address the running call may reach
static inline void jass_stack_guard(jass_state_t *state) {
  if (jass_guard_limit && (char *)__builtin_frame_address(0) < jass_guard_limit) jass_stack_exceeded(state);
}
JASS_INTERNAL void jass_work_exceeded(jass_state_t *state);
static inline void jass_work(jass_state_t *state, uint64_t units) {
  jass_state_t *root = state->root ? state->root : state;
  root->work += units;
  if (root->work > JASS_WORK_LIMIT) jass_work_exceeded(state);
}
JASS_INTERNAL jass_var_t *jass_findglobal(jass_state_t *state, const char *name);
JASS_INTERNAL jass_function_t *jass_findfunction(jass_state_t *state, const char *name);
JASS_INTERNAL const char *jass_errorfunctionname(jass_state_t *state);
JASS_INTERNAL void jass_freethread(jass_coroutine_t *thread);
JASS_INTERNAL void jass_dropthreadstate(jass_coroutine_t *thread);  // all but the record; its state becomes NULL

// Lexer pieces the parser shares. A token text holds at most this many
// characters (longer ones are cut).
#define JASS_TOKEN_MAX 16383
JASS_INTERNAL uint32_t parser_line_at(const char *start, const char *position);
JASS_INTERNAL uint32_t parser_next_line(jass_parser_t *cursor);
JASS_INTERNAL void jass_lex_reset(void);
extern JASS_INTERNAL int jass_lex_caching;
JASS_INTERNAL void jass_lex_caching_set(int on);  // a parse starts (1) or ends (0) lexing its tokens once
JASS_INTERNAL void jass_strip_comments(char *text);
JASS_INTERNAL void jass_strip_bom(char *text);
// A literal's escapes undone in place (as removeDoubleBackslashes does): the
// length of the text left.
JASS_INTERNAL uint32_t jass_unescape(char *text);
extern JASS_INTERNAL const char *const jass_punctuation;
// A cursor at the start of a cleaned text, reading the language's punctuation.
JASS_INTERNAL void jass_parser_open(jass_parser_t *cursor, const char *text);
// The reserved words, in the order of their jass_word (the lexer builds its
// table of them when it is compiled).
inline constexpr const char *jass_reserved[38] = {
    "and",   "array",    "boolean",  "call",   "code",    "constant", "debug",  "else",    "elseif", "endfunction",
    "endglobals", "endif", "endloop", "exitwhen", "extends", "false",   "function", "globals", "handle", "if",
    "integer", "local",  "loop",     "native", "not",     "nothing",  "null",   "or",      "real",   "return",
    "returns", "set",    "string",   "takes",  "then",    "true",     "type",   nullptr};

// The token at a parse's cursor, lexed once and classified once: the words
// and signs the parser tests by number instead of by text.
enum jass_word : uint8_t {
  JW_NONE,
  // Reserved words (refused as declared names).
  JW_AND, JW_ARRAY, JW_BOOLEAN, JW_CALL, JW_CODE, JW_CONSTANT, JW_DEBUG, JW_ELSE, JW_ELSEIF, JW_ENDFUNCTION,
  JW_ENDGLOBALS, JW_ENDIF, JW_ENDLOOP, JW_EXITWHEN, JW_EXTENDS, JW_FALSE, JW_FUNCTION, JW_GLOBALS, JW_HANDLE,
  JW_IF, JW_INTEGER, JW_LOCAL, JW_LOOP, JW_NATIVE, JW_NOT, JW_NOTHING, JW_NULL, JW_OR, JW_REAL, JW_RETURN,
  JW_RETURNS, JW_SET, JW_STRING, JW_TAKES, JW_THEN, JW_TRUE, JW_TYPE,
  // Signs.
  JW_LPAREN, JW_RPAREN, JW_LBRACKET, JW_RBRACKET, JW_COMMA, JW_ASSIGN, JW_PLUS, JW_MINUS, JW_STAR, JW_SLASH,
  JW_EQ, JW_NE, JW_LT, JW_GT, JW_LE, JW_GE,
  JW_COUNT
};
enum : uint8_t {
  JLX_NAME = 1,      // a letter or "_", then letters, digits and "_"
  JLX_IDENT = 2,     // what is_identifier accepts
  JLX_RESERVED = 4,  // one of jass_reserved
};
struct jass_lexeme {
  const char *text;  // NUL-terminated, valid until the next token is lexed
  uint32_t length;
  uint8_t word;   // jass_word
  uint8_t flags;  // JLX_*
};
// The token lexed last while a parse is in progress: where the cursor stood
// before it (NULL outside a parse), where it ends, its line (0 until asked).
struct jass_lexed_t {
  const char *here;
  const char *to;
  uint32_t line;
  jass_lexeme token;
};
extern JASS_INTERNAL jass_lexed_t jass_lexed;
// Lexes the token at the cursor without moving it; its line.
JASS_INTERNAL void jass_lex_ahead(jass_parser_t *cursor);
JASS_INTERNAL uint32_t jass_lex_count_line(jass_parser_t *cursor);
// The token at the cursor, and the same token consumed.
static inline const jass_lexeme *jass_lex_next(jass_parser_t *cursor) {
  if (cursor->cur != jass_lexed.here) jass_lex_ahead(cursor);
  return &jass_lexed.token;
}
static inline void jass_lex_skip(jass_parser_t *cursor) {
  if (cursor->cur != jass_lexed.here) jass_lex_ahead(cursor);
  cursor->cur = jass_lexed.to;
}
// The line of the token at the cursor: parser_next_line, counted once a token.
static inline uint32_t jass_lex_line(jass_parser_t *cursor) {
  if (cursor->cur != jass_lexed.here) jass_lex_ahead(cursor);
  return jass_lexed.line ? jass_lexed.line : jass_lex_count_line(cursor);
}

// Values.
JASS_INTERNAL jass_type_t *find_type(jass_state_t *state, const char *name);
JASS_INTERNAL int jass_basetype(const jass_type_t *type);  // index into jass_types, 5 for untyped
JASS_INTERNAL void jass_setnull(jass_value_t *value);
JASS_INTERNAL void jass_copy(jass_state_t *state, jass_value_t *dst, const jass_value_t *src);
// jass_copy into an element's value, a number or boolean kept in its record.
JASS_INTERNAL void jass_copyelement(jass_state_t *state, jass_element_t *dst, const jass_value_t *src);
JASS_INTERNAL int jass_samevalue(const jass_value_t *a, const jass_value_t *b);
// A copy from a temporary that is released right after: its block moves over
// when no conversion is needed.
JASS_INTERNAL void jass_take(jass_state_t *state, jass_value_t *dst, jass_value_t *src);
JASS_INTERNAL int jass_truth(const jass_value_t *value);
JASS_INTERNAL float jass_numbervalue(const jass_value_t *value);
JASS_INTERNAL int var_eq(const jass_value_t *a, const jass_value_t *b);
JASS_INTERNAL int jass_is_value_handle(const char *type_name);  // handles carrying a 4-byte value
JASS_INTERNAL jass_value_t *jass_slot(jass_state_t *state, int index);  // NULL when outside the stack
JASS_INTERNAL jass_value_t *jass_pushslot(jass_state_t *state);        // a cleared new top, NULL on overflow
JASS_INTERNAL void jass_droptop(jass_state_t *state);                  // release and pop the top value
JASS_INTERNAL void jass_dropto(jass_state_t *state, uint32_t count);   // release down to a count
JASS_INTERNAL int jass_pushcopy(jass_state_t *state, const jass_value_t *value);  // whole value, lanes kept
// The zero of a type: 0, 0.0, false, "" or a typed null (handles, code).
JASS_INTERNAL int jass_pushzero(jass_state_t *state, jass_type_t *type);
JASS_INTERNAL void *jass_allocdata(jass_state_t *state, uint32_t size);
// The block of a string value's text, and its release: every string value's
// text comes from jass_allocstring (its block is not zero-filled).
// The block holds `size` bytes of text (its NUL included) after a header
// with the number of values holding it (1 when made) and the text's
// length, size - 1 until jass_setstringlength says less. A copy of a string
// holds the same block (jass_sharestring): a text held twice never changes,
// and a release frees the block with its last holder.
// (Defined below, inline: every road that makes or drops a string takes
// or gives a block, where a call for each costs about what the block does.)
static inline void *jass_allocstring(jass_state_t *state, uint32_t size);
static inline void jass_freestring(void *text);
// The bytes of text (its NUL included) a string's block surely holds: a
// string may grow in its block up to them.
static inline uint32_t jass_stringroom(const void *text);
// A string block of the `length` bytes of text, NUL added (no NUL among them).
JASS_INTERNAL void *jass_newstring(jass_state_t *state, const char *text, uint32_t length);
// A string value pushed from `length` bytes of text that hold no NUL.
JASS_INTERNAL int jass_pushtext(jass_state_t *state, const char *text, uint32_t length);
#define JASS_STRING_HEADER 8u
static inline uint32_t jass_stringlength(const void *text) {
  uint32_t length;
  __builtin_memcpy(&length, (const char *)text - 4, 4);
  return length;
}
static inline void jass_setstringlength(void *text, uint32_t length) {
  __builtin_memcpy((char *)text - 4, &length, 4);
}
static inline uint32_t *jass_stringholders(const void *text) { return (uint32_t *)((char *)text - 8); }
// A further holder of a string's block: the same text without a copy.
static inline void *jass_sharestring(void *text) {
  ++*jass_stringholders(text);
  return text;
}
// Whether a string's block may change in place: no other value holds it.
static inline bool jass_stringalone(const void *text) { return *jass_stringholders(text) == 1; }
// Blocks up to 4 KiB come in a few sizes, so a released one serves a later
// string of its size again (a string never grows in its block, so its
// length tells a size the block has at least). A few of each are kept while
// a call runs, like the number blocks below; more of the small ones, which a
// recursion on strings holds one or more a level of and gives back together
// as it returns, to take them again in its next descent (kept apart, so
// that the usual few cost what they did).
#define JASS_STRING_CLASSES 16u
#define JASS_STRINGS_KEPT 8u
#define JASS_SMALL_STRING_CLASSES 4u  // blocks of up to 64 bytes
#define JASS_SMALL_STRINGS_MORE 120u
JASS_INTERNAL extern const uint32_t jass_string_sizes[JASS_STRING_CLASSES];
JASS_INTERNAL extern void *jass_string_blocks[JASS_STRING_CLASSES][JASS_STRINGS_KEPT];
JASS_INTERNAL extern uint32_t jass_string_counts[JASS_STRING_CLASSES];
JASS_INTERNAL extern void *jass_string_more[JASS_SMALL_STRING_CLASSES][JASS_SMALL_STRINGS_MORE];
JASS_INTERNAL extern uint32_t jass_string_more_counts[JASS_SMALL_STRING_CLASSES];
// The smallest size class holding `size` bytes; JASS_STRING_CLASSES past the last.
static inline uint32_t jass_string_class(uint32_t size) {
  if (size <= 64) return size <= 16 ? 0 : (size - 1) / 16;
  if (size > 4096) return JASS_STRING_CLASSES;
  // 96, 128, 192, 256, ...: two classes a power of two.
  uint32_t bits = 32 - (uint32_t)__builtin_clz(size - 1);  // 2^bits >= size > 2^(bits - 1)
  uint32_t index = 5 + 2 * (bits - 7);                       // the class of 2^bits
  return size <= 3u << (bits - 2) ? index - 1 : index;
}
static inline void *jass_allocstring(jass_state_t *, uint32_t size) {
  uint32_t whole = size + JASS_STRING_HEADER;
  uint32_t c = jass_string_class(whole);
  char *block;
  if (c == JASS_STRING_CLASSES)
    block = (char *)jass_alloc(whole);
  else if (jass_string_counts[c])
    block = (char *)jass_string_blocks[c][--jass_string_counts[c]];
  else if (c < JASS_SMALL_STRING_CLASSES && jass_string_more_counts[c])
    block = (char *)jass_string_more[c][--jass_string_more_counts[c]];
  else
    block = (char *)jass_alloc(jass_string_sizes[c]);
  if (!block) return nullptr;
  // The text fills the block; jass_setstringlength corrects a shorter one.
  uint32_t header[2] = {1, size ? size - 1 : 0};
  __builtin_memcpy(block, header, JASS_STRING_HEADER);
  return block + JASS_STRING_HEADER;
}
// Always in line: a release is a few instructions where the block goes back
// to its pool, and the loops that make most of them stay fast whatever else
// grows around them.
__attribute__((always_inline)) static inline void jass_freestring(void *text) {
  if (!text) return;
  if (--*jass_stringholders(text)) return;  // held by another value still
  char *block = (char *)text - JASS_STRING_HEADER;
  // A length only ever shrinks in its block, so its class is one the block
  // is at least as large as.
  uint32_t c = jass_string_class(jass_stringlength(text) + 1 + JASS_STRING_HEADER);
  if (c < JASS_STRING_CLASSES && jass_string_counts[c] < JASS_STRINGS_KEPT)
    jass_string_blocks[c][jass_string_counts[c]++] = block;
  else if (c < JASS_SMALL_STRING_CLASSES && jass_string_more_counts[c] < JASS_SMALL_STRINGS_MORE)
    jass_string_more[c][jass_string_more_counts[c]++] = block;
  else
    jass_free(block);
}
static inline uint32_t jass_stringroom(const void *text) {
  uint32_t length = jass_stringlength(text);
  uint32_t c = jass_string_class(length + 1 + JASS_STRING_HEADER);
  return c < JASS_STRING_CLASSES ? jass_string_sizes[c] - JASS_STRING_HEADER : length + 1;
}
// The length of a string value's text: a host block (with a record) is
// measured, a block of the runtime's own carries it.
static inline uint32_t jass_valuestringlength(const jass_value_t *v) {
  if (!v->data) return 0;
  return v->info ? (uint32_t)__builtin_strlen((const char *)v->data) : jass_stringlength(v->data);
}
// Whether two texts of known lengths hold the same bytes: the lengths
// first, then the block itself (a copy shares it), then the bytes, short
// ones without a call.
static inline bool jass_sametext(const char *a, uint32_t la, const char *b, uint32_t lb) {
  if (la != lb) return false;
  if (a == b) return true;
  if (la > 16) return __builtin_memcmp(a, b, la) == 0;
  for (uint32_t i = 0; i < la; i++)
    if (a[i] != b[i]) return false;
  return true;
}
// Two string values with text (data not NULL) equal by content.
static inline bool jass_samestring(const jass_value_t *a, const jass_value_t *b) {
  return jass_sametext((const char *)a->data, jass_valuestringlength(a), (const char *)b->data,
                       jass_valuestringlength(b));
}
JASS_INTERNAL void jass_release_small_blocks(void);  // hands the kept data blocks back to the host
// The kept 4-byte blocks of numbers and booleans, taken and given back
// inline on the call roads, where a call for each would cost more than the
// block.
#define JASS_SMALL_KEPT 256u
JASS_INTERNAL extern void *jass_small_blocks[JASS_SMALL_KEPT];
JASS_INTERNAL extern uint32_t jass_small_count;
// A number's or boolean's block holding `bits` (a boolean's byte, the rest zero).
static inline void *jass_smallblock(jass_state_t *state, uint32_t bits) {
  void *block = jass_small_count ? jass_small_blocks[--jass_small_count] : jass_allocdata(state, 4);
  if (block) __builtin_memcpy(block, &bits, 4);
  return block;
}
// An element's number or boolean lives in its own record (`bits`), its
// value's data pointing there, so filling an array makes no block an
// element, and freeing it frees none. Such data is recognised by its
// address, just before the value: it is never freed, and it never leaves its
// value (whatever moves data out of a value gives it a block of its own
// first, jass_ownbits). Only a value inside an element can hold it, and
// only while it has no lanes, elements or handle record: such a value is a
// plain number or boolean of its type.
static inline bool jass_inlinebits(const jass_value_t *v) {
  return (uintptr_t)v->data ==
         (uintptr_t)v - offsetof(jass_element_t, value) + offsetof(jass_element_t, bits);
}
// The element's own place for its value's number or boolean.
static inline void *jass_elementbits(jass_element_t *e) { return &e->bits; }
// A number or boolean argument that flat code places for a native lives in
// its own stack slot, in the 4 bytes the layout leaves unused between
// `array` and `locals`, so a call takes no block for it and gives none
// back. It is held as an element's bits are: never freed, never leaving its
// slot, and only by a plain number or boolean.
#define JASS_SLOT_BITS 28u
static_assert(offsetof(jass_value_t, array) < JASS_SLOT_BITS &&
                  JASS_SLOT_BITS + 4 <= offsetof(jass_value_t, locals),
              "a slot's bits lie in the gap before its call fields");
static inline void *jass_slotbits(jass_value_t *v) { return (char *)v + JASS_SLOT_BITS; }
// Whether a value's data is bits held in its element's record or in its
// slot (what a release or a move must leave where it is): the two places
// lie 4 bytes before the value and 28 into it, one test for both.
static inline bool jass_heldbits(const jass_value_t *v) {
  uintptr_t at = (uintptr_t)v->data - (uintptr_t)v + (offsetof(jass_element_t, value) - offsetof(jass_element_t, bits));
  static_assert(offsetof(jass_element_t, value) - offsetof(jass_element_t, bits) == 4 && JASS_SLOT_BITS + 4 == 32,
                "the element's bits at 0, the slot's at 32");
  return (at & ~(uintptr_t)32) == 0;
}
// Before a value's data moves to another value: bits held in its element's
// record or its slot are put in a block of their own (false when memory ran
// out: the value is then null).
JASS_INTERNAL bool jass_givebits(jass_state_t *state, jass_value_t *v);
static inline bool jass_ownbits(jass_state_t *state, jass_value_t *v) {
  return !v->data || !jass_heldbits(v) || jass_givebits(state, v);
}
// The release of a value known to be plain (no handle record, lanes,
// elements or locals), for a caller that has told that already.
static inline void jass_releaseplain(jass_value_t *v) {
  if (!v->data) return;
  const jass_type_t *t = v->type;
  if (t == &jass_types[JT_INTEGER] || t == &jass_types[JT_REAL] || t == &jass_types[JT_BOOLEAN]) {
    if (jass_heldbits(v)) {
      v->data = nullptr;  // its bits stay where they are
      return;
    }
    if (jass_small_count < JASS_SMALL_KEPT) {
      jass_small_blocks[jass_small_count++] = v->data;
      v->data = nullptr;
      return;
    }
  }
  jass_setnull(v);
}
// jass_setnull, with a plain number or boolean and an empty value released
// in place.
static inline void jass_release(jass_value_t *v) {
  if (!v->info && !v->lanes && !v->elements && !v->locals) {
    jass_releaseplain(v);
    return;
  }
  jass_setnull(v);
}
JASS_INTERNAL jass_element_t *jass_findelement(jass_state_t *state, jass_value_t *array, int32_t index);
// Array variables index their elements once they have more than a few, so
// filling and reading large arrays stays linear; the list itself keeps its
// order (most recently created first). A script's array (array flag
// JASS_ARRAY_INDEXED) finds an element by its index in two steps, through a
// directory of leaves of neighbouring indexes: a read of an index never set
// walks nothing, however the array was filled. The return bug's buckets
// (JASS_ARRAY_KEYED) hold handle ids of any value, sparse in every range,
// and keep an open-addressed table.
static const uint8_t JASS_ARRAY_INDEXED = 1;
static const uint8_t JASS_ARRAY_KEYED = 2;
static const uint32_t JASS_LEAF_BITS = 4;
static const uint32_t JASS_LEAF_SIZE = 1u << JASS_LEAF_BITS;  // indexes a leaf holds
// Once a leaf holds a few elements it takes one block for the records of
// all its indexes, each at its index, so neighbouring elements lie side by
// side and a filled array costs an allocation per leaf, not per element; a
// sparse one keeps a small block per element. A new leaf of an array whose
// leaves hold that many on average takes its block at once. Records a copy
// or a saved game made lie elsewhere too; `at` finds every kind.
static const uint32_t JASS_LEAF_SHARED_AFTER = 4;  // elements of a leaf in blocks of their own
struct jass_element_leaf_s {
  jass_element_t *at[JASS_LEAF_SIZE];  // the element of each index, NULL where none is set
  uint32_t count;                      // elements `at` holds
};
// An indexed array of numbers or booleans, every element of it a plain one
// of the array's type, keeps them packed once it has its table: 4 bytes an
// element in its leaf's pack and no record, list or block at all, so a
// filled array takes about what a plain array of numbers would. Flat and
// prepared code read and store packed elements in place; whatever else asks
// for an element's record (another type stored, a save, a copy, lanes, the
// tree evaluator) first makes every record and the list in the order the
// elements were made (jass_unpack), and the array keeps its records.
static const uint32_t JASS_PACKED = 1;
static const uint32_t JASS_UNPACKED = 2;
// A packed leaf: the number or boolean of each of its indexes, and when each
// element was made, so the list of records can be made in its order when
// something asks for it.
struct jass_element_pack_s {
  uint32_t bits[JASS_LEAF_SIZE];   // as a record's `bits`: a boolean's byte, the rest zero; zero where not set
  uint32_t order[JASS_LEAF_SIZE];  // elements of the array made before this one
  uint32_t set;                    // bit k: index k holds an element
};
// A directory entry: a leaf and its block of records. A record in use in the
// block is found there without a look at the leaf (one line of memory an
// element, as in a plain array). A leaf that took its block with its first
// element has no `leaf` at all: every element of it lies in the block.
struct jass_element_dir_s {
  jass_element_leaf_s *leaf;  // NULL when the block holds every element of these indexes
  // NULL or JASS_LEAF_SIZE records: made[i] in use only while its index is
  // its own (-1 while it is not), and then leaf->at[i] points at it.
  jass_element_t *made;
  jass_element_pack_s *pack;  // a packed table's: NULL where no index is set
};
struct jass_element_index_s {
  uint32_t capacity;  // slots (keyed) or directory entries (indexed), a power of two
  uint32_t count;
  uint32_t seed;      // keyed: chosen per table, so a script cannot pick indexes that share a run
  uint32_t inuse;     // indexed: directory entries with a leaf or a block
  uint32_t listed;    // indexed: elements of the list; `count` equal to it when the table holds every one
  uint32_t packed;    // indexed: JASS_PACKED while the elements lie packed, JASS_UNPACKED once they never will
  uint32_t small;     // indexed: packed before its list would have taken a table (JASS_PACK_SMALL_AFTER)
  uint32_t packedas;  // indexed: while packed, the array's type (JT_*) + 1, else 0
  union {
    jass_element_t *slots[1];
    jass_element_dir_s leaves[1];  // leaf i: indexes i * JASS_LEAF_SIZE onwards
  };
};

static const uint32_t JASS_INDEX_AFTER = 16;  // elements searched in the list before it is indexed
// A short list of plain numbers or booleans packs as soon as it holds this
// many, long before a search would index it: reading it then walks nothing.
// It stays shorter than a search that costs work (JASS_INDEX_AFTER), so
// every search of it is as free as the list's own, and whatever asks for
// its records gets the list alone again, with no table, as it would have
// been (the work charged and the element made where they were).
static const uint32_t JASS_PACK_SMALL_AFTER = 4;
// A short list of strings, which never packs, takes a table of its own
// (`small` set so) at the same length, kept on the same terms: every
// search of it stays free, and before the list would reach a search that
// costs work, it is the list alone again, as it would have been.
static const uint32_t JASS_SMALL_TEXT = 2;
// Elements and table slots searches walked past without charging work for
// them (a longer search of the list is charged by its length): what a
// script could make the runtime do for free (tests read it).
extern JASS_INTERNAL uint64_t jass_element_steps;
// Set once any element has held a value per player (lanes): flat code,
// which carries no lanes, then reads no elements.
extern JASS_INTERNAL uint8_t jass_element_lanes;

// Indexes are homed in runs of eight, so walking an array in order still
// walks the table mostly in order, and the runs are scattered by a mix of
// the table's own seed: a filled array forms no long cluster that a search
// for a missing index would have to walk, and a script cannot aim indexes
// at one either (the walk is not charged as work).
static inline uint32_t jass_index_home(const jass_element_index_s *table, int32_t index) {
  uint32_t key = (uint32_t)index;
  uint32_t run = (key >> 3) ^ table->seed;
  run *= 0x9e3779b1u;
  run ^= run >> 15;
  run *= 0x85ebca77u;
  run ^= run >> 13;
  return ((run << 3) | (key & 7)) & (table->capacity - 1);
}

// The element of an index in an indexed array's table (no walk: a negative
// index lies past every directory).
static inline jass_element_t *jass_indexed_element(const jass_element_index_s *table, int32_t index) {
  uint32_t leaf = (uint32_t)index >> JASS_LEAF_BITS, k = (uint32_t)index & (JASS_LEAF_SIZE - 1);
  if (leaf >= table->capacity) return nullptr;
  const jass_element_dir_s *d = &table->leaves[leaf];
  if (d->made && d->made[k].index == index) return &d->made[k];
  return d->leaf ? d->leaf->at[k] : nullptr;
}

static inline jass_element_t *jass_keyed_element(const jass_element_index_s *table, int32_t index) {
  for (uint32_t i = jass_index_home(table, index);; i = (i + 1) & (table->capacity - 1)) {
    jass_element_t *e = table->slots[i];
    if (!e || e->index == index) return e;
    jass_element_steps++;
  }
}

// jass_findelement where the search costs no work (the array is indexed, or
// the element lies among the first few): false, with nothing searched at a
// cost, where it would charge some.
static inline bool jass_peekelement(const jass_value_t *array, int32_t index, jass_element_t **found) {
  *found = nullptr;
  if (array->array && array->elementindex) {
    const jass_element_index_s *table = array->elementindex;
    if (table->packed == JASS_PACKED) return false;  // no record to give: the search unpacks it
    *found = array->array == JASS_ARRAY_KEYED ? jass_keyed_element(table, index) : jass_indexed_element(table, index);
    return true;
  }
  uint32_t scanned = 0;
  for (jass_element_t *e = array->elements; e; e = e->next, scanned++) {
    if (scanned >= JASS_INDEX_AFTER) return false;  // the search would be charged, and build the index
    if (e->index == index) {
      *found = e;
      return true;
    }
    jass_element_steps++;
  }
  return scanned < JASS_INDEX_AFTER;
}

// Whether an array's elements lie packed.
static inline bool jass_packed(const jass_value_t *array) {
  return array->array == JASS_ARRAY_INDEXED && array->elementindex && array->elementindex->packed == JASS_PACKED;
}
// An array variable's packed table, NULL where its elements do not lie
// packed: only an indexed table ever packs, and a variable's field is never
// a call's locals, so one test tells.
static inline jass_element_index_s *jass_packedtable(const jass_value_t *array) {
  jass_element_index_s *table = array->elementindex;
  return table && table->packed == JASS_PACKED ? table : nullptr;
}
// An array variable's packed table where its elements lie packed as numbers
// of `type` (JT_*), NULL otherwise: one test where flat code asks both. An
// array keeps the type it was packed as: whatever gives it another type
// drops its table first.
static inline jass_element_index_s *jass_packedas(const jass_value_t *array, uint32_t type) {
  jass_element_index_s *table = array->elementindex;
  return table && table->packedas == type + 1 ? table : nullptr;
}
// A directory grows to the power of two just past its highest leaf, so it
// never reaches past the indexes a script array holds: an index whose leaf
// lies in it is in range.
static_assert((JASS_ARRAY_SIZE & (JASS_ARRAY_SIZE - 1)) == 0 && JASS_ARRAY_SIZE % JASS_LEAF_SIZE == 0,
              "a directory's leaves end where the indexes do");
// Where a packed table holds an index's element; NULL where none is set.
static inline uint32_t *jass_packedbits(const jass_element_index_s *table, int32_t index) {
  uint32_t leaf = (uint32_t)index >> JASS_LEAF_BITS, k = (uint32_t)index & (JASS_LEAF_SIZE - 1);
  jass_element_pack_s *p = leaf < table->capacity ? table->leaves[leaf].pack : nullptr;
  return p && (p->set >> k & 1) ? &p->bits[k] : nullptr;
}
// A packed table's number at an index, its type's zero where none is set (a
// pack holds zero at every index not set, so no set bit is asked): false,
// with nothing read, for an index past the directory, which the caller
// tells apart from one out of range.
static inline bool jass_packedload(const jass_element_index_s *table, uint32_t index, uint32_t *bits) {
  uint32_t leaf = index >> JASS_LEAF_BITS;
  if (leaf >= table->capacity) return false;
  const jass_element_pack_s *p = table->leaves[leaf].pack;
  *bits = p ? p->bits[index & (JASS_LEAF_SIZE - 1)] : 0;
  return true;
}
// A packed array's element: false where none is set.
static inline bool jass_packedget(const jass_value_t *array, int32_t index, uint32_t *bits) {
  const uint32_t *at = jass_packedbits(array->elementindex, index);
  if (!at) return false;
  *bits = *at;
  return true;
}
// Stores a number or boolean of the array's own type (`bits` as a record
// holds them) as its element, made when there is none, packing the array
// first when it can be: false, with nothing done, where its elements do not
// lie packed (the caller then stores it as a record).
JASS_INTERNAL bool jass_packedset_slow(jass_value_t *array, int32_t index, uint32_t bits);
static inline bool jass_packedset(jass_value_t *array, int32_t index, uint32_t bits) {
  if (jass_element_index_s *table = jass_packedtable(array))
    if (uint32_t *at = jass_packedbits(table, index)) {
      *at = bits;
      return true;
    }
  return jass_packedset_slow(array, index, bits);
}
// Gives a packed array its records and list back, for good (nothing for
// any other value).
JASS_INTERNAL void jass_unpack_slow(jass_value_t *array);
static inline void jass_unpack(jass_value_t *array) {
  if (jass_packed(array)) jass_unpack_slow(array);
}
JASS_INTERNAL jass_element_t *jass_makeelement_slow(jass_state_t *state, jass_value_t *array, int32_t index);
// The element of an index, made when there is none: one already in its
// leaf's block of records is found without a call.
static inline jass_element_t *jass_makeelement(jass_state_t *state, jass_value_t *array, int32_t index) {
  const jass_element_index_s *table = array->elementindex;
  if (array->array == JASS_ARRAY_INDEXED && table && !array->data && (uint32_t)index < (uint32_t)JASS_ARRAY_SIZE &&
      ((uint32_t)index >> JASS_LEAF_BITS) < table->capacity) {
    jass_element_t *made = table->leaves[(uint32_t)index >> JASS_LEAF_BITS].made;
    if (made && made[(uint32_t)index & (JASS_LEAF_SIZE - 1)].index == index)
      return &made[(uint32_t)index & (JASS_LEAF_SIZE - 1)];
  }
  return jass_makeelement_slow(state, array, index);
}
JASS_INTERNAL void jass_removeelement(jass_value_t *array, jass_element_t *element);  // released and freed
// Drops an array's table; its elements stay in the list, each in a block
// of its own (the value may then give the list away).
JASS_INTERNAL void jass_forgetindex(jass_value_t *array);
JASS_INTERNAL void jass_freelocals(jass_var_t *locals);
extern JASS_INTERNAL uint32_t jass_locals_generation;  // changes whenever locals are freed
JASS_INTERNAL void jass_freecfunctions(jass_state_t *root);
JASS_INTERNAL jass_cfunction_t jass_cfunctionof(const jass_value_t *value);
JASS_INTERNAL void *jass_cfunction_block(jass_state_t *state, jass_cfunction_t fn);
JASS_INTERNAL jass_cfunction_t find_cfunction(const char *name);
// The host's row of a native's name, NULL for none; the index behind it
// goes with the host record (jass_sethost forgets it first) and with every
// closed state.
JASS_INTERNAL const jass_native_t *jass_findnative(const char *name);
JASS_INTERNAL void jass_forget_natives(void);
// The function of the natives table's end row: what a declared native no
// row names is bound to (NULL: it stays unbound).
JASS_INTERNAL jass_cfunction_t jass_native_fallback(void);
JASS_INTERNAL void jass_type_declared(void);  // types were freed (a state closed): find_type asks again
JASS_INTERNAL void jass_type_added(jass_type_t *type);  // a type was put at the head of a list
JASS_INTERNAL const jass_rawcode_swap_t *jass_findswap(const char *name);

// Lanes.
JASS_INTERNAL int jass_current_lane(void);
JASS_INTERNAL int jass_lane_live(int slot);
JASS_INTERNAL uint32_t jass_truthmask(jass_state_t *state, const jass_value_t *value);
JASS_INTERNAL void jass_collapse(jass_value_t *value);
JASS_INTERNAL void jass_poplane(jass_state_t *state, jass_value_t *target, int lane);
JASS_INTERNAL int jass_enterlane(int slot);
JASS_INTERNAL void jass_finishlanes(jass_state_t *state, uint32_t first, uint32_t target_slot);
JASS_INTERNAL void jass_pushlanes(jass_state_t *state, jass_value_t *target);
JASS_INTERNAL void jass_assign(jass_state_t *state, jass_value_t *dst, const jass_value_t *src, int shared);
JASS_INTERNAL void jass_assign_temporary(jass_state_t *state, jass_value_t *dst, jass_value_t *src, int shared);
JASS_INTERNAL int jass_callperplayer(jass_state_t *state, uint32_t function_slot, int n, const char *name);
JASS_INTERNAL void jass_runperplayerif(jass_state_t *state, jass_token_t *branch, uint32_t mask);
JASS_INTERNAL void jass_perplayerlimit(const char *subject, const char *text);
JASS_INTERNAL int jass_haslanes(jass_state_t *state, uint32_t first, uint32_t count);
extern JASS_INTERNAL const char *const jass_limit_any;
extern JASS_INTERNAL const char *const jass_limit_index;
extern JASS_INTERNAL const char *const jass_limit_return;
extern JASS_INTERNAL const char *const jass_limit_native;

// Prepared functions (jdo_prep, jdo_fast) are made anew when this changes.
extern JASS_INTERNAL uint32_t jass_prep_generation;
// A record for a local or parameter, and their release (kept for reuse
// while a call runs, like the data blocks).
JASS_INTERNAL jass_var_t *jass_newvar(void);
// A zero-filled frame of a script thread, and one given back (kept for the
// next until the kept blocks go back to the host).
JASS_INTERNAL jass_frame_t *jass_newframe(void);
JASS_INTERNAL void jass_freeframe(jass_frame_t *frame);
// A block for a copy of a state, holding what it last held (zero when new);
// jass_copystate fills it.
JASS_INTERNAL jass_state_t *jass_newstatecopy(void);
JASS_INTERNAL void jass_freestatecopy(jass_state_t *state);
JASS_INTERNAL void jass_release_state_copies(void);  // hands the kept state blocks back to the host
JASS_INTERNAL void jass_trim_state_copies(void);     // keeps as many as were taken since it was last called
// A zero-filled script thread record, and one given back; the host's
// blocks they come from go back once none of their records is in use, when
// the state copies are trimmed or released.
JASS_INTERNAL jass_coroutine_t *jass_newthread(void);
JASS_INTERNAL void jass_freethreadrecord(jass_coroutine_t *thread);
// `to` becomes a byte copy of `from` but for its stack, left as it is.
JASS_INTERNAL void jass_copystate(jass_state_t *to, const jass_state_t *from);

// Call sites remember what their name resolved to until anything that could
// change the answer happens (a declaration, a new host record, freed trees).
JASS_INTERNAL void jass_forget_call_sites(void);
// Set while a program's declarations run: the tree evaluator remembers no
// site of theirs.
extern JASS_INTERNAL bool jass_declaring;

// Evaluator.
JASS_INTERNAL int jass_dotoken(jass_state_t *state, jass_token_t *token);
JASS_INTERNAL int jass_evaltop(jass_state_t *state, jass_token_t *token);  // exactly one value: 1, else null pushed: 0
JASS_INTERNAL int jass_thread_yielded(jass_state_t *state);
// A declared variable, linked at the head of `list` when new (see jdo_eval).
JASS_INTERNAL jass_var_t *jass_makevar(jass_state_t *state, jass_token_t *token, jass_var_t **list);
// A zeroed record for a function or global: from the block of the program
// being loaded, else a block of its own; NULL without memory.
JASS_INTERNAL void *jass_decl_record(uint32_t size);
JASS_INTERNAL void jass_runprogram(jass_state_t *state, void *tokens);
JASS_INTERNAL int32_t jass_popinteger(jass_state_t *state);  // reads the top as integer and drops it
// An array index as given, once it lies inside the array: any other is the
// runtime error that names the array.
JASS_INTERNAL int32_t jass_boundedindex(jass_state_t *state, const char *array, int32_t index);
// An access of one dimension whose index, read once outside any player's
// lane, gave a value with lanes: the access run again in each player's lane,
// as the tree evaluator runs it then.
JASS_INTERNAL int jass_access_each_lane(jass_state_t *state, jass_token_t *token);
JASS_INTERNAL int jass_call_impl(jass_state_t *state, int n);
// The rest of a call once its function value and arguments are on the stack
// from `base` (a declared function, or a function by name with its rawcode
// swap): per player where an argument has lanes. Returns the values left.
JASS_INTERNAL int jass_finish_call(jass_state_t *state, jass_function_t *function, jass_cfunction_t fn,
                                   const jass_rawcode_swap_t *swap, uint32_t base, const char *name);
JASS_INTERNAL void jass_run_statement(jass_state_t *state, jass_token_t *t);
JASS_INTERNAL int jass_condition_true(jass_state_t *state, jass_token_t *condition);
JASS_INTERNAL void jass_report_global(const char *name, float old_value, const jass_value_t *value);
// Whether assignments to globals are reported: a host without GlobalChanged
// has nothing taken for them (the old value is read only for the report).
static inline bool jass_reports_globals(void) { return jass_host.GlobalChanged != nullptr; }
JASS_INTERNAL void jass_push_mask(jass_state_t *state, uint32_t mask);  // a boolean of a truth mask

// Script threads and triggers.
JASS_INTERNAL jass_frame_t *jass_innermost_call(jass_coroutine_t *thread);
JASS_INTERNAL int jass_queue_busy(void);  // a thread is being resumed or the queue walked
// Runs at once a trigger action that cannot wait, its thread never queued
// (loopvar: jass_loopindexglobal's answer); 0, with nothing done, where its
// queued thread must take it.
JASS_INTERNAL int jass_run_quiet_action(jass_state_t *state, const jass_context_t *context, jass_var_t *loopvar);
extern JASS_INTERNAL uint64_t jass_quiet_actions_run;  // so far (tests read it to see that road was taken)
// Called by a statement list the tree evaluator or prepared code runs when
// the running thread yielded in its statement `t`: unless the list is the
// thread's own, the wait would drop the rest of it, and is a runtime error.
JASS_INTERNAL void jass_misplaced_wait(jass_state_t *state, const jass_token_t *t);
JASS_INTERNAL void jass_popframe(jass_coroutine_t *thread);
JASS_INTERNAL int jass_boolexpr_native(jass_state_t *state, const char *name);
// A condition or boolean expression is being evaluated (and no thread it
// started is running): what it calls cannot wait.
JASS_INTERNAL int jass_in_condition(void);
// The state a thread is built on: a byte copy of the root with an empty
// stack and a cleared context; NULL when no block is left.
JASS_INTERNAL jass_state_t *jass_threadstate(jass_state_t *root, const jass_context_t *context = nullptr);
JASS_INTERNAL jass_var_t *jass_loopindexglobal(jass_state_t *root);  // bj_forLoopAIndex when it holds an integer

// Return bug.
JASS_INTERNAL int jass_doreturn(jass_state_t *state, jass_token_t *expression, jass_function_t *function);
// The return rules for the values a return's expression left from `base`.
JASS_INTERNAL int jass_finish_return(jass_state_t *state, uint32_t base, jass_function_t *function);
JASS_INTERNAL void jass_freereturnbug(jass_value_t *table);
// A handle the host destroyed: the table forgets it (only that very object).
JASS_INTERNAL void jass_forgetreturnbug(jass_state_t *state, const jass_value_t *handle);
