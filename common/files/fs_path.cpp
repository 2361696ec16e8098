// Game-path and disk-path utilities.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

bool FS_PathHasExtension(const char *path, const char *extension) {
  if (!path || !extension) return false;
  size_t a = strlen(path), b = strlen(extension);
  return a >= b && strcasecmp(path + a - b, extension) == 0;
}

bool FS_IsFontPath(const char *name) {
  if (!name) return false;
  while (*name == '/' || *name == '\\') name++;
  return strncasecmp(name, "Fonts", 5) == 0 && (name[5] == '/' || name[5] == '\\');
}

void FS_NormalizePath(const char *name, char *buffer) {
  size_t i = 0;
  for (; name[i] && i < 255; i++) buffer[i] = name[i] == '/' ? '\\' : name[i];
  buffer[i] = 0;
  if (name[i]) fprintf(stderr, "FS_NormalizePath: path truncated to %u bytes: %s\n", 255u, name);
}

void FS_MakeDiskPath(const char *directory, const char *name, char *buffer) {
  int length = snprintf(buffer, 512, "%s/", directory);
  if (length < 0 || length >= 512) {
    buffer[511] = 0;
    return;
  }
  char *out = buffer + length;
  for (; *name && out < buffer + 511; name++) *out++ = *name == '\\' ? '/' : *name;
  *out = 0;
}

int FS_ComparePaths(const char *a, const char *b) {
  int by_base = strcasecmp(BaseNamePtr(a), BaseNamePtr(b));
  return by_base ? by_base : strcasecmp(a, b);
}

bool FS_GamePathSafe(const char *name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
  const char *p = name;
  for (;;) {
    const char *end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    size_t length = static_cast<size_t>(end - p);
    if (length == 0) return false;
    if (p[0] == '.' && (length == 1 || (length == 2 && p[1] == '.'))) return false;
    if (!*end) return true;
    p = end + 1;
  }
}

extern "C" const char *BaseNamePtr(const char *path) {
  if (!path) return nullptr;
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

extern "C" void TrimEdgeSlashes(char *path) {
  if (!path) return;
  size_t start = 0, length = strlen(path);
  while (start < length && (path[start] == '/' || path[start] == '\\')) start++;
  while (length > start && (path[length - 1] == '/' || path[length - 1] == '\\')) length--;
  memmove(path, path + start, length - start);
  path[length - start] = 0;
}
