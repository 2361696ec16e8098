// The map's JASS script, kept whole for the game module.
#include <cstdio>

#include "common/map/cm.h"
#include "common/map/cm_limits.h"
#include "common/core/com.h"
#include "common/files/fs.h"

bool CM_ReadMapScript(mpq_archive_t *archive) {
  uint32_t length = 0;
  bool refused = false, refused_too = false;
  uint8_t *data = CM_ReadMember(archive, "war3map.j", CM_MAX_SCRIPT_BYTES, &length, &refused);
  if (!data) data = CM_ReadMember(archive, "scripts\\war3map.j", CM_MAX_SCRIPT_BYTES, &length, &refused_too);
  MemFree(world.info.script);
  world.info.script = reinterpret_cast<char *>(data);
  if (!data && !refused && !refused_too)
    fprintf(stderr, "CM_ReadMapScript: missing war3map.j / scripts\\war3map.j in %s\n",
            cm_loaded_map[0] ? cm_loaded_map : "(unknown)");
  return data != nullptr;
}
