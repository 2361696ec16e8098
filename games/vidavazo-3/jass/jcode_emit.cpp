// The assembly-text listing of a script's declarations. Not built yet: every
// writer is in place and writes nothing, and VM_Compile returns empty text.
#include <stdio.h>

#include "jdo_internal.h"

static char empty_text[1];

const char *VM_Compile(jass_token_t *) {
  empty_text[0] = 0;
  return empty_text;
}

void VM_Write(vm_buffer_t *, const char *, ...) {}
void VM_InitValue(vm_buffer_t *, jass_token_t *, const char *) {}
void write_TOKENS(vm_buffer_t *, jass_token_t *) {}
void write_SINGLETOKEN(vm_buffer_t *, jass_token_t *) {}
void write_TYPEDEF(vm_buffer_t *, jass_token_t *) {}
void write_FUNCTION(vm_buffer_t *, jass_token_t *) {}
void write_GLOBAL(vm_buffer_t *, jass_token_t *) {}
void write_RegularToken(vm_buffer_t *, jass_token_t *) {}
void write_Call(vm_buffer_t *, jass_token_t *) {}
void write_Integer(vm_buffer_t *, jass_token_t *) {}
void write_Real(vm_buffer_t *, jass_token_t *) {}
void write_Boolean(vm_buffer_t *, jass_token_t *) {}
void write_String(vm_buffer_t *, jass_token_t *) {}
void write_FourCC(vm_buffer_t *, jass_token_t *) {}
void write_Identifier(vm_buffer_t *, jass_token_t *) {}

const jass_token_writer_t token_writers[4] = {
    {"TYPEDEF", TYPEDEF, write_TYPEDEF}, {"FUNCTION", FUNCTION, write_FUNCTION}, {"GLOBAL", GLOBAL, write_GLOBAL},
    {nullptr, 0, nullptr}};
