// Lines a peer's packets cause one per packet (refusals of what it sent):
// each kind, told apart by its format, prints at most once a second, and
// how many were held back is said once that second is over. A flood of
// hostile datagrams then costs the host's log a line or two a second.
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"

namespace {
constexpr int KINDS = 64;
constexpr double WINDOW_MS = 1000;

struct kind_t {
  const char *format;
  double last;    // when a line of this kind last printed
  uint32_t held;  // lines not printed since
};

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
kind_t kinds[KINDS];
double (*clock_source)() = Com_MonotonicMilliseconds;

// The kind's name in the count line: its format up to the first ':' (or
// conversion, or line end).
int name_length(const char *format) { return static_cast<int>(strcspn(format, ":%\n")); }

void print_held(kind_t &kind, double now) {
  fprintf(stderr, "(%u more \"%.*s\" lines in the last second not shown)\n", kind.held, name_length(kind.format),
          kind.format);
  kind.held = 0;
  kind.last = now;
}

kind_t *find(const char *format) {
  for (kind_t &kind : kinds)
    if (kind.format == format) return &kind;
  for (kind_t &kind : kinds)
    if (!kind.format) {
      kind.format = format;
      kind.last = -WINDOW_MS;
      return &kind;
    }
  return &kinds[KINDS - 1];  // more kinds than expected: the last ones share a limit
}
}  // namespace

void Com_PrintRefusal(const char *format, ...) {
  pthread_mutex_lock(&lock);
  double now = clock_source();
  kind_t &kind = *find(format);
  if (now - kind.last < WINDOW_MS) {
    kind.held++;
    pthread_mutex_unlock(&lock);
    return;
  }
  if (kind.held) print_held(kind, now);
  kind.last = now;
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  pthread_mutex_unlock(&lock);
}

void Com_FlushRefusals() {
  pthread_mutex_lock(&lock);
  double now = clock_source();
  for (kind_t &kind : kinds)
    if (kind.format && kind.held && now - kind.last >= WINDOW_MS) print_held(kind, now);
  pthread_mutex_unlock(&lock);
}

void Com_SetRefusalClock(double (*clock)()) {
  pthread_mutex_lock(&lock);
  clock_source = clock ? clock : Com_MonotonicMilliseconds;
  memset(kinds, 0, sizeof(kinds));
  pthread_mutex_unlock(&lock);
}
