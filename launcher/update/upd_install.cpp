// The install worker: fetches the release file (or copies it from the feed
// folder) into a ".part" file no longer than the release says, checks its
// signature, size and SHA-256, then stages it (or replaces the AppImage).
// The running copy is never changed here.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "launcher/update/upd_local.h"

void CL_UpdateProgress(uint64_t received) {
  SDL_LockMutex(upd.lock);
  uint64_t size = upd.release.size;
  upd.percent = size == 0 ? 0 : received >= size ? 100 : static_cast<uint32_t>(received * 100 / size);
  SDL_UnlockMutex(upd.lock);
}

static void http_progress(uint64_t received, int64_t, void *) { CL_UpdateProgress(received); }

bool UPD_VerifyFile(const char *path, const update_release_t &release, char *error, size_t error_size) {
  uint8_t digest[32];
  uint64_t size = 0;
  if (!UPD_Sha256File(path, digest, &size)) {
    upd_error(error, error_size, "cannot read %s", path);
    return false;
  }
  if (size != release.size) {
    upd_error(error, error_size, "%s is %llu bytes, the release says %llu", release.name,
              static_cast<unsigned long long>(size), static_cast<unsigned long long>(release.size));
    return false;
  }
  if (memcmp(digest, release.sha256, 32) != 0) {
    upd_error(error, error_size, "%s does not match the release's SHA-256", release.name);
    return false;
  }
  return true;
}

bool UPD_ReplaceFile(const char *file, const char *target, char *error, size_t error_size) {
  if (chmod(file, 0755) != 0) {
    upd_error(error, error_size, "cannot make %.100s executable: %s", file, strerror(errno));
    return false;
  }
  if (rename(file, target) != 0) {
    upd_error(error, error_size, "cannot replace %.100s: %s", target, strerror(errno));
    return false;
  }
  return true;
}

// Copies the release file from the feed folder, never more than one byte
// past the size the release gives.
static bool copy_from_feed(const char *feed, const update_release_t &release, FILE *part, char *error,
                           size_t error_size) {
  char path[UPD_PATH];
  FILE *source = upd_join(feed, release.name, path) ? fopen(path, "rbe") : nullptr;
  if (!source) {
    upd_error(error, error_size, "no %.100s", release.name);
    return false;
  }
  struct stat st;
  if (fstat(fileno(source), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > release.size) {
    upd_error(error, error_size, "%s is %llu bytes, the release says %llu", release.name,
              static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(release.size));
    fclose(source);
    return false;
  }
  static char piece[UPD_PIECE];  // one worker at a time
  uint64_t copied = 0;
  bool ok = true;
  while (ok && copied <= release.size) {
    size_t got = fread(piece, 1, sizeof(piece), source);
    if (got == 0) {
      ok = !ferror(source);
      break;
    }
    upd_step();
    ok = fwrite(piece, 1, got, part) == got;
    copied += got;
    CL_UpdateProgress(copied);
    if (SDL_AtomicGet(&upd.cancel)) {
      upd_error(error, error_size, "the download was cancelled");
      fclose(source);
      return false;
    }
  }
  fclose(source);
  if (!ok) {
    upd_error(error, error_size, "cannot copy %.100s", release.name);
    return false;
  }
  return true;
}

static bool fetch(const update_release_t &release, FILE *part, char *error, size_t error_size) {
  char url[4096];
  if (!UPD_AssetUrl(release, url, sizeof(url))) {
    upd_error(error, error_size, "cannot write %.100s", release.name);
    return false;
  }
  http_request_t request{};
  request.File = part;
  request.ConnectTimeout = 10;
  request.LowSpeedTime = 30;
  request.LeastRate = HTTP_FILE_LEAST_RATE;
  request.Timeout = HTTP_TotalBound(release.size, HTTP_FILE_LEAST_RATE);
  request.Cancel = &upd.cancel;
  request.Progress = http_progress;
  request.MaxBytes = release.size;
  if (HTTP_Get(url, &request, error, error_size)) return true;
  // A file longer than the release says is the size check's failure.
  if (request.TooLarge && request.Total > 0)
    upd_error(error, error_size, "%s is %llu bytes, the release says %llu", release.name,
              static_cast<unsigned long long>(request.Total), static_cast<unsigned long long>(release.size));
  else if (request.TooLarge)
    upd_error(error, error_size, "%s is more than %llu bytes, the release says %llu", release.name,
              static_cast<unsigned long long>(release.size), static_cast<unsigned long long>(release.size));
  return false;
}

namespace {
struct install_t {
  update_release_t release;
  char root[UPD_PATH];
  char feed[UPD_PATH];
  char image[UPD_PATH];
  char part[UPD_PATH];
  char archive[UPD_PATH];
  bool owns_part;
};
}  // namespace

static bool install(install_t *job, char *error, size_t error_size) {
  const update_release_t &release = job->release;
  char folder[UPD_PATH], name[UPD_PATH];
  bool paths = snprintf(name, sizeof(name), "%s.part", release.name) < static_cast<int>(sizeof(name));
  if (job->image[0])
    paths = paths && snprintf(job->part, sizeof(job->part), "%s.part", job->image) < static_cast<int>(UPD_PATH);
  else
    paths = paths && upd_folder(job->root, folder) && upd_join(folder, name, job->part) &&
            upd_join(folder, release.name, job->archive);
  if (!paths) {
    upd_error(error, error_size, "cannot write %.100s", release.name);
    return false;
  }
  // Nothing is fetched for a release this program would refuse to run, nor
  // for an archive it cannot unpack (whose name could also be one of the
  // updater's own files).
  if (!UPD_VerifySignature(release, error, error_size)) return false;
  if (!job->image[0] && !upd_archive_name(release.name)) {
    upd_error(error, error_size, "%s is neither .tar.gz nor .zip", release.name);
    return false;
  }
  // The part file is locked before it is emptied: beside an AppImage it is
  // the only thing two copies could share.
  upd_step();
  int fd = open(job->part, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    upd_error(error, error_size, "another copy of the game is installing an update");
    return false;
  }
  job->owns_part = fd >= 0;
  FILE *part = fd >= 0 && ftruncate(fd, 0) == 0 ? fdopen(fd, "w+b") : nullptr;
  if (!part) {
    if (fd >= 0) close(fd);
    upd_error(error, error_size, "cannot write %.100s", job->part);
    return false;
  }
  bool ok = job->feed[0] ? copy_from_feed(job->feed, release, part, error, error_size)
                         : fetch(release, part, error, error_size);
  if (fclose(part) != 0 && ok) {
    upd_error(error, error_size, "cannot write %.100s", job->part);
    ok = false;
  }
  if (!ok || !UPD_VerifyFile(job->part, release, error, error_size)) return false;
  if (job->image[0]) return UPD_ReplaceFile(job->part, job->image, error, error_size);
  upd_step();
  unlink(job->archive);
  upd_step();
  if (rename(job->part, job->archive) != 0) {
    upd_error(error, error_size, "cannot rename %.100s", job->part);
    return false;
  }
  // The verified archive stays beside the staged files: the next start
  // checks it again before anything is put in place.
  return UPD_Stage(job->root, job->archive, release, error, error_size);
}

int CL_UpdateInstallThread(void *) {
  static install_t job;  // one worker at a time
  memset(&job, 0, sizeof(job));
  SDL_LockMutex(upd.lock);
  job.release = upd.release;
  snprintf(job.root, sizeof(job.root), "%s", upd.install_root);
  snprintf(job.feed, sizeof(job.feed), "%s", upd.feed_folder);
  SDL_UnlockMutex(upd.lock);
  UPD_AppImagePath(job.image, sizeof(job.image));
  fprintf(stderr, "update: downloading %s\n", job.release.name);
  char error[160] = "";
  int lock = -1;
  bool ok;
  if (!job.image[0] && (lock = upd_lock(job.root, error, sizeof(error))) < 0) {
    ok = false;
  } else {
    ok = install(&job, error, sizeof(error));
  }
  if (job.owns_part) unlink(job.part);
  if (!ok && job.archive[0] && lock >= 0) unlink(job.archive);
  upd_unlock(lock);
  SDL_LockMutex(upd.lock);
  if (ok) {
    upd.state = UPDATE_READY;
    upd.error[0] = 0;
  } else {
    upd.state = UPDATE_FAILED;
    snprintf(upd.error, sizeof(upd.error), "%s", error);
  }
  SDL_UnlockMutex(upd.lock);
  if (ok)
    fprintf(stderr, "update: %s is ready, it starts with the next start\n", job.release.tag);
  else
    fprintf(stderr, "update: %s failed: %s\n", job.release.tag, error);
  SDL_AtomicSet(&upd.busy, 0);
  return 0;
}
