// Console output. The console's scrollback, its drawing and the chat line
// are not here yet: text goes to standard output.
#include <cstdarg>
#include <cstdio>

#include "client/client.h"

void CON_Init() {}
bool CON_SetReturnKeyDest(keydest_t) { return false; }

void CON_Print(const char *text) {
  fputs(text, stdout);
  fflush(stdout);
}

void CON_printf(const char *format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  CON_Print(text);
}
