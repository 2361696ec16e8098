// The SFile interface over MPQ archives, exported for the sibling modules.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One listing row, filled by the archive listing and by the file system's
// search over loose folders (zeroed before each fill).
struct mpq_find_data_t {
  char file_name[260];
  char *plain_name;  // points into file_name
  uint32_t hash_index;
  uint32_t block_index;
  uint32_t file_size;
  uint32_t file_flags;
  uint32_t stored_size;
  uint8_t reserved[12];
};
static_assert(offsetof(mpq_find_data_t, plain_name) == 264);
static_assert(offsetof(mpq_find_data_t, hash_index) == 272);
static_assert(offsetof(mpq_find_data_t, stored_size) == 288);
static_assert(sizeof(mpq_find_data_t) == 304);

// Block flags.
enum : uint32_t {
  MPQ_FILE_IMPLODE = 0x00000100,
  MPQ_FILE_COMPRESS = 0x00000200,
  MPQ_FILE_ENCRYPTED = 0x00010000,
  MPQ_FILE_FIX_KEY = 0x00020000,
  MPQ_FILE_SINGLE_UNIT = 0x01000000,
  MPQ_FILE_EXISTS = 0x80000000,
};

// Opaque handles: an archive (reader or writer), an open member, a listing.
struct mpq_archive_t;
struct mpq_file_t;
struct mpq_find_t;

// Reading. The ignored arguments keep the argument order callers know.
bool SFileOpenArchive(const char *path, uint32_t priority, uint32_t flags, mpq_archive_t **archive);
// The memory stays the caller's and must outlive the archive.
bool SFileOpenArchiveFromMemory(const void *data, uint32_t size, uint32_t flags, mpq_archive_t **archive);
bool SFileOpenFileEx(mpq_archive_t *archive, const char *name, uint32_t scope, mpq_file_t **file);
// On success the handle owns the archive over `data` and frees the data
// with free() when it closes (so it must come from MemAlloc or malloc); on
// failure the data stays the caller's.
bool SFileOpenFileFromArchiveMemory(void *data, uint32_t size, const char *name, uint32_t scope, mpq_file_t **file);
// True when the whole asked length (cut at the end of the member) came;
// `read` always holds the bytes delivered.
bool SFileReadFile(mpq_file_t *file, void *buffer, uint32_t length, uint32_t *read, void *overlapped);
uint32_t SFileGetFileSize(mpq_file_t *file, uint32_t *high);
// Method 0 from the start, 1 from the current position, 2 from the end;
// 0xFFFFFFFF and no move for another method or a place past the end.
uint32_t SFileSetFilePointer(mpq_file_t *file, uint32_t distance, int32_t *distance_high, uint32_t method);
bool SFileCloseFile(mpq_file_t *file);
// A reader is freed; a writer first writes its listfile, tables and header.
bool SFileCloseArchive(mpq_archive_t *archive);
mpq_find_t *SFileFindFirstFile(mpq_archive_t *archive, const char *mask, mpq_find_data_t *data);
bool SFileFindNextFile(mpq_find_t *find, mpq_find_data_t *data);
bool SFileFindClose(mpq_find_t *find);
// Leaves no file behind unless the whole member was written.
bool SFileExtractFile(mpq_archive_t *archive, const char *name, const char *path);
uint32_t SFileCountFiles(mpq_archive_t *archive);

// Writing.
bool SFileCreateArchiveWithPrefix(const char *path, const void *prefix, uint32_t prefix_length, uint32_t max_files,
                                  mpq_archive_t **archive);
bool SFileCreateArchive(const char *path, uint32_t creation, uint32_t max_files, mpq_archive_t **archive);
bool SFileAddFile(mpq_archive_t *archive, const char *disk_path, const char *name);
bool SFileAddFileFromBuffer(mpq_archive_t *archive, const char *name, const void *data, uint32_t length);

// The strong signature of a map archive; `name` is its file name or path.
bool SFileVerifyStrongSignature(mpq_archive_t *archive, const char *name);

}  // extern "C"

// How a listing ended, for callers that must tell an empty listing from a
// missing, damaged or cut listfile (not exported).
enum mpq_listing_t : uint8_t {
  MPQ_LISTING_WHOLE,        // every name of the listfile was taken
  MPQ_LISTING_NO_LISTFILE,  // the archive has no (listfile)
  MPQ_LISTING_UNREADABLE,   // the (listfile) cannot be read whole
  MPQ_LISTING_CUT,          // more than a listing keeps: the first names were taken
};
// A second reader over the archive's source, for another thread: its own
// lock, lookup cache and buffers, the same tables. It must be closed before
// the archive it was made from. Null for a writer, a nested archive or
// when memory or a descriptor is lacking.
mpq_archive_t *Mpq_CloneArchive(const mpq_archive_t *archive);
// Reads the whole file of an archive opened from disk into memory at once
// (when it is at most `most` bytes), so that later reads, and those of
// clones made meanwhile, make no system call. False, with nothing changed,
// when it is larger or cannot be read whole. Mpq_ReleaseSource goes back to
// the file; the clones made meanwhile must be closed first.
bool Mpq_HoldSource(mpq_archive_t *archive, uint32_t most);
void Mpq_ReleaseSource(mpq_archive_t *archive);

// SFileExtractFile for a member already open (read from its start).
bool Mpq_ExtractFile(mpq_file_t *file, const char *path);
// How the extraction of a member into a folder ended.
enum mpq_put_t : uint8_t {
  MPQ_PUT_WRITTEN,        // a new file, or the file that stood there replaced
  MPQ_PUT_LINK_REPLACED,  // a link stood there: it was replaced, what it points at is left alone
  MPQ_PUT_REFUSED,        // a folder, FIFO, socket or device stands there: left as it is
  MPQ_PUT_FAILED,         // the member could not be read (error 0) or written (error: errno)
};
struct mpq_put_result_t {
  mpq_put_t how;
  uint32_t found;  // the mode of what stood at the name (0 when nothing did)
  int error;
};
// Extracts a member already open as `name` in the folder open as `folder`:
// a member that fails is removed (only a run killed midway can leave one
// cut short where nothing stood); never through a link at the name and
// never opening what stands there, so that no link leads it out of the
// folder and no FIFO holds it up. `crowded`: other threads make files in
// the folder meanwhile.
mpq_put_result_t Mpq_ExtractFileAt(mpq_file_t *file, int folder, const char *name, bool crowded);
// Why the writer's last add, or its close, failed (not exported: the
// exported writer only says that it did).
enum mpq_write_failure_t : uint8_t {
  MPQ_WRITE_OK,
  MPQ_WRITE_BAD_NAME,    // empty once its edge separators go, or with a line break
  MPQ_WRITE_DUPLICATE,   // an earlier member's, but for letter case or separators
  MPQ_WRITE_UNREADABLE,  // the disk file to add cannot be read (error: errno)
  MPQ_WRITE_TOO_LARGE,   // past 4 GiB or past the members an archive holds
  MPQ_WRITE_FAILED,      // the archive could not be written (error: errno)
};
struct mpq_write_error_t {
  mpq_write_failure_t what;
  int error;
  const char *why;  // for an unreadable disk file, what stands there when it is no regular file
};
mpq_write_error_t Mpq_LastWriteError(const mpq_archive_t *archive);
// SFileCloseArchive for a writer, saying why it failed.
bool Mpq_FinishArchive(mpq_archive_t *archive, mpq_write_error_t *why);
// SFileFindFirstFile, saying how the listing ended.
mpq_find_t *Mpq_FindFirstFile(mpq_archive_t *archive, const char *mask, mpq_find_data_t *data, mpq_listing_t *how);

// Helpers for the map readers (not exported).
uint32_t HashString(const char *name, uint32_t kind);
// Length of the NUL-terminated string at the file position, terminator
// included (or the bytes left + 1); the position is kept.
uint32_t SFileReadStringLength(mpq_file_t *file);
// Reads that string into a MemAlloc buffer, always terminated.
bool SFileReadString(mpq_file_t *file, char **out);
// The whole member in a MemAlloc buffer with a NUL after it, or null when it
// cannot be opened or read whole.
char *FS_ReadArchiveFileIntoString(mpq_archive_t *archive, const char *name, uint32_t *length = nullptr);

// The public key of the strong signature check: a 2048-bit modulus and a
// 2048-bit exponent, each as 64 little-endian 32-bit words.
struct mpq_strong_key_t {
  uint32_t modulus[64];
  uint32_t exponent[64];
};
// The key the program ships with.
extern const mpq_strong_key_t mpq_war3_map_key;
// Puts another key in force (null restores the shipped one); for tests.
void Mpq_SetStrongSignatureKey(const mpq_strong_key_t *key);
