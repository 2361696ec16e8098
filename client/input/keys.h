// Key numbers, their names, and the bindings that attach console commands
// to a key under one of eight modifier combinations.
#pragma once

#include <cstdint>
#include <cstdio>

// Key numbers: printable ASCII as itself, the rest as below.
enum : int {
  K_BACKSPACE = 8,
  K_TAB = 9,
  K_ENTER = 13,
  K_ESCAPE = 27,
  K_SPACE = 32,
  K_BACKQUOTE = 96,
  K_DEL = 127,
  K_F1 = 128,  // to F12 at 139
  K_UPARROW = 140,
  K_DOWNARROW = 141,
  K_LEFTARROW = 142,
  K_RIGHTARROW = 143,
  K_PGUP = 144,
  K_PGDN = 145,
  K_HOME = 146,
  K_END = 147,
  K_LALT = 148,
  K_RALT = 149,
  K_KP_0 = 150,  // to KP_9 at 159
  K_KP_PERIOD = 160,
  K_KP_DIVIDE = 161,
  K_KP_MULTIPLY = 162,
  K_KP_MINUS = 163,
  K_KP_PLUS = 164,
  K_KP_ENTER = 165,
  K_KP_EQUALS = 166,
  K_CAPSLOCK = 167,
  MOUSE1 = 200,
  MOUSE2 = 201,
  MOUSE3 = 202,
  MWHEELUP = 203,
  MWHEELDOWN = 204,
  K_JOY_FIRST = 205,  // the controller keys, JOYA .. JOYRT
  K_AUX1 = 221,       // the auxiliary joystick keys, to 252
};

// Modifier sets: a binding plane is one of the eight combinations.
enum : int { KEY_MOD_SHIFT = 1, KEY_MOD_CTRL = 2, KEY_MOD_ALT = 4 };

constexpr int KEY_PLANES = 8;
constexpr int KEY_COUNT = 256;
constexpr int KEY_BINDING_SIZE = 80;  // 79 characters and a NUL
constexpr int KEY_NAME_SIZE = 64;

// The key number of an SDL key code; 0 for a key that has none.
int Key_FromSDL(int32_t keycode);

bool Key_ParseName(const char *text, int *key, int *mods);
// The name of a key under a modifier set; the text stays valid until the
// next call.
const char *Key_FormatName(int key, int mods);

void Key_Event(int key, int mods, bool down, uint32_t time);
// Whether the key went down through the bindings and has not come up yet.
bool Key_IsDown(int key);
const char *Key_GetBinding(int key, int mods);
void Key_SetBinding(int key, int mods, const char *text);
void Key_WriteBindings(FILE *file);
void Key_Init();
// Forgets which keys went down through the bindings (tests).
void Key_ClearDownState();
