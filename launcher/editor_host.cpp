// The map-editor host.
#include <cstdio>
#include <cstring>

#include "launcher/launcher.h"

bool CL_EditorArgs(int argc, char **argv, char *map, unsigned size) {
  if (size) map[0] = 0;
  for (int i = 1; i < argc; i++) {
    if (!argv[i] || strcmp(argv[i], "-editor") != 0) continue;
    if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '+' && argv[i + 1][0] != '-')
      snprintf(map, size, "%s", argv[i + 1]);
    return true;
  }
  return false;
}

int CL_Editor(const char *) {
  fprintf(stderr, "editor: this build has no editor host\n");
  return 1;
}
