// MPQ archives from outside: a mutated archive is opened from memory,
// listed, and every member it lists (or that a map usually holds) is read,
// whole and in pieces, with the nested and signature paths too; a second
// record of the archive (as each extraction thread has) reads the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/core/com.h"
#include "common/mpq/mpq.h"

static void read_member(mpq_archive_t *archive, const char *name) {
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(archive, name, 0, &file)) return;
  static uint8_t buffer[65536];
  uint32_t size = SFileGetFileSize(file, nullptr);
  uint32_t got = 0;
  // The first megabyte in pieces, then a few small reads from a third in.
  for (int i = 0; i < 16; i++) {
    if (!SFileReadFile(file, buffer, sizeof(buffer), &got, nullptr) || got == 0) break;
    if (got > sizeof(buffer)) __builtin_trap();
  }
  SFileSetFilePointer(file, size / 3, nullptr, 0);
  for (int i = 0; i < 4; i++) SFileReadFile(file, buffer, 777, &got, nullptr);
  SFileSetFilePointer(file, 0, nullptr, 0);
  char *text = nullptr;
  if (SFileReadString(file, &text)) MemFree(text);
  SFileCloseFile(file);
}

// The first 256 KiB of a member and whether it opened.
static bool read_whole(mpq_archive_t *archive, const char *name, std::string *out) {
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(archive, name, 0, &file)) return false;
  out->assign(std::min<uint32_t>(SFileGetFileSize(file, nullptr), 1u << 18), '\0');
  uint32_t got = 0;
  if (!out->empty()) SFileReadFile(file, out->data(), uint32_t(out->size()), &got, nullptr);
  out->resize(got);
  SFileCloseFile(file);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 24)) return 0;
  // The archive reads the caller's memory; keep a private copy.
  std::vector<uint8_t> image(data, data + size);
  mpq_archive_t *archive = nullptr;
  if (!SFileOpenArchiveFromMemory(image.data(), uint32_t(image.size()), 0, &archive)) return 0;
  mpq_find_data_t found;
  std::vector<std::string> names;
  if (mpq_find_t *find = SFileFindFirstFile(archive, "*", &found)) {
    do names.push_back(found.file_name);
    while (names.size() < 64 && SFileFindNextFile(find, &found));
    SFileFindClose(find);
  }
  for (const char *usual : {"war3map.j", "Scripts\\war3map.j", "war3map.w3i", "(listfile)", "map.w3x\\war3map.j"})
    names.push_back(usual);
  for (const std::string &name : names) read_member(archive, name.c_str());
  if (mpq_archive_t *clone = Mpq_CloneArchive(archive)) {
    for (size_t i = 0; i < names.size() && i < 8; i++) {
      std::string a, b;
      bool read_a = read_whole(archive, names[i].c_str(), &a), read_b = read_whole(clone, names[i].c_str(), &b);
      if (read_a != read_b || a != b) __builtin_trap();
    }
    SFileCloseArchive(clone);
  }
  uint32_t length = 0;
  if (char *text = FS_ReadArchiveFileIntoString(archive, "war3map.j", &length)) {
    if (text[length] != 0) __builtin_trap();
    MemFree(text);
  }
  SFileCountFiles(archive);
  SFileVerifyStrongSignature(archive, "fuzz.w3x");
  SFileCloseArchive(archive);
  return 0;
}
