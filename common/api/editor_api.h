// The tables exchanged with the map-editor module through GetEditorAPI: the
// host's import table (17 slots of 8 bytes, a static record the module may
// keep a pointer to) and the module's own table (its version and four
// entries). The module is loaded by name at run time, never linked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/renderer_api.h"

union SDL_Event;

extern "C" {

#define EDITOR_API_VERSION 5u

typedef void (*editor_name_callback_t)(const char *name, void *context);
typedef void (*editor_command_t)(void);

struct editor_import_t {
  uint32_t Version;                                                           // 0 EDITOR_API_VERSION
  renderer_api_t *Renderer;                                                   // 1 already started
  int (*ReadFile)(const char *name, void **buffer);                           // 2 a game file whole
  void (*FreeFile)(void *buffer);                                             // 3
  uint32_t (*ListMaps)(editor_name_callback_t callback, void *context);       // 4 returns the count
  bool (*ResolveLoosePath)(const char *name, char *buffer, size_t size);      // 5
  bool (*UserMapDiskPath)(const char *path, char *buffer, size_t size);       // 6 directories created
  const char *(*CvarString)(const char *name, const char *default_value);     // 7
  bool (*StartSelf)(const char *const *args, int count);                      // 8 a new process
  void (*AddCommand)(const char *name, editor_command_t function);            // 9 the name is copied
  void (*RemoveCommand)(const char *name);                                    // 10
  int (*Argc)(void);                                                          // 11
  const char *(*Argv)(int index);                                             // 12
  bool (*InsertText)(const char *text);                                       // 13 in front of the buffer
  uint32_t (*FindFiles)(const char *pattern, editor_name_callback_t callback, void *context);  // 14 sorted
  void (*PlaySoundFile)(const char *path);                                    // 15 flat
  void (*StopAllSounds)(void);                                                // 16
};
static_assert(offsetof(editor_import_t, Renderer) == 8);
static_assert(offsetof(editor_import_t, ListMaps) == 32);
static_assert(offsetof(editor_import_t, StartSelf) == 64);
static_assert(offsetof(editor_import_t, AddCommand) == 72);
static_assert(offsetof(editor_import_t, InsertText) == 104);
static_assert(offsetof(editor_import_t, FindFiles) == 112);
static_assert(offsetof(editor_import_t, StopAllSounds) == 128);
static_assert(sizeof(editor_import_t) == 17 * 8);

// Filled by the module.
struct editor_api_t {
  uint32_t Version;                    // must be EDITOR_API_VERSION
  bool (*Init)(const char *map);       // map path or null; false: the editor does not start
  void (*Shutdown)(void);
  void (*Event)(SDL_Event *event);
  bool (*Frame)(uint32_t msec);        // msec since the previous frame; false ends the editor
};
static_assert(offsetof(editor_api_t, Init) == 8);
static_assert(offsetof(editor_api_t, Shutdown) == 16);
static_assert(offsetof(editor_api_t, Event) == 24);
static_assert(offsetof(editor_api_t, Frame) == 32);
static_assert(sizeof(editor_api_t) == 40);

// The module's one entry; its result is not used.
typedef int (*GetEditorAPI_t)(editor_api_t *api, const editor_import_t *import);

}  // extern "C"
