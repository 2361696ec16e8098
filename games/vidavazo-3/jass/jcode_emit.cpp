// The assembly-like listing of a script's declarations: type records, global
// records with the code of their initialisers, and the names of functions and
// natives, in four text sections of one library-wide buffer. A listing that
// outgrows a section stops there and is reported as failed.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_internal.h"

enum { SECTION_DECLARATIONS = 0, SECTION_GLOBALS = 1, SECTION_SCRATCH = 2, SECTION_INIT = 3 };
static const uint32_t SECTION_SIZE = 1048576;

static char vmBuffers[4 * 1048576];
static vm_buffer_t sections[4];
static int listing_failed;

static const char *text_of(const char *text) { return text ? text : ""; }

static void section_full(void) {
  if (!listing_failed) fprintf(stderr, "VM_Compile: a section of the listing is full; the listing stops\n");
  listing_failed = 1;
}

// One line and its line feed, whole or not at all: a section always keeps a
// zero byte after its text.
void VM_Write(vm_buffer_t *section, const char *format, ...) {
  if (!section || !section->data || !format) return;
  if (listing_failed && section >= sections && section < sections + 4) return;
  if (section->writecount >= section->buffersize || section->buffersize - section->writecount < 2) {
    section_full();
    return;
  }
  uint32_t space = section->buffersize - section->writecount;
  char *at = section->data + section->writecount;
  locale_t c = jass_c_locale();
  locale_t old = c ? uselocale(c) : (locale_t)0;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(at, space, format, args);
  va_end(args);
  if (c) uselocale(old);
  if (n < 0 || (uint32_t)n + 1 >= space) {
    memset(at, 0, space);
    section_full();
    return;
  }
  at[n] = '\n';
  at[n + 1] = 0;
  section->writecount += (uint32_t)n + 1;
}

void write_Integer(vm_buffer_t *s, jass_token_t *token) {
  long value = token->text ? strtol(token->text, nullptr, 10) : 0;
  VM_Write(&s[SECTION_SCRATCH], "\tpushi %d", (int32_t)(uint32_t)(unsigned long)value);
}

void write_Real(vm_buffer_t *s, jass_token_t *token) {
  VM_Write(&s[SECTION_SCRATCH], "\tpushf %f", token->text ? jass_strtod(token->text, nullptr) : 0.0);
}

void write_Boolean(vm_buffer_t *s, jass_token_t *token) {
  VM_Write(&s[SECTION_SCRATCH], "\tpushb %d", token->text && !strcmp(token->text, "true") ? 1 : 0);
}

void write_String(vm_buffer_t *, jass_token_t *) {}
void write_FourCC(vm_buffer_t *, jass_token_t *) {}
void write_Identifier(vm_buffer_t *, jass_token_t *) {}

void write_Call(vm_buffer_t *s, jass_token_t *token) {
  int count = 0;
  for (jass_token_t *a = token->args; a; a = a->next, count++) write_RegularToken(s, a);
  VM_Write(&s[SECTION_SCRATCH], "\tbl _%s, %d", text_of(token->text), count);
}

void write_RegularToken(vm_buffer_t *s, jass_token_t *expression) {
  if (!expression) return;
  switch (expression->kind) {
    case INTEGER:
      write_Integer(s, expression);
      break;
    case REAL:
      write_Real(s, expression);
      break;
    case BOOLEAN:
      write_Boolean(s, expression);
      break;
    case STRING:
      write_String(s, expression);
      break;
    case IDENTIFIER:
      write_Identifier(s, expression);
      break;
    case FOURCC:
      write_FourCC(s, expression);
      break;
    case CALL:
      write_Call(s, expression);
      break;
    default:
      break;
  }
}

void VM_InitValue(vm_buffer_t *s, jass_token_t *expression, const char *name) {
  vm_buffer_t *scratch = &s[SECTION_SCRATCH], *init = &s[SECTION_INIT];
  uint32_t mark = scratch->writecount;
  write_RegularToken(s, expression);
  if (scratch->writecount < mark || scratch->writecount > scratch->buffersize) return;
  uint32_t length = scratch->writecount - mark;
  // The expression's lines move to the end of the initialiser code.
  if (init->writecount > init->buffersize || init->buffersize - init->writecount <= length) {
    section_full();
  } else {
    memcpy(init->data + init->writecount, scratch->data + mark, length);
    init->writecount += length;
    init->data[init->writecount] = 0;
  }
  memset(scratch->data + mark, 0, length);
  scratch->writecount = mark;
  VM_Write(init, "\tstr _%s", text_of(name));
}

void write_TYPEDEF(vm_buffer_t *s, jass_token_t *token) {
  VM_Write(&s[SECTION_DECLARATIONS], "_%s:", text_of(token->text));
  VM_Write(&s[SECTION_DECLARATIONS], "\t.quad _%s", text_of(token->text2));
  VM_Write(&s[SECTION_DECLARATIONS], "\t.quad 0");
  VM_Write(&s[SECTION_DECLARATIONS], "\t.asciz \"%s\"", text_of(token->text));
}

void write_FUNCTION(vm_buffer_t *s, jass_token_t *token) {
  if (token->flags & TOKEN_NATIVE)
    VM_Write(&s[SECTION_DECLARATIONS], "\t.native %s", text_of(token->text));
  else
    VM_Write(&s[SECTION_DECLARATIONS], "\t.globl %s", text_of(token->text));
}

void write_GLOBAL(vm_buffer_t *s, jass_token_t *token) {
  VM_Write(&s[SECTION_DECLARATIONS], "\t.globl _%s", text_of(token->text2));
  VM_Write(&s[SECTION_GLOBALS], "_%s:", text_of(token->text2));
  VM_Write(&s[SECTION_GLOBALS], "\t.quad 0");
  VM_Write(&s[SECTION_GLOBALS], "\t.quad _%s", text_of(token->text));
  if (token->value) VM_InitValue(s, token->value, token->text2);
}

const jass_token_writer_t token_writers[4] = {
    {"TYPEDEF", TYPEDEF, write_TYPEDEF}, {"FUNCTION", FUNCTION, write_FUNCTION}, {"GLOBAL", GLOBAL, write_GLOBAL},
    {nullptr, 0, nullptr}};

void write_SINGLETOKEN(vm_buffer_t *s, jass_token_t *token) {
  if (!token) return;
  for (const jass_token_writer_t *w = token_writers; w->name; w++) {
    if (w->kind == token->kind) {
      w->write(s, token);
      return;
    }
  }
  // The parser puts nothing else at the top level.
  fprintf(stderr, "Can't evaluate t of type %d\n", (int)token->kind);
  listing_failed = 1;
}

void write_TOKENS(vm_buffer_t *s, jass_token_t *list) {
  for (jass_token_t *t = list; t && !listing_failed; t = t->next) write_SINGLETOKEN(s, t);
}

const char *VM_Compile(jass_token_t *tokens) {
  for (uint32_t i = 0; i < 4; i++) {
    char *data = vmBuffers + i * SECTION_SIZE;
    // Only what the last listing wrote needs clearing.
    uint32_t used = sections[i].data ? sections[i].writecount : 0;
    if (used >= SECTION_SIZE) used = SECTION_SIZE - 1;
    memset(data, 0, used + 1);
    sections[i].data = data;
    sections[i].writecount = 0;
    sections[i].buffersize = SECTION_SIZE;
  }
  listing_failed = 0;
  write_TOKENS(sections, tokens);
  return listing_failed ? nullptr : sections[0].data;
}
