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
  char folder[UPD_PATH], ready[UPD_PATH], staged[UPD_PATH], old[UPD_PATH], record[UPD_PATH], journal[UPD_PATH];
};
}  // namespace

static bool apply_paths(const char *root, apply_paths_t *p) {
  return upd_folder(root, p->folder) && upd_join(p->folder, "ready", p->ready) &&
         upd_join(p->folder, "staged", p->staged) && upd_join(p->folder, "old", p->old) &&
         upd_join(p->folder, "release", p->record) && upd_join(p->folder, "journal", p->journal);
}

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

void (*upd_step_hook)();

static void step() { upd_step(); }

static bool present(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

namespace {
// One staged file's three places: in "staged", in the installation, and
// set aside in "old".
struct entry_paths_t {
  char from[UPD_PATH], to[UPD_PATH], aside[UPD_PATH];
};
}  // namespace

static bool entry_paths(const char *root, const apply_paths_t &p, const char *relative, entry_paths_t *e) {
  return upd_join(p.staged, relative, e->from) && upd_join(root, relative, e->to) &&
         upd_join(p.old, relative, e->aside);
}

// Puts one staged file in place, keeping the file it replaces in "old".
// The old file gets its second name there by a hard link, and the new one
// takes its place in one rename, so the installation never lacks the file
// (its program above all); each step leaves on disk how far it got, and a
// start after a crash goes on from there.
static bool place(const entry_paths_t &e, bool had) {
  if (!present(e.from)) return true;  // placed before
  upd_make_parents(e.to);
  if (had && present(e.to) && !present(e.aside)) {
    upd_make_parents(e.aside);
    step();
    // Where links cannot be made, the old file moves aside instead.
    if (link(e.to, e.aside) != 0 && rename(e.to, e.aside) != 0) return false;
  }
  step();
  return rename(e.from, e.to) == 0;
}

// Takes one file back out, safe on a file never placed and on one taken out
// before: a replaced file comes back from "old" in one rename (the new one
// keeps a name in "staged" first); a file that is new goes back to "staged".
static void undo(const entry_paths_t &e, bool had) {
  if (had) {
    if (!present(e.aside)) return;  // never set aside, or back already
    if (!present(e.from) && present(e.to)) {
      upd_make_parents(e.from);
      step();
      link(e.to, e.from);
    }
    step();
    rename(e.aside, e.to);
    return;
  }
  if (!present(e.from) && present(e.to)) {
    upd_make_parents(e.from);
    step();
    rename(e.to, e.from);
  }
}

// The journal names every file of an apply and whether it replaced one,
// written and synced before the first move: "apply VERSION" while the
// files go in, "undo VERSION" once they are being taken out again.
static bool write_journal(const apply_paths_t &p, const char *mode, const char *version, const file_list_t &list,
                          const uint8_t *had) {
  size_t capacity = 64 + static_cast<size_t>(list.count) * (UPD_PATH + 3);
  char *text = static_cast<char *>(malloc(capacity));
  if (!text) return false;
  size_t length = static_cast<size_t>(snprintf(text, capacity, "%s %s\n", mode, version));
  for (uint32_t i = 0; i < list.count; i++)
    length += static_cast<size_t>(snprintf(text + length, capacity - length, "%d %s\n", had[i] ? 1 : 0, list.paths[i]));
  step();
  bool ok = upd_write_file(p.journal, text, length) && upd_sync_folder(p.folder);
  free(text);
  return ok;
}

static void remove_journal(const apply_paths_t &p) {
  step();
  unlink(p.journal);
  upd_sync_folder(p.folder);
}

// Takes every file of the list out again, the last first.
static void undo_all(const char *root, const apply_paths_t &p, const file_list_t &list, const uint8_t *had,
                     const char *version) {
  write_journal(p, "undo", version, list, had);
  entry_paths_t e;
  for (uint32_t i = list.count; i-- > 0;)
    if (entry_paths(root, p, list.paths[i], &e)) undo(e, had[i] != 0);
  remove_journal(p);
}

// Moves every listed file into place; on a failure undoes the moves made.
static bool move_files(const char *root, const apply_paths_t &p, const file_list_t &list, const char *version,
                       char *error, size_t error_size) {
  uint8_t *had = static_cast<uint8_t *>(calloc(list.count ? list.count : 1, 1));
  if (!had) {
    upd_error(error, error_size, "out of memory");
    return false;
  }
  entry_paths_t e;
  for (uint32_t i = 0; i < list.count; i++) had[i] = entry_paths(root, p, list.paths[i], &e) && present(e.to);
  if (!write_journal(p, "apply", version, list, had)) {
    unlink(p.journal);
    free(had);
    upd_error(error, error_size, "cannot write %s", p.journal);
    return false;
  }
  uint32_t done = 0;
  for (; done < list.count; done++)
    if (!entry_paths(root, p, list.paths[done], &e) || !place(e, had[done] != 0)) break;
  bool ok = done == list.count;
  if (ok) {
    remove_journal(p);
  } else {
    upd_error(error, error_size, "cannot replace %s (is another copy of the game running?)", list.paths[done]);
    undo_all(root, p, list, had, version);
  }
  free(had);
  return ok;
}

// The journal read back: its mode, version and files.
static bool read_journal(const apply_paths_t &p, char *mode, char *version, file_list_t *list, uint8_t *had) {
  size_t capacity = 64 + static_cast<size_t>(UPD_MAX_FILES) * (UPD_PATH + 3);
  char *text = static_cast<char *>(malloc(capacity));
  size_t length = 0;
  bool ok = text && upd_read_file(p.journal, text, capacity, &length);
  char *save = nullptr;
  char *line = ok ? strtok_r(text, "\n", &save) : nullptr;
  ok = line && sscanf(line, "%7s %31s", mode, version) == 2 && (strcmp(mode, "apply") == 0 || strcmp(mode, "undo") == 0);
  list->count = 0;
  while (ok && (line = strtok_r(nullptr, "\n", &save)) != nullptr) {
    ok = (line[0] == '0' || line[0] == '1') && line[1] == ' ' && line[2] && strlen(line + 2) < UPD_PATH &&
         list->count < UPD_MAX_FILES;
    if (!ok) break;
    had[list->count] = line[0] == '1';
    memcpy(list->paths[list->count++], line + 2, strlen(line + 2) + 1);
  }
  free(text);
  return ok;
}

int UPD_Recover(const char *root, char *version, size_t version_size, char *error, size_t error_size) {
  if (error_size) error[0] = 0;
  apply_paths_t p;
  if (!apply_paths(root, &p) || !present(p.journal)) return RECOVER_NONE;
  file_list_t list{static_cast<char(*)[UPD_PATH]>(malloc(sizeof(*list.paths) * UPD_MAX_FILES)), 0, false};
  uint8_t *had = static_cast<uint8_t *>(calloc(UPD_MAX_FILES, 1));
  char mode[8] = "", journal_version[32] = "";
  if (!list.paths || !had || !read_journal(p, mode, journal_version, &list, had)) {
    free(list.paths);
    free(had);
    upd_error(error, error_size, "the update's journal %s cannot be read", p.journal);
    return RECOVER_FAILED;
  }
  snprintf(version, version_size, "%s", journal_version);
  int result = RECOVER_ROLLED_BACK;
  if (strcmp(mode, "apply") == 0) {
    uint32_t done = 0;
    entry_paths_t e;
    for (; done < list.count; done++)
      if (!entry_paths(root, p, list.paths[done], &e) || !place(e, had[done] != 0)) break;
    if (done == list.count) {
      remove_journal(p);
      drop_staged(p);
      result = RECOVER_FINISHED;
    } else {
      upd_error(error, error_size, "cannot replace %s (is another copy of the game running?)", list.paths[done]);
      undo_all(root, p, list, had, journal_version);
    }
  } else {
    undo_all(root, p, list, had, journal_version);
  }
  free(list.paths);
  free(had);
  return result;
}

void UPD_ClearUnfinished(const char *root) {
  apply_paths_t p;
  if (!apply_paths(root, &p) || present(p.journal) || present(p.ready)) return;
  // Without "ready" nothing was staged whole: a killed staging's files, its
  // archive (which a staging killed before it wrote the record would keep
  // for good: only the record names it) and a killed download's part file go.
  drop_staged(p);
  DIR *dir = opendir(p.folder);
  if (!dir) return;
  while (dirent *entry = readdir(dir)) {
    size_t length = strlen(entry->d_name);
    bool part = length > 5 && strcmp(entry->d_name + length - 5, ".part") == 0;
    bool temporary = length > 4 && strcmp(entry->d_name + length - 4, ".tmp") == 0;
    char path[UPD_PATH];
    struct stat st;
    if (!upd_join(p.folder, entry->d_name, path) || lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (part || temporary || upd_archive_name(entry->d_name)) unlink(path);
  }
  closedir(dir);
}

int UPD_ApplyStaged(const char *root, const char *running, char *error, size_t error_size) {
  if (error_size) error[0] = 0;
  update_version_t current, staged_version;
  apply_paths_t p;
  char version[32];
  if (!UPD_ParseVersion(running, &current) || !apply_paths(root, &p) || !read_ready(p.ready, version, sizeof(version)))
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
  bool moved = move_files(root, p, list, version, error, error_size);
  free(list.paths);
  if (!moved) return APPLY_FAILED;
  drop_staged(p);
  return APPLY_INSTALLED;
}

void UPD_StartFolder(const char *root, const char *running, upd_start_t *out) {
  *out = upd_start_t{};
  // An apply a crash cut short is finished, or rolled back, before anything
  // else: the installation is all of one release again.
  out->recovered = UPD_Recover(root, out->version, sizeof(out->version), out->error, sizeof(out->error));
  // The set-aside files may be all that is left of the old release.
  if (out->recovered == RECOVER_FAILED) return;
  update_version_t current, interrupted;
  bool parsed = UPD_ParseVersion(running, &current) && UPD_ParseVersion(out->version, &interrupted);
  if (out->recovered == RECOVER_FINISHED)
    out->start_installed = !parsed || UPD_CompareVersions(interrupted, current) != 0;
  // Rolled back: when this program is the release taken out again, the
  // installed one runs.
  if (out->recovered == RECOVER_ROLLED_BACK) out->start_installed = parsed && UPD_CompareVersions(interrupted, current) == 0;
  if (out->start_installed) return;
  char folder[UPD_PATH], old[UPD_PATH];
  if (upd_folder(root, folder) && upd_join(folder, "old", old)) UPD_RemoveTree(old);
  UPD_ClearUnfinished(root);
  char error[160];
  out->applied = UPD_ApplyStaged(root, running, error, sizeof(error));
  if (out->applied == APPLY_FAILED || out->applied == APPLY_NOT_NEWER || out->applied == APPLY_INSTALLED)
    snprintf(out->error, sizeof(out->error), "%s", error);
}

void CL_UpdateStartup(char **argv) {
  upd_launch.argv = argv;
  UPD_AppImagePath(upd_launch.appimage, sizeof(upd_launch.appimage));
  CL_UpdateRoot(upd_launch.install_root, sizeof(upd_launch.install_root));
  update_version_t running;
  const char *root = upd_launch.install_root;
  char folder[UPD_PATH];
  struct stat st;
  if (!UPD_ParseVersion(GVN_VERSION_TEXT, &running) || !root[0] || upd_launch.appimage[0] ||
      !upd_folder(root, folder) || stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
    return;
  // The launcher and the game it starts never stage and apply at once.
  char why[160];
  int lock = upd_lock(root, why, sizeof(why));
  if (lock < 0) {
    fprintf(stderr, "update: %s, so none is applied now\n", why);
    return;
  }
  upd_start_t start;
  UPD_StartFolder(root, GVN_VERSION_TEXT, &start);
  upd_unlock(lock);
  if (start.recovered == RECOVER_FAILED) {
    fprintf(stderr, "update: %s, so none is applied now\n", start.error);
    return;
  }
  if (start.recovered == RECOVER_FINISHED) {
    fprintf(stderr, "update: finished installing %s, which a crash had cut short\n", start.version);
  } else if (start.recovered == RECOVER_ROLLED_BACK) {
    fprintf(stderr, "update: rolled back the install of %s, which a crash had cut short%s%s\n", start.version,
            start.error[0] ? ": " : "", start.error);
  }
  if (start.start_installed) {
    CL_UpdateRelaunch();
    fprintf(stderr, "update: start the game again to run the installed version\n");
    exit(1);
  }
  if (start.applied == APPLY_NOT_NEWER) {
    fprintf(stderr, "update: removed a downloaded release no newer than %s\n", GVN_VERSION_TEXT);
  } else if (start.applied == APPLY_FAILED) {
    fprintf(stderr, "update: the downloaded release could not be installed: %s\n", start.error);
    snprintf(upd_startup_error, sizeof(upd_startup_error), "%s", start.error);
  } else if (start.applied == APPLY_INSTALLED) {
    fprintf(stderr, "update: installed the downloaded release, starting it\n");
    CL_UpdateRelaunch();
    fprintf(stderr, "update: start the game again to run the new version\n");
    exit(1);
  }
}
