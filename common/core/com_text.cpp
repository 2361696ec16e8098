// Text from peers made safe to show: a peer's control bytes must not reach
// a terminal as escape sequences or bells.
#include "common/core/com.h"

void Com_CleanText(char *text) {
  for (char *p = text; *p; p++)
    if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = ' ';
}
