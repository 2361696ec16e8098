// The "server-frame" worker: on a listen server whose local player is in
// game, the server's frame runs on this thread while the main thread draws.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

namespace {
struct server_worker_t {
  SDL_Thread *thread;
  SDL_sem *start;
  SDL_sem *done;
  std::atomic<uint8_t> stop;
  std::atomic<uint8_t> in_flight;
  int frame_msec;
  int accumulated_msec;
  double last_frame_ms;
};

struct checkpoint_node {
  checkpoint_node *next;
  char name[1];
};

server_worker_t server_worker;
bool com_server_worker_failed;
thread_local uint8_t com_in_server_worker;
checkpoint_node *checkpoint_head;
checkpoint_node *checkpoint_tail;
}  // namespace

com_server_ops_t com_server_ops;

void Com_ResetServerOps() {
  com_server_ops = {SV_ProcessPendingRequests, SV_HasExternalControl, SV_NeedsFrame,
                    SV_LocalClientReadyForWorker, CL_LocalServerWorkerReady, SV_Frame,
                    SV_FrameWorker, SV_ApplyDeferredPauseCvar, SV_MillisecondsUntilDue};
}

static struct ops_init {
  ops_init() { Com_ResetServerOps(); }
} ops_init_instance;

bool Com_ServerWorkerExists() { return server_worker.thread != nullptr; }
bool Com_InServerWorker() { return com_in_server_worker != 0; }
double Com_ServerWorkerLastMs() { return server_worker.last_frame_ms; }

void Com_AddServerMilliseconds(int msec) { server_worker.accumulated_msec += msec; }

bool Com_ServerWorkerWanted() {
  extern bool com_loop_dedicated;
  return !com_loop_dedicated && Cvar_Integer("com_server_worker", 1) != 0 && Cvar_Integer("online_mode", 0) == 0 &&
         Cvar_Integer("com_fast_forward", 0) == 0;
}

static int Com_ServerWorkerMain(void *) {
  com_in_server_worker = 1;
  for (;;) {
    SDL_SemWait(server_worker.start);
    if (server_worker.stop.load()) return 0;
    uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t begin = SDL_GetPerformanceCounter();
    com_server_ops.FrameWorker(server_worker.frame_msec);
    uint64_t end = SDL_GetPerformanceCounter();
    server_worker.last_frame_ms = frequency ? static_cast<double>(end - begin) * 1000.0 / frequency : 0.0;
    SDL_SemPost(server_worker.done);
  }
}

static void post_frame(int msec) {
  server_worker.frame_msec = msec;
  server_worker.in_flight.store(1);
  SDL_SemPost(server_worker.start);
}

static bool ready_for_worker() {
  return !com_server_ops.HasExternalControl() && com_server_ops.NeedsFrame() &&
         com_server_ops.LocalClientReadyForWorker() && com_server_ops.ClientWorkerReady();
}

bool Com_ServerWorkerReadyToPost() { return ready_for_worker(); }

bool Com_ServerStep(bool allow_worker) {
  int msec = Cvar_Integer("com_fast_forward", 0) != 0 ? 100 : server_worker.accumulated_msec;
  server_worker.accumulated_msec = 0;
  if (allow_worker && server_worker.thread && com_server_ops.ProcessPendingRequests()) return false;
  if (allow_worker && Com_ServerWorkerWanted() && ready_for_worker()) {
    if (server_worker.thread) {
      post_frame(msec);
      return true;
    }
    if (!com_server_worker_failed) {
      server_worker.start = SDL_CreateSemaphore(0);
      server_worker.done = SDL_CreateSemaphore(0);
      if (server_worker.start && server_worker.done) {
        Cvar_SetConcurrent(true);
        server_worker.thread = SDL_CreateThread(Com_ServerWorkerMain, "server-frame", nullptr);
        if (server_worker.thread) {
          Cmd_SetBarrier(Com_ServerWorkerJoin);
          post_frame(msec);
          return true;
        }
      }
      fprintf(stderr, "Server thread unavailable (%s); the server runs on the main thread\n", SDL_GetError());
      com_server_worker_failed = true;
      Cvar_SetConcurrent(false);
      if (server_worker.start) SDL_DestroySemaphore(server_worker.start);
      if (server_worker.done) SDL_DestroySemaphore(server_worker.done);
      server_worker.start = server_worker.done = nullptr;
    }
  }
  if (com_server_ops.NeedsFrame()) com_server_ops.Frame(msec);
  return false;
}

bool Com_ServerWorkerCollect(bool block) {
  if (!server_worker.in_flight.load()) return true;
  if (block)
    SDL_SemWait(server_worker.done);
  else if (SDL_SemTryWait(server_worker.done) != 0)
    return false;
  server_worker.in_flight.store(0);
  checkpoint_node *node = checkpoint_head;
  checkpoint_head = checkpoint_tail = nullptr;
  while (node) {
    checkpoint_node *next = node->next;
    if (!CL_ControlGroupsSave(node->name))
      fprintf(stderr, "save: could not persist local control groups for %s\n", node->name);
    free(node);
    node = next;
  }
  com_server_ops.ApplyDeferredPause();
  return true;
}

void Com_ServerWorkerJoin() {
  if (!com_in_server_worker) Com_ServerWorkerCollect(true);
}

bool Com_ServerWorkerBusy() { return !com_in_server_worker && server_worker.in_flight.load(); }

void Com_ServerWorkerShutdown() {
  if (!server_worker.thread) return;
  Com_ServerWorkerCollect(true);
  server_worker.stop.store(1);
  SDL_SemPost(server_worker.start);
  SDL_WaitThread(server_worker.thread, nullptr);
  SDL_DestroySemaphore(server_worker.start);
  SDL_DestroySemaphore(server_worker.done);
  server_worker.thread = nullptr;
  server_worker.start = server_worker.done = nullptr;
  server_worker.stop.store(0);
  server_worker.in_flight.store(0);
  server_worker.frame_msec = server_worker.accumulated_msec = 0;
  server_worker.last_frame_ms = 0;
  Cvar_ReleaseRetired();
  Cvar_SetConcurrent(false);
}

void Com_CommitLocalCheckpoint(const char *name) {
  if (Cvar_Integer("dedicated", 0) != 0) return;
  if (!com_in_server_worker) {
    if (!CL_ControlGroupsSave(name)) fprintf(stderr, "save: could not persist local control groups for %s\n", name);
    return;
  }
  size_t length = strlen(name);
  auto *node = static_cast<checkpoint_node *>(malloc(length + 9));
  if (!node) {
    fprintf(stderr, "save: could not queue local control groups for %s\n", name);
    return;
  }
  node->next = nullptr;
  memcpy(node->name, name, length + 1);
  if (checkpoint_tail)
    checkpoint_tail->next = node;
  else
    checkpoint_head = node;
  checkpoint_tail = node;
}
