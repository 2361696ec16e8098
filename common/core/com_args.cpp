// The engine's copy of the process arguments. Consumed entries become empty;
// the count never changes.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/core/com.h"

static int com_argc;
static const char *com_argv[MAX_NUM_ARGVS + 1];

// An argument as a log line shows it: at most 64 characters of it.
static std::string shown(const char *arg) {
  size_t length = strlen(arg);
  return length <= 64 ? std::string(arg) : std::string(arg, 61) + "...";
}

void COM_InitArgv(int argc, char **argv) {
  if (argc > MAX_NUM_ARGVS) {
    Com_Error(ERR_INTERNAL, "argc > MAX_NUM_ARGVS\n");
    // The table keeps the first 64; what is left out is said, word by word,
    // so that a "+map" among them is seen to be gone.
    std::string dropped;
    for (int i = MAX_NUM_ARGVS; i < argc && dropped.size() < 960; i++)
      dropped += " " + shown(argv && argv[i] ? argv[i] : "");
    fprintf(stderr, "COM_InitArgv: only the first %d arguments are kept; the %d after them are ignored:%s%s\n",
            MAX_NUM_ARGVS, argc - MAX_NUM_ARGVS, dropped.c_str(), dropped.size() < 960 ? "" : " ...");
    argc = MAX_NUM_ARGVS;
  }
  if (argc < 0) argc = 0;
  com_argc = argc;
  for (int i = 0; i < argc; i++) {
    const char *arg = argv ? argv[i] : nullptr;
    bool too_long = arg && strnlen(arg, MAX_TOKEN_CHARS) >= static_cast<size_t>(MAX_TOKEN_CHARS);
    if (too_long)
      fprintf(stderr, "COM_InitArgv: argument %d has %zu characters, more than %d; it is ignored: %s\n", i,
              strlen(arg), MAX_TOKEN_CHARS - 1, shown(arg).c_str());
    com_argv[i] = (!arg || too_long) ? "" : arg;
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
