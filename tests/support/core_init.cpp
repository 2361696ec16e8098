#include "support/core_init.h"

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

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
