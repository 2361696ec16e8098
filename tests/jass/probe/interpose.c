/* A host program that defines names the runtime also uses internally and
 * exports; the runtime must keep calling its own. Built as its own program
 * by the tests' CMakeLists. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jass.h"

int is_integer(const char *text) { (void)text; return 0; }
const char *parse_token(jass_parser_t *cursor) { (void)cursor; return ""; }
int jass_isspace(unsigned char c) { (void)c; return 1; }
void *find_type(void) { return NULL; }

static void *Alloc(uint32_t size) { return calloc(1, size ? size : 1); }
static void Free(void *block) { free(block); }

int main(void) {
  jass_host_t host;
  memset(&host, 0, sizeof(host));
  host.Alloc = Alloc;
  host.Free = Free;
  jass_sethost(&host);
  jass_state_t *state = jass_newstate();
  char text[] =
      "function f takes nothing returns integer\n return 40 + 2\nendfunction\n"
      "function g takes nothing returns integer\n return 1 / 0\nendfunction\n";
  if (!jass_dobuffer(state, text)) return 1;
  if (jass_callbyname(state, "f", 0) != 1) return 2;
  int value = jass_checkinteger(state, -1);
  jass_popboolean(state);
  /* No ReportError was installed: the default prints the error. */
  if (jass_callbyname(state, "g", 0) != 0) return 4;
  jass_close(state);
  printf("%d\n", value);
  return value == 42 ? 0 : 3;
}
