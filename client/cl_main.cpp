// Client start-up, shutdown and the per-frame work on the main thread.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/api/sheet.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

client_static_t cls;
client_state_t cl;
renderer_api_t re;

uint32_t cl_realtime;
uint32_t cl_connect_started, cl_connect_retry, cl_last_packet_time;
session_request_t cl_pending_session;
uint8_t cl_renderer_ready;

const video_mode_t video_modes[VIDEO_MODES] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 960},  {1280, 1024},
    {1366, 768},  {1600, 900},  {1600, 1200}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {1280, 800},
};

video_mode_t CL_VideoMode(int index) {
  return static_cast<uint32_t>(index) < static_cast<uint32_t>(VIDEO_MODES) ? video_modes[index] : video_modes[0];
}

uint32_t CL_RealTime() { return cl_realtime; }

static void CL_VideoApply_f() {
  video_mode_t mode = CL_VideoMode(Cvar_Integer("vid_mode", 0));
  if (re.SetVideoMode) re.SetVideoMode(mode.width, mode.height);
  CL_CanvasWindowChanged();
}

void CL_RendererPlaySoundAt(const char *name, const float *origin) { S_PlaySoundAt(name, origin); }

static int renderer_slk_load(const char *path, const void *schema, uint32_t columns, uint32_t row_size, void **rows) {
  return Stb_SlkLoad(path, static_cast<const sheet_column_t *>(schema), columns, row_size, rows);
}

static bool renderer_extract_file(const char *name, const char *disk_path) { return FS_ExtractFile(name, disk_path); }

void CL_InitRenderer() {
  if (cl_renderer_ready) return;
  renderer_import_t import{};
  import.FS_ReadFileQ3 = FS_ReadFileQ3;
  import.FS_FreeFile = FS_FreeFile;
  import.FS_MmapFile = FS_MmapFile;
  import.FS_MunmapFile = FS_MunmapFile;
  import.FS_ExtractFile = renderer_extract_file;
  import.MemAlloc = MemAlloc;
  import.MemFree = MemFree;
  import.Stb_SlkLoad = renderer_slk_load;
  import.Cvar_String = Cvar_String;
  import.PlaySoundAt = CL_RendererPlaySoundAt;
  import.Printf = CON_printf;
  re = R_GetAPI(import);
  cl_renderer_ready = 1;
  video_mode_t mode = CL_VideoMode(Cvar_Integer("vid_mode", 0));
  re.Init(mode.width, mode.height);
}

bool CL_LocalServerWorkerReady() {
  return cls.state == CLS_ACTIVE && cl.precache && cl.prepared && cl.frame_valid && !cl.loading_alt_text &&
         cl.playerstate.client_ui_state == 0;
}

static void CL_Quit_f() {
  CL_Shutdown();
  Com_Quit();
}

void CL_Disconnect_f();
void CL_Connect_f();
void CL_Screenshot_f();
void CL_ContinueLoading_f();
void CL_MenuRestart_f();

void CL_Init() {
  CON_printf("Gorvane %s\n", GVN_VERSION_TEXT);
  fprintf(stderr, "Console initialized.\n");
  Cmd_AddCommand("vid_apply", CL_VideoApply_f);

  CL_InitRenderer();
  CL_CanvasInit();
  S_Init();
  CL_MusicInit();
  CL_MovieInit();
  CL_UpdateInit();
  CL_MapSiteInit();

  CL_InitMenu();

  Netchan_Message(&cls.netchan);
  CL_ClearState();

  Cmd_AddCommand("quit", CL_Quit_f);
  Cmd_AddCommand("disconnect", CL_Disconnect_f);
  Cmd_AddCommand("connect", CL_Connect_f);
  Cmd_AddCommand("continue_loading", CL_ContinueLoading_f);
  if (!Cmd_Exists("screenshot")) Cmd_AddCommand("screenshot", CL_Screenshot_f);
  Cmd_AddCommand("menu_restart", CL_MenuRestart_f);

  CON_Init();
  Cvar_Get("ui_skip_transitions", "0", CVAR_ARCHIVE);
  CL_InitInput();
  CL_SetMenuBindings();

  cls.state = CLS_DISCONNECTED;
  scr_initialized = 1;

  // A program started on a map (or a save's) shows that world at once: a
  // start menu queued now would only be refused by it.
  const char *start = Cvar_Get("cl_start_menu", "menu_main", 0)->string;
  if (start && *start && !Cvar_String("map", "")[0]) {
    Cbuf_AddText(start);
    Cbuf_AddText("\n");
  }
}

// Com_Quit runs this after "quit" already did: what was released once must
// not be released again.
static bool cl_shut_down;

void CL_Shutdown() {
  if (cl_shut_down || !cl_renderer_ready) return;
  cl_shut_down = true;
  CL_UpdateShutdown();
  CL_MapSiteShutdown();
  CL_LeaveSeat();
  if (cls.state > CLS_CONNECTING) CL_SendDisconnect();
  cls.state = CLS_DISCONNECTED;
  CL_CancelCinematicSession();
  CL_MenuShutdown();
  cl_menu_life = MENU_LIFE_NONE;
  if (re.ReleaseModel) {
    for (int i = 0; i < MAX_MODELS; i++) {
      if (cl.model_handles[i]) re.ReleaseModel(cl.model_handles[i]);
      if (cl.portrait_handles[i]) re.ReleaseModel(cl.portrait_handles[i]);
      cl.model_handles[i] = cl.portrait_handles[i] = 0;
    }
    if (cl.minimap_model) re.ReleaseModel(cl.minimap_model);
    cl.minimap_model = 0;
  }
  if (re.ReleaseImage) {
    for (r_handle_t &handle : cl.aux_image_handles) {
      if (handle) re.ReleaseImage(handle);
      handle = 0;
    }
  }
  CL_MovieShutdown();
  CL_MusicShutdown();
  V_Shutdown();
  if (re.Shutdown) re.Shutdown();
  S_Shutdown();
}

// Sound notifications go to the game as commands while in a game; a nearly
// full message keeps them queued for a later frame.
static void CL_SendSoundEvents() {
  if (cls.state == CLS_CONNECTED) return;
  sizebuf_t *message = CL_Message();
  for (;;) {
    if (cls.state == CLS_ACTIVE && message->maxsize - message->cursize < 64) return;
    sound_event_t event;
    if (!S_PollSoundEvent(&event)) return;
    if (cls.state != CLS_ACTIVE) continue;
    char text[64];
    snprintf(text, sizeof(text), "sound_event %u %u %u", event.sound_id, event.request, event.kind);
    CL_WriteUserCommand(text);
  }
}

void CL_FramePrepare(int msec) {
  uint32_t step = msec > 0 ? static_cast<uint32_t>(msec) : 0;
  cl_realtime += step;
  cl.time += static_cast<int32_t>(step);

  if (cls.netchan.remote.type == ADDR_ONLINE && cls.state != CLS_DISCONNECTED)
    CL_Disconnect("The Internet room has closed.", true);

  CL_TakeServerSessionRequests();
  CL_MapTransferFrame();
  CL_RejoinFrame();
  CL_ProcessSessionRequest();
  CL_Input();
  CL_CanvasFrame(cl_realtime);
  CL_MovieUpdate();
  CL_ReadPackets();

  CL_ConnectFrame();

  CL_MusicUpdate();
  S_SetUserVolume(Cvar_Integer("s_sound", 1) ? Cvar_Value("s_volume", 1.0f) : 0.0f);

  CL_SendSoundEvents();

  // A packet counted in the first millisecond stands for 1.
  if (cls.state >= CLS_CONNECTED && cl_last_packet_time && cl_realtime > cl_last_packet_time &&
      cl_realtime - cl_last_packet_time > CL_TIMEOUT_MS)
    CL_Disconnect("Connection to host timed out.", true);

  CL_SendCommand();
  CL_UpdateStatus();

  if ((cls.state == CLS_CONNECTED && !cl.prepared) || cls.state == CLS_ACTIVE) CL_PrepRefresh();
}

void CL_FrameRender(int msec) { SCR_UpdateScreen(msec); }

void CL_Frame(int msec) {
  CL_FramePrepare(msec);
  CL_FrameRender(msec);
}
