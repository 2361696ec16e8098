// The console: a ring of the last 256 output lines, and the input line with
// its history and the completion of command and cvar names. CON_printf is
// also the print function of the renderer and the menu module.
#include <SDL.h>
#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/input/in_local.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

constexpr uint32_t CON_LINES = 256;
constexpr uint32_t CON_LINE_SIZE = 1024;
constexpr uint32_t CON_INPUT_SIZE = 256;
constexpr uint32_t CON_HISTORY = 32;

static char messages[CON_LINES][CON_LINE_SIZE];
static uint32_t current_message;
static char con_input[CON_INPUT_SIZE];
static uint32_t con_cursor;
static char con_history[CON_HISTORY][CON_INPUT_SIZE];
static uint32_t con_history_count;
static uint32_t con_history_pos;
static keydest_t con_prev_key_dest = key_game;

uint32_t CON_LineCount() { return current_message; }
const char *CON_Line(uint32_t n) { return messages[n % CON_LINES]; }
const char *CON_InputLine() { return con_input; }
uint32_t CON_Cursor() { return con_cursor; }

static void add_row(const char *text, size_t length) {
  char *row = messages[current_message % CON_LINES];
  length = IN_Utf8Fit(text, length, CON_LINE_SIZE - 1);
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    row[i] = c < 32 || c == 127 ? ' ' : static_cast<char>(c);
  }
  row[length] = 0;
  current_message++;
}

// Text from anywhere, the server's included, is data: each line of it
// becomes a row, control bytes are shown as spaces, and nothing in it is
// read as a format. The terminal gets a copy with its control bytes made
// spaces too, so no escape sequence in a peer's text reaches the terminal.
void CON_Print(const char *text) {
  if (!text || !*text) return;
  Com_WriteTerminal(stdout, text);
  if (text[strlen(text) - 1] != '\n') Com_WriteTerminal(stdout, "\n");
  CON_AddLines(text);
}

void CON_AddLines(const char *text) {
  if (!text) return;
  for (const char *line = text; *line;) {
    size_t length = strcspn(line, "\n");
    add_row(line, length);
    line += length;
    if (*line == '\n') line++;
  }
}

void CON_printf(const char *format, ...) {
  char text[CON_LINE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  CON_Print(text);
}

void CON_Clear() {
  memset(messages, 0, sizeof(messages));
  current_message = 0;
}

static void CON_Clear_f() { CON_Clear(); }

static void clear_input() {
  con_input[0] = 0;
  con_cursor = 0;
  con_history_pos = con_history_count;
}

void CON_ToggleConsole() {
  if (cls.key_dest == key_console) {
    cls.key_dest = con_prev_key_dest;
    if (cls.key_dest != key_game)
      SDL_StartTextInput();
    else
      CL_SetTransientTextInput(CL_WindowTextInputActive());
  } else {
    con_prev_key_dest = cls.key_dest;
    cls.key_dest = key_console;
    SDL_StartTextInput();
  }
  clear_input();
}

static void CON_ToggleConsole_f() { CON_ToggleConsole(); }

bool CON_SetReturnKeyDest(keydest_t destination) {
  if (cls.key_dest != key_console) return false;
  con_prev_key_dest = destination;
  return true;
}

// Puts text at the cursor, keeping the line within 255 bytes and whole
// characters; control bytes become spaces.
static void insert_text(const char *text) {
  size_t used = strlen(con_input);
  size_t length = IN_Utf8Fit(text, strlen(text), CON_INPUT_SIZE - 1 - used);
  memmove(con_input + con_cursor + length, con_input + con_cursor, used - con_cursor + 1);
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    con_input[con_cursor + i] = c < 32 || c == 127 ? ' ' : static_cast<char>(c);
  }
  con_cursor += static_cast<uint32_t>(length);
}

void CON_TextInput(const char *text) {
  if (cls.key_dest != key_console || !text) return;
  // The toggle key's own character.
  if (strcmp(text, "`") == 0 || strcmp(text, "~") == 0) return;
  insert_text(text);
}

static void set_line(const char *text) {
  snprintf(con_input, sizeof(con_input), "%s", text);
  con_cursor = static_cast<uint32_t>(strlen(con_input));
}

// Shows history entry p, or an empty line once p has passed the newest.
static void show_history(uint32_t &p, uint32_t c) {
  if (p < c) {
    set_line(con_history[p % CON_HISTORY]);
    return;
  }
  con_input[0] = 0;
  con_cursor = 0;
  p = c;
}

// At the oldest entry kept, older shows that entry again.
static void history_older() {
  uint32_t c = con_history_count, &p = con_history_pos;
  if (!c) return;
  uint32_t kept = c < CON_HISTORY ? c : CON_HISTORY;
  if (p > c - kept) p--;
  show_history(p, c);
}

static void history_newer() {
  uint32_t c = con_history_count, &p = con_history_pos;
  if (!c) return;
  if (p < c) p++;
  show_history(p, c);
}

// A word of the line: at most 63 characters up to white space.
static const char *next_word(const char *text, char *word) {
  while (*text && isspace(static_cast<unsigned char>(*text))) text++;
  size_t length = 0;
  while (*text && !isspace(static_cast<unsigned char>(*text))) {
    if (length < 63) word[length++] = *text;
    text++;
  }
  word[length] = 0;
  return text;
}

static void submit() {
  if (!con_input[0]) return;
  char line[CON_INPUT_SIZE];
  snprintf(line, sizeof(line), "%s", con_input);
  CON_printf("]%s", line);
  snprintf(con_history[con_history_count % CON_HISTORY], CON_INPUT_SIZE, "%s", line);
  con_history_count++;
  char queued[CON_INPUT_SIZE + 1];
  snprintf(queued, sizeof(queued), "%s\n", line);
  Cbuf_AddText(queued);
  clear_input();
  Cbuf_Execute();
  char word[64];
  const char *rest = next_word(line, word);
  if (strcmp(word, "set") == 0 || strcmp(word, "seta") == 0) next_word(rest, word);
  if (word[0] && Cvar_Find(word)) CON_printf("\"%s\" is \"%s\"", word, Cvar_String(word, ""));
}

struct match_list_t {
  const char *text;
  size_t length;
};

static void CON_PrintCompleteMatch(const char *name, void *user) {
  auto *match = static_cast<match_list_t *>(user);
  if (strncasecmp(name, match->text, match->length) == 0) CON_printf("%s", name);
}

static void complete() {
  size_t start = 0;
  while (start < con_cursor && isspace(static_cast<unsigned char>(con_input[start]))) start++;
  char word[CON_INPUT_SIZE];
  size_t word_length = con_cursor - start;
  memcpy(word, con_input + start, word_length);
  word[word_length] = 0;
  for (size_t i = 0; i < word_length; i++)
    if (isspace(static_cast<unsigned char>(word[i]))) return;

  char completion[CON_INPUT_SIZE];
  bool commands = true;
  int count = Cmd_CompleteCommand(word, completion, sizeof(completion), false);
  if (count == 0) {
    commands = false;
    count = Cvar_CompleteVariable(word, completion, sizeof(completion), false);
  }
  if (count == 0) return;
  if (count > 1) {
    match_list_t match{word, word_length};
    if (commands)
      Cmd_ForEachCommand(CON_PrintCompleteMatch, &match);
    else
      Cvar_ForEachVariable(CON_PrintCompleteMatch, &match);
  }

  char after[CON_INPUT_SIZE];
  snprintf(after, sizeof(after), "%s", con_input + con_cursor);
  char line[CON_INPUT_SIZE];
  size_t length = start;
  memcpy(line, con_input, start);
  size_t fit = IN_Utf8Fit(completion, strlen(completion), CON_INPUT_SIZE - 1 - length);
  memcpy(line + length, completion, fit);
  length += fit;
  if (count == 1 && length <= CON_INPUT_SIZE - 2) line[length++] = ' ';
  uint32_t cursor = static_cast<uint32_t>(length);
  fit = IN_Utf8Fit(after, strlen(after), CON_INPUT_SIZE - 1 - length);
  memcpy(line + length, after, fit);
  line[length + fit] = 0;
  memcpy(con_input, line, length + fit + 1);
  con_cursor = cursor;
}

void CON_KeyEvent(int key, bool down) {
  if (!down || cls.key_dest != key_console) return;
  bool ctrl = (CL_ModifierSet() & KEY_MOD_CTRL) != 0;
  size_t length = strlen(con_input);
  if (ctrl && key == SDLK_v) {
    if (SDL_HasClipboardText()) {
      char *clipboard = SDL_GetClipboardText();
      if (clipboard) insert_text(clipboard);
      SDL_free(clipboard);
    }
    return;
  }
  if (ctrl && key == SDLK_u) {
    clear_input();
    return;
  }
  switch (key) {
    case SDLK_BACKSPACE:
      if (con_cursor > 0) {
        size_t from = IN_Utf8Back(con_input, con_cursor);
        memmove(con_input + from, con_input + con_cursor, length - con_cursor + 1);
        con_cursor = static_cast<uint32_t>(from);
      }
      break;
    case SDLK_TAB: complete(); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: submit(); break;
    case SDLK_ESCAPE:
    case SDLK_BACKQUOTE: CON_ToggleConsole(); break;
    case SDLK_DELETE:
      if (con_cursor < length) {
        size_t to = IN_Utf8Forward(con_input, con_cursor, length);
        memmove(con_input + con_cursor, con_input + to, length - to + 1);
      }
      break;
    case SDLK_HOME: con_cursor = 0; break;
    case SDLK_END: con_cursor = static_cast<uint32_t>(length); break;
    case SDLK_RIGHT: con_cursor = static_cast<uint32_t>(IN_Utf8Forward(con_input, con_cursor, length)); break;
    case SDLK_LEFT: con_cursor = static_cast<uint32_t>(IN_Utf8Back(con_input, con_cursor)); break;
    case SDLK_UP: history_older(); break;
    case SDLK_DOWN: history_newer(); break;
    default: break;
  }
}

void CON_Init() {
  // What commands print: its lines here, the terminal copy made there.
  Cmd_SetPrintFunction(CON_AddLines);
  Cmd_AddCommand("toggleconsole", CON_ToggleConsole_f);
  Cmd_AddCommand("clear", CON_Clear_f);
}
