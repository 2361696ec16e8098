// Whole-file reads through the layers, from the priority archive alone, from
// loose files and from every layer at once; extraction to disk; and the
// game module's asset service.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/core/com.h"
#include "common/files/fs.h"
#include "common/files/fs_internal.h"
#include "common/files/fs_limits.h"
#include "common/files/fs_regular.h"

extern "C" void FS_FreeFile(void *buffer) { MemFree(buffer); }

// Reads an open member whole into a NUL-terminated buffer. A short read is
// an error: the caller never sees zeros in place of missing bytes. The size
// the archive claims is held against its kind's bound first.
static void *read_member(mpq_file_t *file, const char *name, const char *who, uint32_t *length) {
  uint32_t size = SFileGetFileSize(file, nullptr);
  if (!FS_ReadFits(who, name, size)) return nullptr;
  auto *data = static_cast<char *>(MemAlloc(static_cast<size_t>(size) + 1));
  if (!data) {
    fprintf(stderr, "%s: no memory for the %u bytes of %s\n", who, size, name);
    return nullptr;
  }
  uint32_t got = 0;
  if (size > 0 && (!SFileReadFile(file, data, size, &got, nullptr) || got != size)) {
    fprintf(stderr, "%s: incomplete MPQ read for %s (%u/%u bytes)\n", who, name, got, size);
    MemFree(data);
    return nullptr;
  }
  data[size] = 0;
  if (length) *length = size;
  return data;
}

// The layered read; refused (when given) tells a file that is there but
// was not read (too large, damaged, no regular file), its reason said.
static void *read_loose(const char *name, uint32_t *length, uint32_t extra, bool *refused, bool user_only);

static void *read_layered(const char *name, uint32_t *length, bool *refused) {
  if (length) *length = 0;
  if (!name || !*name) return nullptr;
  // The user's own configuration reads (a controller's file, exec): a file
  // of the user's own folder wins over the game data's.
  if (FS_MapSourcesHidden()) {
    void *own = read_loose(name, length, 1, refused, true);
    if (own || (refused && *refused)) return own;
  }
  bool allow_priority = true;
  for (;;) {
    fs_opened_t opened;
    bool found;
    {
      RecursiveLockGuard guard(fs_lock);
      found = FS_OpenFileLayered(name, allow_priority, &opened);
    }
    if (!found) return FS_ReadLooseFileOrSay(name, length, 1, refused);
    // An empty file in the map does not hide the game's own.
    if (opened.from_priority && SFileGetFileSize(opened.file, nullptr) == 0) {
      FS_CloseFile(opened.file);
      allow_priority = false;
      continue;
    }
    void *data = read_member(opened.file, name, "FS_ReadFile", length);
    FS_CloseFile(opened.file);
    if (!data && refused) *refused = true;
    return data;
  }
}

extern "C" void *FS_ReadFile(const char *name, uint32_t *length) { return read_layered(name, length, nullptr); }

void *FS_ReadFileOrSay(const char *name, uint32_t *length, bool *refused) {
  *refused = false;
  return read_layered(name, length, refused);
}

extern "C" int FS_ReadFileQ3(const char *name, void **buffer) {
  if (buffer) *buffer = nullptr;
  uint32_t length = 0;
  void *data = FS_ReadFile(name, &length);
  if (!data) return -1;
  if (buffer)
    *buffer = data;
  else
    FS_FreeFile(data);
  return static_cast<int>(length & 0x7fffffff);
}

void *FS_ReadPriorityFile(const char *name, uint32_t *length) {
  if (length) *length = 0;
  if (!name || !*name) return nullptr;
  mpq_file_t *file = nullptr;
  {
    RecursiveLockGuard guard(fs_lock);
    if (!fs_priority || FS_MapSourcesHidden()) return nullptr;
    file = FS_OpenInArchive(fs_priority, name);
  }
  if (!file) return nullptr;
  void *data = nullptr;
  if (SFileGetFileSize(file, nullptr) > 0) data = read_member(file, name, "FS_ReadPriorityFile", length);
  FS_CloseFile(file);
  return data;
}

// The loose read of every game directory, or (user_only) of the per-user
// ones alone.
static void *read_loose(const char *name, uint32_t *length, uint32_t extra, bool *refused, bool user_only) {
  // A folder stands where an unpacked map keeps its files ("Maps\x.w3x"),
  // which the nested-archive look-up tries as a file: only a caller that
  // asked for what stands there hears of a folder.
  bool tell_folders = refused != nullptr;
  bool unused;
  if (!refused) refused = &unused;
  *refused = false;
  if (length) *length = 0;
  if (!name || !*name) return nullptr;
  char path[512];
  for (auto &dir : fs_game_dirs) {
    if ((user_only && !dir.user) || !FS_GameDirPath(dir, name, path, sizeof(path))) continue;
    uint64_t size = 0;
    const char *why = nullptr;
    fs_fd fd(FS_OpenRegular(path, 0, &size, &why));
    if (!fd.ok()) {
      // What stands there but cannot be read is said; the next folder may
      // still hold the file.
      if (why && (errno != EISDIR || tell_folders)) {
        fprintf(stderr, "FS_ReadLooseFile: cannot read %s: %s\n", path, why);
        *refused = true;
      }
      continue;
    }
    if (!FS_ReadFits("FS_ReadLooseFile", name, size)) {
      *refused = true;
      return nullptr;
    }
    auto *data = static_cast<char *>(MemAlloc(static_cast<size_t>(size + extra)));
    if (!data) {
      fprintf(stderr, "FS_ReadLooseFile: no memory for the %llu bytes of %s\n", static_cast<unsigned long long>(size),
              name);
      *refused = true;
      return nullptr;
    }
    ssize_t got = FS_ReadUpTo(fd.get(), data, static_cast<size_t>(size));
    if (got != static_cast<ssize_t>(size)) {
      fprintf(stderr, "FS_ReadLooseFile: cannot read %s: %s\n", path,
              got < 0 ? strerror(errno) : "it was cut short while it was read");
      MemFree(data);
      *refused = true;
      return nullptr;
    }
    if (length) *length = static_cast<uint32_t>(size);
    return data;
  }
  return nullptr;
}

void *FS_ReadLooseFileOrSay(const char *name, uint32_t *length, uint32_t extra, bool *refused) {
  return read_loose(name, length, extra, refused, false);
}

void *FS_ReadLooseFile(const char *name, uint32_t *length, uint32_t extra) {
  return read_loose(name, length, extra, nullptr, false);
}

int FS_ReadFileAll(const char *name, fs_file_callback_t callback, void *user) {
  if (!name || !*name || !callback) return 0;
  // Each listed archive stays alive through its use until its read ends.
  struct layer {
    fs_archive_ref_t *ref;
  };
  std::vector<layer> layers(MAX_ARCHIVES + 1);
  size_t count = 0;
  {
    RecursiveLockGuard guard(fs_lock);
    for (int slot = 0; slot < MAX_ARCHIVES; slot++) {
      fs_archive_ref_t *ref = fs_archives[slot];
      if (!ref || !FS_ArchiveFileVisible(ref->name, name)) continue;
      layers[count].ref = ref;
      FS_UseArchive(ref, &layers[count]);
      count++;
    }
    if (fs_priority && !FS_MapSourcesHidden()) {
      layers[count].ref = fs_priority;
      FS_UseArchive(fs_priority, &layers[count]);
      count++;
    }
  }
  int delivered = 0;
  for (size_t i = 0; i < count; i++) {
    mpq_file_t *file = nullptr;
    if (SFileOpenFileEx(layers[i].ref->archive, name, 0, &file) && file) {
      uint32_t size = 0;
      if (void *data = read_member(file, name, "FS_ReadFileAll", &size)) {
        callback(data, size, user);
        MemFree(data);
        delivered++;
      }
      SFileCloseFile(file);
    }
    FS_DropUse(FS_TakeUse(&layers[i]));
  }
  return delivered;
}

bool FS_ExtractFile(const char *name, const char *disk_path) {
  if (!name || !*name || !disk_path || !*disk_path) return false;
  RecursiveLockGuard guard(fs_lock);
  for (auto *ref : fs_archives)
    if (ref && SFileExtractFile(ref->archive, name, disk_path)) return true;
  return false;
}

int PF_TextRemoveBom(char *text) {
  if (!text) return 4;
  auto *bytes = reinterpret_cast<unsigned char *>(text);
  size_t length = strlen(text);
  if (length < 2) return 0;
  int kind = 0;
  size_t skip = 0;
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    kind = 1;
    skip = 3;
  } else if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
    kind = 2;
    skip = 2;
  } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
    kind = 3;
    skip = 2;
  }
  if (skip) memmove(text, text + skip, length - skip + 1);
  return kind;
}

bool PF_AccessAsset(const char *name, int kind, fs_asset_request_t *request) {
  if (!name || !*name) return false;
  if (kind == ASSET_EXISTS) return FS_FileExists(name);
  if (!request) return false;
  switch (kind) {
    case ASSET_READ:
    case ASSET_READ_PRIORITY: {
      uint32_t length = 0;
      request->data = nullptr;
      request->length = 0;
      void *data = kind == ASSET_READ ? FS_ReadFile(name, &length) : FS_ReadPriorityFile(name, &length);
      request->data = data;
      request->length = length;
      return data != nullptr;
    }
    case ASSET_READ_ALL:
      if (!request->callback) return false;
      FS_ReadFileAll(name, request->callback, request->user);
      return true;
    default:
      return false;
  }
}
