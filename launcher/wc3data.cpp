// Start-up report on the Warcraft III data.
#include "common/core/cvar.h"
#include "launcher/launcher.h"

void Game_StartupDiagnostics() {
  Cvar_GetD("wc3_report_data_version", "0", 0, "report the Warcraft III executable version resource at startup");
}
