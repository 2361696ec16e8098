// Movies and model cinematics. There is no movie player yet: a queued
// cinematic never starts, so a session request waiting on cinematics runs
// at once.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/snd.h"

static constexpr int CINEMATIC_QUEUE = 16;
static session_request_t cinematic_queue[CINEMATIC_QUEUE];
static int cinematic_count;

void CL_MovieInit() {}
void CL_MovieUpdate() {}
void CL_MovieShutdown() { cinematic_count = 0; }
bool CL_MovieActive() { return false; }
void CL_MovieDraw() {}
bool CL_PlayMovie(const char *) { return false; }

void CL_QueueCinematic(uint32_t kind, const char *name) {
  if (cinematic_count == CINEMATIC_QUEUE) return;
  session_request_t &entry = cinematic_queue[cinematic_count++];
  entry.kind = kind;
  snprintf(entry.name, sizeof(entry.name), "%s", name);
}

bool CL_CinematicsQueued() { return cinematic_count > 0; }

// Takes queued cinematics in order until one starts; none can start yet.
bool CL_StartNextCinematic() {
  while (cinematic_count > 0) {
    memmove(cinematic_queue, cinematic_queue + 1, sizeof(cinematic_queue[0]) * (cinematic_count - 1));
    cinematic_count--;
  }
  return false;
}

void CL_ClearCinematicQueue() { cinematic_count = 0; }
