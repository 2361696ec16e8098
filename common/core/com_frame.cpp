// The main loop: one iteration advances the local server and the client by
// the milliseconds since the previous one, then paces to com_maxfps.
#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/net/net.h"

bool com_loop_dedicated;

namespace {
struct frame_state_t {
  uint32_t previous;
  uint32_t count;
  bool pacing;
  bool started;
};
frame_state_t frame_state;

struct profile_window_t {
  uint64_t start;
  double wait, online, prepare, server_main, server_main_max, client, worker;
  uint32_t loops;
};
profile_window_t profile;

char console_line[257];  // 255 characters, the newline and a NUL
size_t console_length;
size_t console_dropped;  // characters of the current line past the 255 kept
bool console_closed;  // standard input ended or is not there
// What was read from standard input and not taken yet: input is read in
// pieces, and one line is taken an iteration.
char console_input[4096];
size_t console_input_length, console_input_at;
volatile sig_atomic_t quit_signal;
}  // namespace

static void start_loop() {
  com_loop_dedicated = Cvar_Integer("dedicated", 0) != 0;
  frame_state = {SDL_GetTicks(), 0, !com_loop_dedicated && SDL_GetPerformanceFrequency() != 0, true};
}

// Reads what standard input has without waiting: a line typed in pieces is
// kept until its newline arrives, so the server never blocks on it. One call
// reads at most a bounded amount, so that endless input without a newline
// never holds the loop (nor hides a quit signal from it). A line longer than
// 255 characters is not run, as the command buffer runs no line past its
// limit. After the end of input standard input is left alone (a server
// started from a service manager has none and keeps running).
bool Com_DedicatedConsolePoll() {
  constexpr int kReadsAPass = 16;
  for (int reads = 0;;) {
    while (console_input_at < console_input_length) {
      char c = console_input[console_input_at++];
      if (c != '\n') {
        if (console_length < 255)
          console_line[console_length++] = c;
        else if (console_dropped < SIZE_MAX)
          console_dropped++;
        continue;
      }
      bool ran = console_length > 0 && console_dropped == 0;
      if (console_dropped)
        fprintf(stderr, "console: a line of %zu characters, more than 255, not run: %.32s\n",
                console_length + console_dropped, console_line);
      if (ran) {
        console_line[console_length++] = '\n';
        console_line[console_length] = 0;
        Cbuf_AddText(console_line);
        Cbuf_Execute();
      }
      console_length = 0;
      console_dropped = 0;
      return ran;
    }
    if (console_closed || quit_signal || reads++ == kReadsAPass) return false;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&fd, 1, 0);
    if (ready <= 0) return false;
    if (fd.revents & POLLNVAL) {
      console_closed = true;
      return false;
    }
    if (!(fd.revents & (POLLIN | POLLHUP))) return false;
    ssize_t got = read(STDIN_FILENO, console_input, sizeof(console_input));
    if (got < 0 && errno == EINTR) return false;
    if (got <= 0) {
      console_length = 0;  // end of input: the partial line is dropped
      console_dropped = 0;
      console_closed = true;
      return false;
    }
    console_input_length = static_cast<size_t>(got);
    console_input_at = 0;
  }
}

// The dedicated server's idle time: one wait on the game socket and standard
// input, for at most the time until the server next has work of its own, so
// a packet or a console line is handled at once and game frames keep their
// times without the loop spinning.
void Com_DedicatedWait(uint32_t longest_ms) {
  pollfd fds[2];
  nfds_t count = 0;
  if (!console_closed) fds[count++] = {STDIN_FILENO, POLLIN, 0};
  int socket = NET_SocketDescriptor(NET_SOURCE_SERVER);
  if (socket >= 0) fds[count++] = {socket, POLLIN, 0};
  if (quit_signal) return;
  poll(fds, count, static_cast<int>(longest_ms));
}

static void on_quit_signal(int) { quit_signal = 1; }

void Com_InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the wait returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Com_QuitSignalled() { return quit_signal != 0; }

static double ticks_ms(uint64_t from, uint64_t to, uint64_t frequency) {
  return frequency ? static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency) : 0.0;
}

static void pace(uint64_t frame_start) {
  int maxfps = Cvar_Integer("com_maxfps", 64);
  uint64_t frequency = SDL_GetPerformanceFrequency();
  if (!frame_state.pacing || maxfps < 1 || static_cast<uint64_t>(maxfps) > frequency) return;
  uint64_t length = frequency / static_cast<uint64_t>(maxfps);
  for (;;) {
    uint64_t now = SDL_GetPerformanceCounter();
    if (now - frame_start >= length) return;
    uint64_t remaining = (length - (now - frame_start)) * 1000 / frequency;
    SDL_Delay(remaining >= 2 ? static_cast<uint32_t>(remaining - 1) : 0);
  }
}

bool Com_Frame() {
  if (!frame_state.started) start_loop();
  if (quit_signal) {
    fprintf(stderr, "Quitting on signal.\n");
    Com_Quit();
  }
  uint64_t frequency = SDL_GetPerformanceFrequency();
  uint64_t stamp_start = SDL_GetPerformanceCounter();
  uint32_t now = SDL_GetTicks();
  int msec = static_cast<int>(now - frame_state.previous);
  bool profiling = Cvar_Integer("com_profile", 0) != 0;
  bool wanted = Com_ServerWorkerWanted();
  bool async = false;
  uint64_t stamp_wait = stamp_start, stamp_online = stamp_start, stamp_prepare = stamp_start,
           stamp_server = stamp_start;

  bool in_flight = Com_ServerWorkerBusy();
  if (in_flight) {
    if (Com_ServerWorkerCollect(!wanted)) {
      profile.worker += Com_ServerWorkerLastMs();
      in_flight = false;
    }
  }
  bool skip_to_accumulate = in_flight;
  if (!skip_to_accumulate) {
    Cvar_ReleaseRetired();
    stamp_wait = SDL_GetPerformanceCounter();
    stamp_online = SDL_GetPerformanceCounter();
    if (Com_ServerWorkerExists() && com_server_ops.ProcessPendingRequests()) {
      frame_state.count++;
      frame_state.previous = now;
      pace(stamp_start);
      return true;
    }
  } else {
    stamp_wait = stamp_online = SDL_GetPerformanceCounter();
  }

  Com_AddServerMilliseconds(msec);
  if (wanted && (in_flight || Com_ServerWorkerReadyToPost())) {
    CL_FramePrepare(msec);
    stamp_prepare = SDL_GetPerformanceCounter();
    if (Com_ServerWorkerBusy()) {
      CL_FrameRender(msec);
      stamp_server = stamp_prepare;
    } else {
      async = Com_ServerStep(true);
      stamp_server = SDL_GetPerformanceCounter();
      CL_FrameRender(msec);
    }
  } else {
    stamp_prepare = stamp_online;
    Com_ServerStep(false);
    stamp_server = SDL_GetPerformanceCounter();
    if (!com_loop_dedicated) {
      CL_Frame(msec);
    } else if (Cvar_Integer("dedicated", 0) != 0) {
      uint32_t longest = com_server_ops.MillisecondsUntilDue ? com_server_ops.MillisecondsUntilDue() : 0;
      if (!Com_DedicatedConsolePoll()) {
        Com_DedicatedWait(longest);
        Com_DedicatedConsolePoll();
      }
    }
  }
  Com_RunCommandFile();

  frame_state.count++;
  frame_state.previous = now;
  int limit = Cvar_Integer("com_frame_limit", 0);

  if (profiling) {
    uint64_t stamp_end = SDL_GetPerformanceCounter();
    if (profile.start == 0) profile.start = stamp_start;
    profile.wait += ticks_ms(stamp_start, stamp_wait, frequency);
    profile.online += ticks_ms(stamp_wait, stamp_online, frequency);
    profile.prepare += ticks_ms(stamp_online, stamp_prepare, frequency);
    double server_main = ticks_ms(stamp_prepare, stamp_server, frequency);
    profile.server_main += server_main;
    if (server_main > profile.server_main_max) profile.server_main_max = server_main;
    profile.client += ticks_ms(stamp_server, stamp_end, frequency);
    profile.loops++;
    if (frequency && stamp_end - profile.start >= frequency) {
      fprintf(stderr,
              "[COM_FRAME] loops=%u elapsed_ms=%.3f wait_ms=%.3f online_ms=%.3f prepare_ms=%.3f "
              "server_main_ms=%.3f server_main_max_ms=%.3f client_ms=%.3f server_worker_ms=%.3f async=%d\n",
              profile.loops, ticks_ms(profile.start, stamp_end, frequency), profile.wait, profile.online,
              profile.prepare, profile.server_main, profile.server_main_max, profile.client, profile.worker,
              async ? 1 : 0);
      profile = {};
    }
  } else {
    profile = {};
  }

  if (limit > 0 && frame_state.count >= static_cast<uint32_t>(limit)) Com_Quit();
  pace(stamp_start);
  return true;
}

[[noreturn]] void Com_MainLoop() {
  start_loop();
  for (;;) Com_Frame();
}
