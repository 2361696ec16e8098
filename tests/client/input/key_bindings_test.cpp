// Key names, the SDL key map, Key_Event's planes and "+"/"-" pairs, the
// bind commands and the "bind" lines of the configuration file read back
// through the command buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "support/test_support.h"
#include "tests/client/input/input_test.h"

namespace {

using gvn_test::InputTest;

struct NameCase {
  const char *text;
  bool valid;
  int key, mods;
};

TEST(KeyNames, ParseTable) {
  const NameCase cases[] = {
      {"ctrl+shift+a", true, 'a', KEY_MOD_CTRL | KEY_MOD_SHIFT},
      {"CONTROL+ALT+SHIFT+F1", true, K_F1, 7},
      {"alt+ESC", true, K_ESCAPE, KEY_MOD_ALT},
      {"A", true, 'a', 0},
      {";", true, ';', 0},
      {"\"", true, '"', 0},
      {"mouse1", true, MOUSE1, 0},
      {"JOYRT", true, 220, 0},
      {"AUX32", true, 252, 0},
      {"JOY1", true, 221, 0},
      {"a+ctrl", true, 'a', KEY_MOD_CTRL},
      {"shift+ctrl+a", false, 0, 0},
      {"ctrl+ctrl+a", false, 0, 0},
      {"ctrl+control+a", false, 0, 0},
      {"a+b", false, 0, 0},
      {"ctrl+", false, 0, 0},
      {"+", false, 0, 0},
      {"nosuchkey", false, 0, 0},
      {"ctrl", false, 0, 0},
      {"", false, 0, 0},
      {"F123456789012345678901234567890123456789012345678901234567890123", false, 0, 0},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.text);
    int key = -1, mods = -1;
    EXPECT_EQ(Key_ParseName(c.text, &key, &mods), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(mods, c.mods);
  }
}

TEST(KeyNames, FormatTable) {
  struct FormatCase {
    int key, mods;
    const char *name;
  } cases[] = {
      {'a', 3, "CTRL+SHIFT+a"}, {'a', 7, "CTRL+ALT+SHIFT+a"}, {27, 0, "ESCAPE"},   {140, 0, "UPARROW"},
      {146, 0, "<UNKNOWN>"},    {147, 0, "<UNKNOWN>"},        {221, 0, "JOY1"},    {225, 0, "AUX5"},
      {';', 0, ";"},            {8, 0, "<UNKNOWN>"},          {200, 1, "SHIFT+MOUSE1"},
  };
  for (const FormatCase &c : cases) EXPECT_STREQ(Key_FormatName(c.key, c.mods), c.name) << c.key;
}

TEST(KeyNames, SdlKeyMap) {
  struct MapCase {
    SDL_Keycode code;
    int key;
  } cases[] = {
      {SDLK_F1, 128},      {SDLK_F12, 139},    {SDLK_UP, 140},       {SDLK_DOWN, 141},   {SDLK_LEFT, 142},
      {SDLK_RIGHT, 143},   {SDLK_PAGEUP, 144}, {SDLK_PAGEDOWN, 145}, {SDLK_HOME, 146},   {SDLK_END, 147},
      {SDLK_LALT, 148},    {SDLK_RALT, 149},   {SDLK_a, 'a'},        {SDLK_SEMICOLON, ';'}, {SDLK_RETURN, 13},
      {SDLK_ESCAPE, 27},   {SDLK_DELETE, 127}, {SDLK_KP_0, 150},     {SDLK_KP_1, 151},   {SDLK_KP_9, 159},
      {SDLK_KP_PERIOD, 160}, {SDLK_KP_DIVIDE, 161}, {SDLK_KP_MULTIPLY, 162}, {SDLK_KP_MINUS, 163},
      {SDLK_KP_PLUS, 164}, {SDLK_KP_ENTER, 165}, {SDLK_KP_EQUALS, 166}, {SDLK_CAPSLOCK, 167},
      // Keys without a key number of their own.
      {SDLK_LCTRL, 0},     {SDLK_LSHIFT, 0},   {SDLK_RCTRL, 0},      {SDLK_NUMLOCKCLEAR, 0}, {SDLK_INSERT, 0},
      {SDLK_PRINTSCREEN, 0}, {SDLK_LGUI, 0},   {0xe9, 0},            {0x20ac, 0},
  };
  for (const MapCase &c : cases) EXPECT_EQ(Key_FromSDL(c.code), c.key) << c.code;
}

// No SDL key may act as a character or as another named key: the keys of a
// scan code (the keypad, the modifiers, the lock keys, ...) are either among
// the named ones or have no number at all.
TEST(KeyNames, NoScancodeKeyLandsOnAnotherKey) {
  const SDL_Keycode named[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9,
                               SDLK_F10, SDLK_F11, SDLK_F12, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_PAGEUP,
                               SDLK_PAGEDOWN, SDLK_HOME, SDLK_END, SDLK_LALT, SDLK_RALT, SDLK_KP_0, SDLK_KP_1,
                               SDLK_KP_2, SDLK_KP_3, SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9,
                               SDLK_KP_PERIOD, SDLK_KP_DIVIDE, SDLK_KP_MULTIPLY, SDLK_KP_MINUS, SDLK_KP_PLUS,
                               SDLK_KP_ENTER, SDLK_KP_EQUALS, SDLK_CAPSLOCK};
  std::set<int> seen;
  for (SDL_Keycode code : named) {
    int key = Key_FromSDL(code);
    EXPECT_TRUE(key >= 128) << code;
    EXPECT_TRUE(seen.insert(key).second) << "two SDL keys share key " << key;
  }
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; scancode++) {
    SDL_Keycode code = SDL_SCANCODE_TO_KEYCODE(scancode);
    if (std::find(std::begin(named), std::end(named), code) != std::end(named)) continue;
    EXPECT_EQ(Key_FromSDL(code), 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  }
}

TEST(KeyNames, KeypadAndCapsLockNamesReadBack) {
  const char *names[] = {"KP_0",  "KP_5",     "KP_9",  "KP_PERIOD", "KP_DIVIDE", "KP_MULTIPLY",
                         "KP_MINUS", "KP_PLUS", "KP_ENTER", "KP_EQUALS", "CAPSLOCK"};
  for (const char *name : names) {
    int key = 0, mods = 0;
    ASSERT_TRUE(Key_ParseName(name, &key, &mods)) << name;
    EXPECT_STREQ(Key_FormatName(key, 0), name);
    EXPECT_STREQ(Key_FormatName(key, KEY_MOD_CTRL), (std::string("CTRL+") + name).c_str());
  }
}

class Bindings : public InputTest {};

TEST_F(Bindings, BindCommandsAndTheirMessages) {
  struct CommandCase {
    const char *line;
    const char *err;
  } cases[] = {
      {"bind", "bind <key> [command] : attach a command to a key\n"},
      {"bind shift+ctrl+a probe", "\"shift+ctrl+a\" isn't a valid key\n"},
      {"bind a+b probe", "\"a+b\" isn't a valid key\n"},
      {"bind ctrl+ probe", "\"ctrl+\" isn't a valid key\n"},
      {"bind nosuchkey probe", "\"nosuchkey\" isn't a valid key\n"},
      {"bind ctrl+shift+a probe one two", ""},
      {"bind CTRL+SHIFT+A", "\"CTRL+SHIFT+A\" = \"probe one two\"\n"},
      {"bind A say \"hi there\"", ""},
      {"bindlist", "a \"say hi there\"\nCTRL+SHIFT+a \"probe one two\"\n"},
      {"unbind", "unbind <key> : remove commands from a key\n"},
      {"unbind a b", "unbind <key> : remove commands from a key\n"},
      {"unbind nosuchkey", "\"nosuchkey\" isn't a valid key\n"},
      {"unbind a", ""},
      {"bindlist", "CTRL+SHIFT+a \"probe one two\"\n"},
      {"unbindall", ""},
      {"bindlist", ""},
  };
  for (const CommandCase &c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(c.line);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
}

// What the binding commands and cvarlist print reaches the console the
// player typed them into, not only the terminal.
TEST_F(Bindings, TheirOutputReachesTheConsole) {
  struct OutputCase {
    const char *line;
    const char *row;  // the console's last row afterwards
  } cases[] = {
      {"bind", "bind <key> [command] : attach a command to a key"},
      {"bind nosuchkey x", "\"nosuchkey\" isn't a valid key"},
      {"bind KP_5 \"say five\"", nullptr},
      {"bind KP_5", "\"KP_5\" = \"say five\""},
      {"bindlist", "KP_5 \"say five\""},
      {"unbind", "unbind <key> : remove commands from a key"},
  };
  for (const OutputCase &c : cases) {
    SCOPED_TRACE(c.line);
    uint32_t before = CON_LineCount();
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(c.line);
    testing::internal::GetCapturedStderr();
    if (!c.row) continue;
    ASSERT_GT(CON_LineCount(), before);
    EXPECT_STREQ(CON_Line(CON_LineCount() - 1), c.row);
  }
  Cvar_Get("gvn_listed", "shown", 0);
  uint32_t before = CON_LineCount();
  testing::internal::CaptureStdout();
  Cmd_ExecuteString("cvarlist");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("gvn_listed \"shown\""), std::string::npos) << "the terminal still gets it";
  bool found = false;
  for (uint32_t n = before; n < CON_LineCount(); n++) found = found || strstr(CON_Line(n), "gvn_listed \"shown\"");
  EXPECT_TRUE(found);
  EXPECT_NE(strstr(CON_Line(CON_LineCount() - 1), " cvars"), nullptr);
}

TEST_F(Bindings, ABindingKeepsAt79CharactersAndNoLineBreak) {
  Key_SetBinding('x', 0, std::string(100, 'y').c_str());
  EXPECT_EQ(std::string(Key_GetBinding('x', 0)), std::string(79, 'y'));
  Key_SetBinding('x', 0, "say one\nquit\r");
  EXPECT_STREQ(Key_GetBinding('x', 0), "say one quit ");
  Key_SetBinding('x', 0, nullptr);
  EXPECT_STREQ(Key_GetBinding('x', 0), "");
}

TEST_F(Bindings, PlusCommandsReleaseThePlaneOfTheirPress) {
  Cmd_ExecuteString("bind MOUSE1 +probe");
  Key_Event(MOUSE1, KEY_MOD_SHIFT, true, 1000);  // MOUSE1 under Shift falls back to plane 0
  Key_Event(MOUSE1, 0, false, 1040);
  Cbuf_Execute();
  EXPECT_EQ(Probed(), (std::vector<std::string>{"+probe 200 1000 @0,0", "-probe 200 1040 @0,0"}));

  // The press under Ctrl ran plane 2; the release without Ctrl still ends it.
  Cmd_ExecuteString("bind ctrl+w +probe");
  Cmd_ExecuteString("bind w probe plain");
  Key_Event('w', KEY_MOD_CTRL, true, 5);
  Key_Event('w', 0, false, 6);
  Key_Event('w', 0, true, 7);
  Key_Event('w', 0, false, 8);
  Cbuf_Execute();
  EXPECT_EQ(Probed(), (std::vector<std::string>{"+probe 119 5 @0,0", "-probe 119 6 @0,0", "probe plain"}));

  // No fallback for other keys: an unbound plane does nothing.
  Key_Event('w', KEY_MOD_ALT, true, 9);
  Key_Event('w', KEY_MOD_ALT, false, 10);
  Cbuf_Execute();
  EXPECT_TRUE(Probed().empty());
}

// Every binding written reads back as the same binding, and nothing in a
// binding runs as a command of its own when the file is executed.
TEST_F(Bindings, TheConfigurationFileReadsBackTheSameBindings) {
  gvn_test::TempDir dir;
  std::string path = dir / "bindings.cfg";
  struct Written {
    const char *name;
    const char *binding;
  } written[] = {
      {";", "probe semicolon"},
      {"\"", "probe quote"},
      {"\\", "probe backslash"},
      {"/", "probe slash"},
      {"ctrl+;", "probe ctrl semicolon"},
      {"x", "x\"y; probe injected"},
      {"y", "say \"quoted\" text\\"},
      {"z", "probe a\\\"b // not a comment"},
      {"MOUSE2", "+probe"},
      {"ctrl+alt+shift+F12", "probe all"},
      {"KP_0", "probe keypad zero"},
      {"shift+KP_ENTER", "+probe"},
      {"CAPSLOCK", "probe caps"},
  };
  for (const Written &w : written) {
    int key, mods;
    ASSERT_TRUE(Key_ParseName(w.name, &key, &mods)) << w.name;
    Key_SetBinding(key, mods, w.binding);
  }
  // A key that no name reads back as is not written at all.
  Key_SetBinding('A', 0, "probe capital");
  Key_SetBinding(K_HOME, 0, "probe home");

  char before[KEY_PLANES][KEY_COUNT][KEY_BINDING_SIZE];
  for (int plane = 0; plane < KEY_PLANES; plane++)
    for (int key = 0; key < KEY_COUNT; key++) snprintf(before[plane][key], KEY_BINDING_SIZE, "%s", Key_GetBinding(key, plane));
  before[0]['A'][0] = before[0][K_HOME][0] = 0;

  FILE *file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  Key_WriteBindings(file);
  fclose(file);
  Cmd_ExecuteString("unbindall");
  ASSERT_TRUE(Cvar_LoadConfig(path.c_str()));
  testing::internal::CaptureStderr();
  Cbuf_Execute();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Probed().empty()) << "nothing but bind ran";
  EXPECT_EQ(err.find("isn't a valid key"), std::string::npos) << err;
  for (int plane = 0; plane < KEY_PLANES; plane++)
    for (int key = 0; key < KEY_COUNT; key++)
      EXPECT_STREQ(Key_GetBinding(key, plane), before[plane][key]) << Key_FormatName(key, plane);

  std::string text;
  ASSERT_TRUE(gvn_test::ReadFile(path, &text));
  EXPECT_NE(text.find("bind \";\" \"probe semicolon\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind \"\\\"\" \"probe quote\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind x \"x\\\"y; probe injected\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind CTRL+ALT+SHIFT+F12 \"probe all\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind KP_0 \"probe keypad zero\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind SHIFT+KP_ENTER \"+probe\"\n"), std::string::npos) << text;
}

TEST_F(Bindings, WriteconfigPutsTheBindLinesBeforeTheCvars) {
  gvn_test::TempDir dir;
  std::string path = dir / "config.cfg";
  Cmd_ExecuteString("bind ctrl+shift+a \"say hi\"");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Cvar_WriteConfig(path.c_str()));
  testing::internal::GetCapturedStderr();
  std::string text;
  ASSERT_TRUE(gvn_test::ReadFile(path, &text));
  size_t bind = text.find("bind CTRL+SHIFT+a \"say hi\"\n");
  ASSERT_NE(bind, std::string::npos) << text;
  EXPECT_LT(bind, text.find("seta "));
  Key_WriteBindings(nullptr);  // nothing to write to: nothing happens
}

}  // namespace
