// Key names: SDL key codes as key numbers, and the names the console and
// the configuration file use for a key under a modifier set.
#include <SDL.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/input/keys.h"

int Key_FromSDL(int32_t code) {
  if (code >= SDLK_F1 && code <= SDLK_F12) return K_F1 + (code - SDLK_F1);
  if (code >= SDLK_KP_1 && code <= SDLK_KP_9) return K_KP_0 + 1 + (code - SDLK_KP_1);
  switch (code) {
    case SDLK_UP: return K_UPARROW;
    case SDLK_DOWN: return K_DOWNARROW;
    case SDLK_LEFT: return K_LEFTARROW;
    case SDLK_RIGHT: return K_RIGHTARROW;
    case SDLK_PAGEUP: return K_PGUP;
    case SDLK_PAGEDOWN: return K_PGDN;
    case SDLK_HOME: return K_HOME;
    case SDLK_END: return K_END;
    case SDLK_KP_0: return K_KP_0;
    case SDLK_KP_PERIOD: return K_KP_PERIOD;
    case SDLK_KP_DIVIDE: return K_KP_DIVIDE;
    case SDLK_KP_MULTIPLY: return K_KP_MULTIPLY;
    case SDLK_KP_MINUS: return K_KP_MINUS;
    case SDLK_KP_PLUS: return K_KP_PLUS;
    case SDLK_KP_ENTER: return K_KP_ENTER;
    case SDLK_KP_EQUALS: return K_KP_EQUALS;
    case SDLK_CAPSLOCK: return K_CAPSLOCK;
    case SDLK_LALT: return K_LALT;
    case SDLK_RALT: return K_RALT;
    default:
      // Character keys are their ASCII character. Any other key (the
      // modifiers, keys of a scan code, letters outside ASCII) has no key
      // number: cut to a byte it would act as a letter or a named key.
      return code >= 0 && code < 128 ? code : 0;
  }
}

struct key_name_t {
  const char *name;
  int key;
};

// The first row of a number gives its written name. Home and End have none.
static const key_name_t key_names[] = {
    {"TAB", 9},          {"ENTER", 13},       {"ESCAPE", 27},       {"ESC", 27},         {"SPACE", 32},
    {"F1", 128},         {"F2", 129},         {"F3", 130},          {"F4", 131},         {"F5", 132},
    {"F6", 133},         {"F7", 134},         {"F8", 135},          {"F9", 136},         {"F10", 137},
    {"F11", 138},        {"F12", 139},        {"UPARROW", 140},     {"DOWNARROW", 141},  {"LEFTARROW", 142},
    {"RIGHTARROW", 143}, {"UP", 140},         {"DOWN", 141},        {"LEFT", 142},       {"RIGHT", 143},
    {"PAGEUP", 144},     {"PAGEDOWN", 145},   {"PGUP", 144},        {"PGDN", 145},       {"LALT", 148},
    {"RALT", 149},       {"MOUSE1", 200},     {"MOUSE2", 201},      {"MOUSE3", 202},     {"MWHEELUP", 203},
    {"MWHEELDOWN", 204}, {"JOYA", 205},       {"JOYB", 206},        {"JOYX", 207},       {"JOYY", 208},
    {"JOYLB", 209},      {"JOYRB", 210},      {"JOYSTART", 211},    {"JOYBACK", 212},    {"JOYLSTICK", 213},
    {"JOYRSTICK", 214},  {"JOYDPUP", 215},    {"JOYDPDOWN", 216},   {"JOYDPLEFT", 217},  {"JOYDPRIGHT", 218},
    {"JOYLT", 219},      {"JOYRT", 220},      {"JOY1", 221},        {"JOY2", 222},       {"JOY3", 223},
    {"JOY4", 224},       {"AUX1", 221},       {"AUX2", 222},        {"AUX3", 223},       {"AUX4", 224},
    {"AUX5", 225},       {"AUX6", 226},       {"AUX7", 227},        {"AUX8", 228},       {"AUX9", 229},
    {"AUX10", 230},      {"AUX11", 231},      {"AUX12", 232},       {"AUX13", 233},      {"AUX14", 234},
    {"AUX15", 235},      {"AUX16", 236},      {"AUX17", 237},       {"AUX18", 238},      {"AUX19", 239},
    {"AUX20", 240},      {"AUX21", 241},      {"AUX22", 242},       {"AUX23", 243},      {"AUX24", 244},
    {"AUX25", 245},      {"AUX26", 246},      {"AUX27", 247},       {"AUX28", 248},      {"AUX29", 249},
    {"AUX30", 250},      {"AUX31", 251},      {"AUX32", 252},      {"KP_0", 150},       {"KP_1", 151},
    {"KP_2", 152},       {"KP_3", 153},       {"KP_4", 154},        {"KP_5", 155},       {"KP_6", 156},
    {"KP_7", 157},       {"KP_8", 158},       {"KP_9", 159},        {"KP_PERIOD", 160},  {"KP_DIVIDE", 161},
    {"KP_MULTIPLY", 162}, {"KP_MINUS", 163},  {"KP_PLUS", 164},     {"KP_ENTER", 165},   {"KP_EQUALS", 166},
    {"CAPSLOCK", 167},
};

struct key_mod_name_t {
  const char *name;
  int bit;
  int rank;  // modifiers stand in this order in a name
};

static const key_mod_name_t key_mod_names[] = {
    {"CTRL", KEY_MOD_CTRL, 0},
    {"CONTROL", KEY_MOD_CTRL, 0},
    {"ALT", KEY_MOD_ALT, 1},
    {"SHIFT", KEY_MOD_SHIFT, 2},
};

static int key_from_part(const char *part, size_t length) {
  if (length == 1) return tolower(static_cast<unsigned char>(part[0]));
  for (const key_name_t &row : key_names)
    if (strlen(row.name) == length && strncasecmp(row.name, part, length) == 0) return row.key;
  return 0;
}

bool Key_ParseName(const char *text, int *key, int *mods) {
  if (!text || !*text || strlen(text) >= KEY_NAME_SIZE) return false;
  int found_key = 0, found_mods = 0, last_rank = -1;
  for (const char *part = text;;) {
    const char *end = strchr(part, '+');
    size_t length = end ? static_cast<size_t>(end - part) : strlen(part);
    if (length == 0) return false;
    const key_mod_name_t *modifier = nullptr;
    for (const key_mod_name_t &row : key_mod_names)
      if (strlen(row.name) == length && strncasecmp(row.name, part, length) == 0) modifier = &row;
    if (modifier) {
      if (modifier->rank <= last_rank) return false;
      last_rank = modifier->rank;
      found_mods |= modifier->bit;
    } else {
      if (found_key) return false;
      found_key = key_from_part(part, length);
      if (!found_key) return false;
    }
    if (!end) break;
    part = end + 1;
  }
  if (!found_key) return false;
  *key = found_key;
  *mods = found_mods;
  return true;
}

const char *Key_FormatName(int key, int mods) {
  static char text[KEY_NAME_SIZE];
  char single[2] = {0, 0};
  const char *name = nullptr;
  for (const key_name_t &row : key_names)
    if (row.key == key) {
      name = row.name;
      break;
    }
  if (!name && key >= 33 && key <= 126) {
    single[0] = static_cast<char>(key);
    name = single;
  }
  snprintf(text, sizeof(text), "%s%s%s%s", (mods & KEY_MOD_CTRL) ? "CTRL+" : "", (mods & KEY_MOD_ALT) ? "ALT+" : "",
           (mods & KEY_MOD_SHIFT) ? "SHIFT+" : "", name ? name : "<UNKNOWN>");
  return text;
}
