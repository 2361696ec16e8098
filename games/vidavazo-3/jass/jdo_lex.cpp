// Cleaning script text in place, the lexer the parser reads from, the small
// classifiers of token texts, the comma-field readers and line numbers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "jdo_internal.h"

#define TOKEN_BUFFER (JASS_TOKEN_MAX + 1)

const char *const jass_punctuation = ",;()[]+-/*=<>!";

void jass_parser_open(jass_parser_t *cursor, const char *text) {
  memset(cursor, 0, sizeof(*cursor));
  cursor->cur = text;
  cursor->start = text;
  cursor->punct = jass_punctuation;
}

const char *const keywords[8] = {"elseif", "else", "endif", "set", "endfunction", "local", "then", nullptr};

// Sixteen bytes more than a token needs: copies move sixteen bytes a step.
static char token_buffer[TOKEN_BUFFER + 16];
static char segment_buffer[TOKEN_BUFFER];
static char segment2_buffer[TOKEN_BUFFER];

// The token buffer remembers where its text was lexed from, so the parser's
// peek, eat and parse of one token lex it once.
static struct {
  const char *raw;   // where the cursor stood, blanks before the token included
  const char *first;  // its first character that is no blank (a stray byte-order mark may be)
  const char *from;
  const char *start;
  const char *punct;
  const char *to;
  uint8_t strip;
} token_owner;

// Membership in the punctuation set by table, rebuilt when the set changes
// (outside a parse, where the host's set may change in place between
// calls, it is compared with the set it was built from).
static const char *punct_for;
// The set the one-pass way lexes with: the built set while a parse lexes
// and the set holds no name character, otherwise an address no cursor's
// set has (a token then asks one pointer instead of the three).
static const char no_plain_set[1] = "";
static const char *plain_punct = no_plain_set;
static char punct_text[64];

// Only a parse in progress uses it: a host may lex texts that change in place.
int jass_lex_caching;
jass_lexed_t jass_lexed;

static struct {
  const char *start;
  const char *position;
  uint32_t line;
} line_cache;

// Where the lexer's own count of lines stands: the end of the token it
// lexed last in a parse, and the line there. A token lexed from there has
// its line counted as its blanks are skipped.
static struct {
  const char *start;
  const char *at;
  uint32_t line;
} line_count;

static inline int line_end_at(const char *q) { return *q == '\n' || (*q == '\r' && q[1] != '\n'); }

void jass_lex_reset(void) {
  memset(&line_count, 0, sizeof(line_count));
  punct_for = nullptr;  // the set may have changed in place
  plain_punct = no_plain_set;
  memset(&token_owner, 0, sizeof(token_owner));
  memset(&line_cache, 0, sizeof(line_cache));
  memset(&jass_lexed, 0, sizeof(jass_lexed));
}

// ---------------------------------------------------------------------------
// Cleaning

void jass_strip_comments(char *text) {
  if (!text) return;
  enum { PLAIN, STRING, LINE, BLOCK } mode = PLAIN;
  char *read = text;
  char *write = text;
  while (*read) {
    // Runs that hold nothing the current state looks for move at once.
    size_t run = mode == PLAIN ? strcspn(read, "\"/") : mode == STRING ? strcspn(read, "\\\"") : 0;
    if (run) {
      if (write != read) memmove(write, read, run);
      read += run;
      write += run;
      continue;
    }
    char c = *read;
    switch (mode) {
      case PLAIN:
        if (c == '"') {
          *write++ = *read++;
          mode = STRING;
        } else if (c == '/' && read[1] == '/') {
          read += 2;
          mode = LINE;
        } else if (c == '/' && read[1] == '*') {
          read += 2;
          mode = BLOCK;
        } else {
          *write++ = *read++;
        }
        break;
      case STRING:
        if (c == '\\') {
          *write++ = *read++;
          // A backslash at the very end escapes nothing.
          if (*read) *write++ = *read++;
        } else {
          if (c == '"') mode = PLAIN;
          *write++ = *read++;
        }
        break;
      case LINE:
        read += strcspn(read, "\n\r");
        if (*read) {
          *write++ = *read++;
          mode = PLAIN;
        }
        break;
      case BLOCK:
        if (c == '*' && read[1] == '/') {
          read += 2;
          mode = PLAIN;
        } else {
          if (c == '\n' || c == '\r') *write++ = c;
          read++;
        }
        break;
    }
  }
  *write = 0;
}

void jass_strip_bom(char *text) {
  if (!text) return;
  const unsigned char *u = (const unsigned char *)text;
  size_t skip = 0;
  if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
    skip = 3;
  else if ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))
    skip = 2;
  if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
}

void jass_cleansource(char *text) {
  jass_lex_reset();
  jass_strip_comments(text);
  jass_strip_bom(text);
}

// ---------------------------------------------------------------------------
// Lexer

// Characters of a name after its first: letters, digits and "_" (the
// parser asks of nearly every token).
struct name_chars {
  uint8_t in[256];
  constexpr name_chars() : in() {
    for (int c = 0; c < 256; c++) in[c] = jass_isalpha((unsigned char)c) || jass_isdigit((unsigned char)c) || c == '_';
  }
};
static constexpr name_chars name_char;

// Bit 1: in the punctuation set; bit 2: ends a word (the end of the text,
// white space, a quote, punctuation); bit 4: no name character (a word's
// scan gathers it for its class).
enum { IN_SET = 1, ENDS_WORD = 2, NOT_NAME = 4 };
static uint8_t punct_table[256];
// Whether no name character is in the set (so a run of them never ends a
// word early): runs are then scanned sixteen at a time.
static bool names_run;

static inline void plain_ready(void) { plain_punct = jass_lex_caching && names_run && punct_for ? punct_for : no_plain_set; }

void jass_lex_caching_set(int on) {
  jass_lex_caching = on;
  plain_ready();
}

static void build_punct(const char *punct) {
  memset(punct_table, 0, sizeof(punct_table));
  names_run = true;
  for (const unsigned char *p = (const unsigned char *)punct; *p; p++) {
    punct_table[*p] = IN_SET | ENDS_WORD;
    if (name_char.in[*p]) names_run = false;
  }
  for (int c = 0; c < 256; c++) {
    if (c == 0 || c == '\'' || c == '"' || jass_isspace((unsigned char)c)) punct_table[c] |= ENDS_WORD;
    if (!name_char.in[c]) punct_table[c] |= NOT_NAME;
  }
  size_t length = strlen(punct);
  // A set too long to keep a copy of is built again for every token.
  punct_for = length < sizeof(punct_text) ? punct : nullptr;
  if (punct_for) memcpy(punct_text, punct, length + 1);
  plain_ready();
}

// The table for the cursor's set, ready for this token.
static inline void punct_ready(const char *punct) {
  if (punct != punct_for || (!jass_lex_caching && strcmp(punct, punct_text) != 0)) build_punct(punct);
}

static inline int in_punct(const char *punct, char c) {
  if (!c || !punct) return 0;
  return punct_table[(unsigned char)c] & 1;
}

#ifdef __SSE2__
// Whether sixteen bytes from here can be read without leaving the page
// (the text may end just before an unmapped one). Such a read may pass the
// text's end within its page, where nothing read is used: the address
// checker is told not to look at the two readers below.
static inline bool room16(const char *q) { return ((uintptr_t)q & 4095u) <= 4096u - 16u; }

// Sixteen bytes at once: each byte all ones when it is in [low, low + count).
static inline __m128i in_range16(__m128i v, char low, int count) {
  __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8((char)(0x80 - (unsigned char)low)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8((char)(-128 + count)));
}
#endif

// Skips the run of name characters at q, sixteen at a time, and the rest
// one at a time where sixteen cannot be read: it stops on the first
// character that is no name character.
__attribute__((no_sanitize_address)) static inline const char *skip_name_run(const char *q) {
#ifdef __SSE2__
  while (room16(q)) {
    __m128i v = _mm_loadu_si128((const __m128i *)q);
    __m128i names = _mm_or_si128(_mm_or_si128(in_range16(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26), in_range16(v, '0', 10)),
                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    unsigned name = (unsigned)_mm_movemask_epi8(names);
    if (name != 0xFFFFu) return q + __builtin_ctz(~name);
    q += 16;
  }
#endif
  while (name_char.in[(unsigned char)*q]) q++;
  return q;
}

// Skips the run of spaces at q, sixteen at a time where they can be read.
__attribute__((no_sanitize_address)) static inline const char *skip_spaces(const char *q) {
#ifdef __SSE2__
  while (room16(q)) {
    unsigned spaces = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)q), _mm_set1_epi8(' ')));
    if (spaces != 0xFFFFu) return q + __builtin_ctz(~spaces);
    q += 16;
  }
#endif
  while (*q == ' ') q++;
  return q;
}

// Copies a token's text into the buffer with its NUL: sixteen bytes a step
// while they can be read, with no call (so the lexer's common road saves no
// registers).
__attribute__((no_sanitize_address)) static inline void copy_token(const char *from, size_t length) {
  size_t i = 0;
#ifdef __SSE2__
  for (; i < length && room16(from + i); i += 16)
    _mm_storeu_si128((__m128i *)(token_buffer + i), _mm_loadu_si128((const __m128i *)(from + i)));
#endif
  for (; i < length; i++) token_buffer[i] = from[i];
  token_buffer[length] = 0;
}

// Whether the token buffer holds the token at the cursor, lexed from where
// it stands: a peek and the parse after it, and every test of the next
// word against a keyword, lex it once (the blanks before it are not skipped
// again).
static inline bool lexed_here(const jass_parser_t *cursor) {
  return jass_lex_caching && token_owner.raw == cursor->cur && token_owner.to && token_owner.start == cursor->start &&
         token_owner.punct == cursor->punct && token_owner.strip == cursor->strip_quotes;
}

// Reserved words by a hash of their length and first, second and last
// letters, one slot each (no two words share one: the table is checked
// when it is built): a slot holds the word's place in jass_reserved plus
// one, and each word is kept in sixteen bytes with zeros after it, so one
// masked compare of the text and its end tells it.
static constexpr uint32_t reserved_slot(const char *text, uint32_t length) {
  return ((unsigned char)text[0] + (unsigned char)text[1] * 4u + (unsigned char)text[length - 1] * 33u + length) & 127u;
}

// One table, so that telling a word needs one base address: the slots, the
// words in sixteen bytes each, their flags, and the masks of a text's first
// `n` bytes (1 to 16) in two words.
struct reserved_words {
  uint8_t slot[128];
  uint64_t padded[37][2];
  uint64_t low[17], high[17];
  uint8_t flags[37];  // what the lexer gives the word
  bool one_each;      // no two words share a slot
  constexpr reserved_words() : slot(), padded(), low(), high(), flags(), one_each(true) {
    for (int i = 0; jass_reserved[i]; i++) {
      uint32_t length = 0;
      while (jass_reserved[i][length]) length++;
      for (uint32_t k = 0; k < length; k++)
        padded[i][k / 8] |= (uint64_t)(unsigned char)jass_reserved[i][k] << (8 * (k % 8));
      uint32_t k = reserved_slot(jass_reserved[i], length);
      if (slot[k]) one_each = false;
      slot[k] = (uint8_t)(i + 1);
      flags[i] = JLX_NAME | JLX_RESERVED | JLX_IDENT;
      switch (JW_AND + i) {
        case JW_ELSEIF: case JW_ELSE: case JW_ENDIF: case JW_SET: case JW_ENDFUNCTION: case JW_LOCAL: case JW_THEN:
          flags[i] = JLX_NAME | JLX_RESERVED;  // the words of `keywords`
          break;
        default:
          break;
      }
    }
    for (int n = 0; n <= 16; n++) {
      low[n] = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
      high[n] = n >= 16 ? ~0ull : n > 8 ? (1ull << (8 * (n - 8))) - 1 : 0;
    }
  }
};
static constexpr reserved_words reserved_word;
static_assert(reserved_word.one_each, "two reserved words share a slot: change reserved_slot");

// Whether the first `n` bytes (at most 16) of a text that can be read
// sixteen bytes on equal word i padded with zeros.
static inline bool same_prefix(const char *text, int i, uint32_t n) {
  uint64_t a, b;
  memcpy(&a, text, 8);
  memcpy(&b, text + 8, 8);
  return (((a ^ reserved_word.padded[i][0]) & reserved_word.low[n]) |
          ((b ^ reserved_word.padded[i][1]) & reserved_word.high[n])) == 0;
}

// Signs of one character by their character.
struct sign_words {
  uint8_t of[256];
  constexpr sign_words() : of() {
    const char signs[] = "()[],=+-*/<>";
    const uint8_t words[] = {JW_LPAREN, JW_RPAREN, JW_LBRACKET, JW_RBRACKET, JW_COMMA, JW_ASSIGN,
                             JW_PLUS,   JW_MINUS,  JW_STAR,     JW_SLASH,    JW_LT,    JW_GT};
    for (int i = 0; signs[i]; i++) of[(unsigned char)signs[i]] = words[i];
  }
};
static constexpr sign_words sign_word;


// A name's class: whether it is a reserved word, and which (every one is of
// small letters, so a name that starts otherwise is none). The text is the
// token buffer, which can always be read sixteen bytes on: its end is
// compared too, so a word that only begins the name is not taken.
static inline void classify_name(const char *text, uint32_t length, jass_lexeme *out) {
  out->flags = JLX_NAME | JLX_IDENT;
  if (length < 2 || length > 11 || text[0] < 'a' || text[0] > 'z') return;
  int i = reserved_word.slot[reserved_slot(text, length)] - 1;
  if (i < 0 || !same_prefix(text, i, length + 1)) return;
  out->word = (uint8_t)(JW_AND + i);
  out->flags = reserved_word.flags[i];
}

// What the parser asks of a token, from its text alone (a host's own
// punctuation set may make any text a token).
static void classify(const char *text, uint32_t length, jass_lexeme *out) {
  const unsigned char *u = (const unsigned char *)text;
  if (length == 1) {
    out->word = sign_word.of[u[0]];
  } else if (length == 2 && u[1] == '=') {
    out->word = u[0] == '=' ? JW_EQ : u[0] == '!' ? JW_NE : u[0] == '<' ? JW_LE : u[0] == '>' ? JW_GE : JW_NONE;
  }
  if (!jass_isalpha(u[0]) && u[0] != '_') return;
  for (uint32_t i = 1; i < length; i++)
    if (!name_char.in[u[i]]) return;
  classify_name(text, length, out);
}

// A word's scan gathers its characters' bits; words it did not scan whole
// (cut at the limit) and tokens of the other kinds are classified by text.
static const unsigned WORD_SCANNED = 0x100;

// The token buffer now holds the token lexed from raw to `to`.
static inline void owned(const jass_parser_t *cursor, const char *raw, const char *first, const char *from, const char *to) {
  token_owner.raw = raw;
  token_owner.first = first;
  token_owner.from = from;
  token_owner.start = cursor->start;
  token_owner.punct = cursor->punct;
  token_owner.strip = cursor->strip_quotes;
  token_owner.to = to;
}

__attribute__((always_inline)) static inline void own(const jass_parser_t *cursor, const char *raw, const char *first, const char *from, const char *to,
                uint32_t length, unsigned seen = 0) {
  owned(cursor, raw, first, from, to);
  if (!jass_lex_caching) return;
  jass_lexeme *out = &jass_lexed.token;
  out->text = token_buffer;
  out->length = length;
  out->word = JW_NONE;
  out->flags = 0;
  if ((seen & WORD_SCANNED) && (jass_isalpha((unsigned char)token_buffer[0]) || token_buffer[0] == '_') &&
      !(seen & NOT_NAME))
    classify_name(token_buffer, length, out);
  else
    classify(token_buffer, length, out);
  jass_lexed.here = raw;
  jass_lexed.to = to;
  jass_lexed.line = 0;
}

// The token just lexed was lexed from where the count stood: its line is
// known, and the count moves past it (only a quoted token holds line ends).
static void count_lines(const char *first, uint32_t first_line, const char *from, const char *to, uint32_t line) {
  jass_lexed.line = first_line;
  if (*from == '"' || *from == '\'')
    for (const char *q = from; q < to; q++) line += line_end_at(q);
  line_count.at = to;
  line_count.line = line;
  // Lines asked of positions near it start from here.
  line_cache.start = token_owner.start;
  line_cache.position = first;
  line_cache.line = first_line;
}

// Lexes the token at the cursor into the buffer (the cursor stands on text
// and the buffer does not hold its token yet). Kept out of line: most
// calls find the token lexed already and need none of its registers.
__attribute__((noinline)) static const char *lex(jass_parser_t *cursor) {
  const char *p = cursor->cur;
  const char *raw = p;
  const char *first = nullptr;
  if (jass_lex_caching && line_count.start != cursor->start) {
    line_count.start = cursor->start;
    line_count.at = cursor->start;
    line_count.line = 1;
  }
  bool counting = jass_lex_caching && raw == line_count.at;
  uint32_t line = line_count.line, first_line = 0;
  for (;;) {
    const unsigned char *u = (const unsigned char *)p;
    // Spaces and line feeds first: most blanks are.
    if (*u == ' ') {
      p++;
    } else if (*u == '\n') {
      line++;
      p++;
    } else if (jass_isspace(*u)) {
      line += line_end_at(p);
      p++;
    } else if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
      if (!first) {
        first = p;
        first_line = line;
      }
      p += 3;
    } else {
      break;
    }
  }
  const char *from = p;
  if (!first) {
    first = p;
    first_line = line;
  }
  if (jass_lex_caching && token_owner.from == from && token_owner.start == cursor->start && token_owner.punct == cursor->punct &&
      token_owner.strip == cursor->strip_quotes && token_owner.to) {
    // The same token from other blanks before it: its line is that of the
    // first of them that is no blank.
    if (token_owner.first != first) jass_lexed.line = 0;
    token_owner.raw = raw;
    token_owner.first = first;
    jass_lexed.here = raw;
    cursor->cur = token_owner.to;
    return token_buffer;
  }
  size_t length = 0;
  unsigned seen = 0;
  const char *copy_from = p;
  const char *end = p;
  if (*p == 0) {
    token_buffer[0] = 0;
    cursor->cur = p;
    if (jass_lex_caching) own(cursor, raw, first, from, p, 0);
    if (counting) count_lines(first, first_line, from, p, line);
    return token_buffer;
  }
  if (*p == '"' || *p == '\'') {
    char quote = *p;
    const char *q = p + 1;
    while (*q && *q != quote) {
      if (quote == '"' && *q == '\\' && q[1])
        q += 2;
      else
        q++;
    }
    if (*q == quote) {
      if (cursor->strip_quotes) {
        copy_from = p + 1;
        length = (size_t)(q - p - 1);
      } else {
        length = (size_t)(q - p + 1);
      }
      end = q + 1;
    } else {
      length = (size_t)(q - p);
      end = q;
    }
    if (length > TOKEN_BUFFER - 1) length = TOKEN_BUFFER - 1;
  } else {
    const char *q = p;
    if (cursor->punct) punct_ready(cursor->punct);
    if (in_punct(cursor->punct, *p)) {
      q = p + 1;
      if ((p[1] == '=' && strchr("=<>!", *p)) || (p[1] == *p && strchr("<>&|", *p))) q = p + 2;
    } else if (*p == '$') {
      q = p + 1;
      while (jass_isxdigit((unsigned char)*q)) q++;
    } else if (jass_isdigit((unsigned char)*p)) {
      if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        q = p + 2;
        while (jass_isxdigit((unsigned char)*q)) q++;
      } else {
        while (jass_isdigit((unsigned char)*q)) q++;
        if (*q == '.') {
          q++;
          while (jass_isdigit((unsigned char)*q)) q++;
        }
      }
    } else if (*p == '.' && jass_isdigit((unsigned char)p[1])) {
      q = p + 1;
      while (jass_isdigit((unsigned char)*q)) q++;
    } else if (cursor->punct) {
      unsigned k;
      if (names_run) q = skip_name_run(q);
      while (!((k = punct_table[(unsigned char)*q]) & ENDS_WORD)) {
        seen |= k;
        q++;
      }
      if ((size_t)(q - p) <= TOKEN_BUFFER - 1) seen |= WORD_SCANNED;
    } else {
      while (*q && !jass_isspace((unsigned char)*q) && *q != '\'' && *q != '"') q++;
    }
    length = (size_t)(q - p);
    if (length > TOKEN_BUFFER - 1) length = TOKEN_BUFFER - 1;
    end = p + length;
  }
  copy_token(copy_from, length);
  cursor->cur = end;
  own(cursor, raw, first, from, end, (uint32_t)length, seen);
  if (counting) count_lines(first, first_line, from, end, line);
  return token_buffer;
}

const char *parse_token(jass_parser_t *cursor) {
  if (!cursor || !cursor->cur) {
    token_buffer[0] = 0;
    return token_buffer;
  }
  if (lexed_here(cursor)) {
    cursor->cur = token_owner.to;
    return token_buffer;
  }
  return lex(cursor);
}

const char *jlex_parse_token(jass_parser_t *cursor) { return parse_token(cursor); }

const char *peek_token(jass_parser_t *cursor) {
  if (!cursor) return parse_token(cursor);
  if (cursor->cur && lexed_here(cursor)) return token_buffer;
  jass_parser_t saved = *cursor;
  const char *text = parse_token(cursor);
  *cursor = saved;
  return text;
}

int eat_token(jass_parser_t *cursor, const char *text) {
  if (!cursor || !text) return 0;
  if (cursor->cur && lexed_here(cursor)) {
    if (!jass_streq(token_buffer, text)) return 0;
    cursor->cur = token_owner.to;
    return 1;
  }
  jass_parser_t saved = *cursor;
  if (jass_streq(parse_token(cursor), text)) return 1;
  *cursor = saved;
  return 0;
}

// Blanks by what they add to the line count: 1 no line, 2 a line feed, 3 a
// carriage return (a line unless a line feed follows).
struct blank_kinds {
  uint8_t of[256];
  constexpr blank_kinds() : of() {
    for (int c = 0; c < 256; c++) of[c] = c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
    of[(unsigned char)'\n'] = 2;
    of[(unsigned char)'\r'] = 3;
  }
};
static constexpr blank_kinds blank_kind;

// What the first character after the blanks tells the one-pass way: 1 a
// token it leaves to lex (the end, a quote, a byte-order mark), 2 the first
// character of a name.
struct first_kinds {
  uint8_t of[256];
  constexpr first_kinds() : of() {
    for (int c = 0; c < 256; c++) of[c] = jass_isalpha((unsigned char)c) || c == '_' ? 2 : 0;
    of[0] = of[(unsigned char)'"'] = of[(unsigned char)'\''] = of[0xEF] = 1;
  }
};
static constexpr first_kinds first_kind;

// What lex_plain lexed, from raw (blanks included) over p to q, on line.
__attribute__((always_inline)) static inline void lexed_plain(const jass_parser_t *cursor, const char *raw, const char *p,
                                                              const char *q, uint32_t line) {
  owned(cursor, raw, p, p, q);
  jass_lexeme *out = &jass_lexed.token;
  out->text = token_buffer;
  out->length = (uint32_t)(q - p);
  jass_lexed.here = raw;
  jass_lexed.to = q;
  jass_lexed.line = line;
  line_count.at = q;
  line_count.line = line;
  line_cache.start = cursor->start;
  line_cache.position = p;
  line_cache.line = line;
}

// The common token of a parse in one pass: lexed from where the line count
// stands, with a set whose table is built and holds no name character,
// neither quoted nor the end, no byte-order mark among its blanks, and not
// the token lexed last. It does what lex does for such a token with none of
// the tests that its other cases need; false (nothing changed) for any
// other, which lex then takes.
static bool lex_plain(jass_parser_t *cursor) {
  const char *raw = cursor->cur;
  const char *p = raw;
  uint32_t line = line_count.line;
  for (unsigned k; (k = blank_kind.of[(unsigned char)*p]) != 0; p++) {
    if (k >= 2) line += k == 2 || p[1] != '\n';
    // Runs of spaces: the indentation after a line end, and the columns
    // that line up declarations.
    if (p[1] == ' ') p = skip_spaces(p + 1) - 1;
  }
  const unsigned char c = (unsigned char)*p;
  if (first_kind.of[c] == 1 || p == token_owner.from) return false;
  const char *q = p + 1;
  jass_lexeme *out = &jass_lexed.token;
  if (punct_table[c] & IN_SET) {
    // A sign, told as classify tells it (no sign is a name here: the set
    // holds no name character).
    uint8_t word = sign_word.of[c];
    if (p[1] == '=' && (c == '=' || c == '<' || c == '>' || c == '!')) {
      q = p + 2;
      word = c == '=' ? JW_EQ : c == '!' ? JW_NE : c == '<' ? JW_LE : JW_GE;
    } else if (p[1] == (char)c && (c == '<' || c == '>' || c == '&' || c == '|')) {
      q = p + 2;
      word = JW_NONE;
    }
    copy_token(p, (size_t)(q - p));
    out->word = word;
    out->flags = 0;
    lexed_plain(cursor, raw, p, q, line);
    return true;
  }
  if (first_kind.of[c] != 2) return false;  // numbers and other words: rarer, lex takes them
  q = skip_name_run(p);
  // A word of other characters too, or one cut at the limit: lex's.
  if (!(punct_table[(unsigned char)*q] & ENDS_WORD) || q - p > JASS_TOKEN_MAX) return false;
  uint32_t length = (uint32_t)(q - p);
  copy_token(p, length);
  lexed_plain(cursor, raw, p, q, line);
  // Told last, when nothing else of the token is held in registers.
  out->word = JW_NONE;
  classify_name(token_buffer, length, out);
  return true;
}

// The tokens lex_plain leaves, lexed without moving the cursor.
__attribute__((noinline)) static void lex_aside(jass_parser_t *cursor) {
  const char *at = cursor->cur;  // never NULL: a parse starts only over text
  lex(cursor);
  cursor->cur = at;
}

void jass_lex_ahead(jass_parser_t *cursor) {
  // The token lexed last is marked as lexed from where it stands.
  if (cursor->punct == plain_punct && cursor->cur == line_count.at && line_count.start == cursor->start &&
      lex_plain(cursor))
    return;
  lex_aside(cursor);
}

uint32_t jass_lex_count_line(jass_parser_t *cursor) {
  jass_lexed.line = parser_line_at(cursor->start, token_owner.first);
  return jass_lexed.line;
}

void parser_error(jass_parser_t *cursor) {
  if (cursor) cursor->error = 1;
}

// ---------------------------------------------------------------------------
// Comma-separated fields of the host's own text

static void put_field(char *buffer, const char *from, size_t length) {
  if (length > TOKEN_BUFFER - 1) length = TOKEN_BUFFER - 1;
  memcpy(buffer, from, length);
  buffer[length] = 0;
}

const char *parse_segment(void *position) {
  segment_buffer[0] = 0;
  if (!position) return nullptr;
  const char **cur = (const char **)position;
  const char *p = *cur;
  if (!p || !*p) return nullptr;
  while (jass_isspace((unsigned char)*p)) p++;
  if (*p == '"') {
    const char *close = strchr(p + 1, '"');
    if (close) {
      put_field(segment_buffer, p + 1, (size_t)(close - p - 1));
      const char *comma = strchr(close + 1, ',');
      *cur = comma ? comma + 1 : close + 1;
    } else {
      put_field(segment_buffer, p + 1, strlen(p + 1));
      *cur = p + strlen(p);
    }
    return segment_buffer;
  }
  const char *comma = strchr(p, ',');
  if (comma) {
    put_field(segment_buffer, p, (size_t)(comma - p));
    *cur = comma + 1;
  } else {
    put_field(segment_buffer, p, strlen(p));
    *cur = p + strlen(p);
  }
  return segment_buffer;
}

const char *parse_segment2(void *position) {
  segment2_buffer[0] = 0;
  if (!position) return nullptr;
  const char **cur = (const char **)position;
  const char *p = *cur;
  if (!p || !*p) return nullptr;
  while (jass_isspace((unsigned char)*p)) p++;
  size_t length = 0;
  bool quoted = false;
  while (*p) {
    if (*p == '"') quoted = !quoted;
    if (*p == ',' && !quoted) {
      p++;
      break;
    }
    if (length < TOKEN_BUFFER - 1) segment2_buffer[length++] = *p;
    p++;
  }
  segment2_buffer[length] = 0;
  *cur = p;
  return segment2_buffer;
}

// ---------------------------------------------------------------------------
// Tables and classifiers

const void *find_in_array(const void *table, uint32_t row_size, const char *text) {
  if (!table || !text || row_size < sizeof(const char *)) return nullptr;
  for (const char *row = (const char *)table;; row += row_size) {
    const char *name = *(const char *const *)row;
    if (!name) return nullptr;
    if (strcmp(name, text) == 0) return row;
  }
}

// Both answers of one pass: the length before (returned) and after.
static uint32_t unescape(char *text, uint32_t *after) {
  // Up to the first backslash nothing moves (most texts have none).
  char *read = strchrnul(text, '\\');
  char *write = read;
  while (*read) {
    if (read[0] == '\\' && (read[1] == '\\' || read[1] == '"')) {
      *write++ = read[1];
      read += 2;
    } else {
      *write++ = *read++;
    }
  }
  *write = 0;
  *after = (uint32_t)(write - text);
  return (uint32_t)(read - text);
}

uint32_t removeDoubleBackslashes(char *text) {
  if (!text) return 0;
  uint32_t after;
  return unescape(text, &after);
}

uint32_t jass_unescape(char *text) {
  uint32_t after = 0;
  if (text) unescape(text, &after);
  return after;
}

int is_integer(const char *text) {
  if (!text || !*text) return 0;
  if (text[0] == '$' && !text[1]) return 0;
  return jass_read_integer(text, nullptr);
}

int is_float(const char *text) {
  if (!text || !*text) return 0;
  char *end = nullptr;
  jass_strtod(text, &end);
  return end != text && *end == 0;
}

int is_fourcc(const char *text) { return text && text[0] == '\''; }
int is_string(const char *text) { return text && text[0] == '"'; }
int is_comma(const char *text) { return text && strcmp(text, ",") == 0; }

int is_identifier(const char *text) {
  if (!text || !*text) return 0;
  const unsigned char *u = (const unsigned char *)text;
  if (!jass_isalpha(u[0]) && u[0] != '_') return 0;
  const unsigned char *p = u + 1;
  while (name_char.in[*p]) p++;
  if (*p) return 0;
  for (int i = 0; keywords[i]; i++)
    if (keywords[i][0] == text[0] && strcmp(keywords[i], text) == 0) return 0;
  return 1;
}

int is_multiplicative_operator(const char *text) { return text && (jass_streq(text, "*") || jass_streq(text, "/")); }

int is_compare_operator(const char *text) {
  if (!text) return 0;
  static const char *const ops[] = {">", "<", "==", "!=", ">=", "<="};
  for (const char *op : ops)
    if (jass_streq(op, text)) return 1;
  return 0;
}

int is_additive_operator(jass_parser_t *, const char *text) {
  return text && (jass_streq(text, "+") || jass_streq(text, "-"));
}

int is_logic_operator(jass_parser_t *, const char *text) {
  return text && (jass_streq(text, "and") || jass_streq(text, "or"));
}

static const struct {
  const char *text;
  const char *name;
} grammar[] = {{"+", "__add"}, {"-", "__sub"}, {"*", "__mul"},  {"/", "__div"},  {"!=", "__ne"},
               {"==", "__eq"}, {">=", "__ge"}, {"<=", "__le"},  {">", "__gt"},   {"<", "__lt"},
               {"and", "__and"}, {"or", "__or"}, {"&&", "__and"}, {"||", "__or"}, {"<<", "__lsh"},
               {">>", "__rsh"}, {"|", "__bor"}, {"&", "__band"}, {"^", "__xor"}};

const char *jass_getoperator(const char *text) {
  if (!text) return text;
  for (const auto &row : grammar)
    if (!strcmp(row.text, text)) return row.name;
  return text;
}

// ---------------------------------------------------------------------------
// Line numbers


uint32_t parser_line_at(const char *start, const char *position) {
  if (!start || !position || position < start) return 1;
  if (line_cache.start != start || !line_cache.position) {
    line_cache.start = start;
    line_cache.position = start;
    line_cache.line = 1;
  }
  const char *p = line_cache.position;
  uint32_t line = line_cache.line;
  if (position >= p) {
#ifdef __SSE2__
    // Sixteen characters at a time: their line feeds are counted at once
    // when none of them is a carriage return or the end of the text.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), nul = _mm_setzero_si128();
    while (position - p >= 16) {
      __m128i w = _mm_loadu_si128((const __m128i *)p);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(w, cr), _mm_cmpeq_epi8(w, nul)))) break;
      line += (uint32_t)__builtin_popcount((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(w, lf)));
      p += 16;
    }
#endif
    // The rest, with one test for the characters that are neither line
    // ends nor the end.
    for (; p < position; p++) {
      unsigned char c = (unsigned char)*p;
      if (c > '\r' || (c != '\n' && c != '\r' && c)) continue;
      if (!c) break;  // never past the end of the text
      if (line_end_at(p)) line++;
    }
    p = position;
  } else {
    while (p > position) {
      p--;
      if (line_end_at(p)) line--;
    }
  }
  line_cache.position = p;
  line_cache.line = line;
  return line;
}

uint32_t parser_next_line(jass_parser_t *cursor) {
  if (!cursor || !cursor->cur) return 0;
  const char *p = cursor->cur;
  while (jass_isspace((unsigned char)*p)) p++;
  return parser_line_at(cursor->start, p);
}
