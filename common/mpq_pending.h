// Stand-in declarations of the archive functions until the archive reader
// joins this branch; removed then.
#pragma once

#include <cstdint>

#include "common/mpq.h"

struct mpq_archive_t;
struct mpq_file_t;
struct mpq_find_t;

extern "C" {
bool SFileOpenArchive(const char *path, uint32_t priority, uint32_t flags, mpq_archive_t **archive);
bool SFileOpenFileEx(mpq_archive_t *archive, const char *name, uint32_t scope, mpq_file_t **file);
bool SFileOpenFileFromArchiveMemory(void *data, uint32_t size, const char *name, uint32_t scope, mpq_file_t **file);
bool SFileReadFile(mpq_file_t *file, void *buffer, uint32_t length, uint32_t *read, void *overlapped);
uint32_t SFileGetFileSize(mpq_file_t *file, uint32_t *high);
uint32_t SFileSetFilePointer(mpq_file_t *file, uint32_t distance, int32_t *high, uint32_t method);
bool SFileCloseFile(mpq_file_t *file);
bool SFileCloseArchive(mpq_archive_t *archive);
mpq_find_t *SFileFindFirstFile(mpq_archive_t *archive, const char *mask, mpq_find_data_t *data);
bool SFileFindNextFile(mpq_find_t *find, mpq_find_data_t *data);
bool SFileFindClose(mpq_find_t *find);
bool SFileExtractFile(mpq_archive_t *archive, const char *name, const char *path);
bool SFileCreateArchive(const char *path, uint32_t creation, uint32_t max_files, mpq_archive_t **archive);
bool SFileAddFileFromBuffer(mpq_archive_t *archive, const char *name, const void *data, uint32_t length);
}
