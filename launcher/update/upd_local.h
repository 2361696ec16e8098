// Helpers shared by the updater's files: paths, folders, whole-file reads and
// writes, the install lock and console output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/update/update.h"

#define UPD_DIR ".gvn-update"
constexpr size_t UPD_PATH = 256;  // every updater path holds at most 255 characters
constexpr size_t UPD_PIECE = 64 * 1024;

// a + "/" + b ("/" left out when either is empty); false when it does not fit
// in UPD_PATH.
bool upd_join(const char *a, const char *b, char *out);
// The updater's folder under an install root.
bool upd_folder(const char *root, char *out);
// Creates a folder and its parents (mode 0755); true when it is a folder after.
bool upd_make_dirs(const char *path);
// Creates the folders above a file's path.
bool upd_make_parents(const char *file_path);
const char *upd_base_name(const char *path);

// Replaces a file: a new name written exclusively, flushed, renamed over it.
bool upd_write_file(const char *path, const void *data, size_t length);
// Flushes a folder's entries (renames and removals in it) to the disk.
bool upd_sync_folder(const char *path);
// Called before each change a staging or an apply makes on disk (tests
// stop there).
extern void (*upd_step_hook)();
inline void upd_step() {
  if (upd_step_hook) upd_step_hook();
}

// The lock on ".gvn-update" that keeps two copies from staging or applying
// at once; -1 with the reason when another copy holds it or it cannot be
// taken.
int upd_lock(const char *root, char *error = nullptr, size_t error_size = 0);
void upd_unlock(int fd);

// Staging: unpacks a release into ".gvn-update/staged" and checks that its
// program is there and runnable; the signed record kept beside it.
bool upd_unpack_release(const char *root, const char *archive, char *error, size_t error_size);
bool upd_write_record(const char *path, const update_release_t &release);
bool upd_read_record(const char *path, update_release_t *out);
bool upd_archive_name(const char *name);  // ends in .tar.gz or .zip

void upd_error(char *error, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// A header line of an answer: true when it is its Location, whose value then
// goes to out (empty when it does not fit).
bool HTTP_HeaderLocation(const char *line, size_t length, char *out, size_t size);
// A redirect's target as an address, read against the address it came
// from; empty when it does not fit.
void HTTP_ResolveTarget(const char *base, const char *target, char *out, size_t size);

void upd_hex(const uint8_t *bytes, size_t count, char *out);  // out: 2 * count + 1
bool upd_unhex(const char *text, uint8_t *bytes, size_t count);

// The console's output; without a console built in, nothing is lost: the
// updater writes every line to standard error as well.
void CON_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
