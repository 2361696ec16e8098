// Cinematics: model cinematics (a model's sequences and cameras rendered in
// turn), the queue of cinematics the game asks for, the "playmovie"
// command, and the entries the frame, the screen and the keys call for
// movies and model cinematics alike.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/cl_movie_local.h"
#include "client/sound/snd_local.h"
#include "common/core/cmd.h"

model_cinematic_t cl_model_cinematic;
uint32_t cl_model_cinematic_generation;
cinematic_entry_t cl_cinematic_queue[CINEMATIC_QUEUE];
uint32_t cl_cinematic_queue_count;

constexpr uint32_t MODEL_CINEMATIC_ENTITY_FLAGS = 0x60;
constexpr uint32_t MODEL_CINEMATIC_RENDER_FLAGS = 109;

// ---------------------------------------------------------------------------
// Model cinematics.

void CL_ModelCinematicClose() {
  model_cinematic_t &mc = cl_model_cinematic;
  if (!mc.active && !mc.model) return;
  if (re.ReleaseCameraEvents) re.ReleaseCameraEvents(reinterpret_cast<uintptr_t>(&cl_model_cinematic));
  if (mc.model && re.ReleaseModel) re.ReleaseModel(mc.model);
  if (mc.music_held) CL_MusicResumeFromSuspend();
  mc = model_cinematic_t{};
}

static bool StartSequence(uint32_t sequence, uint32_t start) {
  model_cinematic_t &mc = cl_model_cinematic;
  if (!re.ModelSequenceDuration) return false;
  char animation[32];
  snprintf(animation, sizeof(animation), "#%u", sequence);
  uint32_t duration = re.ModelSequenceDuration(mc.model, animation);
  mc.sequence = sequence;
  mc.duration = duration ? duration : 1;
  mc.sequence_start = start;
  return true;
}

bool CL_PlayModelCinematic(const char *path) {
  if (cl_movie.active || !path || !path[0] || !S_GamePathAllowed(path)) return false;
  CL_ModelCinematicClose();
  char shown[256];
  S_PrintableName(path, shown, sizeof(shown));
  r_handle_t model = re.RegisterModel ? re.RegisterModel(path) : 0;
  r_cinematic_info_t info{};
  bool usable =
      model && re.ModelCinematicInfo && re.ModelCinematicInfo(model, &info) && info.sequences >= 1 && info.cameras >= 1;
  model_cinematic_t &mc = cl_model_cinematic;
  if (usable) {
    mc.model = model;
    mc.sequence_count = info.sequences;
    mc.camera_count = info.cameras;
    mc.active = 1;
    mc.generation = ++cl_model_cinematic_generation;
    mc.last_draw = S_Milliseconds();
    usable = StartSequence(0, S_Milliseconds());
    if (!usable) {
      mc.model = 0;  // released below
      CL_ModelCinematicClose();
    }
  }
  if (!usable) {
    if (model && re.ReleaseModel) re.ReleaseModel(model);
    fprintf(stderr, "WC3 model cinematic: unable to load %s or find sequences/cameras\n", shown);
    CON_printf("Unable to play model cinematic: %s\n", shown);
    return false;
  }
  // Music held by someone else stays theirs to release.
  if (!CL_MusicIsSuspended()) {
    CL_MusicSuspend();
    mc.music_held = CL_MusicIsSuspended();
  }
  S_StopAllSounds();
  return true;
}

static void ModelCinematicUpdate() {
  model_cinematic_t &mc = cl_model_cinematic;
  if (!mc.active) return;
  uint32_t now = S_Milliseconds();
  // Each sequence starts where the last one's time ended, so none is lost
  // to a late frame.
  while (mc.active && now - mc.sequence_start >= mc.duration) {
    uint32_t next = mc.sequence + 1;
    if (next >= mc.sequence_count || !StartSequence(next, mc.sequence_start + mc.duration)) CL_ModelCinematicClose();
  }
}

static void ModelCinematicDraw() {
  model_cinematic_t &mc = cl_model_cinematic;
  if (re.ScreenRect && re.FillRect) re.FillRect(re.ScreenRect(), 0xff000000u);
  uint32_t now = S_Milliseconds();
  float fraction = static_cast<float>(now - mc.sequence_start) / static_cast<float>(mc.duration);
  if (fraction > 1) fraction = 1;
  char animation[64];
  snprintf(animation, sizeof(animation), "#%u@%.8f", mc.sequence, fraction);
  render_entity_t entity{};
  if (!re.SetupModelEntity || !re.SetupModelEntity(&entity, mc.model, animation)) return;
  entity.camera_record = &cl_model_cinematic;
  entity.generation = mc.generation;
  entity.scale = 1.0f;
  entity.flags = MODEL_CINEMATIC_ENTITY_FLAGS;
  entity.camera_id = mc.sequence < mc.camera_count ? mc.sequence : mc.camera_count - 1;
  refdef_t scene{};
  scene.entities = &entity;
  scene.num_entities = 1;
  scene.time = now;
  scene.frametime = now - mc.last_draw;
  scene.render_flags = MODEL_CINEMATIC_RENDER_FLAGS;
  mc.last_draw = now;
  if (re.RenderFrame) re.RenderFrame(&scene);
}

// ---------------------------------------------------------------------------
// The queue.

void CL_QueueCinematic(const char *name, bool is_model) {
  if (!name || !name[0]) return;
  if (cl_cinematic_queue_count >= CINEMATIC_QUEUE) {
    char shown[256];
    S_PrintableName(name, shown, sizeof(shown));
    fprintf(stderr, "CL_QueueCinematic: queue full, rejecting %s\n", shown);
    return;
  }
  cinematic_entry_t &entry = cl_cinematic_queue[cl_cinematic_queue_count++];
  entry.is_model = is_model;
  snprintf(entry.name, sizeof(entry.name), "%s", name);
}

uint32_t CL_CinematicQueueCount() { return cl_cinematic_queue_count; }
void CL_ClearCinematicQueue() { cl_cinematic_queue_count = 0; }

bool CL_StartNextCinematic(bool movies_allowed) {
  while (cl_cinematic_queue_count > 0) {
    uint32_t pick = cl_cinematic_queue_count;
    for (uint32_t i = 0; i < cl_cinematic_queue_count && pick == cl_cinematic_queue_count; i++)
      if (cl_cinematic_queue[i].is_model) pick = i;
    if (pick == cl_cinematic_queue_count) {
      if (!movies_allowed) return false;
      pick = 0;
    }
    cinematic_entry_t entry = cl_cinematic_queue[pick];
    memmove(&cl_cinematic_queue[pick], &cl_cinematic_queue[pick + 1],
            (cl_cinematic_queue_count - pick - 1) * sizeof(cinematic_entry_t));
    cl_cinematic_queue_count--;
    if (entry.is_model ? CL_PlayModelCinematic(entry.name) : CL_PlayMovie(entry.name)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Entries.

static void CL_PlayMovie_f() {
  if (Cmd_Argc() != 2) {
    CON_printf("usage: playmovie <name-or-path>\n");
    return;
  }
  const char *argument = Cmd_Argv(1);
  char path[512];
  if (!strpbrk(argument, "/\\."))
    snprintf(path, sizeof(path), "Movies\\%s.mpq", argument);
  else
    snprintf(path, sizeof(path), "%s", argument);
  if (strlen(path) >= 256) {
    CON_printf("playmovie: path is too long\n");
    return;
  }
  CL_PlayMovie(path);
}

void CL_MovieInit() { Cmd_AddCommand("playmovie", CL_PlayMovie_f); }

void CL_MovieShutdown() {
  Cmd_RemoveCommand("playmovie");
  CL_MovieCancel();
  CL_ClearCinematicQueue();
}

void CL_MovieCancel() {
  CL_ModelCinematicClose();
  CL_MovieClose();
}

bool CL_MovieActive() { return cl_movie.active || cl_model_cinematic.active; }

void CL_MovieUpdate() {
  ModelCinematicUpdate();
  CL_MovieUpdateVideo();
}

void CL_MovieDraw() {
  if (cl_model_cinematic.active)
    ModelCinematicDraw();
  else
    CL_MovieDrawVideo();
}

bool CL_MovieKeyEvent(int key, bool down) {
  if (!CL_MovieActive()) return false;
  if (key == 27 && down) CL_MovieCancel();
  return true;
}
