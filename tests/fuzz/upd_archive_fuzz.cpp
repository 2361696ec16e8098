// Release archives: the bytes as a tar (read through the gzip reader, which
// also takes plain bytes) and as a zip, unpacked into a scratch folder. No
// file may appear outside it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/update/update.h"

static std::string scratch() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/gvn-upd-fuzz-XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "/tmp";
  }
  return dir;
}

// Only the archive file and the unpack folder may be in the scratch folder.
static void check_scratch(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && name != "out" && name != "r.tar.gz" && name != "r.zip") __builtin_trap();
  }
  closedir(d);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool limited = false;
  if (!limited) {
    upd_unpack_limit = 1 << 20;
    limited = true;
  }
  std::string dir = scratch(), out = dir + "/out";
  for (const char *name : {"r.tar.gz", "r.zip"}) {
    std::string path = dir + "/" + name;
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    char error[160];
    UPD_Extract(path.c_str(), out.c_str(), error, sizeof(error));
    check_scratch(dir);
    UPD_RemoveTree(out.c_str());
    unlink(path.c_str());
  }
  // Member names straight from the input.
  std::string name(reinterpret_cast<const char *>(data), size < 600 ? size : 600);
  char relative[256];
  if (UPD_SafeEntry(name.c_str(), relative, sizeof(relative))) {
    if (relative[0] == '/' || strchr(relative, ':') || strchr(relative, '\\')) __builtin_trap();
    for (const char *part = relative; *part;) {
      size_t length = strcspn(part, "/");
      if (length == 0 || (length == 2 && part[0] == '.' && part[1] == '.')) __builtin_trap();
      part += length;
      if (*part) part++;
    }
  }
  return 0;
}
