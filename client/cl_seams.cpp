// Entries the client calls in parts that other work fills in: the server's
// session queues and pause. Each default here is weak, so the real entry
// replaces it as soon as it is linked in; until then the server files no
// sessions.
#include "client/client.h"
#include "server/server.h"

__attribute__((weak)) bool SV_TakeSessionTransition(session_request_t *) { return false; }
__attribute__((weak)) bool SV_TakeSessionPresentation(session_request_t *) { return false; }
__attribute__((weak)) bool SV_ExecuteSessionTransition(const session_request_t *, void (*)(const char *)) {
  return false;
}
__attribute__((weak)) void SV_SetPaused(bool) {}
