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
#include "launcher/update/update.h"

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

// The program this copy runs, worked out once at the start: an update
// installed while the launcher is open moves the running file aside, and
// the kernel's link to it would then follow it there. A release layout
// starts its root's bin/veldmark; any other copy the file the kernel names
// now, else the program's folder and the last part of its first argument.
static char self_program[256];
static bool self_known;

void CL_StartSelfInit() {
  if (self_known) return;
  self_known = true;
  char root[256];
  if (CL_UpdateRoot(root, sizeof(root)) &&
      snprintf(self_program, sizeof(self_program), "%s/bin/veldmark", root) < static_cast<int>(sizeof(self_program)))
    return;
  self_program[0] = 0;
  ssize_t length = readlink("/proc/self/exe", self_program, sizeof(self_program) - 1);
  if (length > 0 && self_program[0] == '/') {
    self_program[length] = 0;
    return;
  }
  self_program[0] = 0;
  const char *argv0 = COM_Argv(0);
  const char *name = argv0;
  for (const char *p = argv0; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  char *base = SDL_GetBasePath();
  if (!base || !*name || snprintf(self_program, sizeof(self_program), "%s%s", base, name) >= static_cast<int>(sizeof(self_program)))
    self_program[0] = 0;
  SDL_free(base);
}

bool CL_StartSelf(const char *const *args, int count) {
  if (count < 0 || count > 32) {
    fprintf(stderr, "cannot start this program again: %s\n", "too many arguments");
    return false;
  }
  CL_StartSelfInit();
  if (!self_program[0]) {
    fprintf(stderr, "cannot start this program again: %s\n", "this program's own path is unknown");
    return false;
  }
  char path[256];
  snprintf(path, sizeof(path), "%s", self_program);
  char *argv[34];
  argv[0] = path;
  for (int i = 0; i < count; i++) argv[i + 1] = const_cast<char *>(args[i]);
  argv[count + 1] = nullptr;
  int error = 0;
  if (LA_Spawn(path, argv, nullptr, &error) < 0) {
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
