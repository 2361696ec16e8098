// Stand-ins that open nothing, until the archive reader joins this branch.
#include "common/mpq_pending.h"

extern "C" {
bool SFileOpenArchive(const char *, uint32_t, uint32_t, mpq_archive_t **) { return false; }
bool SFileOpenFileEx(mpq_archive_t *, const char *, uint32_t, mpq_file_t **) { return false; }
bool SFileOpenFileFromArchiveMemory(void *, uint32_t, const char *, uint32_t, mpq_file_t **) { return false; }
bool SFileReadFile(mpq_file_t *, void *, uint32_t, uint32_t *read, void *) {
  if (read) *read = 0;
  return false;
}
uint32_t SFileGetFileSize(mpq_file_t *, uint32_t *high) {
  if (high) *high = 0;
  return 0;
}
uint32_t SFileSetFilePointer(mpq_file_t *, uint32_t, int32_t *, uint32_t) { return 0xFFFFFFFFu; }
bool SFileCloseFile(mpq_file_t *) { return true; }
bool SFileCloseArchive(mpq_archive_t *) { return false; }
mpq_find_t *SFileFindFirstFile(mpq_archive_t *, const char *, mpq_find_data_t *) { return nullptr; }
bool SFileFindNextFile(mpq_find_t *, mpq_find_data_t *) { return false; }
bool SFileFindClose(mpq_find_t *) { return true; }
bool SFileExtractFile(mpq_archive_t *, const char *, const char *) { return false; }
bool SFileCreateArchive(const char *, uint32_t, uint32_t, mpq_archive_t **) { return false; }
bool SFileAddFileFromBuffer(mpq_archive_t *, const char *, const void *, uint32_t) { return false; }
}
