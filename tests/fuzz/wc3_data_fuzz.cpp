// What a Warcraft III folder holds, as the launcher reads it: .build.info
// for the version, the executable's version record, and a War3.mpq whose
// header is judged for its size. The input is all three in turn.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/wc3data/wc3data.h"

namespace {

std::string folder;

void remove_folder() {
  for (const char *name : {"/War3.mpq", "/.build.info"}) unlink((folder + name).c_str());
  rmdir(folder.c_str());
}

void write(const std::string &path, const uint8_t *data, size_t size) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file) return;
  if (size) fwrite(data, 1, size, file);
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char version[32];
  if (WC3Data_BuildInfoVersion(reinterpret_cast<const char *>(data), size, version, sizeof(version)) &&
      (!version[0] || strlen(version) > 31 || strpbrk(version, "|\r\n")))
    __builtin_trap();
  uint16_t file_version[4], product_version[4];
  WC3Data_VersionResource(data, size, file_version, product_version);

  if (folder.empty()) {
    char made[] = "/tmp/gvn-fuzz-wc3-XXXXXX";
    if (!mkdtemp(made)) return 0;
    folder = made;
    atexit(remove_folder);
  }
  write(folder + "/War3.mpq", data, size);
  write(folder + "/.build.info", data, size);
  wc3data_install_t record;
  bool ok = WC3Data_Probe(folder.c_str(), &record);
  // The record's texts always end inside their fields.
  if (ok != (record.ok != 0) || memchr(record.note, 0, sizeof(record.note)) == nullptr ||
      memchr(record.version, 0, sizeof(record.version)) == nullptr)
    __builtin_trap();
  char line[160];
  WC3Data_Describe(&record, line, sizeof(line));
  return 0;
}
