// The match server as the rest of the engine calls it.
#pragma once

#include <cstddef>

void SV_Init();
void SV_InitGameProgs();
void SV_Map(const char *map);
void SV_Shutdown();
void SV_Frame(int msec);
void SV_FrameWorker(int msec);
bool SV_IsActive();
bool SV_HasExternalControl();
bool SV_NeedsFrame();
bool SV_LocalClientReadyForWorker();
bool SV_ProcessPendingRequests();
void SV_ApplyDeferredPauseCvar();
bool SV_GetSaveMap(const char *name, char *out, size_t size);
bool SV_LoadGame(const char *name, const char *map);

// Sessions the game files for the local client, taken and run by the client.
struct session_request_t;
bool SV_TakeSessionTransition(session_request_t *out);
bool SV_TakeSessionPresentation(session_request_t *out);
bool SV_ExecuteSessionTransition(const session_request_t *request, void (*prepare)(const char *map));
void SV_SetPaused(bool paused);
