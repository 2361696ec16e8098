// What the engine's message and channel code asks of its program: memory,
// and two settings (no console variables here: a player of our own has
// none, so every setting takes its default).
#include <cstdlib>

#include "common/core/com.h"
#include "common/core/cvar.h"

extern "C" void *MemAlloc(size_t size) { return calloc(1, size ? size : 1); }
extern "C" void MemFree(void *pointer) { free(pointer); }

const char *Cvar_String(const char *, const char *default_value) { return default_value; }
int32_t Cvar_Integer(const char *, int32_t default_value) { return default_value; }
