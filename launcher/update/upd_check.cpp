// The updater's state and start, the rule of one worker at a time, the
// reasons a copy does not check or cannot install, and the update check.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "launcher/update/upd_local.h"

static update_state_t initial_state() {
  update_state_t state{};
  snprintf(state.cannot_install, sizeof(state.cannot_install), "the updater has not started");
  return state;
}
update_state_t upd = initial_state();
static bool upd_started;

bool UPD_AppImagePath(char *path, size_t size) {
  const char *image = getenv("APPIMAGE"), *appdir = getenv("APPDIR");
  path[0] = 0;
  if (!image || !*image || !appdir || !*appdir) return false;
  char *base = SDL_GetBasePath();
  bool inside = base && strncmp(base, appdir, strlen(appdir)) == 0;
  SDL_free(base);
  if (!inside || strlen(image) >= size || strlen(image) > 255) return false;
  snprintf(path, size, "%s", image);
  return true;
}

bool CL_UpdateRoot(char *root, size_t size) {
  root[0] = 0;
  char *base = SDL_GetBasePath();
  if (!base) return false;
  size_t length = strlen(base);
  bool ok = length > 4 && strcmp(base + length - 4, "bin/") == 0 && base[length - 5] == '/' && length - 5 < size;
  if (ok) {
    memcpy(root, base, length - 5);
    root[length - 5] = 0;
    char program[UPD_PATH];
    struct stat st;
    ok = root[0] && upd_join(root, "bin/veldmark", program) && stat(program, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) root[0] = 0;
  }
  SDL_free(base);
  return ok;
}

void CL_UpdateCheckInstall() {
  const char *reason = nullptr;
  char root[UPD_PATH] = "", image[UPD_PATH], folder[UPD_PATH];
  bool appimage = UPD_AppImagePath(image, sizeof(image));
  const char *flatpak = getenv("FLATPAK_ID");
  if (access("/.flatpak-info", F_OK) == 0 || (flatpak && *flatpak)) {
    reason = "Flatpak updates it";
  } else if (upd.no_key) {
    reason = "it has no release key, so updates are off";
  } else if (!FS_HomePath()[0]) {
    reason = "it keeps its settings beside the game";
  } else if (appimage) {
    // The new image is written beside the old one, so its folder must take it.
    char *slash = strrchr(image, '/');
    const char *where = image;
    if (!slash)
      where = ".";
    else if (slash == image)
      where = "/";
    else
      *slash = 0;
    if (access(where, W_OK) != 0) reason = "its AppImage's folder is read-only";
  } else if (!CL_UpdateRoot(root, sizeof(root))) {
    reason = "its folders are not a release's";
  } else if (!upd_folder(root, folder)) {
    reason = "its folder's path is too long";
  } else if ((mkdir(folder, 0755) != 0 && errno != EEXIST) || access(folder, W_OK) != 0) {
    reason = "its folder is read-only";
  }
  SDL_LockMutex(upd.lock);
  snprintf(upd.install_root, sizeof(upd.install_root), "%s", root);
  snprintf(upd.cannot_install, sizeof(upd.cannot_install), "%s", reason ? reason : "");
  SDL_UnlockMutex(upd.lock);
}

const char *CL_UpdateSkipReason(bool manual) {
  SDL_LockMutex(upd.lock);
  bool feed = upd.feed_folder[0] != 0, version_ok = upd.version_ok, no_key = upd.no_key;
  SDL_UnlockMutex(upd.lock);
  if (!version_ok && !feed) return "a dev build";
  if (Cvar_Integer("dedicated", 0) != 0) return "a dedicated server";
  // Nothing is looked up that could never be installed.
  if (no_key) return "a copy without a release key";
  if (!feed && !HTTP_Available()) return "no libcurl on this system";
  if (manual) return nullptr;
  if (Cvar_Integer("cl_update_check", 1) == 0) return "cl_update_check is 0";
  if (!feed && Cvar_Integer("com_frame_limit", 0) > 0) return "a scripted run";
  return nullptr;
}

bool CL_UpdateStart(int (*thread)(void *), const char *name, void *data) {
  if (!SDL_AtomicCAS(&upd.busy, 0, 1)) return false;
  SDL_AtomicSet(&upd.cancel, 0);
  SDL_Thread *worker = SDL_CreateThread(thread, name, data);
  if (!worker) {
    fprintf(stderr, "update: cannot start a thread: %s\n", SDL_GetError());
    SDL_AtomicSet(&upd.busy, 0);
    return false;
  }
  SDL_DetachThread(worker);
  return true;
}

void CL_UpdateInit() {
  if (upd_started) return;
  upd_started = true;
  upd.lock = SDL_CreateMutex();
  update_version_t running;
  upd.version_ok = UPD_ParseVersion(GVN_VERSION_TEXT, &running);
  Cvar_GetD("cl_update_check", "1", CVAR_ARCHIVE,
            "look for a newer release at the start (docs/updates.md): 0=off, 1=on");
  Cmd_AddCommand("update_check", CL_UpdateCheck_f);
  Cmd_AddCommand("update_install", CL_UpdateInstall_f);
  Cmd_AddCommand("update_restart", CL_UpdateRestart_f);
  Cmd_AddCommand("update_status", CL_UpdateStatus_f);
  const char *feed = getenv("GVN_UPDATE_FEED");
  if (feed && *feed) {
    snprintf(upd.feed_folder, sizeof(upd.feed_folder), "%s", feed);
    fprintf(stderr, "update: reading releases from %s\n", upd.feed_folder);
  }
  uint8_t key[32];
  char why[160];
  if (!UPD_ReleaseKey(key, why, sizeof(why))) {
    upd.no_key = 1;
    fprintf(stderr, "update: updates are off: %s to check releases with (docs/updates.md)\n", why);
  }
  if (upd.version_ok) {
    CL_UpdateCheckInstall();
    if (upd.cannot_install[0]) fprintf(stderr, "update: this copy cannot update itself: %s\n", upd.cannot_install);
  } else {
    snprintf(upd.cannot_install, sizeof(upd.cannot_install), "a dev build");
  }
  if (upd_startup_error[0]) {
    upd.state = UPDATE_FAILED;
    snprintf(upd.error, sizeof(upd.error), "%s", upd_startup_error);
  }
  if (const char *reason = CL_UpdateSkipReason(false)) {
    snprintf(upd.skip_reason, sizeof(upd.skip_reason), "%s", reason);
    fprintf(stderr, "update: no update check in %s\n", upd.skip_reason);
  } else {
    CL_UpdateStart(CL_UpdateCheckThread, "update-check", nullptr);
  }
}

bool CL_UpdateNews(update_news_t *out) {
  if (!upd.lock) return false;
  SDL_LockMutex(upd.lock);
  bool have = upd.news_flag != 0;
  if (have) *out = upd.news;
  SDL_UnlockMutex(upd.lock);
  return have;
}

// A cache written within the hour spares the release host an automatic check.
static bool cache_is_fresh(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  time_t age = time(nullptr) - st.st_mtime;
  return age >= 0 && age < static_cast<time_t>(UPD_CACHE_SECONDS);
}

static char upd_feed[UPD_FEED_SIZE];  // one worker at a time reads the feed

// Reads the feed from the feed folder, the cache or the release host.
static bool read_feed(bool manual, size_t *length, char *reason, size_t reason_size) {
  char folder[UPD_PATH], root[UPD_PATH];
  bool can_install;
  SDL_LockMutex(upd.lock);
  snprintf(folder, sizeof(folder), "%s", upd.feed_folder);
  snprintf(root, sizeof(root), "%s", upd.install_root);
  can_install = upd.cannot_install[0] == 0;
  SDL_UnlockMutex(upd.lock);
  char path[UPD_PATH];
  if (folder[0]) {
    if (upd_join(folder, "update.json", path) && upd_read_file(path, upd_feed, sizeof(upd_feed), length))
      return true;
    upd_error(reason, reason_size, "no update.json in %.100s", folder);
    return false;
  }
  char dir[UPD_PATH];
  bool cached = root[0] && can_install && upd_folder(root, dir) && upd_join(dir, "update.json", path);
  if (cached && !manual && cache_is_fresh(path) && upd_read_file(path, upd_feed, sizeof(upd_feed), length))
    return true;
  http_request_t request{};
  request.Buffer = upd_feed;
  request.Capacity = sizeof(upd_feed);
  request.ConnectTimeout = 5;
  request.Timeout = 10;
  request.LowSpeedTime = 10;
  request.Cancel = &upd.cancel;
  char url[4096];
  UPD_FeedUrl(url, sizeof(url));
  if (!HTTP_Get(url, &request, reason, reason_size)) return false;
  *length = request.Length;
  if (cached) upd_write_file(path, upd_feed, request.Length);
  return true;
}

// A check that read no feed, or refused the newer release it named, keeps
// what an earlier check learnt: a newer release stays known until a feed that
// is read says otherwise.
static void check_failed(const char *reason) {
  SDL_LockMutex(upd.lock);
  snprintf(upd.check_error, sizeof(upd.check_error), "%s", reason);
  SDL_UnlockMutex(upd.lock);
}

int CL_UpdateCheckThread(void *data) {
  bool manual = data != nullptr;
  char reason[200] = "";
  size_t length = 0;
  if (!read_feed(manual, &length, reason, sizeof(reason))) {
    fprintf(stderr, "update: no answer from the release (%s)\n", reason);
    check_failed(reason);
    SDL_AtomicSet(&upd.busy, 0);
    return 0;
  }
  char image[UPD_PATH];
  UPD_AppImagePath(image, sizeof(image));
  update_release_t release;
  char manifest_error[200];
  bool manifest = UPD_ParseManifest(upd_feed, length, UPD_PlatformKey(image), &release, manifest_error,
                                    sizeof(manifest_error));
  update_version_t running{};
  bool running_ok = UPD_ParseVersion(GVN_VERSION_TEXT, &running);
  bool newer = manifest && running_ok && UPD_CompareVersions(release.version, running) > 0;
  // Only a release that would be installed needs its signature: an older or
  // equal one is the newest release, signed or not.
  if (newer && !UPD_VerifySignature(release, manifest_error, sizeof(manifest_error))) {
    fprintf(stderr, "update: refused the newest release: %s\n", manifest_error);
    check_failed(manifest_error);
    SDL_AtomicSet(&upd.busy, 0);
    return 0;
  }
  update_news_t news;
  bool news_ok = UPD_ParseNews(upd_feed, length, &news);
  if (!news_ok) fprintf(stderr, "update: update.json's news cannot be read\n");
  SDL_LockMutex(upd.lock);
  running_ok = running_ok && upd.version_ok;
  newer = newer && upd.version_ok;
  if (news_ok) {
    upd.news = news;
    upd.news_flag = 1;
  }
  if (manifest) {
    upd.release_read = 1;
    upd.check_error[0] = 0;
  } else {
    snprintf(upd.check_error, sizeof(upd.check_error), "%s", manifest_error);
  }
  if (newer) {
    // A staged release keeps its record until it is applied, and one
    // installed by another start keeps it for good.
    if (upd.state != UPDATE_READY && upd.state != UPDATE_INSTALLED) {
      upd.newer = 1;
      upd.release = release;
    }
    if (upd.state != UPDATE_READY && upd.state != UPDATE_FAILED && upd.state != UPDATE_INSTALLED) {
      upd.state = UPDATE_AVAILABLE;
      upd.error[0] = 0;
    }
    fprintf(stderr, "update: %s is out, this is %s\n", release.tag, GVN_VERSION_TEXT);
  } else {
    // A feed that reads and names no newer release ends what an earlier one
    // announced; one that does not read changes nothing.
    if (manifest && upd.state != UPDATE_READY && upd.state != UPDATE_INSTALLED) {
      upd.newer = 0;
      if (upd.state == UPDATE_AVAILABLE) upd.state = UPDATE_NONE;
    }
    if (manual && manifest && upd.state != UPDATE_FAILED && upd.state != UPDATE_READY &&
        upd.state != UPDATE_INSTALLED) {
      upd.state = UPDATE_NONE;
      upd.error[0] = 0;
    }
    if (!manifest)
      fprintf(stderr, "update: no answer from the release (%s)\n", manifest_error);
    else if (running_ok)
      fprintf(stderr, "update: %s is the newest release\n", GVN_VERSION_TEXT);
    else
      fprintf(stderr, "update: %s is the newest release, this is a dev build\n", release.tag);
  }
  SDL_UnlockMutex(upd.lock);
  SDL_AtomicSet(&upd.busy, 0);
  return 0;
}
