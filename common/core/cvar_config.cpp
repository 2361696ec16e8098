// Configuration files: running one as console text, writing the archived
// variables back, and the command-line switches that set variables.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/core/cvar_internal.h"
#include "common/files/fs.h"
#include "common/files/fs_limits.h"
#include "common/files/fs_regular.h"

// A whole disk file; false on any failure, with found set when something
// is there (and the failure said).
static bool read_disk_text(const char *path, std::string *text, bool *found) {
  const char *why = nullptr;
  if (FS_ReadRegular(path, FS_ReadKind(path).limit, text, &why)) return *found = true;
  *found = why != nullptr;
  if (why) Cmd_Eprintf("Cvar_LoadConfig: cannot read %s: %s\n", path, why);
  return false;
}

// Console text ends at a NUL byte: what follows one is not run, and the
// file's line says where.
static void cut_at_nul(const char *path, const char *text, uint32_t length) {
  const char *nul = static_cast<const char *>(memchr(text, 0, length));
  if (!nul) return;
  unsigned line = 1;
  for (const char *p = text; p < nul; p++) line += *p == '\n';
  Cmd_Eprintf("Cvar_LoadConfig: %s has a NUL byte on line %u; the file is run only up to it\n", path, line);
}

cvar_config_result_t Cvar_RunConfig(const char *path) {
  if (!path || !*path) return CONFIG_MISSING;
  // Configuration comes from disk folders and the user's own archives; a
  // map (made by another player) is never asked. The game file is read with
  // its length (the sheet library's text would end at a NUL unseen).
  bool hidden = FS_HideMapSources(true);
  uint32_t length = 0;
  bool refused = false;
  char *game_text = static_cast<char *>(FS_ReadFileOrSay(path, &length, &refused));
  // A game file that is there but was refused (its reader said why).
  bool game_file = !game_text && (refused || FS_FileExists(path));
  FS_HideMapSources(hidden);
  bool on_disk = false, from_disk = false;
  std::string disk_text;
  if (!game_text && !game_file) from_disk = read_disk_text(path, &disk_text, &on_disk);
  if (!game_text && !from_disk) return game_file || on_disk ? CONFIG_REFUSED : CONFIG_MISSING;
  if (from_disk) length = static_cast<uint32_t>(disk_text.size());
  const char *text = game_text ? game_text : disk_text.c_str();
  Cmd_Eprintf("Executing %s\n", path);
  cut_at_nul(path, text, length);
  std::string line(text);
  line += '\n';
  // A file larger than the command buffer runs in pieces, as it empties.
  bool queued = Cbuf_AddLongText(line.c_str());
  if (game_text) FS_FreeFile(game_text);
  return queued ? CONFIG_QUEUED : CONFIG_REFUSED;
}

bool Cvar_LoadConfig(const char *path) { return Cvar_RunConfig(path) == CONFIG_QUEUED; }

// A tab reads back inside quotes; a line end or another control
// character would not.
static bool has_control_character(const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
    if ((*p < 0x20 && *p != '\t') || *p == 0x7f) return true;
  return false;
}

size_t Cvar_ConfigLineLength(const char *name, const char *value) {
  size_t length = strlen("seta ") + strlen(name) + strlen(" \"\"");
  for (const char *p = value; *p; p++) length += (*p == '"' || *p == '\\') ? 2 : 1;
  return length;
}

bool Cvar_ArchivedValueFits(const char *name, const char *value) {
  size_t line = Cvar_ConfigLineLength(name, value);
  if (line <= MAX_CMD_LINE) return true;
  Cmd_Eprintf("Cvar_Set: %s is kept in the configuration file, where a value of %u characters would not read back "
              "(a line of %u bytes, at most %u); not set\n",
              name, static_cast<unsigned>(strlen(value)), static_cast<unsigned>(line), MAX_CMD_LINE);
  return false;
}

// The value as the tokenizer reads it back: backslash before '"' and '\'.
void Cvar_WriteQuoted(FILE *file, const char *value) {
  fputc('"', file);
  for (const char *p = value; *p; p++) {
    if (*p == '"' || *p == '\\') fputc('\\', file);
    fputc(*p, file);
  }
  fputc('"', file);
}

static bool is_shipped_config(const char *path) {
  char shipped[512];
  snprintf(shipped, sizeof(shipped), "%s/%s/config.cfg", FS_BasePath(), GVN_GAME_DIR);
  char a[PATH_MAX], b[PATH_MAX];
  if (realpath(path, a) && realpath(shipped, b)) return strcmp(a, b) == 0;
  return strcmp(path, shipped) == 0;
}

static void (*config_prologue)(FILE *file);

void Cvar_SetConfigPrologue(void (*writer)(FILE *file)) { config_prologue = writer; }

// Where the configuration goes: the path, or the file a link there points
// to, so that a linked configuration (a dotfiles set-up) stays a link.
static std::string follow_links(const std::string &path) {
  std::string at = path;
  for (int hops = 0; hops < 16; hops++) {
    char target[PATH_MAX];
    ssize_t n = readlink(at.c_str(), target, sizeof(target) - 1);
    if (n <= 0) return at;
    target[n] = 0;
    size_t slash = at.rfind('/');
    at = target[0] == '/' || slash == std::string::npos ? std::string(target) : at.substr(0, slash + 1) + target;
  }
  return at;
}

static bool write_archived(FILE *file, unsigned *count) {
  fprintf(file, "// generated by %s, do not modify\n", GVN_GAME_DIR);
  fprintf(file, "// Loaded after the shipped game defaults and before autoexec.cfg.\n\n");
  if (config_prologue) config_prologue(file);
  fputc('\n', file);
  *count = 0;
  RecursiveLockGuard guard(cvar_lock);
  // Written by name: the list's order depends on whether a variable came
  // from the file or from its owner, which would shuffle it every restart.
  std::vector<cvar_t *> archived;
  for (cvar_t *var = cvar_vars; var; var = var->next)
    if (var->flags & CVAR_ARCHIVE) archived.push_back(var);
  std::sort(archived.begin(), archived.end(), [](const cvar_t *a, const cvar_t *b) { return strcmp(a->name, b->name) < 0; });
  for (cvar_t *var : archived) {
    if (strcmp(var->name, "map") == 0 || strcmp(var->name, "connect") == 0 || strcmp(var->name, "r_module") == 0)
      continue;
    if (has_control_character(var->string)) {
      Cmd_Eprintf("Cvar_WriteConfig: %s holds a control character and is not written\n", var->name);
      continue;
    }
    size_t line = Cvar_ConfigLineLength(var->name, var->string);
    if (line > MAX_CMD_LINE) {
      Cmd_Eprintf("Cvar_WriteConfig: %s would need a line of %u bytes, more than %u, and is not written\n",
                  var->name, static_cast<unsigned>(line), MAX_CMD_LINE);
      continue;
    }
    fprintf(file, "seta %s ", var->name);
    Cvar_WriteQuoted(file, var->string);
    fputc('\n', file);
    (*count)++;
  }
  return !ferror(file);
}

// Writes the configuration whole beside `path` and renames it over it. The
// file has no name while it is written (where the system offers such
// files), and then the one name "<path>.tmp" for as long as the rename
// takes; a temporary of that name left by a run that died is removed.
// 0 when written, else the system's error number.
static int replace_config(const std::string &path, bool unnamed, unsigned *count) {
  std::string temp = path + ".tmp";
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = unnamed ? open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600) : -1;
  if (!unnamed) {
    unlink(temp.c_str());
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return errno;
  // The file keeps the permissions it had.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
  FILE *file = fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    close(fd);
    if (!unnamed) unlink(temp.c_str());
    return error;
  }
  int error = 0;
  auto check = [&error](bool ok) {
    if (!ok && !error) error = errno ? errno : EIO;
    return ok && !error;
  };
  errno = 0;
  bool ok = check(write_archived(file, count)) && check(fflush(file) == 0) && check(fsync(fd) == 0);
  if (ok && unnamed) {
    char self[64];
    snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
    unlink(temp.c_str());
    ok = check(linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0);
  }
  ok = check(fclose(file) == 0) && ok;
  ok = ok && check(rename(temp.c_str(), path.c_str()) == 0);
  if (!ok) unlink(temp.c_str());
  return ok ? 0 : error;
}

bool Cvar_WriteConfig(const char *path) {
  std::string target = (path && *path) ? path : Cvar_String("config", "");
  if (target.empty()) return false;
  if (!*FS_HomePath() && is_shipped_config(target.c_str())) {
    Cmd_Eprintf("Cvar_WriteConfig: no per-user directory; the shipped %s is left as it is\n", target.c_str());
    return false;
  }
  std::string file = follow_links(target);
  // A FIFO, a device or a folder given as the configuration is read from
  // (or refused) but never replaced by a file of ours.
  struct stat st;
  if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    Cmd_Eprintf("Couldn't write %s: %s; it is left as it is\n", target.c_str(), FS_NotRegularText(st.st_mode));
    return false;
  }
  unsigned count = 0;
  int error = replace_config(file, true, &count);
  // Without unnamed files (or a folder that takes none) the named way.
  if (error) error = replace_config(file, false, &count);
  if (error) {
    Cmd_Eprintf("Couldn't write %s: %s\n", target.c_str(), strerror(error));
    return false;
  }
  Cmd_Eprintf("Wrote %u archived cvars to %s\n", count, target.c_str());
  return true;
}

void Cvar_ApplyConfigCommandLine(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; i++)
    if (argv[i] && strcmp(argv[i], "-config") == 0 && argv[i + 1]) Cvar_Set("config", argv[i + 1]);
}

void Cvar_ApplyCommandLine(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!arg || arg[0] != '-') continue;
    if ((strcmp(arg, "-connect") == 0 || strcmp(arg, "-data") == 0) && i + 1 < argc && argv[i + 1]) {
      Cvar_Set(arg + 1, argv[i + 1]);
      i++;
      continue;
    }
    Cvar_ApplyBooleanCommandLineFlag(arg + 1);
  }
}

bool Cvar_ApplyBooleanCommandLineFlag(const char *name) {
  if (strcmp(name, "vid_modes") == 0) return Cvar_Set("vid_modes", "1"), true;
  if (strcmp(name, "com_fast_forward") == 0) return Cvar_Set("com_fast_forward", "1"), true;
  if (strcmp(name, "tft") == 0) return Cvar_Set("fs_expansion", "1"), true;
  if (strcmp(name, "roc") == 0) return Cvar_Set("fs_expansion", "0"), true;
  return false;
}
