// The self-updater: HTTPS fetches, SHA-256, the release feed and its check,
// download and staging of a release, and applying it at the next start.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- HTTPS client ---------------------------------------------------------

// One blocking GET, filled by the caller; the results come back in it too.
// Every request is bounded: an answer that is not 200 ends at its header, a
// body slower than the least rate for LowSpeedTime seconds ends, and the
// whole request, redirects included, ends after Timeout seconds.
struct http_request_t {
  FILE *File;         // the body goes here, or null to keep it in Buffer
  char *Buffer;       // caller's memory; the body stays NUL-terminated
  uint64_t Length;    // bytes in Buffer
  uint64_t Capacity;  // size of Buffer: the body holds at most Capacity - 1 bytes
  int64_t Total;      // the length the server announced, 0 when unknown
  // Seconds. Timeout 0: HTTP_TotalBound of the most the body may hold;
  // LowSpeedTime 0: HTTP_LOW_SPEED_SECONDS.
  uint32_t ConnectTimeout, Timeout, LowSpeedTime;
  SDL_atomic_t *Cancel;  // non-zero aborts the transfer
  void (*Progress)(uint64_t received, int64_t total, void *user);
  void *User;
  bool (*Allow)(const char *url);  // null: the release hosts
  uint64_t MaxBytes;               // File: a longer body stops the transfer (0 = no bound)
  uint8_t TooLarge;                // out: the body (or its announced length) passed the bound
  uint32_t LeastRate;              // bytes a second (0: HTTP_LEAST_RATE)
};

constexpr uint32_t HTTP_LEAST_RATE = 1024;         // bytes a second, unless a request asks for more
constexpr uint32_t HTTP_FILE_LEAST_RATE = 4096;    // that of release files and maps
constexpr uint32_t HTTP_LOW_SPEED_SECONDS = 30;    // how long a body may stay below its least rate
constexpr uint32_t HTTP_SLACK_SECONDS = 60;        // a total bound's time beyond its bytes
constexpr uint32_t HTTP_UNBOUNDED_SECONDS = 3600;  // the total bound of a body of no known size

// The total bound of a request for at most bytes (0: not known) at a least
// rate (0: HTTP_LEAST_RATE): the time that rate needs for them, plus a minute.
uint32_t HTTP_TotalBound(uint64_t bytes, uint32_t least_rate);
bool HTTP_Available();
bool HTTP_Get(const char *url, http_request_t *request, char *error, size_t error_size);

// The host allow-lists and the release addresses (settings of the build).
constexpr int UPD_HOST_COUNT = 3;
extern const char *const upd_hosts[UPD_HOST_COUNT];
extern const char *const upd_release_page;
extern const char *const upd_user_agent;
bool UPD_UrlHostIn(const char *url, const char *const *hosts, int count);
bool UPD_UrlAllowed(const char *url);

// ---- Shared with the map browser -------------------------------------------

// Reads a whole regular file of at most capacity - 1 bytes, NUL-terminated.
bool upd_read_file(const char *path, char *buffer, size_t capacity, size_t *length);
// Text for the player: to the console and to standard error (main thread).
void upd_say(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- SHA-256 --------------------------------------------------------------

struct upd_sha256_t {
  uint32_t h[8];
  uint64_t length;  // bytes hashed so far
  uint8_t block[64];
  uint32_t fill;
};

void UPD_Sha256Init(upd_sha256_t *state);
void UPD_Sha256Update(upd_sha256_t *state, const void *bytes, size_t length);
void UPD_Sha256Final(upd_sha256_t *state, uint8_t digest[32]);
bool UPD_Sha256File(const char *path, uint8_t digest[32], uint64_t *size);

// ---- Release feed ---------------------------------------------------------

// UPDATE_INSTALLED: the staged release was put in place by another start of
// the program (a game the launcher started) while this one runs on.
enum : uint32_t {
  UPDATE_NONE = 0,
  UPDATE_AVAILABLE = 1,
  UPDATE_DOWNLOADING = 2,
  UPDATE_READY = 3,
  UPDATE_FAILED = 4,
  UPDATE_INSTALLED = 5
};

struct update_version_t {
  uint32_t major, minor, patch;
};

struct update_release_t {
  update_version_t version;
  char tag[32];
  uint32_t protocol;
  char name[128];
  uint64_t size;
  uint8_t sha256[32];
  uint8_t signature[64];  // Ed25519, over UPD_ReleaseStatement
  uint8_t has_signature;  // the feed gave one
  char platform[32];      // the platform key the file was read for
};

constexpr int UPD_NEWS_ENTRIES = 16;
constexpr int UPD_NEWS_TEXT = 192;
struct update_news_t {
  char tag[32];
  char title[UPD_NEWS_TEXT];
  char entries[UPD_NEWS_ENTRIES][UPD_NEWS_TEXT];
  uint32_t count;
};

// The updater's state; every field but busy and cancel is used under lock.
struct update_state_t {
  SDL_mutex *lock;
  SDL_atomic_t busy;    // a worker thread runs
  SDL_atomic_t cancel;  // asks the worker to stop
  uint32_t state;
  uint32_t percent;
  uint8_t newer;
  uint8_t release_read;
  update_release_t release;
  uint8_t news_flag;
  update_news_t news;
  char error[160];
  char skip_reason[96];
  char install_root[256];
  char cannot_install[96];
  char feed_folder[256];
  uint8_t version_ok;
  uint8_t no_key;         // no release key to check releases with: updates are off
  char check_error[160];  // why the last check read no feed (empty: it read one)
};
extern update_state_t upd;

constexpr size_t UPD_FEED_SIZE = 64 * 1024;
constexpr uint32_t UPD_CACHE_SECONDS = 3600;
constexpr uint64_t UPD_MAX_RELEASE_SIZE = 1073741824ull;

void CL_UpdateInit();
bool CL_UpdateStart(int (*thread)(void *), const char *name, void *data);
void CL_UpdateCheck_f();
const char *CL_UpdateSkipReason(bool manual);
void CL_UpdateCheckInstall();
bool CL_UpdateRoot(char *root, size_t size);
bool CL_UpdateNews(update_news_t *out);
int CL_UpdateCheckThread(void *manual);

bool UPD_ParseVersion(const char *text, update_version_t *out);
int UPD_CompareVersions(const update_version_t &a, const update_version_t &b);
bool UPD_ParseManifest(const char *json, size_t length, const char *platform, update_release_t *out, char *error,
                       size_t error_size);
bool UPD_ParseNews(const char *json, size_t length, update_news_t *out);
const char *UPD_PlatformKey(const char *appimage_path);
bool UPD_AssetUrl(const update_release_t &release, char *buffer, size_t size);
bool UPD_NotesUrl(const char *tag, char *buffer, size_t size);
bool UPD_FeedUrl(char *buffer, size_t size);
bool UPD_ReleasesUrl(char *buffer, size_t size);

// ---- Release signatures ---------------------------------------------------

// The text a release's signature covers: tag, platform, file name, size and
// SHA-256, so a genuine file cannot be passed off as another release.
size_t UPD_ReleaseStatement(const update_release_t &release, char *buffer, size_t size);
// The public key releases are checked with: the build's key when it names
// one, else the file update-key.pub of the installed share folder; false
// (with the reason) when there is no usable key.
bool UPD_ReleaseKey(uint8_t key[32], char *error, size_t error_size);
bool UPD_VerifySignature(const update_release_t &release, char *error, size_t error_size);
extern char upd_key_file[256];  // empty: beside the program, as installed

// ---- Download, extraction and staging ------------------------------------

constexpr uint32_t UPD_MAX_FILES = 4096;
extern uint64_t upd_unpack_limit;  // bytes a release may unpack to

void CL_UpdateInstall_f();
int CL_UpdateInstallThread(void *);
void CL_UpdateProgress(uint64_t received);
bool UPD_VerifyFile(const char *path, const update_release_t &release, char *error, size_t error_size);
bool UPD_Stage(const char *root, const char *archive, const update_release_t &release, char *error,
               size_t error_size);
bool UPD_Extract(const char *archive, const char *folder, char *error, size_t error_size);
bool UPD_ReplaceFile(const char *file, const char *target, char *error, size_t error_size);
bool UPD_SafeEntry(const char *name, char *relative, size_t capacity);

// ---- Applying, relaunch and status ---------------------------------------

enum { APPLY_NONE = 0, APPLY_INSTALLED = 1, APPLY_NOT_NEWER = 2, APPLY_FAILED = 3 };

struct update_launch_t {
  char **argv;
  char install_root[256];
  char appimage[256];
  uint8_t relaunch;
};
extern update_launch_t upd_launch;
extern char upd_startup_error[160];

struct update_status_t {
  uint32_t state;
  uint32_t percent;
  uint8_t can_install;
  uint8_t install_offered;
  uint8_t check_allowed;
  uint8_t checking;
  uint8_t release_read;
  uint8_t protocol_differs;
  char tag[32];
  char running[32];
  char error[160];
  char cannot_install[96];
  char skip_reason[96];
  uint8_t updates_off;    // no release key: nothing is checked or installed
  char check_error[160];  // the last check failed, and why
};

void CL_UpdateStartup(char **argv);
int UPD_ApplyStaged(const char *root, const char *running, char *error, size_t error_size);
// An apply cut short by a crash, found by its journal: finished when every
// file can be placed, else rolled back from the set-aside files. version:
// the release the journal names.
enum { RECOVER_NONE = 0, RECOVER_FINISHED = 1, RECOVER_ROLLED_BACK = 2, RECOVER_FAILED = 3 };
int UPD_Recover(const char *root, char *version, size_t version_size, char *error, size_t error_size);
// What a killed staging or download left in ".gvn-update" when nothing is
// staged whole (no "ready"): removed.
void UPD_ClearUnfinished(const char *root);
// What a start does in ".gvn-update" before anything else runs, the lock
// held: an apply a crash cut short is finished or rolled back; unless that
// leaves another program to start, the files set aside by the last apply
// and what a killed staging or download left are removed, and a staged
// release is applied.
struct upd_start_t {
  int recovered;         // RECOVER_*
  char version[32];      // the release the journal names
  bool start_installed;  // the installed program is not this one: start it
  int applied;           // APPLY_*
  char error[160];
};
void UPD_StartFolder(const char *root, const char *running, upd_start_t *out);
void CL_UpdateRelaunch();
void CL_UpdateRelaunchIfAsked();
void CL_UpdateRestart();
void CL_UpdateRestart_f();
void CL_UpdateStatus(update_status_t *out);
void CL_UpdateStatus_f();
// Reads the state of a staged release again from the disk: another start of
// the program may have installed it, or removed it, meanwhile.
void CL_UpdateRecheck();
void CL_UpdateShutdown();
void UPD_RemoveTree(const char *path);
bool UPD_AppImagePath(char *path, size_t size);
