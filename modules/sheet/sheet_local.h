// Inside the sheet library: the host record the engine handed over.
#pragma once

#include "common/api/sheet.h"

// The host's functions, or null before FS_SetSheetHost.
const sheet_host_t *Sheet_Host();
