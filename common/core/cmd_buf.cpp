// The command buffer: raw console text, split into lines and run by
// Cbuf_Execute. While a map loads the whole buffer waits in the defer buffer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/net/msg.h"

static uint8_t cmd_text_storage[CMD_BUFFER_SIZE];
static sizebuf_t cmd_text;
static uint8_t defer_storage[CMD_BUFFER_SIZE];
static uint32_t defer_size;
static int cmd_wait;
// Text that did not fit the buffer (a configuration file larger than it)
// waits here in whole lines and is moved in as the buffer empties; while
// any waits, new text queues behind it, so everything runs in the order it
// was added. The defer buffer keeps its own part.
static std::string cmd_pending;
static std::string defer_pending;
constexpr size_t CMD_PENDING_MAX = 16u << 20;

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
    Cmd_Eprintf("wait: %s is no number of frames; waiting one\n", arg);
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
  Cmd_Printf("%s\n", name);
  ++*static_cast<unsigned *>(count);
}

static void Cmd_List_f() {
  unsigned count = 0;
  Cmd_ForEachCommand(list_one, &count);
  Cmd_Printf("%u commands\n", count);
}

// Nothing may go directly after the buffered text while text waits behind it.
uint32_t Cbuf_FreeRoom() { return cmd_pending.empty() ? cmd_text.maxsize - cmd_text.cursize - 1 : 0; }
uint32_t Cbuf_Pending() { return cmd_text.cursize; }
uint32_t Cbuf_DeferredBytes() { return defer_size; }
int Cbuf_WaitCount() { return cmd_wait; }
char *Cbuf_Tail() { return reinterpret_cast<char *>(cmd_text.data + cmd_text.cursize); }

void Cbuf_Commit(uint32_t length) {
  if (length <= cmd_text.maxsize - cmd_text.cursize) cmd_text.cursize += length;
}

// Queues text behind what waits; false (with the overflow line) past the
// bound of what may wait.
static bool add_pending(const char *text, size_t length) {
  if (cmd_pending.size() + length > CMD_PENDING_MAX) {
    fprintf(stderr, "Cbuf_AddText: overflow: %u bytes, %u free\n", static_cast<unsigned>(length),
            static_cast<unsigned>(CMD_PENDING_MAX - cmd_pending.size()));
    return false;
  }
  try {
    cmd_pending.append(text, length);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "Cbuf_AddText: no memory for %u bytes\n", static_cast<unsigned>(length));
    return false;
  }
  return true;
}

// Moves whole lines of the waiting text into the buffer's free room.
static void take_pending() {
  while (!cmd_pending.empty()) {
    size_t room = cmd_text.maxsize - cmd_text.cursize - 1;
    size_t take = cmd_pending.size();
    if (take > room) {
      size_t line_end = room ? cmd_pending.rfind('\n', room - 1) : std::string::npos;
      if (line_end != std::string::npos) {
        take = line_end + 1;
      } else if (cmd_text.cursize == 0) {
        // One line longer than the whole buffer: dropped whole, as the
        // buffer drops any line past its limit.
        size_t end = cmd_pending.find('\n');
        fprintf(stderr, "Cbuf_Execute: a line of %u bytes, more than %u, not run: %.48s\n",
                static_cast<unsigned>(end == std::string::npos ? cmd_pending.size() : end), MAX_CMD_LINE,
                cmd_pending.c_str());
        cmd_pending.erase(0, end == std::string::npos ? std::string::npos : end + 1);
        continue;
      } else {
        return;
      }
    }
    memcpy(cmd_text.data + cmd_text.cursize, cmd_pending.data(), take);
    cmd_text.cursize += static_cast<uint32_t>(take);
    cmd_pending.erase(0, take);
    return;
  }
}

bool Cbuf_AddLongText(const char *text) {
  size_t length = strlen(text);
  if (cmd_pending.empty() && length < cmd_text.maxsize - cmd_text.cursize) return Cbuf_AddText(text);
  if (!add_pending(text, length)) return false;
  take_pending();
  return true;
}

bool Cbuf_AddText(const char *text) {
  size_t length = strlen(text);
  if (!cmd_pending.empty()) return add_pending(text, length);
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
  if (defer_size == 0 && defer_pending.empty()) return;
  fprintf(stderr, "Cbuf_ClearDefer: discarded %u bytes for canceled loading\n",
          defer_size + static_cast<unsigned>(defer_pending.size()));
  defer_size = 0;
  defer_pending.clear();
}

void Cbuf_CopyToDefer() {
  Cbuf_ClearDefer();
  memcpy(defer_storage, cmd_text.data, cmd_text.cursize);
  defer_size = cmd_text.cursize;
  SZ_Clear(&cmd_text);
  defer_pending.swap(cmd_pending);
}

void Cbuf_InsertFromDefer() {
  if (defer_size == 0 && defer_pending.empty()) return;
  if (defer_pending.empty()) {
    if (defer_size + cmd_text.cursize + 1 >= cmd_text.maxsize) {
      fprintf(stderr, "Cbuf_InsertFromDefer: overflow\n");
      Cbuf_ClearDefer();
      return;
    }
    insert_front(defer_storage, defer_size);
    defer_size = 0;
    return;
  }
  // Text waited behind the deferred text: it still comes after it and
  // before what was added since, which waits behind it in turn.
  try {
    std::string later = defer_pending;
    later.append(reinterpret_cast<const char *>(cmd_text.data), cmd_text.cursize);
    later += cmd_pending;
    cmd_pending.swap(later);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "Cbuf_InsertFromDefer: overflow\n");
    Cbuf_ClearDefer();
    return;
  }
  SZ_Clear(&cmd_text);
  if (defer_size) insert_front(defer_storage, defer_size);
  defer_size = 0;
  defer_pending.clear();
  take_pending();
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
    if (cmd_text.cursize == 0) take_pending();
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
