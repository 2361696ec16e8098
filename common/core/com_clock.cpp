// The monotonic clock in milliseconds, in a file of its own so programs
// built from the channel code alone have it too.
#include <time.h>

#include "common/core/com.h"

double Com_MonotonicMilliseconds() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1000000.0;
}
