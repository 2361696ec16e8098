// The program's shell: update hook, launcher page, editor host, data report.
#pragma once

#include "launcher/update/update.h"

int CL_Launcher(int argc, char **argv);
bool CL_EditorArgs(int argc, char **argv, char *map, unsigned size);
int CL_Editor(const char *map);
void Game_StartupDiagnostics();
