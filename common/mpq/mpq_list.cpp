// Listing an archive's members from its "(listfile)", one name a line. The
// listfile is read in pieces and a listing keeps a bounded number of names
// and bytes, so that a small listfile which decodes to millions of names, or
// to one line of hundreds of megabytes, costs little.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/mpq/mpq_internal.h"

namespace {

constexpr uint32_t kPiece = 64 * 1024;

bool mask_matches(const char *mask, const std::string &name) {
  if (!*mask || strcmp(mask, "*") == 0) return true;
  size_t length = strlen(mask);
  if (mask[length - 1] == '*') return name.compare(0, length - 1, mask, length - 1) == 0;
  return name == mask;
}

// Splits the listfile's text into lines as it comes, piece by piece.
struct listfile_reader_t {
  mpq_find_t *find = nullptr;
  std::string line;       // the line read so far
  bool overlong = false;  // longer than any member name: it names nothing
  bool cut = false;       // the listing is full

  void Take(const char *text, uint32_t size) {
    for (uint32_t i = 0; i < size && !cut;) {
      uint32_t end = i;
      while (end < size && text[end] != '\r' && text[end] != '\n') end++;
      if (!overlong) {
        if (line.size() + (end - i) > MPQ_MAX_NAME) {
          overlong = true;
          line.clear();
        } else {
          line.append(text + i, end - i);
        }
      }
      if (end == size) break;
      EndLine();
      i = end + 1;
    }
  }

  void EndLine() {
    if (!overlong && !line.empty()) Add(line);
    line.clear();
    overlong = false;
  }

  void Add(std::string name) {
    for (char &c : name)
      if (c == '/') c = '\\';
    size_t first = name.find_first_not_of('\\');
    if (first == std::string::npos) return;
    name = name.substr(first, name.find_last_not_of('\\') - first + 1);
    // A NUL inside a line would cut the name short; such lines name nothing.
    if (name.find('\0') != std::string::npos || !mask_matches(find->mask, name)) return;
    if (find->offsets.size() >= MPQ_MAX_LISTED_NAMES || find->names.size() + name.size() + 1 > MPQ_MAX_LISTED_BYTES) {
      cut = true;
      return;
    }
    find->offsets.push_back(uint32_t(find->names.size()));
    find->names.append(name);
    find->names.push_back('\0');
  }
};

void fill_find_data(mpq_archive_t *archive, const char *name, mpq_find_data_t *data) {
  memset(data, 0, sizeof(*data));
  // The name, cut to what the record holds (it stays NUL-ended: zeroed above).
  memcpy(data->file_name, name, strnlen(name, sizeof(data->file_name) - 1));
  data->plain_name = data->file_name;
  RecursiveLockGuard guard(*archive->guard);
  uint32_t block = 0;
  if (Mpq_FindBlock(archive, CanonicalizeMpqKey(name), &block) && block < archive->block_count) {
    const mpq_block_entry_t &entry = archive->block_table[block];
    data->block_index = block;
    data->file_size = entry.file_size;
    data->file_flags = entry.flags;
    data->stored_size = entry.stored_size;
  }
}

// Reads the listfile into the listing; false when it cannot be read whole.
bool read_listfile(mpq_file_t *file, listfile_reader_t *reader) {
  auto *piece = static_cast<char *>(malloc(kPiece));
  if (!piece) return false;
  uint32_t size = SFileGetFileSize(file, nullptr);
  bool whole = true;
  for (uint32_t done = 0; done < size && !reader->cut;) {
    if (done >= MPQ_MAX_LISTFILE_BYTES) {
      reader->cut = true;
      break;
    }
    uint32_t want = std::min(kPiece, size - done), got = 0;
    if (!SFileReadFile(file, piece, want, &got, nullptr) || got != want) {
      whole = false;
      break;
    }
    reader->Take(piece, got);
    done += got;
  }
  free(piece);
  if (whole && !reader->cut) reader->EndLine();
  return whole;
}

}  // namespace

mpq_find_t *Mpq_FindFirstFile(mpq_archive_t *archive, const char *mask, mpq_find_data_t *data, mpq_listing_t *how) {
  mpq_listing_t ignored;
  if (!how) how = &ignored;
  *how = MPQ_LISTING_NO_LISTFILE;
  if (!archive || !data || archive->writer) return nullptr;
  RecursiveLockGuard guard(*archive->guard);
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(archive, "(listfile)", 0, &file)) return nullptr;
  *how = MPQ_LISTING_UNREADABLE;
  auto *find = new (std::nothrow) mpq_find_t;
  if (!find) {
    SFileCloseFile(file);
    return nullptr;
  }
  find->archive = archive;
  snprintf(find->mask, sizeof(find->mask), "%s", mask ? mask : "");
  listfile_reader_t reader;
  reader.find = find;
  bool whole;
  try {
    whole = read_listfile(file, &reader);
  } catch (const std::bad_alloc &) {
    whole = false;
  }
  SFileCloseFile(file);
  if (!whole) {
    delete find;
    return nullptr;
  }
  *how = MPQ_LISTING_WHOLE;
  if (reader.cut) {
    fprintf(stderr, "MPQ: %s: (listfile) holds more than a listing keeps; listed the first %zu names\n",
            archive->name, find->offsets.size());
    *how = MPQ_LISTING_CUT;
  }
  if (find->offsets.empty()) {
    delete find;
    return nullptr;
  }
  fill_find_data(archive, find->names.c_str(), data);
  find->next = 1;
  return find;
}

extern "C" mpq_find_t *SFileFindFirstFile(mpq_archive_t *archive, const char *mask, mpq_find_data_t *data) {
  return Mpq_FindFirstFile(archive, mask, data, nullptr);
}

extern "C" bool SFileFindNextFile(mpq_find_t *find, mpq_find_data_t *data) {
  if (!find || !data || find->next >= find->offsets.size()) return false;
  fill_find_data(find->archive, find->names.c_str() + find->offsets[find->next++], data);
  return true;
}

extern "C" bool SFileFindClose(mpq_find_t *find) {
  delete find;
  return true;
}
