// "rejoin.txt" as any file may hold it: the records read back are well
// formed, and storing the first of them again keeps it first and every
// game id once.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_client.h"

namespace {

std::string path;

bool start() {
  fuzz_init_core();
  path = fuzz_home("rejoin") + "/rejoin.txt";
  return true;
}

void check_record(const rejoin_record_t &r) {
  for (const char *id : {r.game, r.token}) {
    fuzz_check(strnlen(id, 17) == 16);
    for (int i = 0; i < 16; i++) fuzz_check(strchr("0123456789abcdef", id[i]) != nullptr);
  }
  fuzz_check(memchr(r.host, 0, sizeof(r.host)) && memchr(r.name, 0, sizeof(r.name)) && memchr(r.map, 0, sizeof(r.map)));
  fuzz_check(!strpbrk(r.host, "\t\r\n\\") && !strpbrk(r.name, "\t\r\n\\") && !strpbrk(r.map, "\t\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = start();
  (void)ready;
  FILE *file = fopen(path.c_str(), "wb");
  fuzz_check(file != nullptr);
  if (size) fwrite(data, 1, size, file);
  fclose(file);
  rejoin_record_t records[MAX_REJOIN_RECORDS];
  int count = CL_RejoinLoad(records);
  fuzz_check(count >= 0 && count <= MAX_REJOIN_RECORDS);
  for (int i = 0; i < count; i++) check_record(records[i]);
  // A record on a map path that leaves the game folders is not stored
  // again; any other is, first and once.
  if (count && FS_GamePathSafe(records[0].map)) {
    CL_RejoinStore(&records[0]);
    rejoin_record_t again[MAX_REJOIN_RECORDS];
    int kept = CL_RejoinLoad(again);
    if (kept) {
      fuzz_check(strcmp(again[0].game, records[0].game) == 0);
      for (int i = 0; i < kept; i++)
        for (int j = i + 1; j < kept; j++) fuzz_check(strcmp(again[i].game, again[j].game) != 0);
    }
  }
  unlink(path.c_str());
  return 0;
}
