#include "support/core_init.h"

#include "common/cmd.h"
#include "common/com.h"
#include "common/cvar.h"

namespace gvn_test {

void InitCore() {
  static bool done = false;
  if (done) return;
  done = true;
  char program[] = "veldmark";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();
  Com_RegisterCoreCommands();
}

}  // namespace gvn_test
