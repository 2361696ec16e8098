// Choosing a folder by hand: the desktop's folder pickers (kdialog, then
// zenity) and the built-in folder browser. The pickers' command lines are
// fixed text for the shell; the folder a picker prints is only ever data
// for the probe, never part of another command.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/la_text.h"
#include "launcher/page/la_local.h"

browse_state_t browse;

const char *const setup_pickers[2] = {
    "kdialog --title 'Choose your Warcraft III folder (the one with War3.mpq)' --getexistingdirectory \"$HOME\" "
    "2>/dev/null",
    "zenity --file-selection --directory --title='Choose your Warcraft III folder (the one with War3.mpq)' "
    "2>/dev/null",
};

// Runs a fixed command line through the shell; its status, or -1 when it
// could not start. With `output`, the first line it prints (at most 255
// characters) lands there.
static int run_shell(const char *command, char *output, size_t size) {
  char sh[] = "sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command), nullptr};
  int out = -1, error = 0;
  pid_t pid = LA_Spawn("/bin/sh", argv, output ? &out : nullptr, &error);
  if (pid < 0) return -1;
  if (output) {
    size_t length = 0;
    bool line_done = false;
    char chunk[512];
    for (;;) {
      ssize_t got = read(out, chunk, sizeof(chunk));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // The rest of the output is read and dropped, so the picker never
      // blocks on a full pipe.
      for (ssize_t i = 0; i < got && !line_done; i++) {
        if (chunk[i] == '\n' || chunk[i] == '\r') {
          line_done = true;
        } else if (length + 1 < size && length < 255) {
          output[length++] = chunk[i];
        }
      }
    }
    output[length] = 0;
    close(out);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CL_SetupRunPickers(char *folder, size_t size, bool *any_ran) {
  *any_ran = false;
  if (size) folder[0] = 0;
  for (const char *picker : setup_pickers) {
    char probe[96];
    int word = static_cast<int>(strcspn(picker, " "));
    snprintf(probe, sizeof(probe), "command -v %.*s >/dev/null 2>&1", word, picker);
    if (run_shell(probe, nullptr, 0) != 0) continue;
    char line[256];
    if (run_shell(picker, line, sizeof(line)) < 0) continue;
    *any_ran = true;
    size_t length = strlen(line);
    while (length > 1 && line[length - 1] == '/') line[--length] = 0;
    LA_Utf8Trim(line);
    if (!line[0]) return false;
    LA_CopyText(folder, size, line);
    return true;
  }
  return false;
}

// ---- The built-in browser -------------------------------------------------------

static void join(char *buffer, size_t size, const char *folder, const char *name) {
  snprintf(buffer, size, "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, name);
}

void CL_BrowseOpen(const char *path) {
  browse = browse_state_t{};
  if (!path || !*path) path = "/";
  LA_CopyText(browse.path, sizeof(browse.path), path);
  size_t length = strlen(browse.path);
  while (length > 1 && browse.path[length - 1] == '/') browse.path[--length] = 0;
  std::vector<std::string> names;
  if (DIR *dir = opendir(browse.path)) {
    while (names.size() < BROWSE_ENTRIES) {
      dirent *entry = readdir(dir);
      if (!entry) break;
      const char *name = entry->d_name;
      if (name[0] == '.' || strlen(name) >= BROWSE_NAME) continue;
      char full[512];
      join(full, sizeof(full), browse.path, name);
      struct stat st;
      if (strlen(full) >= 384 || stat(full, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  for (const std::string &name : names) {
    uint32_t i = browse.count++;
    memcpy(browse.entries[i], name.c_str(), name.size() + 1);
    char full[512];
    join(full, sizeof(full), browse.path, browse.entries[i]);
    wc3data_install_t probe;
    browse.warcraft[i] = WC3Data_Probe(full, &probe);
    browse.reforged[i] = !browse.warcraft[i] && probe.reforged;
  }
  wc3data_install_t current;
  browse.current_warcraft = WC3Data_Probe(browse.path, &current);
  browse.focus = browse.current_warcraft ? static_cast<int>(browse.count) + 1 : browse.count ? 1 : 0;
  browse.first_visible = 0;
  browse.open = 1;
}

void CL_BrowseClose() { browse.open = 0; }

void CL_BrowseUp() {
  char path[256];
  LA_CopyText(path, sizeof(path), browse.path);
  char *slash = strrchr(path, '/');
  if (!slash || slash == path)
    CL_BrowseOpen("/");
  else {
    *slash = 0;
    CL_BrowseOpen(path);
  }
}

void CL_BrowseActivate(int i) {
  int count = static_cast<int>(browse.count);
  if (i == 0) {
    CL_BrowseUp();
  } else if (i >= 1 && i <= count) {
    char full[512];
    join(full, sizeof(full), browse.path, browse.entries[i - 1]);
    if (strlen(full) < 256) CL_BrowseOpen(full);
  } else if (i == count + 1) {
    if (!browse.current_warcraft) return;
    char path[256];
    LA_CopyText(path, sizeof(path), browse.path);
    browse.open = 0;
    CL_SetupUseFolder(path);
  } else if (i == count + 2) {
    CL_BrowseOpen(getenv("HOME"));
  } else if (i == count + 3) {
    const char *user = getenv("USER");
    char media[256];
    if (user && *user)
      snprintf(media, sizeof(media), "/run/media/%s", user);
    else
      snprintf(media, sizeof(media), "%s", "/run/media");
    CL_BrowseOpen(media);
  } else if (i == count + 4) {
    CL_BrowseClose();
  }
}

void CL_BrowseMove(int dx, int dy) {
  int count = static_cast<int>(browse.count);
  int f = browse.focus;
  if (f <= count) {
    if (dy) {
      f += dy;
      if (f < 0) f = 0;
      if (f > count) f = count + 1;  // down from the last entry: the first button
    } else if (dx) {
      f = count + (dx < 0 ? 1 : 2);
    }
  } else {
    int b = f - count - 1;
    if (dy < 0)
      f = count;
    else if (dx)
      f = count + 1 + ((b + dx) % 4 + 4) % 4;
  }
  if (f > count + 4) f = count + 4;
  browse.focus = f;
}
