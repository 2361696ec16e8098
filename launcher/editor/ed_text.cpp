// The text commands of the editor's scripted input: typed text as SDL's
// text-input pieces, and a file's text pasted through the clipboard.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/cmd.h"
#include "launcher/editor/editor.h"

constexpr size_t TEXT_PIECE = sizeof(SDL_TextInputEvent::text) - 1;  // 31 bytes and the NUL

static bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The end of the piece that starts at start: at most 31 bytes, moved back
// off a UTF-8 continuation byte; a sequence longer than that is cut at 31.
static size_t piece_end(const char *text, size_t start, size_t length) {
  if (length - start <= TEXT_PIECE) return length;
  size_t end = start + TEXT_PIECE;
  while (end > start && continuation(static_cast<unsigned char>(text[end]))) end--;
  return end > start ? end : start + TEXT_PIECE;
}

static uint32_t count_pieces(const char *text, size_t length) {
  uint32_t pieces = 0;
  for (size_t start = 0; start < length; start = piece_end(text, start, length)) pieces++;
  return pieces;
}

void CL_EdType_f() {
  char text[MAX_CMD_LINE + 1];
  snprintf(text, sizeof(text), "%s", Cmd_ArgsFrom(1));
  size_t length = strlen(text);
  if (!length) {
    Cmd_Eprintf("editor: error: usage: ed_type text (quoted for spaces at the ends or a ;)\n");
    return;
  }
  // Text that is no UTF-8 can cut into more pieces than the room asked
  // for valid text; the queue must never take more than it has.
  uint32_t pieces = count_pieces(text, length);
  uint32_t needed = static_cast<uint32_t>(length / 28 + 1);
  if (pieces > needed) needed = pieces;
  if (!CL_EditorInputRoom("ed_type", needed)) return;
  for (size_t start = 0, end; start < length; start = end) {
    end = piece_end(text, start, length);
    SDL_Event *event = CL_EditorInputPush(SDL_TEXTINPUT);
    memcpy(event->text.text, text + start, end - start);
  }
  Cmd_Eprintf("editor: ed_type %u bytes in %u events: %.40s\n", static_cast<unsigned>(length), pieces, text);
  CL_EditorInputWait(nullptr);
}

// The whole file, when it is a regular file: a pipe or a device could make
// the open or the read wait for ever. Null with size -1 when it does not
// read.
static char *read_text_file(const char *path, long *size) {
  *size = -1;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  char *text = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 0x7fffffff) {
    size_t length = static_cast<size_t>(st.st_size), got = 0;
    text = static_cast<char *>(malloc(length + 1));
    while (text && got < length) {
      ssize_t n = read(fd, text + got, length - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (text && got == length) {
      text[length] = 0;
      *size = static_cast<long>(length);
    } else {
      free(text);
      text = nullptr;
    }
  }
  close(fd);
  return text;
}

void CL_EdPaste_f() {
  if (Cmd_Argc() != 2) {
    Cmd_Eprintf("editor: error: usage: ed_paste file (a disk path)\n");
    return;
  }
  const char *path = Cmd_Argv(1);
  if (!CL_EditorInputRoom("ed_paste", 4)) return;
  long size;
  char *text = read_text_file(path, &size);
  if (!text) {
    Cmd_Eprintf("editor: error: ed_paste: %s %s\n", path, "does not read");
    return;
  }
  if (strlen(text) != static_cast<size_t>(size)) {
    Cmd_Eprintf("editor: error: ed_paste: %s %s\n", path, "holds a NUL byte: no text");
    free(text);
    return;
  }
  int set = SDL_SetClipboardText(text);
  free(text);
  if (set != 0) {
    Cmd_Eprintf("editor: error: ed_paste: the clipboard took nothing: %s\n", SDL_GetError());
    return;
  }
  CL_EditorKeyChord("ed_paste", "ctrl+v", true);
  Cmd_Eprintf("editor: ed_paste %ld bytes from %s\n", size, path);
  CL_EditorInputWait("ed_keyup ctrl+v");
}
