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

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string path;

bool start() {
  char program[] = "veldmark";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();
  char folder[] = "/tmp/gvn-fuzz-rejoin-XXXXXX";
  check(mkdtemp(folder) != nullptr);
  FS_SetHomeDirectory(folder);
  path = std::string(folder) + "/rejoin.txt";
  return true;
}

void check_record(const rejoin_record_t &r) {
  for (const char *id : {r.game, r.token}) {
    check(strnlen(id, 17) == 16);
    for (int i = 0; i < 16; i++) check(strchr("0123456789abcdef", id[i]) != nullptr);
  }
  check(memchr(r.host, 0, sizeof(r.host)) && memchr(r.name, 0, sizeof(r.name)) && memchr(r.map, 0, sizeof(r.map)));
  check(!strpbrk(r.host, "\t\r\n\\") && !strpbrk(r.name, "\t\r\n\\") && !strpbrk(r.map, "\t\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = start();
  (void)ready;
  FILE *file = fopen(path.c_str(), "wb");
  check(file != nullptr);
  if (size) fwrite(data, 1, size, file);
  fclose(file);
  rejoin_record_t records[MAX_REJOIN_RECORDS];
  int count = CL_RejoinLoad(records);
  check(count >= 0 && count <= MAX_REJOIN_RECORDS);
  for (int i = 0; i < count; i++) check_record(records[i]);
  // A record on a map path that leaves the game folders is not stored
  // again; any other is, first and once.
  if (count && FS_GamePathSafe(records[0].map)) {
    CL_RejoinStore(&records[0]);
    rejoin_record_t again[MAX_REJOIN_RECORDS];
    int kept = CL_RejoinLoad(again);
    if (kept) {
      check(strcmp(again[0].game, records[0].game) == 0);
      for (int i = 0; i < kept; i++)
        for (int j = i + 1; j < kept; j++) check(strcmp(again[i].game, again[j].game) != 0);
    }
  }
  unlink(path.c_str());
  return 0;
}
