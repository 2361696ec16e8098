// The client as the rest of the engine calls it.
#pragma once

#include <cstdint>

enum keydest_t : uint32_t { key_game = 0, key_console = 1, key_message = 2, key_menu = 3 };
enum connstate_t : uint32_t { CLS_DISCONNECTED = 0, CLS_CONNECTING = 1, CLS_CONNECTED = 2, CLS_LOADING = 3, CLS_ACTIVE = 4 };

struct client_static_t {
  keydest_t key_dest;
  connstate_t state;
};
extern client_static_t cls;

void CL_Init();
void CL_Shutdown();
void CL_Frame(int msec);
void CL_FramePrepare(int msec);
void CL_FrameRender(int msec);
bool CL_LocalServerWorkerReady();
void CL_SetGameplayBindings();
void CL_BeginLoadingMap(const char *map);
void CL_SetLoadingProgress(float progress);
void CL_LoadingFrame();
void CL_Connect(const char *address, int port);
void CL_UseLoopback();  // the local lobby starts: leave any remote server
bool CL_ControlGroupsSave(const char *name);
bool CL_ControlGroupsLoad(const char *name);
void SCR_UpdateScreen(int flags);
void Cmd_ForwardToServer(const char *line);
