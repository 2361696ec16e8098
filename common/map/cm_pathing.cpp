// war3map.wpm: one pathing flag byte per cell.
#include <cstdio>
#include <cstring>

#include "common/map/cm.h"
#include "common/map/cm_bytes.h"
#include "common/map/cm_limits.h"
#include "common/core/com.h"
#include "common/files/fs.h"

cm_path_map_t cl_path;

static void empty_path(cm_path_map_t *path) {
  MemFree(path->bytes);
  memset(path, 0, sizeof(*path));
}

// Replaces `path` with width x height cells, copied from `bytes` or zero.
static bool setup_path(cm_path_map_t *path, uint32_t width, uint32_t height, const uint8_t *bytes) {
  empty_path(path);
  if (width == 0 || height == 0) return true;
  uint64_t cells = static_cast<uint64_t>(width) * height;
  if (cells > 0xFFFFFFFFu) return false;
  path->bytes = static_cast<uint8_t *>(MemAlloc(static_cast<size_t>(cells)));
  if (!path->bytes) {
    CM_ReportDamage("CM_SetupPathMap: out of memory for %ux%u cells\n", width, height);
    return false;
  }
  path->width = width;
  path->height = height;
  if (bytes) memcpy(path->bytes, bytes, static_cast<size_t>(cells));
  return true;
}

void CM_SetupPathMap(uint32_t width, uint32_t height, const uint8_t *bytes) {
  setup_path(&cl_path, width, height, bytes);
}

bool CM_ParsePathMap(const uint8_t *data, uint32_t size, cm_path_map_t *path) {
  empty_path(path);
  cm_bytes_t r(data, size);
  uint32_t magic, version, width, height;
  if (!(r.U32(&magic) && r.U32(&version) && r.U32(&width) && r.U32(&height))) {
    CM_ReportDamage("CM_ReadPathMap: short war3map.wpm header\n");
    return false;
  }
  if (width == 0 || height == 0) return true;
  // The sizes come from the file: the cells must all be there before any
  // memory is taken for them.
  if (!r.Holds(width, height)) {
    CM_ReportDamage("CM_ReadPathMap: war3map.wpm of %ux%u cells holds only %u bytes\n", width, height, r.Left());
    return false;
  }
  if (uint64_t(width) * height > CM_MAX_PATH_CELLS) {
    CM_ReportDamage("CM_ReadPathMap: war3map.wpm of %ux%u cells is more than a map holds (%u)\n", width, height,
            CM_MAX_PATH_CELLS);
    return false;
  }
  return setup_path(path, width, height, data + r.pos);
}

bool CM_ReadPathMap(mpq_archive_t *archive) {
  uint32_t length = 0;
  bool refused = false;
  uint8_t *data = CM_ReadMember(archive, "war3map.wpm", CM_MAX_PATH_BYTES, &length, &refused);
  if (refused) {
    CM_SetupPathMap(0, 0, nullptr);
    return false;
  }
  if (!data) {
    // Without the member every cell of the terrain is free to path.
    const cm_terrain_t *t = world.terrain;
    if (t && t->vertices)
      CM_SetupPathMap(t->width, t->height, nullptr);
    else
      CM_SetupPathMap(0, 0, nullptr);
    return false;
  }
  bool ok = CM_ParsePathMap(data, length, &cl_path);
  FS_FreeFile(data);
  return ok;
}
