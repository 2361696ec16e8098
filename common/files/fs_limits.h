// What one whole-file read may take into memory. A member's size comes from
// its archive's block table, and maps come from other players: a map of a
// megabyte can claim (and, through compressed sectors, really decode to) a
// gigabyte. Every read that takes a file whole holds its size against the
// bound of its kind before anything is allocated, refuses it past the bound
// with one line naming the file, and reads nothing. The bounds lie far above
// any file the game ships or a map tool writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <strings.h>
#include <cstring>

constexpr uint32_t FS_MAX_SCRIPT_BYTES = 32u << 20;    // ".j", ".ai" (real ones: a few MiB)
// A script read whole may still be refused once loaded: the script runtime
// bounds what the scripts of one state become (their parsed and prepared
// forms together) at JASS_LOADED_LIMIT, 256 MiB (games/vidavazo-3/jass/
// jass.h), far above the five times its size a script of the editor's shape
// takes; the game names the map whose script does not load.
constexpr uint32_t FS_MAX_SOUND_BYTES = 64u << 20;     // ".wav", ".mp3", ".flac", ".ogg"
constexpr uint32_t FS_MAX_IMAGE_BYTES = 64u << 20;     // ".blp", ".tga", ".dds", ".png", ".jpg", ".bmp"
constexpr uint32_t FS_MAX_ARCHIVE_BYTES = 512u << 20;  // ".mpq", ".w3m", ".w3x" read whole to open inside
constexpr uint32_t FS_MAX_FILE_BYTES = 128u << 20;     // anything else: models, layouts, tables, texts

struct fs_read_kind_t {
  const char *kind;
  uint32_t limit;
};

inline bool FS_LimitExtension(const char *name, const char *const *extensions) {
  size_t length = strlen(name);
  for (; *extensions; extensions++) {
    size_t e = strlen(*extensions);
    if (length >= e && strcasecmp(name + length - e, *extensions) == 0) return true;
  }
  return false;
}

// The kind of a file by its name, and the bound of that kind.
inline fs_read_kind_t FS_ReadKind(const char *name) {
  static const char *const scripts[] = {".j", ".ai", nullptr};
  static const char *const sounds[] = {".wav", ".mp3", ".flac", ".ogg", nullptr};
  static const char *const images[] = {".blp", ".tga", ".dds", ".png", ".jpg", ".jpeg", ".bmp", nullptr};
  static const char *const archives[] = {".mpq", ".w3m", ".w3x", nullptr};
  if (!name) return {"file", FS_MAX_FILE_BYTES};
  if (FS_LimitExtension(name, scripts)) return {"script", FS_MAX_SCRIPT_BYTES};
  if (FS_LimitExtension(name, sounds)) return {"sound", FS_MAX_SOUND_BYTES};
  if (FS_LimitExtension(name, images)) return {"image", FS_MAX_IMAGE_BYTES};
  if (FS_LimitExtension(name, archives)) return {"archive", FS_MAX_ARCHIVE_BYTES};
  return {"file", FS_MAX_FILE_BYTES};
}

// True when a file of this size may be read whole; otherwise says so once,
// with the reader's name, and the read is refused.
inline bool FS_ReadFits(const char *who, const char *name, uint64_t size) {
  fs_read_kind_t kind = FS_ReadKind(name);
  if (size <= kind.limit) return true;
  fprintf(stderr, "%s: %s claims %llu bytes, more than a %s may hold (%u); not read\n", who, name ? name : "",
          static_cast<unsigned long long>(size), kind.kind, kind.limit);
  return false;
}
