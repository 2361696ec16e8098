// Applying a staged release at start-up, before anything else runs: its
// signature and archive are checked again, its files moved over the
// installation with the replaced ones set aside, and every move undone when
// one fails. Then the new program is started in place of this one.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/com.h"
#include "launcher/update/upd_local.h"

update_launch_t upd_launch;
char upd_startup_error[160];

namespace {
struct file_list_t {
  char (*paths)[UPD_PATH];
  uint32_t count;
  bool too_many;
};
}  // namespace

static bool list_folder(const char *base, const char *relative, file_list_t *list, int depth) {
  char path[UPD_PATH];
  if (depth > 64 || !upd_join(base, relative, path)) return false;
  DIR *dir = opendir(path);
  if (!dir) return false;
  bool ok = true;
  while (ok) {
    dirent *entry = readdir(dir);
    if (!entry) break;
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char child[UPD_PATH], full[UPD_PATH];
    struct stat st;
    ok = upd_join(relative, entry->d_name, child) && upd_join(base, child, full) && lstat(full, &st) == 0;
    if (!ok) break;
    if (S_ISDIR(st.st_mode)) {
      ok = list_folder(base, child, list, depth + 1);
    } else if (!S_ISREG(st.st_mode)) {
      ok = false;  // only plain files are ever staged
    } else if (list->count == UPD_MAX_FILES) {
      list->too_many = true;
      ok = false;
    } else {
      memcpy(list->paths[list->count++], child, UPD_PATH);
    }
  }
  closedir(dir);
  return ok;
}

static int compare_paths(const void *a, const void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

static bool read_ready(const char *path, char *version, size_t size) {
  char text[256];
  if (!upd_read_file(path, text, sizeof(text), nullptr)) return false;
  text[strcspn(text, "\r\n")] = 0;
  if (strlen(text) > 31) text[31] = 0;
  snprintf(version, size, "%s", text);
  return true;
}

namespace {
struct apply_paths_t {
  char folder[UPD_PATH], ready[UPD_PATH], staged[UPD_PATH], old[UPD_PATH], record[UPD_PATH];
};
}  // namespace

// Removes the staged release with everything kept for it.
static void drop_staged(const apply_paths_t &p) {
  update_release_t record;
  char archive[UPD_PATH];
  if (upd_read_record(p.record, &record) && upd_join(p.folder, record.name, archive)) unlink(archive);
  unlink(p.ready);
  unlink(p.record);
  UPD_RemoveTree(p.staged);
}

// The staged files come fresh from the kept archive, and only when its
// signature, size and SHA-256 still hold: nothing changed in ".gvn-update"
// since it was staged is ever put in place.
static bool verify_staged(const char *root, const apply_paths_t &p, const char *version, char *error,
                          size_t error_size) {
  update_release_t record;
  update_version_t staged_version;
  char archive[UPD_PATH];
  if (!upd_read_record(p.record, &record)) {
    upd_error(error, error_size, "the downloaded release %s has no signed record", version);
    return false;
  }
  if (!UPD_ParseVersion(version, &staged_version) || UPD_CompareVersions(staged_version, record.version) != 0) {
    upd_error(error, error_size, "the downloaded release %s does not match its record (%s)", version, record.tag);
    return false;
  }
  if (!UPD_VerifySignature(record, error, error_size)) return false;
  if (!upd_join(p.folder, record.name, archive)) {
    upd_error(error, error_size, "the install's path is too long");
    return false;
  }
  return UPD_VerifyFile(archive, record, error, error_size) && upd_unpack_release(root, archive, error, error_size);
}

// Moves every listed file into place; on a failure undoes the moves made.
static bool move_files(const char *root, const apply_paths_t &p, const file_list_t &list, char *error,
                       size_t error_size) {
  uint8_t *had = static_cast<uint8_t *>(calloc(list.count ? list.count : 1, 1));
  if (!had) {
    upd_error(error, error_size, "out of memory");
    return false;
  }
  uint32_t done = 0;
  char from[UPD_PATH], to[UPD_PATH], aside[UPD_PATH];
  for (; done < list.count; done++) {
    const char *relative = list.paths[done];
    if (!upd_join(p.staged, relative, from) || !upd_join(root, relative, to) || !upd_join(p.old, relative, aside))
      break;
    upd_make_parents(to);
    struct stat st;
    if (lstat(to, &st) == 0) {
      upd_make_parents(aside);
      UPD_RemoveTree(aside);
      if (rename(to, aside) != 0) break;
      had[done] = 1;
    }
    if (rename(from, to) != 0) {
      if (had[done]) rename(aside, to);
      break;
    }
  }
  bool ok = done == list.count;
  if (!ok) {
    upd_error(error, error_size, "cannot replace %s (is another copy of the game running?)", list.paths[done]);
    for (uint32_t i = done; i-- > 0;) {
      const char *relative = list.paths[i];
      if (!upd_join(p.staged, relative, from) || !upd_join(root, relative, to) || !upd_join(p.old, relative, aside))
        continue;
      upd_make_parents(from);
      rename(to, from);
      if (had[i]) rename(aside, to);
    }
  }
  free(had);
  return ok;
}

int UPD_ApplyStaged(const char *root, const char *running, char *error, size_t error_size) {
  if (error_size) error[0] = 0;
  update_version_t current, staged_version;
  apply_paths_t p;
  char version[32];
  if (!UPD_ParseVersion(running, &current) || !upd_folder(root, p.folder) || !upd_join(p.folder, "ready", p.ready) ||
      !upd_join(p.folder, "staged", p.staged) || !upd_join(p.folder, "old", p.old) ||
      !upd_join(p.folder, "release", p.record) || !read_ready(p.ready, version, sizeof(version)))
    return APPLY_NONE;
  if (!UPD_ParseVersion(version, &staged_version) || UPD_CompareVersions(staged_version, current) <= 0) {
    drop_staged(p);
    return APPLY_NOT_NEWER;
  }
  if (!verify_staged(root, p, version, error, error_size)) {
    drop_staged(p);
    return APPLY_FAILED;
  }
  file_list_t list{static_cast<char(*)[UPD_PATH]>(malloc(sizeof(*list.paths) * UPD_MAX_FILES)), 0, false};
  if (!list.paths) {
    upd_error(error, error_size, "out of memory");
    return APPLY_FAILED;
  }
  if (!list_folder(p.staged, "", &list, 0)) {
    // More files than the list holds fail the whole apply: never a part of it.
    if (list.too_many)
      upd_error(error, error_size, "the staged release %s holds more than %u files", version, UPD_MAX_FILES);
    else
      upd_error(error, error_size, "cannot read the staged release %s", version);
    free(list.paths);
    return APPLY_FAILED;
  }
  qsort(list.paths, list.count, sizeof(*list.paths), compare_paths);
  bool moved = move_files(root, p, list, error, error_size);
  free(list.paths);
  if (!moved) return APPLY_FAILED;
  drop_staged(p);
  return APPLY_INSTALLED;
}

void CL_UpdateStartup(char **argv) {
  upd_launch.argv = argv;
  UPD_AppImagePath(upd_launch.appimage, sizeof(upd_launch.appimage));
  CL_UpdateRoot(upd_launch.install_root, sizeof(upd_launch.install_root));
  update_version_t running;
  const char *root = upd_launch.install_root;
  char folder[UPD_PATH], old[UPD_PATH];
  struct stat st;
  if (!UPD_ParseVersion(GVN_VERSION_TEXT, &running) || !root[0] || upd_launch.appimage[0] ||
      !upd_folder(root, folder) || stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || !upd_join(folder, "old", old))
    return;
  // The launcher and the game it starts never stage and apply at once.
  int lock = upd_lock(root);
  if (lock < 0) {
    fprintf(stderr, "update: another copy of the game is installing an update, so none is applied now\n");
    return;
  }
  UPD_RemoveTree(old);
  char error[160];
  int result = UPD_ApplyStaged(root, GVN_VERSION_TEXT, error, sizeof(error));
  upd_unlock(lock);
  if (result == APPLY_NOT_NEWER) {
    fprintf(stderr, "update: removed a downloaded release no newer than %s\n", GVN_VERSION_TEXT);
  } else if (result == APPLY_FAILED) {
    fprintf(stderr, "update: the downloaded release could not be installed: %s\n", error);
    snprintf(upd_startup_error, sizeof(upd_startup_error), "%s", error);
  } else if (result == APPLY_INSTALLED) {
    fprintf(stderr, "update: installed the downloaded release, starting it\n");
    CL_UpdateRelaunch();
    fprintf(stderr, "update: start the game again to run the new version\n");
    exit(1);
  }
}
