// The command table and the tokenizer: one line becomes up to 64 tokens and
// goes to a command, a console variable or the server.
#include <pthread.h>
#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

static int cmd_argc;
static char cmd_argv[MAX_STRING_TOKENS][MAX_CMD_LINE + 1];
static char cmd_args[MAX_CMD_LINE + 1];
static char current_command[MAX_CMD_LINE + 1];
static cmd_function_t *cmd_functions;

int Cmd_Argc() { return cmd_argc; }

const char *Cmd_Argv(int i) {
  if (i < 0 || i >= cmd_argc) return "";
  return cmd_argv[i];
}

const char *Cmd_ArgsFrom(int start) {
  cmd_args[0] = 0;
  if (start < 0) start = 0;
  size_t used = 0;
  for (int i = start; i < cmd_argc; i++) {
    if (i > start && used < MAX_CMD_LINE) cmd_args[used++] = ' ';
    for (const char *p = cmd_argv[i]; *p && used < MAX_CMD_LINE; p++) cmd_args[used++] = *p;
  }
  cmd_args[used] = 0;
  return cmd_args;
}

const char *Cmd_CurrentCommand() { return current_command; }

static bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void Cmd_TokenizeString(const char *line) {
  cmd_argc = 0;
  cmd_args[0] = 0;
  memset(cmd_argv, 0, sizeof(cmd_argv));
  const char *p = line;
  bool quoted = false;  // a cut quoted token goes on quoted in the next token
  for (;;) {
    if (!quoted) {
      while (*p && is_space(*p)) p++;
      if (!*p) return;
      if (p[0] == '/' && p[1] == '/') return;
    }
    if (cmd_argc == MAX_STRING_TOKENS) return;
    char *token = cmd_argv[cmd_argc++];
    size_t length = 0;
    if (!quoted && *p == '"') {
      quoted = true;
      p++;
    }
    if (quoted) {
      while (*p && *p != '"' && length < MAX_CMD_LINE) {
        if (p[0] == '\\' && (p[1] == '"' || p[1] == '\\')) p++;
        token[length++] = *p++;
      }
      if (length == MAX_CMD_LINE && *p && *p != '"') continue;  // cut: the rest starts the next token
      quoted = false;
      if (*p == '"') p++;
    } else {
      while (*p && !is_space(*p) && !(p[0] == '/' && p[1] == '/') && length < MAX_CMD_LINE)
        token[length++] = *p++;
    }
    token[length] = 0;
  }
}

static cmd_function_t *find_command(const char *name) {
  for (cmd_function_t *cmd = cmd_functions; cmd; cmd = cmd->next)
    if (strcmp(cmd->name, name) == 0) return cmd;
  return nullptr;
}

static void (*forwarder)(const char *line);

void Cmd_SetForwarder(void (*forward)(const char *line)) { forwarder = forward; }

static void (*barrier_hook)();

void Cmd_SetBarrier(void (*barrier)()) { barrier_hook = barrier; }

void Cmd_ExecuteString(const char *text) {
  char line[MAX_CMD_LINE + 1];
  snprintf(line, sizeof(line), "%s", text);
  // A null-function command is rewritten once as "cmd ..." (a second
  // rewrite could only loop).
  for (int rewrites = 0;; rewrites++) {
    if (barrier_hook) barrier_hook();
    Cmd_TokenizeString(line);
    if (cmd_argc == 0) return;
    snprintf(current_command, sizeof(current_command), "%s", line);
    cmd_function_t *cmd = find_command(cmd_argv[0]);
    if (cmd && cmd->function) {
      cmd->function();
      return;
    }
    if (cmd && rewrites == 0) {
      char rewritten[MAX_CMD_LINE + 1];
      snprintf(rewritten, sizeof(rewritten), "cmd %s", line);
      snprintf(line, sizeof(line), "%s", rewritten);
      continue;
    }
    if (Cvar_Command()) return;
    if (forwarder)
      forwarder(line);
    else
      fprintf(stderr, "Unknown command \"%s\"\n", line);
    return;
  }
}

static void (*cmd_print)(const char *text);
static pthread_t cmd_print_thread;

void Cmd_SetPrintFunction(void (*print)(const char *text)) {
  cmd_print = print;
  cmd_print_thread = pthread_self();
}

static void cmd_print_to(FILE *terminal, const char *format, va_list args) {
  char text[4096];
  vsnprintf(text, sizeof(text), format, args);
  Com_WriteTerminal(terminal, text);
  if (cmd_print && pthread_equal(pthread_self(), cmd_print_thread)) cmd_print(text);
}

void Cmd_Printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  cmd_print_to(stdout, format, args);
  va_end(args);
}

void Cmd_Eprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  cmd_print_to(stderr, format, args);
  va_end(args);
}

void Cmd_AddCommand(const char *name, xcommand_t function) {
  if (find_command(name)) {
    fprintf(stderr, "Cmd_AddCommand: %s already defined\n", name);
    return;
  }
  auto *cmd = static_cast<cmd_function_t *>(MemAlloc(sizeof(cmd_function_t)));
  if (!cmd) return;
  cmd->name = name;
  cmd->function = function;
  cmd->next = cmd_functions;
  cmd_functions = cmd;
}

void Cmd_RemoveCommand(const char *name) {
  for (cmd_function_t **link = &cmd_functions; *link; link = &(*link)->next) {
    if (strcmp((*link)->name, name) == 0) {
      cmd_function_t *dead = *link;
      *link = dead->next;
      MemFree(dead);
      return;
    }
  }
}

bool Cmd_Exists(const char *name) { return find_command(name) != nullptr; }

void Cmd_ForEachCommand(void (*callback)(const char *, void *), void *user) {
  for (cmd_function_t *cmd = cmd_functions; cmd; cmd = cmd->next) callback(cmd->name, user);
}

void Cmd_Shutdown() {
  while (cmd_functions) {
    cmd_function_t *next = cmd_functions->next;
    MemFree(cmd_functions);
    cmd_functions = next;
  }
}

void Cmd_CompletionAdd(cmd_completion_t *completion, const char *name, const char *listed) {
  if (strncasecmp(name, completion->text, completion->text_length) != 0) return;
  if (completion->list) fputs(listed, stdout);
  if (completion->count++ == 0) {
    snprintf(completion->prefix, sizeof(completion->prefix), "%s", name);
    return;
  }
  size_t i = 0;
  while (completion->prefix[i] && name[i] &&
         tolower(static_cast<unsigned char>(completion->prefix[i])) == tolower(static_cast<unsigned char>(name[i])))
    i++;
  completion->prefix[i] = 0;
}

static void complete_one(const char *name, void *user) {
  auto *completion = static_cast<cmd_completion_t *>(user);
  char listed[MAX_CMD_LINE + 2];
  snprintf(listed, sizeof(listed), "%s\n", name);
  Cmd_CompletionAdd(completion, name, listed);
}

int Cmd_CompleteCommand(const char *text, char *buffer, size_t size, bool list) {
  if (buffer && size) buffer[0] = 0;
  cmd_completion_t completion{};
  completion.text = text ? text : "";
  completion.text_length = strlen(completion.text);
  completion.list = list;
  Cmd_ForEachCommand(complete_one, &completion);
  if (completion.count > 0 && buffer && size) snprintf(buffer, size, "%s", completion.prefix);
  return completion.count;
}
