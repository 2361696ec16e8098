// Console output. The console's scrollback, its drawing and the chat line
// are not here yet: text goes to standard output, a line per print.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"

void CON_Init() {}
bool CON_SetReturnKeyDest(keydest_t) { return false; }

void CON_Print(const char *text) {
  fputs(text, stdout);
  size_t length = strlen(text);
  if (length && text[length - 1] != '\n') fputc('\n', stdout);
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
