// The command buffer: raw console text, split into lines and run by
// Cbuf_Execute. While a map loads the whole buffer waits in the defer buffer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/net/msg.h"

static uint8_t cmd_text_storage[CMD_BUFFER_SIZE];
static sizebuf_t cmd_text;
static uint8_t defer_storage[CMD_BUFFER_SIZE];
static uint32_t defer_size;
static int cmd_wait;

static void Cmd_Wait_f() {
  if (Cmd_Argc() < 2) {
    cmd_wait = 1;
    return;
  }
  const char *arg = Cmd_Argv(1);
  long long frames = 0;
  bool digits = *arg != 0;
  for (const char *p = arg; *p && digits; p++) {
    digits = *p >= '0' && *p <= '9';
    if (digits && frames <= 0x7fffffff) frames = frames * 10 + (*p - '0');
  }
  if (!digits || frames <= 0) {
    fprintf(stderr, "wait: %s is no number of frames; waiting one\n", arg);
    cmd_wait = 1;
    return;
  }
  cmd_wait = frames > 0x7fffffff ? 0x7fffffff : static_cast<int>(frames);
}

static void Cmd_List_f();

void Cbuf_Init() {
  SZ_Init(&cmd_text, cmd_text_storage, sizeof(cmd_text_storage));
  cmd_wait = 0;
  defer_size = 0;
  Cmd_AddCommand("wait", Cmd_Wait_f);
  Cmd_AddCommand("cmdlist", Cmd_List_f);
}

static void list_one(const char *name, void *count) {
  printf("%s\n", name);
  ++*static_cast<unsigned *>(count);
}

static void Cmd_List_f() {
  unsigned count = 0;
  Cmd_ForEachCommand(list_one, &count);
  printf("%u commands\n", count);
}

uint32_t Cbuf_FreeRoom() { return cmd_text.maxsize - cmd_text.cursize - 1; }
uint32_t Cbuf_Pending() { return cmd_text.cursize; }
uint32_t Cbuf_DeferredBytes() { return defer_size; }
int Cbuf_WaitCount() { return cmd_wait; }
char *Cbuf_Tail() { return reinterpret_cast<char *>(cmd_text.data + cmd_text.cursize); }

void Cbuf_Commit(uint32_t length) {
  if (length <= cmd_text.maxsize - cmd_text.cursize) cmd_text.cursize += length;
}

bool Cbuf_AddText(const char *text) {
  size_t length = strlen(text);
  if (length >= cmd_text.maxsize - cmd_text.cursize) {
    fprintf(stderr, "Cbuf_AddText: overflow: %u bytes, %u free\n", static_cast<unsigned>(length),
            cmd_text.maxsize - cmd_text.cursize);
    return false;
  }
  memcpy(cmd_text.data + cmd_text.cursize, text, length);
  cmd_text.cursize += static_cast<uint32_t>(length);
  return true;
}

// Puts `length` bytes and a newline in front of the buffer; the caller has
// checked the room.
static void insert_front(const uint8_t *text, uint32_t length) {
  memmove(cmd_text.data + length + 1, cmd_text.data, cmd_text.cursize);
  memcpy(cmd_text.data, text, length);
  cmd_text.data[length] = '\n';
  cmd_text.cursize += length + 1;
}

bool Cbuf_InsertText(const char *text) {
  size_t length = strlen(text);
  if (length + cmd_text.cursize + 1 >= cmd_text.maxsize) {
    fprintf(stderr, "Cbuf_InsertText: overflow: %u bytes, %u free\n", static_cast<unsigned>(length),
            cmd_text.maxsize - cmd_text.cursize);
    return false;
  }
  insert_front(reinterpret_cast<const uint8_t *>(text), static_cast<uint32_t>(length));
  return true;
}

void Cbuf_ClearDefer() {
  if (defer_size == 0) return;
  fprintf(stderr, "Cbuf_ClearDefer: discarded %u bytes for canceled loading\n", defer_size);
  defer_size = 0;
}

void Cbuf_CopyToDefer() {
  Cbuf_ClearDefer();
  memcpy(defer_storage, cmd_text.data, cmd_text.cursize);
  defer_size = cmd_text.cursize;
  SZ_Clear(&cmd_text);
}

void Cbuf_InsertFromDefer() {
  if (defer_size == 0) return;
  if (defer_size + cmd_text.cursize + 1 >= cmd_text.maxsize) {
    fprintf(stderr, "Cbuf_InsertFromDefer: overflow\n");
    Cbuf_ClearDefer();
    return;
  }
  insert_front(defer_storage, defer_size);
  defer_size = 0;
}

// A newline always ends a line; outside quotes so does ';'. Inside quotes a
// backslash protects the next character, the same escapes the tokenizer and
// the configuration writer use, so a saved value never splits into a second
// command. "//" starts a comment, outside quotes only.
uint32_t Cbuf_ScanLine(const char *text, uint32_t size, uint32_t *separator) {
  bool quoted = false;
  bool comment = false;
  for (uint32_t i = 0; i < size; i++) {
    char c = text[i];
    if (c == '\n') {
      *separator = 1;
      return i;
    }
    if (comment) continue;
    if (quoted) {
      if (c == '\\' && i + 1 < size && text[i + 1] != '\n') {
        i++;
      } else if (c == '"' && i + 1 < size) {
        quoted = false;
      }
      continue;
    }
    if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      comment = true;
      i++;
    } else if (c == '"' && i + 1 < size) {
      quoted = true;
    } else if (c == ';') {
      *separator = 1;
      return i;
    }
  }
  *separator = 0;
  return size;
}

static void remove_front(uint32_t length) {
  if (length >= cmd_text.cursize) {
    cmd_text.cursize = 0;
    return;
  }
  memmove(cmd_text.data, cmd_text.data + length, cmd_text.cursize - length);
  cmd_text.cursize -= length;
}

void Cbuf_Execute() {
  for (;;) {
    if (cmd_text.cursize == 0) {
      cmd_wait = 0;
      return;
    }
    if (cmd_wait) {
      cmd_wait--;
      return;
    }
    const char *text = reinterpret_cast<const char *>(cmd_text.data);
    uint32_t separator = 0;
    uint32_t length = Cbuf_ScanLine(text, cmd_text.cursize, &separator);
    if (length > MAX_CMD_LINE) {
      fprintf(stderr, "Cbuf_Execute: a line of %u bytes, more than %u, not run: %.48s\n", length, MAX_CMD_LINE,
              text);
      remove_front(length + separator);
      continue;
    }
    char line[MAX_CMD_LINE + 1];
    memcpy(line, text, length);
    line[length] = 0;
    remove_front(length + separator);
    Cmd_ExecuteString(line);
    if (cmd_wait) {
      cmd_wait--;
      if (cmd_text.cursize == 0) cmd_wait = 0;
      return;
    }
  }
}
