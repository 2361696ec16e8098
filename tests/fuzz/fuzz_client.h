// What the client's fuzz targets share: a check that stops the run, the
// engine core and client brought up once as the program does (nothing
// drawn), and a per-user folder of the target's own.
#pragma once

#include <stdlib.h>

#include <string>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "support/core_init.h"

inline void fuzz_check(bool condition) {
  if (!condition) __builtin_trap();
}

inline void fuzz_init_core() { gvn_test::InitCore(); }

// A fresh folder under /tmp as the per-user folder; its path.
inline std::string fuzz_home(const char *name) {
  std::string pattern = std::string("/tmp/gvn-fuzz-") + name + "-XXXXXX";
  fuzz_check(mkdtemp(pattern.data()) != nullptr);
  FS_SetHomeDirectory(pattern.c_str());
  return pattern;
}

inline void fuzz_start_client() {
  Cvar_Set("r_window", "0");
  // Nothing is drawn: the screen is not what these targets read.
  Cvar_Set("r_norefresh", "1");
  NET_Init();
  CL_Init();
  Cbuf_Execute();
}
