// Errors, formatting and the allocator handed to the modules.
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/com.h"

// The worker reports errors too: one lock keeps each report whole. A
// report is one line: the message gets a line feed when it has none, so
// the next one never runs into it.
static pthread_mutex_t error_lock = PTHREAD_MUTEX_INITIALIZER;
static char error_message[4096];
// Set while this thread prints a report: an error only nests when it comes
// from within that (a signal handler), never from the next report.
static thread_local bool error_reporting;

void Com_Error(int level, const char *format, ...) {
  char message[sizeof(error_message)];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message) - 1, format, args);
  va_end(args);
  size_t length = strlen(message);
  if (!length || message[length - 1] != '\n') {
    message[length] = '\n';
    message[length + 1] = 0;
  }
  if (error_reporting) {
    // The lock is this thread's already: print without it.
    fprintf(stderr, "recursive error after: %s%s", error_message, message);
    return;
  }
  (void)level;  // every level is reported the same way and returns
  pthread_mutex_lock(&error_lock);
  error_reporting = true;
  memcpy(error_message, message, strlen(message) + 1);
  fputs(error_message, stderr);
  error_reporting = false;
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
