// Saves: the game module writes and reads them; the server picks the paths,
// brackets a save with the module's notifications, ties it to the script
// storage and checkpoint, and restarts the map before a save is read into
// it. A save name is one file name in the save directory, whoever gives it
// (the console, the menus or the game).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/files/fs.h"
#include "server/server.h"

namespace {
// The game module, bound when a save is asked about before any map ran.
bool bind_game() {
  if (!ge) SV_InitGameProgs();
  return ge != nullptr;
}

bool read_identity(const char *path, char *out, size_t size) {
  if (!bind_game() || !ge->SaveMapIdentity) return false;
  out[0] = 0;
  bool known = ge->SaveMapIdentity(path, out, size);
  if (size) out[size - 1] = 0;
  return known && out[0];
}
}  // namespace

bool SV_SavePath(const char *name, char *path) {
  path[0] = 0;
  if (!name || !FS_SaveNameValid(name)) {
    Cmd_Eprintf("save: invalid save name\n");
    return false;
  }
  FS_SavePath(name, path, 256);
  return path[0] != 0;
}

namespace {
constexpr size_t SAVE_NAME_LIMIT = 256;  // with its NUL, as every name the server keeps

// Who asked for a save hears that it failed, as they would have heard that
// it worked: every player when the game asked, the host's own player when
// its console did (a dedicated host reads the log line).
void tell_failure(bool game_asked, const char *name, const char *why) {
  char line[384];
  snprintf(line, sizeof(line), "Game not saved: %.80s (%s)", name, why);
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (client->state != SV_CLIENT_SPAWNED || (!game_asked && !SV_ClientIsLoopback(client))) continue;
    sizebuf_t *message = Netchan_Message(&client->netchan);
    MSG_WriteByte(message, svc_console_print);
    MSG_WriteString(message, line);
  }
}

// What makes a name unfit for a new save, or null. A blank name, or one
// that ends in a space or a dot, makes a file people cannot tell apart or
// that some systems cannot open; a control character (a tab, an escape)
// or bytes that are no text would show as something else in every list of
// saves. The name must leave room for the files kept beside the save.
const char *new_name_fault(const char *name, char *why, size_t size) {
  size_t length = strlen(name);
  if (length >= SAVE_NAME_LIMIT) return "the name is longer than 255 characters";
  if (length && strspn(name, " ") == length) return "the name is blank";
  if (length && (name[length - 1] == ' ' || name[length - 1] == '.')) return "the name ends in a space or a dot";
  char shown[SAVE_NAME_LIMIT];
  snprintf(shown, sizeof(shown), "%s", name);
  Com_CleanText(shown);
  if (strcmp(shown, name) != 0) return "the name holds a control character or bytes that are no text";
  size_t limit = FS_SAVE_FILE_NAME_MAX - (FS_PathHasExtension(name, ".sav") ? 0 : strlen(".sav"));
  if (length > limit) {
    snprintf(why, size, "the name is longer than %u characters", static_cast<unsigned>(limit));
    return why;
  }
  return nullptr;
}

bool save_named(const char *name, bool game_asked) {
  if (!name) return false;
  if (sv.state != SS_GAME) {
    Cmd_Eprintf("save: no game is running\n");
    return false;
  }
  char path[256] = "";
  char fault_text[96];
  const char *fault;
  if (!FS_SaveNameValid(name)) {
    fault = "invalid save name";
  } else {
    fault = new_name_fault(name, fault_text, sizeof(fault_text));
    if (!fault && !SV_SavePath(name, path))
      fault = *FS_SaveDirectory() ? "the name is too long for the save folder" : "there is no save folder";
  }
  if (fault) {
    Cmd_Eprintf("save: %s\n", fault);
    tell_failure(game_asked, name, fault);
    return false;
  }
  const char *why = nullptr;
  char written_why[160];
  if (!ge || !ge->WriteGame) {
    why = "the game cannot save";
  } else if (ge->SaveEvent && !ge->SaveEvent(SAVE_EVENT_BEFORE_SAVE, name)) {
    why = "the game does not allow it now";
  } else {
    // The game's write leaves the system's reason in errno, as a library
    // call would: the player hears what stopped it (a full disk, a folder
    // that cannot be written).
    errno = 0;
    if (!ge->WriteGame(path)) {
      int error = errno;
      why = "the file could not be written";
      if (error) {
        snprintf(written_why, sizeof(written_why), "the file could not be written: %s", strerror(error));
        why = written_why;
      }
    }
  }
  if (why) {
    Cmd_Eprintf("save: failed to write %s\n", path);
    tell_failure(game_asked, name, why);
    return false;
  }
  Com_CommitLocalCheckpoint(name);
  if (!FS_BindScriptSaveScope(name)) Cmd_Eprintf("save: saved game but could not bind campaign zone storage\n");
  if (ge->SaveEvent) ge->SaveEvent(SAVE_EVENT_SAVED, name);
  return true;
}
}  // namespace

bool SV_SaveNamed(const char *name) { return save_named(name, true); }

void SV_SaveGame_f() {
  if (Cmd_Argc() != 2) {
    Cmd_Eprintf("usage: save <name>\n");
    return;
  }
  save_named(Cmd_Argv(1), false);
}

bool SV_GetSaveMap(const char *name, char *out, size_t size) {
  char path[256];
  if (!out || !size || !SV_SavePath(name, path)) return false;
  if (read_identity(path, out, size)) return true;
  Cmd_Eprintf("load: save %s has no readable map identity\n", name);
  return false;
}

bool SV_GetScriptSaveMap(const char *name, char *out, size_t size) {
  char path[256];
  if (out && size && name && FS_ScriptSaveExists(name) && FS_ScriptSavePath(name, path, sizeof(path)) &&
      read_identity(path, out, size))
    return true;
  Cmd_Eprintf("script load: saved zone has no valid map identity\n");
  return false;
}

bool SV_RestoreSaveFile(const char *path, const char *name, const char *map, int phase) {
  if (!map || !*map) return false;
  SV_Map(map);
  if (sv.state != SS_GAME) return false;
  if (ge->ReadGame && ge->ReadGame(path)) {
    if (ge->SaveEvent) ge->SaveEvent(phase, name);
    return true;
  }
  Cmd_Eprintf("load: failed to read %s; restoring map baseline\n", path);
  SV_Map(map);
  return false;
}

bool SV_LoadGame(const char *name, const char *map) {
  Com_ServerWorkerJoin();
  char path[256];
  if (!SV_SavePath(name, path)) return false;
  return SV_RestoreSaveFile(path, name, map, SAVE_EVENT_LOADED);
}

bool SV_LoadScriptGame(const char *name, const char *map) {
  Com_ServerWorkerJoin();
  char path[256], identity[256];
  if (!name || !map || !FS_ScriptSaveExists(name) || !FS_ScriptSavePath(name, path, sizeof(path)) ||
      !read_identity(path, identity, sizeof(identity)) || strcmp(identity, map) != 0)
    return false;
  return SV_RestoreSaveFile(path, name, map, SAVE_EVENT_SCRIPT_LOADED);
}
