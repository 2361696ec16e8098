// Client connection. Without a connection every unknown command is reported.
#include <cstdio>

#include "client/client.h"

void CL_Connect(const char *address, int port) {
  fprintf(stderr, "CL_Connect: this build has no network client; %s (port %d) is not contacted\n", address, port);
}

void Cmd_ForwardToServer(const char *line) {
  if (cls.state == CLS_ACTIVE && line[0] != '+' && line[0] != '-') return;
  fprintf(stderr, "Unknown command \"%s\"\n", line);
}
