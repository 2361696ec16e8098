// The program's shell: update hook, launcher page, editor host, data report.
#pragma once

#include "launcher/update/update.h"
#include "launcher/wc3data/wc3data.h"

int CL_Launcher(int argc, char **argv);
bool CL_EditorArgs(int argc, char **argv, char *map, unsigned size);
int CL_Editor(const char *map);
// Starts this program again as a new process with the arguments; children
// are collected by CL_ReapProcesses.
bool CL_StartSelf(const char *const *args, int count);
// Works out, once, which program file CL_StartSelf starts (called at the
// start, before an update can move the running file).
void CL_StartSelfInit();
void CL_ReapProcesses();
// The renderer in a window, whatever the fullscreen settings say.
void CL_InitRendererWindowed();
