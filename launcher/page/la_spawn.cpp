// Starting this program again (Play and Editor), the child processes it
// leaves running, and the one spawn both the starts and the folder pickers
// use: arguments as a vector, never a command line built from data, and
// none of this process's descriptors above 2 in the child.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "launcher/launcher.h"
#include "launcher/page/la_local.h"

extern char **environ;

pid_t LA_Spawn(const char *path, char *const argv[], int *stdout_pipe, int *error) {
  int pipe_fds[2] = {-1, -1};
  if (stdout_pipe && pipe2(pipe_fds, O_CLOEXEC) != 0) {
    if (error) *error = errno;
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_pipe) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  // Whatever this process holds open (libcurl's socket pair, archives, the
  // display connection) stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, path, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (stdout_pipe) close(pipe_fds[1]);
  if (failed != 0) {
    if (stdout_pipe) close(pipe_fds[0]);
    if (error) *error = failed;
    return -1;
  }
  if (stdout_pipe) *stdout_pipe = pipe_fds[0];
  return pid;
}

// The running executable, by the path it was started from: the kernel's
// link to it when there is one, else the program's folder and the last part
// of its first argument.
static bool self_path(char *shown, size_t shown_size, const char **exec_path) {
  static const char proc_link[] = "/proc/self/exe";
  ssize_t length = readlink(proc_link, shown, shown_size - 1);
  if (length > 0 && access(proc_link, X_OK) == 0) {
    shown[length] = 0;
    *exec_path = proc_link;
    return true;
  }
  const char *argv0 = COM_Argv(0);
  const char *name = argv0;
  for (const char *p = argv0; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  char *base = SDL_GetBasePath();
  bool fits = base && *name && snprintf(shown, shown_size, "%s%s", base, name) < static_cast<int>(shown_size);
  SDL_free(base);
  *exec_path = shown;
  return fits;
}

bool CL_StartSelf(const char *const *args, int count) {
  if (count < 0 || count > 32) {
    fprintf(stderr, "cannot start this program again: %s\n", "too many arguments");
    return false;
  }
  char path[256];
  const char *exec_path = nullptr;
  if (!self_path(path, sizeof(path), &exec_path)) {
    fprintf(stderr, "cannot start this program again: %s\n", "this program's own path is unknown");
    return false;
  }
  char *argv[34];
  argv[0] = path;
  for (int i = 0; i < count; i++) argv[i + 1] = const_cast<char *>(args[i]);
  argv[count + 1] = nullptr;
  int error = 0;
  if (LA_Spawn(exec_path, argv, nullptr, &error) < 0) {
    fprintf(stderr, "cannot start %s: %s\n", path, strerror(error));
    return false;
  }
  fprintf(stderr, "started %s %s\n", path, count > 0 ? args[0] : "");
  return true;
}

void CL_ReapProcesses() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}
