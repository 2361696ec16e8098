// Errors, formatting and the allocator handed to the modules.
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/com.h"

// The worker reports errors too: one lock keeps the message and the open
// flag whole; what is printed is unchanged.
static pthread_mutex_t error_lock = PTHREAD_MUTEX_INITIALIZER;
static char error_message[4096];
static bool error_open;

void Com_Error(int level, const char *format, ...) {
  pthread_mutex_lock(&error_lock);
  if (error_open) fprintf(stderr, "recursive error after: %s", error_message);
  error_open = true;
  va_list args;
  va_start(args, format);
  vsnprintf(error_message, sizeof(error_message), format, args);
  va_end(args);
  if (level == ERR_RESET) error_open = false;
  fputs(error_message, stderr);
  pthread_mutex_unlock(&error_lock);
}

const char *Com_LastError() { return error_message; }

// Each thread formats into its own buffer, so the worker and the main thread
// never overwrite each other's result.
const char *va(const char *format, ...) {
  static thread_local char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

extern "C" void *MemAlloc(size_t size) { return calloc(1, size ? size : 1); }
extern "C" void MemFree(void *pointer) { free(pointer); }
