// Dropping the world and leaving a connection: the clearing of `cl`,
// disconnection with or without a return to the menus, and "disconnect".
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/net/msg.h"
#include "server/server.h"

static void release_models(r_handle_t *handles, int count) {
  for (int i = 0; i < count; i++) {
    if (handles[i] && re.ReleaseModel) re.ReleaseModel(handles[i]);
    handles[i] = 0;
  }
}

static void release_images(r_handle_t *handles, int count) {
  for (int i = 0; i < count; i++) {
    if (handles[i] && re.ReleaseImage) re.ReleaseImage(handles[i]);
    handles[i] = 0;
  }
}

void CL_ClearState() {
  S_StopAllSounds();
  S_ClearSoundEvents();
  CL_MusicReset();
  CL_ClearTEnts();
  CL_WindowClear();
  CL_ClearMinimap();

  MemFree(cl.loading_payload.data);
  for (uint8_t *&plane : cl.fog) {
    MemFree(plane);
    plane = nullptr;
  }
  MemFree(cl.terrain_mask);

  release_models(&cl.minimap_model, 1);
  release_models(&cl.order_marker_model, 1);
  release_models(cl.model_handles, MAX_MODELS);
  release_models(cl.portrait_handles, MAX_MODELS);
  release_images(cl.image_handles, MAX_IMAGES);
  release_images(cl.aux_image_handles, AUX_IMAGES);

  CL_ClearLayouts();
  if (re.LoadWorld) re.LoadWorld(nullptr);

  MSG_FreePlayerState(&cl.playerstate);
  MemFree(cl.cursor_entity);
  memset(&cl, 0, sizeof(cl));
  CL_ControlGroupsReset();
  CL_ResetFrameHistory();

  SZ_Clear(CL_Message());
  Netchan_Reset(&cls.netchan);
  CL_SignonClear();
}

void CL_DisconnectWith(const char *reason, bool disconnected_menu, bool menu_return) {
  const char *text = reason && *reason ? reason : "disconnected";
  fprintf(stderr, "CL_Disconnect: %s\n", text);
  // The menus show why the last connection ended.
  Cvar_Set("cl_disconnect_reason", reason ? reason : "");
  if (cls.state > CLS_CONNECTING) CL_SendDisconnect();
  CL_RejoinSelect(nullptr);  // the seat's record is free for another client
  CL_MapTransferReset();
  CL_LobbyForget();
  CL_ClearState();
  // A load that ends here draws no more loading frames: the plaque would
  // hold the screen until its own time-out.
  SCR_EndLoadingPlaque();
  cls.state = CLS_DISCONNECTED;
  cl_last_packet_time = 0;
  CL_SetMenuBindings();
  if (!menu_return) return;
  Cvar_Set("map", "");
  if (cl_menu_life == MENU_LIFE_STOPPED) CL_MenuInit();
  Cbuf_AddText(disconnected_menu ? "menu_disconnected\n" : "menu_main\n");
}

void CL_Disconnect(const char *reason, bool disconnected_menu) {
  CL_CancelCinematicSession();
  Cbuf_ClearDefer();
  if (cls.state != CLS_DISCONNECTED) CL_DisconnectWith(reason, disconnected_menu, true);
}

void CL_RequestMenuReturn() {
  cl_pending_session.kind = SESSION_MENU;
  snprintf(cl_pending_session.name, sizeof(cl_pending_session.name), "%s", "menu_main");
}

void CL_UseLoopback() {
  if (cls.netchan.remote.type == ADDR_LOOPBACK) return;
  CL_CancelCinematicSession();
  Cbuf_ClearDefer();
  if (cls.state != CLS_DISCONNECTED) CL_DisconnectWith("Starting a local game.", false, false);
  cls.netchan.remote = NET_LoopbackAdr();
}

// The player leaves on purpose: the goodbye gives the host's seat up, and
// with it the credentials for it.
void CL_LeaveSeat() {
  if (cls.state > CLS_CONNECTING) CL_RejoinLeave();
}

void CL_Disconnect_f() {
  bool in_world = cls.state == CLS_ACTIVE || cl.playerstate.client_ui_state == 1;
  CL_LeaveSeat();
  if (cls.netchan.remote.type == ADDR_LOOPBACK && SV_IsActive()) {
    // The local server ends the game through the session request, on the
    // next frame, so the server frame in flight is not cut short.
    if (in_world) {
      CL_RequestMenuReturn();
      return;
    }
    CL_CancelCinematicSession();
    Cbuf_ClearDefer();
    if (cls.state != CLS_DISCONNECTED) CL_DisconnectWith("Disconnected.", false, false);
    SV_Shutdown();
    return;
  }
  CL_CancelCinematicSession();
  Cbuf_ClearDefer();
  if (cls.state != CLS_DISCONNECTED) CL_DisconnectWith("Disconnected.", false, in_world);
}
