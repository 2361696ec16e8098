// The import table a test gives the stand-in game it runs in process:
// memory, the clock and the assets are the test's own; every other service
// the game calls answers as an engine with nobody to show anything to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/api/game_api.h"

namespace gvn_test {

struct game_services_t {
  void *(*alloc)(size_t size);
  void (*free)(void *block);
  bool (*access_asset)(const char *name, int kind, fs_asset_request_t *request);
  uint32_t (*get_time)(void);
  void (*set_time)(uint32_t ms);
};

namespace game_silence {
inline int register_media(const media_request_t *) { return 1; }
inline void link(edict_t *) {}
inline void nothing() {}
inline void request_session(uint32_t, const char *) {}
inline void write(int, const void *) {}
inline void unicast(edict_t *) {}
inline void configstring(int, const char *) {}
inline void error(const char *, ...) {}
inline void apply_lobby(map_info_t *) {}
// A server with no client of its own: the game logs its texts.
inline const char *cvar(const char *name, const char *fallback) {
  return strcmp(name, "dedicated") == 0 ? "1" : fallback;
}
}  // namespace game_silence

// A map whose only asset is its script: the request for a war3map.j gets a
// copy of the text in memory from alloc; every other asset is missing.
inline bool ServeMapScript(const char *name, fs_asset_request_t *request, const char *script,
                           void *(*alloc)(size_t size)) {
  const char *suffix = "\\war3map.j";
  size_t length = strlen(name), tail = strlen(suffix);
  if (length < tail || strcmp(name + length - tail, suffix) != 0) return false;
  size_t size = strlen(script);
  request->data = alloc(size + 1);
  memcpy(request->data, script, size);
  request->length = static_cast<uint32_t>(size);
  return true;
}

inline game_import_t GameImports(const game_services_t &services) {
  game_import_t gi{};
  gi.MemAlloc = services.alloc;
  gi.MemFree = services.free;
  gi.RegisterMedia = game_silence::register_media;
  gi.LinkEntity = game_silence::link;
  gi.UnlinkEntity = game_silence::link;
  gi.RequestSession = game_silence::request_session;
  gi.ClearWorld = game_silence::nothing;
  gi.AccessAsset = services.access_asset;
  gi.GetTime = services.get_time;
  gi.SetGameTime = services.set_time;
  gi.Unicast = game_silence::unicast;
  gi.Write = game_silence::write;
  gi.Configstring = game_silence::configstring;
  gi.Error = game_silence::error;
  gi.ApplyLobbySettings = game_silence::apply_lobby;
  gi.CvarString = game_silence::cvar;
  return gi;
}

}  // namespace gvn_test
