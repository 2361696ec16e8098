// Server lifecycle and frame. No match server is built yet: the entries keep
// the start-up order and answer that nothing is running.
#include <cstdio>

#include "common/core/com.h"
#include "common/api/game_api.h"
#include "server/server.h"

game_api_t *ge;

void SV_Init() { Com_ServerWorkerJoin(); }

void SV_InitGameProgs() {
  if (ge) return;
  game_import_t import{};
  import.MemAlloc = MemAlloc;
  import.MemFree = MemFree;
  ge = GetGameAPI(&import);
}

void SV_Map(const char *map) {
  Com_ServerWorkerJoin();
  fprintf(stderr, "SV_Map: this build has no match server; %s is not started\n", map);
}

void SV_Shutdown() { Com_ServerWorkerJoin(); }
void SV_Frame(int) {}
void SV_FrameWorker(int) {}
bool SV_IsActive() { return false; }
bool SV_HasExternalControl() { return ge && ge->HasExternalControl && ge->HasExternalControl(); }
bool SV_NeedsFrame() { return SV_IsActive() || SV_HasExternalControl(); }
bool SV_LocalClientReadyForWorker() { return false; }
bool SV_ProcessPendingRequests() { return false; }
void SV_ApplyDeferredPauseCvar() {}
