// Process-wide core services: start-up and shutdown, errors, the argument
// table, memory for the modules, and the main loop with its server worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define GVN_VERSION_TEXT "0.3.0"
#define GVN_GAME_DIR "vidavazo-3"

constexpr int MAX_NUM_ARGVS = 64;
constexpr int MAX_TOKEN_CHARS = 1024;
constexpr int MAX_OSPATH = 256;

enum { ERR_INTERNAL = 0, ERR_DATA = 1, ERR_RESET = 2 };
enum { LAUNCHER_GAME = 0, LAUNCHER_EDITOR = 1, LAUNCHER_CLOSED = 2 };

// Argument table.
void COM_InitArgv(int argc, char **argv);
int COM_Argc();
const char *COM_Argv(int i);
void COM_ClearArgv(int i);

// Start-up and shutdown.
int Com_Main(int argc, char **argv);
void Com_Init(int argc, char **argv);
[[noreturn]] void Com_Quit();
[[noreturn]] void Sys_Quit();
void Sys_OpenURL(const char *url);
bool Com_ResolveMapArgument(const char *name, char *buffer, size_t size);
void Com_PumpMapPresentation();
void Com_RegisterCoreCommands();
void Com_PrintUsage();

// Errors and formatting; both are safe from the main thread and the worker.
void Com_Error(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *va(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *Com_LastError();

extern "C" void *MemAlloc(size_t size);
extern "C" void MemFree(void *pointer);

// Numbers: parsed in the C locale whatever the process locale is, and
// float-to-integer conversions that are defined for every input.
float Com_ParseFloat(const char *text);
int32_t Com_FloatToInt(double value);
int Com_FormatC(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Text from peers made safe for terminals, logs and screens, in place: C0
// and C1 controls, DEL, the bidirectional embeddings, overrides and
// isolates, and bytes that are no well-formed UTF-8 each become one space;
// other UTF-8 is kept.
void Com_CleanText(char *text);
// The program's standard output and error cleaned by the same rule, line
// breaks and tabs kept, so no text of a host or a map that reaches the
// console, a log line or a library's message can drive the terminal. Run
// once at start-up, before anything else is printed. Com_OpenCleanStream
// writes so to a descriptor (which its fclose leaves open), with that
// stdio buffering.
void Com_CleanOutputStreams();
FILE *Com_OpenCleanStream(int fd, int buffering);
// Text for the terminal, cleaned as Com_CleanText does but for its line
// ends and tabs; flushed.
void Com_WriteTerminal(FILE *stream, const char *text);

// Lines a peer's packets cause one per packet: each kind (its format)
// prints at most once a second; Com_FlushRefusals, called every server
// frame, says how many of a kind were held back once its second is over.
// Tests set the clock (null: the monotonic one), which starts afresh.
void Com_PrintRefusal(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Com_FlushRefusals();
void Com_SetRefusalClock(double (*clock)());

// Main loop and the "server-frame" worker.
[[noreturn]] void Com_MainLoop();
bool Com_Frame();  // one iteration; false when pacing said nothing
bool Com_ServerWorkerWanted();
bool Com_ServerStep(bool allow_worker);
bool Com_ServerWorkerCollect(bool block);
void Com_ServerWorkerJoin();
bool Com_ServerWorkerBusy();
void Com_ServerWorkerShutdown();
bool Com_InServerWorker();
double Com_ServerWorkerLastMs();
void Com_CommitLocalCheckpoint(const char *save_name);
bool Com_RunCommandFile();
double Com_MonotonicMilliseconds();
bool Com_DedicatedConsolePoll();
void Com_DedicatedWait(uint32_t longest_ms);
// SIGINT and SIGTERM end the program through Com_Quit (the client's
// settings are saved as on any quit); the handler only sets a flag the
// main loop reads. Installed before SDL starts, so SDL keeps its own
// handlers out (its quit event is not acted on).
void Com_InstallQuitSignals();
bool Com_QuitSignalled();
void Com_AddServerMilliseconds(int msec);
bool Com_ServerWorkerExists();
bool Com_ServerWorkerReadyToPost();

// The server as the loop sees it. The loop reaches the server only through
// these entries, so a test can drive the worker against a server of its own.
struct com_server_ops_t {
  bool (*ProcessPendingRequests)();
  bool (*HasExternalControl)();
  bool (*NeedsFrame)();
  bool (*LocalClientReadyForWorker)();
  bool (*ClientWorkerReady)();
  void (*Frame)(int msec);
  void (*FrameWorker)(int msec);
  void (*ApplyDeferredPause)();
  uint32_t (*MillisecondsUntilDue)();  // the longest a dedicated server may wait
};
extern com_server_ops_t com_server_ops;
void Com_ResetServerOps();
