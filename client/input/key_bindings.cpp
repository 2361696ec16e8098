// Key bindings: eight planes of command texts, one per modifier set; a key
// transition runs its binding, and the "bind" lines of the configuration
// file that bring the bindings back at the next start.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

static char keybindings[KEY_PLANES][KEY_COUNT][KEY_BINDING_SIZE];
// Whether a key went down through the bindings, and under which modifiers,
// so that its release runs the binding its press ran.
static uint8_t key_down_set[KEY_COUNT];
static uint8_t key_down_mods[KEY_COUNT];

const char *Key_GetBinding(int key, int mods) {
  if (key < 0 || key >= KEY_COUNT) return "";
  return keybindings[mods & 7][key];
}

void Key_SetBinding(int key, int mods, const char *text) {
  if (key < 0 || key >= KEY_COUNT) return;
  char *entry = keybindings[mods & 7][key];
  if (!text) {
    entry[0] = 0;
    return;
  }
  // A binding is one console line: a line break inside it would become a
  // line of its own in the configuration file.
  size_t length = 0;
  for (; text[length] && length < KEY_BINDING_SIZE - 1; length++) {
    unsigned char c = static_cast<unsigned char>(text[length]);
    entry[length] = c < 32 || c == 127 ? ' ' : static_cast<char>(c);
  }
  entry[length] = 0;
}

void Key_ClearDownState() {
  memset(key_down_set, 0, sizeof(key_down_set));
  memset(key_down_mods, 0, sizeof(key_down_mods));
}

bool Key_IsDown(int key) { return key > 0 && key < KEY_COUNT && key_down_set[key]; }

void Key_Event(int key, int mods, bool down, uint32_t time) {
  if (key <= 0 || key >= KEY_COUNT) return;  // 0: a key without a number
  if (CL_MovieKeyEvent(key, down)) return;
  if (CL_MenuHasInput()) {
    // Keypad Enter is Enter to the menu module, which knows no keypad.
    if (menu.KeyEvent) menu.KeyEvent(key == K_KP_ENTER ? K_ENTER : key, mods, down ? 1 : 0, time);
    return;
  }
  if (down && cls.key_dest == key_game && CL_WindowKeyEvent(key, mods)) return;

  if (down) {
    key_down_mods[key] = static_cast<uint8_t>(mods & 7);
    key_down_set[key] = 1;
  } else {
    if (key_down_set[key]) {
      key_down_set[key] = 0;
      mods = key_down_mods[key];
    }
    // A press that fired a hotkey's "+" command ends it, whatever the key
    // is bound to by now.
    if (SCR_LayoutKeyRelease(key)) return;
  }
  const char *binding = keybindings[mods & 7][key];
  if (!binding[0] && (mods & 7) && key >= MOUSE1 && key <= MOUSE3) binding = keybindings[0][key];
  // Keypad Enter without a binding of its own does what Enter does.
  if (!binding[0] && key == K_KP_ENTER) binding = keybindings[mods & 7][K_ENTER];
  bool shift = (mods & KEY_MOD_SHIFT) != 0;
  if (!binding[0]) {
    if (down) SCR_LayoutKeyEvent(key, shift);
    return;
  }
  if (down && key == K_ESCAPE && SCR_LayoutKeyEvent(K_ESCAPE, shift)) return;

  char line[KEY_BINDING_SIZE + 32];
  if (binding[0] == '+') {
    if (down)
      snprintf(line, sizeof(line), "%s %i %u\n", binding, key, time);
    else
      snprintf(line, sizeof(line), "-%s %i %u\n", binding + 1, key, time);
  } else {
    if (!down) return;
    snprintf(line, sizeof(line), "%s\n", binding);
  }
  Cbuf_AddText(line);
}

// What the binding commands say goes to the console the player may have
// typed them into, and to standard error.
static void __attribute__((format(printf, 1, 2))) key_say(const char *format, ...) {
  char text[2 * MAX_CMD_LINE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Cmd_Eprintf("%s", text);
}

// The key named by the command's first argument.
static bool key_argument(int *key, int *mods) {
  if (Key_ParseName(Cmd_Argv(1), key, mods)) return true;
  key_say("\"%s\" isn't a valid key\n", Cmd_Argv(1));
  return false;
}

static void Key_Bind_f() {
  if (Cmd_Argc() < 2) {
    key_say("bind <key> [command] : attach a command to a key\n");
    return;
  }
  int key, mods;
  if (!key_argument(&key, &mods)) return;
  if (Cmd_Argc() == 2) {
    key_say("\"%s\" = \"%s\"\n", Cmd_Argv(1), Key_GetBinding(key, mods));
    return;
  }
  Key_SetBinding(key, mods, Cmd_ArgsFrom(2));
}

static void Key_Unbind_f() {
  if (Cmd_Argc() != 2) {
    key_say("unbind <key> : remove commands from a key\n");
    return;
  }
  int key, mods;
  if (key_argument(&key, &mods)) Key_SetBinding(key, mods, nullptr);
}

static void Key_Unbindall_f() { memset(keybindings, 0, sizeof(keybindings)); }

static void Key_Bindlist_f() {
  for (int key = 0; key < KEY_COUNT; key++)
    for (int plane = 0; plane < KEY_PLANES; plane++)
      if (keybindings[plane][key][0])
        key_say("%s \"%s\"\n", Key_FormatName(key, plane), keybindings[plane][key]);
}

// A key name the configuration file can hold as it stands: letters,
// digits and the names of the table (KP_0 and the like among them). Punctuation keys (";", the double
// quote, the backslash, "/") are written in quotes so that the command
// buffer cannot split the line at them.
static bool name_needs_quotes(const char *name) {
  for (const char *p = name; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '_';
    if (!plain) return true;
  }
  return false;
}

void Key_WriteBindings(FILE *file) {
  if (!file) return;
  for (int key = 0; key < KEY_COUNT; key++) {
    for (int plane = 0; plane < KEY_PLANES; plane++) {
      const char *binding = keybindings[plane][key];
      if (!binding[0]) continue;
      const char *name = Key_FormatName(key, plane);
      // Only a name that reads back as this key and plane is written: any
      // other would bind something else at the next start.
      int parsed_key = 0, parsed_mods = 0;
      if (!Key_ParseName(name, &parsed_key, &parsed_mods) || parsed_key != key || parsed_mods != plane) continue;
      fputs("bind ", file);
      if (name_needs_quotes(name))
        Cvar_WriteQuoted(file, name);
      else
        fputs(name, file);
      fputc(' ', file);
      Cvar_WriteQuoted(file, binding);
      fputc('\n', file);
    }
  }
}

void Key_Init() {
  // The bindings come first in the configuration file.
  Cvar_SetConfigPrologue(Key_WriteBindings);
  Cmd_AddCommand("bind", Key_Bind_f);
  Cmd_AddCommand("unbind", Key_Unbind_f);
  Cmd_AddCommand("unbindall", Key_Unbindall_f);
  Cmd_AddCommand("bindlist", Key_Bindlist_f);
}
