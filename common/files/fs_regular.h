// Regular disk files opened for reading without waiting: the one way every
// loose read of the engine and of its tools opens a file. A FIFO without a
// writer would block the open for ever, a device such as /dev/zero never
// ends, and a folder opens like a file and reads as nothing; all of them are
// refused with a reason that says what stands there.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// What stands at a path that is no regular file, as the end of a sentence:
// "it is a folder, not a regular file", "it is a FIFO, ...".
const char *FS_NotRegularText(mode_t mode);

// Opens path (below dir, or the working folder for AT_FDCWD) read-only with
// close-on-exec, plus flags (O_NOFOLLOW, say), when it is a regular file.
// Otherwise -1, and *why (when given) is the reason: the system's text, or
// what stands there; *why is null when nothing is there at all (a missing
// file or folder), which callers that try several places pass over quietly.
// errno is then EISDIR for a folder and EINVAL for any other kind of file.
// size (when given) receives the file's size.
int FS_OpenRegularAt(int dir, const char *path, int flags, uint64_t *size, const char **why);
inline int FS_OpenRegular(const char *path, int flags, uint64_t *size, const char **why) {
  return FS_OpenRegularAt(AT_FDCWD, path, flags, size, why);
}

// Reads a regular file whole into out; false with *why set as above (null
// when nothing is there; an empty file is read, and a file of more than
// limit bytes is refused with "it is larger than any file of its kind").
bool FS_ReadRegular(const char *path, uint64_t limit, std::string *out, const char **why);

// A block that whole reads fill, kept from read to read so that its pages
// serve each in turn (a host reading several large scripts): its bytes are
// not cleared before a read, and a NUL follows them (not counted in size).
struct FS_Block {
  char *data = nullptr;
  size_t size = 0;
  size_t room = 0;  // bytes held, the NUL's included
};
// The same read into a block, which grows as it needs; what it held before
// is gone, and after a failure it holds nothing.
bool FS_ReadRegular(const char *path, uint64_t limit, FS_Block *out, const char **why);
void FS_FreeBlock(FS_Block *block);
