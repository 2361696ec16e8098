// The table handed to the editor module, and the console commands it
// registers. The command table keeps a name by pointer, and the module's
// memory goes when it is unloaded: so each name is copied here, and every
// command the module registered is removed before it is unloaded.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "launcher/editor/editor.h"

static std::vector<std::unique_ptr<char[]>> module_commands;

static void editor_add_command(const char *name, editor_command_t function) {
  if (!name || !*name) {
    fprintf(stderr, "editor: the module registered a command without a name\n");
    return;
  }
  // A name taken already stays with its owner; removing ours later must
  // not remove theirs.
  if (Cmd_Exists(name)) {
    fprintf(stderr, "Cmd_AddCommand: %s already defined\n", name);
    return;
  }
  size_t length = strlen(name);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
  if (!copy) {
    fprintf(stderr, "editor: out of memory registering %s\n", name);
    return;
  }
  memcpy(copy.get(), name, length + 1);
  try {
    module_commands.push_back(std::move(copy));
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "editor: out of memory registering %s\n", name);
    return;
  }
  Cmd_AddCommand(module_commands.back().get(), function);
}

static void editor_remove_command(const char *name) {
  if (!name) return;
  for (auto it = module_commands.begin(); it != module_commands.end(); ++it) {
    if (strcmp(it->get(), name) != 0) continue;
    Cmd_RemoveCommand(it->get());
    module_commands.erase(it);
    return;
  }
  Cmd_RemoveCommand(name);
}

void CL_EditorDropCommands() {
  for (auto &name : module_commands) Cmd_RemoveCommand(name.get());
  module_commands.clear();
}

uint32_t CL_EditorListMaps(editor_name_callback_t callback, void *context) {
  return callback ? FS_ListMaps(callback, context) : 0;
}

static editor_import_t editor_import;

const editor_import_t *CL_EditorImports() {
  editor_import = editor_import_t{
      EDITOR_API_VERSION,
      &re,
      FS_ReadFileQ3,
      FS_FreeFile,
      CL_EditorListMaps,
      FS_ResolveLoosePath,
      FS_UserMapDiskPath,
      Cvar_String,
      CL_StartSelf,
      editor_add_command,
      editor_remove_command,
      Cmd_Argc,
      Cmd_Argv,
      Cbuf_InsertText,
      CL_EditorFindFiles,
      S_PlaySoundFile,
      S_StopAllSounds,
  };
  return &editor_import;
}
