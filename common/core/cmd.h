// The command buffer, its defer buffer and the command table. Console text
// from every source is appended here and run line by line on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t CMD_BUFFER_SIZE = 128 * 1024;
constexpr int MAX_STRING_TOKENS = 64;
constexpr uint32_t MAX_CMD_LINE = 1023;

typedef void (*xcommand_t)();

struct cmd_function_t {
  cmd_function_t *next;
  const char *name;      // the caller's string, kept alive by the caller
  xcommand_t function;   // null: forwarded to the server
};

void Cbuf_Init();
bool Cbuf_AddText(const char *text);
// Adds a text that may be larger than the buffer's free room (a whole
// configuration file): what does not fit waits, in whole lines, and moves
// in as the buffer runs empty, everything in the order it was added.
bool Cbuf_AddLongText(const char *text);
bool Cbuf_InsertText(const char *text);
void Cbuf_Execute();
void Cbuf_CopyToDefer();
void Cbuf_InsertFromDefer();
void Cbuf_ClearDefer();
void Cbuf_AddEarlyCommands(bool consume);
bool Cbuf_AddLateCommands();
uint32_t Cbuf_FreeRoom();
// Room directly after the buffered text for a reader that fills it in place
// (the command file); Cbuf_Commit counts what it wrote.
char *Cbuf_Tail();
void Cbuf_Commit(uint32_t length);
uint32_t Cbuf_Pending();
uint32_t Cbuf_DeferredBytes();
int Cbuf_WaitCount();
// Length of the first line and of its separator, as Cbuf_Execute splits it.
uint32_t Cbuf_ScanLine(const char *text, uint32_t size, uint32_t *separator);

void Cmd_ExecuteString(const char *line);
// Where a line that is no command and no variable goes (the client sends it
// to the server); without one it is reported as unknown.
void Cmd_SetForwarder(void (*forward)(const char *line));
// Run before every command: the server worker installs the wait for its
// frame in flight, so no command changes what that frame reads.
void Cmd_SetBarrier(void (*barrier)());
// What a command prints goes through these two, and nothing else: the
// player sees it in the console the command was typed into (the client's,
// once it has one) and in the terminal. Cmd_Printf's terminal copy goes to
// standard output; Cmd_Eprintf's to standard error (usage lines, refusals,
// and the listings that have always gone there). A printf or fprintf in a
// command reaches the terminal alone.
void Cmd_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Cmd_Eprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The console that takes the lines, on the thread that sets it (other
// threads print to the terminal alone); null: none.
void Cmd_SetPrintFunction(void (*print)(const char *text));
void Cmd_TokenizeString(const char *line);
int Cmd_Argc();
const char *Cmd_Argv(int i);
const char *Cmd_ArgsFrom(int start);
const char *Cmd_CurrentCommand();
// A command prints with Cmd_Printf and Cmd_Eprintf (above).
void Cmd_AddCommand(const char *name, xcommand_t function);
void Cmd_RemoveCommand(const char *name);
bool Cmd_Exists(const char *name);
void Cmd_ForEachCommand(void (*callback)(const char *name, void *user), void *user);
int Cmd_CompleteCommand(const char *text, char *buffer, size_t size, bool list);
void Cmd_Shutdown();

// Shared by command and variable completion: the longest common prefix of
// names that start with text, compared without regard to case.
struct cmd_completion_t {
  const char *text;
  size_t text_length;
  bool list;
  int count;
  char prefix[MAX_CMD_LINE + 1];
};
void Cmd_CompletionAdd(cmd_completion_t *completion, const char *name, const char *listed);
