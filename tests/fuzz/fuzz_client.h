// The client brought up for a fuzz target as the program brings it up, off
// screen and drawing nothing (r_norefresh): core, network, then CL_Init.
#pragma once

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

inline bool FuzzStartClient() {
  char program[] = "veldmark";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();
  Com_RegisterCoreCommands();
  Cvar_Set("r_window", "0");
  Cvar_Set("r_norefresh", "1");
  NET_Init();
  CL_Init();
  Cbuf_Execute();
  return true;
}
