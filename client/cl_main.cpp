// Client core and frame. The client has no screen, sound or input yet; its
// frame runs the command buffer as a real client frame does.
#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/api/menu_api.h"
#include "common/api/renderer_api.h"
#include "launcher/update/update.h"

client_static_t cls;
renderer_api_t re;
menu_api_t menu;

static void CL_Quit_f() {
  CL_Shutdown();
  Com_Quit();
}

void CL_Init() {
  Cmd_AddCommand("quit", CL_Quit_f);
  renderer_import_t renderer_import{};
  re = R_GetAPI(renderer_import);
  menu_import_t menu_import{};
  menu = M_GetAPI(menu_import);
  CL_UpdateInit();
}

void CL_Shutdown() { CL_UpdateShutdown(); }
void CL_Frame(int) { Cbuf_Execute(); }
void CL_FramePrepare(int) { Cbuf_Execute(); }
void CL_FrameRender(int) {}
bool CL_LocalServerWorkerReady() { return false; }
void CL_SetGameplayBindings() {}
void CL_UseLoopback() {}
void CL_BeginLoadingMap(const char *) {}
void CL_SetLoadingProgress(float) {}
void CL_LoadingFrame() {}
void SCR_UpdateScreen(int) {}
