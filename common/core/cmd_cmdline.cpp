// The two passes over the process arguments: the early pass applies "+set"
// and plus-cvar arguments, the late pass turns the remaining plus arguments
// into console lines.
#include <cstring>
#include <string>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

static bool starts_switch(const char *arg) { return arg[0] == '+' || arg[0] == '-'; }

void Cbuf_AddEarlyCommands(bool consume) {
  int argc = COM_Argc();
  for (int i = 1; i < argc;) {
    const char *arg = COM_Argv(i);
    if (strcmp(arg, "+set") == 0 && i + 2 < argc) {
      Cvar_Set(COM_Argv(i + 1), COM_Argv(i + 2));
      if (consume) {
        COM_ClearArgv(i);
        COM_ClearArgv(i + 1);
        COM_ClearArgv(i + 2);
      }
      i += 3;
      continue;
    }
    if (arg[0] == '+' && arg[1] && Cvar_ApplyBooleanCommandLineFlag(arg + 1)) {
      if (consume) COM_ClearArgv(i);
      i++;
      continue;
    }
    if (arg[0] == '+' && arg[1] && Cvar_Find(arg + 1)) {
      std::string name(arg + 1);
      if (i + 1 >= argc) {
        Cvar_Set(name.c_str(), "1");
        if (consume) COM_ClearArgv(i);
        return;
      }
      const char *next = COM_Argv(i + 1);
      bool lone = (next[0] == '+' || next[0] == '-') && next[1] == 0;
      if (!starts_switch(next) || lone) {
        Cvar_Set(name.c_str(), next);
        if (consume) {
          COM_ClearArgv(i);
          COM_ClearArgv(i + 1);
        }
        i += 2;
        continue;
      }
      Cvar_Set(name.c_str(), "1");
      if (consume) COM_ClearArgv(i);
      i++;
      continue;
    }
    i++;
  }
}

static void append_argument(std::string &line, const char *arg) {
  bool quote = false;
  for (const char *p = arg; *p; p++)
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f' || *p == '"' || *p == ';')
      quote = true;
  if (!quote) {
    line += arg;
    return;
  }
  line += '"';
  for (const char *p = arg; *p; p++) {
    if (*p == '"' || *p == '\\') line += '\\';
    line += *p;
  }
  line += '"';
}

bool Cbuf_AddLateCommands() {
  int argc = COM_Argc();
  bool added = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = COM_Argv(i);
    if (arg[0] != '+' || arg[1] == 0) continue;
    std::string line(arg + 1);
    for (int j = i + 1; j < argc; j++) {
      const char *next = COM_Argv(j);
      if (starts_switch(next) && next[1]) break;
      if (!*next) continue;  // consumed by the early pass
      line += ' ';
      append_argument(line, next);
    }
    line += '\n';
    if (Cbuf_AddText(line.c_str())) added = true;
  }
  return added;
}
