// Online play entries of the menu module. This build has no online
// transport, so every one of them reports that nothing is there.
#include "common/net/net.h"

extern "C" {
int Online_Begin(void) { return 0; }
const char *Online_Status(void) { return "Internet play requires an EOS-enabled build."; }
int Online_Ready(void) { return 0; }
int Online_HostReady(void) { return 0; }
void Online_Refresh(void) {}
int Online_NumGames(void) { return 0; }
void Online_Join(int) {}
}
