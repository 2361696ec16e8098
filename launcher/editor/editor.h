// The map-editor host: finding and loading libeditor, the table handed to
// it, its frame loop, and the ed_* commands that script its input.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "common/api/editor_api.h"
#include "launcher/launcher.h"

#define EDITOR_MODULE_NAME "libeditor.so"

// The scripted input of one frame, handed to the module in order.
constexpr uint32_t EDIN_QUEUE_SIZE = 256;
struct edin_queue_t {
  SDL_Event events[EDIN_QUEUE_SIZE];
  uint32_t count;
  int32_t x, y;      // the pointer, window pixels
  uint32_t buttons;  // bit b - 1 for SDL button b
  uint16_t mods;     // SDL modifier bits
};
extern edin_queue_t cl_edin;

// Loading. The From forms look in the given folder (ending in '/') in place
// of the program's own.
GetEditorAPI_t CL_EditorLoadFrom(const char *base, void **handle);
GetEditorAPI_t CL_EditorLoad(void **handle);
bool CL_EditorPresent();
int CL_EditorFrom(const char *base, const char *map);
int CL_EditorRun(GetEditorAPI_t entry, const char *map);

// The import table and what it hands out.
const editor_import_t *CL_EditorImports();
// Removes every command the module registered: called before the module is
// unloaded, so no command runs code that is gone.
void CL_EditorDropCommands();
uint32_t CL_EditorListMaps(editor_name_callback_t callback, void *context);
uint32_t CL_EditorFindFiles(const char *pattern, editor_name_callback_t callback, void *context);

// Scripted input: the ed_* commands and the queue they fill.
void CL_EditorInputInit();
void CL_EditorInputFrame(void (*deliver)(SDL_Event *event));
// Room for count more events; else the error line for the command.
bool CL_EditorInputRoom(const char *command, uint32_t count);
// The next record of the queue, cleared, with the time and window 0; the
// caller has checked the room.
SDL_Event *CL_EditorInputPush(uint32_t type);
// A 32-bit decimal integer and nothing else.
bool CL_EditorParseInt(const char *text, int32_t *out);
// Puts "wait" (and then the text, when given) in front of the command
// buffer, so that the next command runs a frame later.
void CL_EditorInputWait(const char *then);
// Presses (or releases) a chord: the key, and ctrl, shift and alt before
// it; false with the error line when the text names no chord.
bool CL_EditorKeyChord(const char *command, const char *chord, bool down);

// The commands, in the order they are registered.
void CL_EdMove_f();
void CL_EdPress_f();
void CL_EdRelease_f();
void CL_EdClick_f();
void CL_EdDoubleClick_f();
void CL_EdWheel_f();
void CL_EdKeyDown_f();
void CL_EdKeyUp_f();
void CL_EdKey_f();
void CL_EdType_f();
void CL_EdPaste_f();

