// "screenshot [frame-delay]": arms a capture of a later drawn frame; the
// screen update asks CL_ScreenshotReady after drawing and before the frame
// ends.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"

uint8_t cl_screenshot_pending;
uint32_t cl_screenshot_delay;

// A non-negative decimal that fits 32 bits, and nothing else.
static bool parse_delay(const char *text, uint32_t *out) {
  if (!*text) return false;
  uint64_t value = 0;
  for (const char *p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > 0xffffffffu) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

void CL_Screenshot_f() {
  if (Cmd_Argc() > 2) {
    Cmd_Eprintf("Usage: screenshot [frame-delay]\n");
    return;
  }
  uint32_t delay = 0;
  if (Cmd_Argc() == 2 && !parse_delay(Cmd_Argv(1), &delay)) {
    Cmd_Eprintf("screenshot: invalid frame delay '%s'\n", Cmd_Argv(1));
    return;
  }
  cl_screenshot_delay = delay;
  cl_screenshot_pending = 1;
}

bool CL_ScreenshotReady() {
  if (!cl_screenshot_pending) return false;
  if (cl_screenshot_delay >= 2) {
    cl_screenshot_delay--;
    return false;
  }
  cl_screenshot_pending = 0;
  cl_screenshot_delay = 0;
  return true;
}

// The file of the next screenshot: the cvar scr_screenshot_file when set
// (scripts and tests name it), else a new name in the per-user
// "screenshots" folder. A name ending in ".ppm" is written as PPM.
void CL_ScreenshotPath(char *buffer, size_t size) {
  const char *named = Cvar_String("scr_screenshot_file", "");
  if (*named) {
    snprintf(buffer, size, "%s", named);
    return;
  }
  char folder[MAX_OSPATH];
  FS_UserPath("screenshots", folder, sizeof(folder));
  FS_CreateDirectoryPath(folder);
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  static uint32_t counter;
  snprintf(buffer, size, "%s/shot-%04d%02d%02d-%02d%02d%02d-%03u.png", folder, local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, counter++ % 1000);
}

// Writes the armed screenshot of the frame being drawn, when it is due:
// called after drawing and before the frame ends.
void CL_ScreenshotTake() {
  if (!CL_ScreenshotReady() || !re.Screenshot) return;
  char path[1024];
  CL_ScreenshotPath(path, sizeof(path));
  if (re.Screenshot(path))
    CON_printf("Wrote %s\n", path);
  else
    CON_printf("Couldn't write %s\n", path);
}
