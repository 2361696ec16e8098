// The key commands of the editor's scripted input: chords of ctrl, shift
// and alt and one key as SDL names it ("s", "F5", "Page Down", ";"),
// pressed modifiers first and released key first.
#include <SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "launcher/editor/editor.h"

static const struct {
  const char *name;
  SDL_Keycode key;
  SDL_Scancode scancode;
  uint16_t mod;
} cl_edin_mods[] = {
    {"ctrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL},
    {"shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT},
    {"alt", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT},
};
constexpr int MOD_COUNT = 3;

struct chord_t {
  bool mods[MOD_COUNT] = {};
  bool has_key = false;  // a modifier alone is no further key
  SDL_Keycode key = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
};

static int mod_index(const char *name, size_t length) {
  for (int i = 0; i < MOD_COUNT; i++)
    if (strlen(cl_edin_mods[i].name) == length && strncasecmp(name, cl_edin_mods[i].name, length) == 0) return i;
  return -1;
}

// A key as SDL names it; failing that, the name without its spaces, so that
// "Page Down" is SDL's "PageDown" (some of SDL's names have spaces, others
// not).
static SDL_Keycode key_from_name(const char *name, SDL_Scancode *scancode) {
  SDL_Keycode key = SDL_GetKeyFromName(name);
  if (key != SDLK_UNKNOWN) {
    *scancode = SDL_GetScancodeFromName(name);
    return key;
  }
  char joined[64];
  size_t length = strlen(name), used = 0;
  if (length >= sizeof(joined)) return SDLK_UNKNOWN;
  for (const char *p = name; *p; p++)
    if (*p != ' ') joined[used++] = *p;
  joined[used] = 0;
  if (used == length || !used) return SDLK_UNKNOWN;
  *scancode = SDL_GetScancodeFromName(joined);
  return SDL_GetKeyFromName(joined);
}

// Leading "ctrl+", "shift+", "alt+" parts, then the key: what is left, so
// that "ctrl++" is Ctrl with the plus key and "Keypad +" stays one name.
static bool parse_chord(const char *text, chord_t *chord) {
  const char *rest = text;
  for (const char *plus; (plus = strchr(rest, '+')) && plus > rest && plus[1];) {
    int mod = mod_index(rest, static_cast<size_t>(plus - rest));
    if (mod < 0) break;
    chord->mods[mod] = true;
    rest = plus + 1;
  }
  if (!*rest) return false;
  int mod = mod_index(rest, strlen(rest));
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode key = mod >= 0 ? cl_edin_mods[mod].key : key_from_name(rest, &scancode);
  if (key == SDLK_UNKNOWN) return false;
  for (int i = 0; i < MOD_COUNT; i++)
    if (key == cl_edin_mods[i].key) mod = i;
  if (mod >= 0) {
    chord->mods[mod] = true;
    return true;
  }
  chord->has_key = true;
  chord->key = key;
  chord->scancode = scancode;
  if (chord->scancode == SDL_SCANCODE_UNKNOWN) chord->scancode = SDL_GetScancodeFromKey(key);
  return true;
}

static void queue_key(SDL_Keycode key, SDL_Scancode scancode, bool down) {
  SDL_Event *event = CL_EditorInputPush(down ? SDL_KEYDOWN : SDL_KEYUP);
  event->key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event->key.keysym.sym = key;
  event->key.keysym.scancode = scancode;
  event->key.keysym.mod = cl_edin.mods;
}

static void queue_mod(int index, bool down) {
  if (down)
    cl_edin.mods |= cl_edin_mods[index].mod;
  else
    cl_edin.mods &= static_cast<uint16_t>(~cl_edin_mods[index].mod);
  queue_key(cl_edin_mods[index].key, cl_edin_mods[index].scancode, down);
}

bool CL_EditorKeyChord(const char *command, const char *text, bool down) {
  chord_t chord;
  if (!parse_chord(text, &chord)) {
    fprintf(stderr, "editor: error: %s: %s is no key (ctrl, shift, alt, then a key as SDL names it)\n", command,
            text);
    return false;
  }
  if (!CL_EditorInputRoom(command, 4)) return false;
  if (down) {
    for (int i = 0; i < MOD_COUNT; i++)
      if (chord.mods[i] && !(cl_edin.mods & cl_edin_mods[i].mod)) queue_mod(i, true);
    if (chord.has_key) queue_key(chord.key, chord.scancode, true);
  } else {
    if (chord.has_key) queue_key(chord.key, chord.scancode, false);
    for (int i = MOD_COUNT - 1; i >= 0; i--)
      if (chord.mods[i] && (cl_edin.mods & cl_edin_mods[i].mod)) queue_mod(i, false);
  }
  return true;
}

// A chord may be written over several arguments ("Page Down" unquoted).
static bool chord_command(bool down) {
  const char *command = Cmd_Argv(0);
  char chord[MAX_CMD_LINE + 1];
  snprintf(chord, sizeof(chord), "%s", Cmd_ArgsFrom(1));
  if (!CL_EditorKeyChord(command, chord, down)) return false;
  fprintf(stderr, "editor: %s %s\n", command, chord);
  return true;
}

void CL_EdKeyDown_f() {
  if (chord_command(true)) CL_EditorInputWait(nullptr);
}

void CL_EdKeyUp_f() {
  if (chord_command(false)) CL_EditorInputWait(nullptr);
}

// The release a frame later names the chord quoted, with '"' and '\'
// escaped: unquoted, "ctrl+;" would end the line at ';' and "Page Down"
// would be two arguments, and the key would stay down.
void CL_EdKey_f() {
  if (!chord_command(true)) return;
  const char *chord = Cmd_ArgsFrom(1);
  char release[2 * MAX_CMD_LINE + 16];
  size_t used = static_cast<size_t>(snprintf(release, sizeof(release), "ed_keyup \""));
  for (const char *p = chord; *p && used + 3 < sizeof(release); p++) {
    if (*p == '"' || *p == '\\') release[used++] = '\\';
    release[used++] = *p;
  }
  release[used++] = '"';
  release[used] = 0;
  CL_EditorInputWait(release);
}
