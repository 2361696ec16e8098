// Binding the game-logic module: the import table handed to GetGameAPI, the
// few imports that are only a line, and the checks on the numbers the module
// reports about its edicts, which the server treats as untrusted.
#include <cstdarg>
#include <cstdio>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "server/server.h"

game_api_t *ge;

namespace {
sv_game_entry_t game_entry = GetGameAPI;
bool game_inited;  // Init has run since the bind or the last Shutdown

void PF_Error(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  fprintf(stderr, "Game Error: %s\n", text);
}

void PF_SetPaused(bool paused) { SV_SetPaused(paused); }
}  // namespace

void SV_SetGameEntry(sv_game_entry_t entry) {
  game_entry = entry ? entry : GetGameAPI;
  ge = nullptr;
  game_inited = false;
}

static void call_init() {
  if (game_inited || !ge) return;
  if (!ge->Init) {
    fprintf(stderr, "SV_InitGame: missing ge->Init callback\n");
    return;
  }
  game_inited = true;
  ge->Init();
}

void SV_InitGameProgs() {
  if (ge) return;
  game_import_t import{};
  import.MemAlloc = MemAlloc;
  import.MemFree = MemFree;
  import.RegisterMedia = PF_RegisterMedia;
  import.StartSound = SV_StartSoundPolicy;
  import.MinimapPing = SV_MinimapPing;
  import.LinkEntity = SV_LinkEntity;
  import.UnlinkEntity = SV_UnlinkEntity;
  import.AreaEdicts = SV_AreaEdicts;
  import.RequestSession = PF_RequestSession;
  import.ResolveMapArgument = Com_ResolveMapArgument;
  import.ClearWorld = SV_ClearWorld;
  import.AccessAsset = PF_AccessAsset;
  import.SetPriorityArchive = FS_SetPriorityArchive;
  import.GetTime = SV_GetTime;
  import.Milliseconds = Com_MonotonicMilliseconds;
  import.SetGameTime = SV_SetGameTime;
  import.SetPaused = PF_SetPaused;
  import.RequestExternalTransition = PF_RequestExternalTransition;
  import.Multicast = PF_Multicast;
  import.Unicast = PF_Unicast;
  import.Write = PF_Write;
  import.Configstring = PF_Configstring;
  import.GetConfigstring = PF_GetConfigstring;
  import.Error = PF_Error;
  import.ApplyLobbySettings = PF_ApplyLobbySettings;
  import.CvarString = Cvar_String;
  import.StoragePath = PF_StoragePath;
  import.EditStorage = PF_EditStorage;
  import.VisitCatalog = PF_VisitCatalog;
  import.ScriptScopeIdentity = FS_ScriptScopeIdentity;
  ge = game_entry(&import);
  game_inited = false;
  if (!ge) {
    fprintf(stderr, "SV_InitGameProgs: the game module returned no table\n");
    return;
  }
  call_init();
}

// The module's counts decide every edict address the server computes, so a
// table whose numbers do not hold together is not used at all.
bool SV_GameTableUsable() {
  if (!ge) return false;
  const char *fault = nullptr;
  if (!ge->edicts)
    fault = "no edicts";
  else if (ge->edict_size < static_cast<int32_t>(sizeof(edict_t)))
    fault = "edict_size below the engine's part";
  else if (ge->max_edicts < 1 || ge->max_edicts > (1 << 20))
    fault = "max_edicts out of range";
  else if (ge->max_clients < 0 || ge->max_clients > MAX_SV_CLIENTS || ge->max_clients > ge->max_edicts)
    fault = "max_clients above 28 or above max_edicts";
  else if (ge->num_edicts < 0 || ge->num_edicts > ge->max_edicts)
    fault = "num_edicts above max_edicts";
  if (!fault) return true;
  fprintf(stderr, "SV_InitGame: game module table refused: %s (edicts=%p num=%d max=%d clients=%d size=%d)\n", fault,
          ge->edicts, ge->num_edicts, ge->max_edicts, ge->max_clients, ge->edict_size);
  return false;
}

bool SV_InitGame() {
  if (!ge) SV_InitGameProgs();
  if (svs.initialized) return true;
  if (!ge) return false;
  call_init();
  if (!game_inited || !SV_GameTableUsable()) return false;
  NET_ClearLoopPackets(NET_SOURCE_SERVER);
  svs.initialized = 1;
  SV_AllocClientEntities(static_cast<uint32_t>(ge->max_clients));
  for (uint32_t i = 0; i < SV_MaxClients(); i++) SV_EdictNum(static_cast<int32_t>(i))->s.number = static_cast<int32_t>(i);
  return true;
}

// Shutdown leaves the module bound; the next SV_InitGame runs Init again.
void SV_GameShutdown() {
  if (ge && ge->Shutdown) ge->Shutdown();
  game_inited = false;
}

uint32_t SV_MaxClients() {
  if (!ge || ge->max_clients <= 0) return 0;
  int32_t n = ge->max_clients;
  if (n > MAX_SV_CLIENTS) n = MAX_SV_CLIENTS;
  if (n > ge->max_edicts) n = ge->max_edicts;
  return static_cast<uint32_t>(n);
}

int32_t SV_NumForEdict(const edict_t *edict) {
  if (!edict || !ge || !ge->edicts || ge->edict_size <= 0) return -1;
  auto offset = reinterpret_cast<const uint8_t *>(edict) - static_cast<const uint8_t *>(ge->edicts);
  if (offset < 0 || offset % ge->edict_size != 0) return -1;
  auto number = offset / ge->edict_size;
  return number < ge->max_edicts ? static_cast<int32_t>(number) : -1;
}

game_client_t *SV_GameClient(const edict_t *edict) { return edict ? edict->client : nullptr; }

// The game says which players a person may play: those it has an edict for.
// A player the map keeps for itself (the neutral owners of mines and
// creeps) has none, and neither has "no player".
edict_t *SV_EdictForPlayer(uint32_t player) {
  if (player >= SV_MaxClients() || !ge || !ge->EdictForPlayer) return nullptr;
  edict_t *edict = ge->EdictForPlayer(player);
  return SV_NumForEdict(edict) >= 0 ? edict : nullptr;  // only an edict of the game's own array
}

bool SV_PlayerSeat(uint32_t player) { return SV_EdictForPlayer(player) != nullptr; }

uint32_t SV_SeatCount() {
  uint32_t count = 0;
  for (uint32_t player = 0; player < SV_MaxClients(); player++) count += SV_PlayerSeat(player);
  return count;
}
