// The engine's copy of the process arguments. Consumed entries become empty;
// the count never changes.
#include <cstdio>
#include <cstring>

#include "common/core/com.h"

static int com_argc;
static const char *com_argv[MAX_NUM_ARGVS + 1];

void COM_InitArgv(int argc, char **argv) {
  if (argc > MAX_NUM_ARGVS) {
    Com_Error(ERR_INTERNAL, "argc > MAX_NUM_ARGVS\n");
    // The table keeps the first 64; the rest would otherwise vanish unsaid.
    const char *first = argv && argv[MAX_NUM_ARGVS] ? argv[MAX_NUM_ARGVS] : "";
    fprintf(stderr, "COM_InitArgv: the %d arguments from \"%.64s\" on are past the first %d and are ignored\n",
            argc - MAX_NUM_ARGVS, first, MAX_NUM_ARGVS);
    argc = MAX_NUM_ARGVS;
  }
  if (argc < 0) argc = 0;
  com_argc = argc;
  for (int i = 0; i < argc; i++) {
    const char *arg = argv ? argv[i] : nullptr;
    com_argv[i] = (!arg || strnlen(arg, MAX_TOKEN_CHARS) >= static_cast<size_t>(MAX_TOKEN_CHARS)) ? "" : arg;
  }
  for (int i = argc; i <= MAX_NUM_ARGVS; i++) com_argv[i] = nullptr;
}

int COM_Argc() { return com_argc; }

const char *COM_Argv(int i) {
  if (i < 0 || i >= com_argc || !com_argv[i]) return "";
  return com_argv[i];
}

void COM_ClearArgv(int i) {
  if (i >= 0 && i < com_argc && com_argv[i]) com_argv[i] = "";
}
