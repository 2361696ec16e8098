// Session requests of the game module: moving on to another map, back to
// the menus, to a saved game, or to a movie between missions. The server
// only checks and stores them; the client takes them at the start of its
// next frame and carries them out (a dedicated server runs transitions
// itself).
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "server/server.h"

session_request_t sv_session_transition;
session_request_t sv_session_presentation[SV_SESSION_PRESENTATIONS];
uint32_t sv_session_presentation_count;

namespace {
bool dedicated() { return Cvar_Integer("dedicated", 0) != 0; }

// "menu_" and at least one more character, all of a..z, 0..9 and '_'.
bool menu_name(const char *name) {
  if (strncmp(name, "menu_", 5) != 0 || !name[5]) return false;
  for (const char *p = name; *p; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_')) return false;
  return true;
}

bool plain_text(const char *name) { return *name && strlen(name) < sizeof(session_request_t::name); }

void refuse(uint32_t kind, const char *name) {
  char shown[64];
  SV_LobbySanitizeText(name, shown, sizeof(shown));
  fprintf(stderr, "SV_RequestSession: request %u (%s) refused\n", kind, shown);
}
}  // namespace

void PF_RequestSession(uint32_t kind, const char *name) {
  Com_ServerWorkerJoin();
  if (!name) name = "";
  session_request_t request{};
  request.kind = kind;
  bool ok = true;
  switch (kind) {
    case SESSION_NEW_MAP:
    case SESSION_MAP:
      ok = *name && Com_ResolveMapArgument(name, request.name, sizeof(request.name));
      break;
    case SESSION_MENU:
      ok = !dedicated() && plain_text(name) && menu_name(name);
      break;
    case SESSION_LOAD_GAME:
      ok = !dedicated() && plain_text(name) && !strchr(name, '/') && !strchr(name, '\\');
      break;
    case SESSION_LOAD_SCRIPT_GAME:
      ok = plain_text(name);
      break;
    case SESSION_MOVIE:
    case SESSION_MODEL_CINEMATIC:
      if (dedicated() || !plain_text(name)) {
        refuse(kind, name);
        return;
      }
      if (sv_session_presentation_count >= SV_SESSION_PRESENTATIONS) {
        fprintf(stderr, "SV_RequestSession: local presentation queue full\n");
        return;
      }
      snprintf(request.name, sizeof(request.name), "%s", name);
      sv_session_presentation[sv_session_presentation_count++] = request;
      return;
    case SESSION_SAVE:
      SV_SaveNamed(name);
      return;
    default:
      ok = false;
  }
  if (!ok) {
    refuse(kind, name);
    return;
  }
  if (kind != SESSION_NEW_MAP && kind != SESSION_MAP) snprintf(request.name, sizeof(request.name), "%s", name);
  if (sv_session_transition.kind != SESSION_NONE)
    fprintf(stderr, "SV_RequestSession: replacing pending transition %u with %u\n", sv_session_transition.kind, kind);
  sv_session_transition = request;
}

bool SV_TakeSessionTransition(session_request_t *out) {
  if (sv_session_transition.kind == SESSION_NONE) return false;
  *out = sv_session_transition;
  sv_session_transition = {};
  return true;
}

bool SV_TakeSessionPresentation(session_request_t *out) {
  if (sv_session_presentation_count == 0) return false;
  *out = sv_session_presentation[0];
  sv_session_presentation_count--;
  memmove(sv_session_presentation, sv_session_presentation + 1,
          sizeof(session_request_t) * sv_session_presentation_count);
  sv_session_presentation[sv_session_presentation_count] = {};
  return true;
}

void SV_ClearSessionRequests() {
  sv_session_transition = {};
  memset(sv_session_presentation, 0, sizeof(sv_session_presentation));
  sv_session_presentation_count = 0;
}

bool SV_ExecuteSessionTransition(const session_request_t *request, void (*prepare)(const char *map)) {
  Com_ServerWorkerJoin();
  if (!request) return false;
  char name[sizeof(request->name)];
  memcpy(name, request->name, sizeof(name));
  name[sizeof(name) - 1] = 0;
  char map[256];
  switch (request->kind) {
    case SESSION_NEW_MAP:
      FS_ResetScriptSaveScope();
      [[fallthrough]];
    case SESSION_MAP:
      if (prepare) prepare(name);
      SV_Map(name);
      return sv.state == SS_GAME;
    case SESSION_MENU:
      SV_Shutdown();
      FS_ResetScriptSaveScope();
      return true;
    case SESSION_LOAD_GAME:
      if (!SV_GetSaveMap(name, map, sizeof(map))) return false;
      FS_RestoreScriptSaveScope(name);
      if (prepare) prepare(map);
      return SV_LoadGame(name, map);
    case SESSION_LOAD_SCRIPT_GAME:
      if (!SV_GetScriptSaveMap(name, map, sizeof(map))) return false;
      if (prepare) prepare(map);
      return SV_LoadScriptGame(name, map);
    default:
      return false;
  }
}

bool SV_ProcessDedicatedSession() {
  if (!dedicated()) return false;
  session_request_t request;
  if (!SV_TakeSessionTransition(&request)) return false;
  SV_ExecuteSessionTransition(&request, nullptr);
  return true;
}
