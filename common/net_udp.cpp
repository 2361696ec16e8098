// UDP transport. Start-up opens no socket; sockets open when a server or a
// client first needs one.
#include "common/net.h"

void NET_Init() {}
void NET_Shutdown() {}
