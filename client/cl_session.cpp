// Session requests the local server files for the game (a new map, the
// menus, a load, cinematics), taken between server frames and carried out
// on the main thread; a request waits while a run of cinematics plays.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

uint8_t cl_cinematic_paused;
static session_request_t cl_deferred_session;  // what runs when the cinematics end
static bool cl_saved_paused;

void CL_TakeServerSessionRequests() {
  if (Com_ServerWorkerBusy()) return;
  session_request_t request;
  while (SV_TakeSessionPresentation(&request)) {
    if ((request.kind == SESSION_MOVIE || request.kind == SESSION_MODEL_CINEMATIC) && request.name[0])
      CL_QueueCinematic(request.name, request.kind == SESSION_MODEL_CINEMATIC);
  }
  if (SV_TakeSessionTransition(&request)) cl_pending_session = request;
}

void CL_CancelCinematicSession() {
  CL_MovieCancel();
  CL_ClearCinematicQueue();
  // The server gets back the pause state it had before the run.
  if (cl_cinematic_paused && SV_IsActive()) SV_SetPaused(cl_saved_paused);
  cl_cinematic_paused = 0;
  cl_deferred_session = {};
}

static void end_cinematic_run(session_request_t *request) {
  cl_cinematic_paused = 0;
  if (SV_IsActive()) SV_SetPaused(cl_saved_paused);
  *request = cl_deferred_session;
  cl_deferred_session = {};
}

static void carry_out(const session_request_t &request) {
  switch (request.kind) {
    case SESSION_NEW_MAP:
    case SESSION_MAP:
      if (SV_ExecuteSessionTransition(&request, CL_PrepareSessionMap)) CL_SetLoadingProgress(0.05f);
      break;
    case SESSION_MENU:
      CL_LeaveSeat();
      CL_CancelCinematicSession();
      Cbuf_ClearDefer();
      if (cls.state != CLS_DISCONNECTED) CL_DisconnectWith("Game ended.", false, false);
      SV_ExecuteSessionTransition(&request, nullptr);
      CL_RebuildMenu(request.name[0] ? request.name : "menu_main");
      break;
    case SESSION_LOAD_GAME:
      if (SV_ExecuteSessionTransition(&request, CL_PrepareSessionMap)) CL_ControlGroupsLoad(request.name);
      break;
    case SESSION_LOAD_SCRIPT_GAME:
      if (!SV_ExecuteSessionTransition(&request, CL_PrepareSessionMap))
        fprintf(stderr, "script load: failed to restore zone %s\n", request.name);
      break;
    default: break;
  }
}

void CL_ProcessSessionRequest() {
  if (CL_MovieActive()) return;
  session_request_t request{};
  if (cl_cinematic_paused) {
    if (CL_StartNextCinematic(true)) return;
    end_cinematic_run(&request);
  } else {
    request = cl_pending_session;
    cl_pending_session = {};
    if (CL_CinematicQueueCount() > 0) {
      cl_cinematic_paused = 1;
      cl_deferred_session = request;
      bool server = SV_IsActive();
      cl_saved_paused = server && Cvar_Integer("paused", 0) != 0;
      if (server) SV_SetPaused(true);
      if (CL_StartNextCinematic(true)) return;
      // Nothing could start: undo the run and carry the request out now.
      cl_cinematic_paused = 0;
      cl_deferred_session = {};
      if (server) SV_SetPaused(cl_saved_paused);
    }
  }
  if (request.kind != SESSION_NONE) carry_out(request);
}
