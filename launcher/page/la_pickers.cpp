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

bool CL_SetupPickerAnswer(const char *output, size_t length, char *folder, size_t size) {
  if (!size) return false;
  folder[0] = 0;
  // The first line, at most 255 characters, cut at a CR, LF or NUL.
  size_t line = 0;
  while (line < length && line < 255 && output[line] != '\n' && output[line] != '\r' && output[line] != 0) line++;
  char answer[256];
  memcpy(answer, output, line);
  answer[line] = 0;
  if (line == 255 && line < length && output[line] != '\n' && output[line] != '\r') LA_Utf8Trim(answer);
  size_t n = strlen(answer);
  while (n > 1 && answer[n - 1] == '/') answer[--n] = 0;
  if (!answer[0]) return false;
  LA_CopyText(folder, size, answer);
  return true;
}

// Runs a fixed command line through the shell; its exit status (128 + the
// signal that ended it), or -1 when it could not start. With `output`, what
// it prints (the first 4 KiB) lands there.
static int run_shell(const char *command, char *output, size_t size, size_t *length) {
  char sh[] = "sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command), nullptr};
  int out = -1, error = 0;
  pid_t pid = LA_Spawn("/bin/sh", argv, output ? &out : nullptr, &error);
  if (pid < 0) return -1;
  if (output) {
    *length = 0;
    char chunk[512];
    for (;;) {
      ssize_t got = read(out, chunk, sizeof(chunk));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Past the room the output is read and dropped, so the picker never
      // blocks on a full pipe.
      size_t take = static_cast<size_t>(got) < size - *length ? static_cast<size_t>(got) : size - *length;
      memcpy(output + *length, chunk, take);
      *length += take;
    }
    close(out);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 128;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool CL_SetupRunPickers(char *folder, size_t size, bool *any_ran) {
  *any_ran = false;
  if (size) folder[0] = 0;
  for (const char *picker : setup_pickers) {
    char probe[96];
    int word = static_cast<int>(strcspn(picker, " "));
    snprintf(probe, sizeof(probe), "command -v %.*s >/dev/null 2>&1", word, picker);
    if (run_shell(probe, nullptr, 0, nullptr) != 0) continue;
    static char output[4096];
    size_t length = 0;
    if (run_shell(picker, output, sizeof(output), &length) < 0) continue;
    *any_ran = true;
    return CL_SetupPickerAnswer(output, length, folder, size);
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
