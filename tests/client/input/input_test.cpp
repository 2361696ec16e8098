#include "tests/client/input/input_test.h"

#include <cstring>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "tests/client/cl_test_client.h"

namespace gvn_test {

std::vector<std::string> probe_lines;

static void record_probe() {
  std::string line = Cmd_Argv(0);
  for (int i = 1; i < Cmd_Argc(); i++) line += std::string(" ") + Cmd_Argv(i);
  if (line[0] == '+' || line[0] == '-')
    line += " @" + std::to_string(static_cast<int>(mouse.x)) + "," + std::to_string(static_cast<int>(mouse.y));
  probe_lines.push_back(line);
}

void InputTest::SetUp() {
  StartClient();
  static bool registered = false;
  if (!registered) {
    registered = true;
    Key_Init();
    Cmd_AddCommand("+probe", record_probe);
    Cmd_AddCommand("-probe", record_probe);
    Cmd_AddCommand("probe", record_probe);
  }
  saved_re_ = re;
  Cmd_ExecuteString("unbindall");
  Key_ClearDownState();
  memset(mouse_button_keys, 0, sizeof(mouse_button_keys));
  CON_Clear();
  CL_TouchReset();
  probe_lines.clear();
  SDL_SetModState(KMOD_NONE);
  cls.state = CLS_ACTIVE;
  cls.key_dest = key_game;
  input.focused = 1;
  CL_ResetInput();
  mouse = mouse_state_t{};
  SZ_Clear(CL_Message());
}

void InputTest::TearDown() {
  re = saved_re_;
  SDL_SetModState(KMOD_NONE);
  CL_ResetInput();
  SZ_Clear(CL_Message());
  cls.state = CLS_DISCONNECTED;
  cls.key_dest = key_menu;
  Cbuf_Execute();
}

std::vector<std::string> InputTest::Sent() {
  sizebuf_t *message = CL_Message();
  std::vector<std::string> commands = UserCommands(message->data, message->cursize);
  SZ_Clear(message);
  return commands;
}

std::vector<input_event_t> InputTest::SentInputs() {
  sizebuf_t *message = CL_Message();
  std::vector<input_event_t> inputs = InputRecords(message->data, message->cursize);
  SZ_Clear(message);
  return inputs;
}

std::vector<std::string> InputTest::Probed() {
  std::vector<std::string> lines;
  lines.swap(probe_lines);
  return lines;
}

SDL_Event KeyEvent(bool down, SDL_Keycode code, uint32_t time, bool repeat) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.timestamp = time;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.sym = code;
  // As SDL fills it: the modifiers held after this key's own change.
  event.key.keysym.mod = static_cast<uint16_t>(SDL_GetModState());
  return event;
}

SDL_Event TextEvent(const char *text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  snprintf(event.text.text, sizeof(event.text.text), "%s", text);
  return event;
}

SDL_Event ButtonEvent(bool down, int button, int x, int y, uint32_t time) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.timestamp = time;
  event.button.button = static_cast<uint8_t>(button);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  return event;
}

SDL_Event MotionEvent(int x, int y, int xrel, int yrel) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.xrel = xrel;
  event.motion.yrel = yrel;
  return event;
}

SDL_Event WheelEvent(int y, uint32_t time) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.timestamp = time;
  event.wheel.y = y;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return event;
}

SDL_Event FingerEvent(uint32_t type, int64_t finger, float x, float y, uint32_t time, int64_t device) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.timestamp = time;
  event.tfinger.touchId = device;
  event.tfinger.fingerId = finger;
  event.tfinger.x = x;
  event.tfinger.y = y;
  return event;
}

void Feed(SDL_Event event) { CL_InputEvent(&event); }

void Tap(SDL_Keycode code, uint32_t time) {
  Feed(KeyEvent(true, code, time));
  Feed(KeyEvent(false, code, time));
}

void TypeText(const char *text) {
  for (const char *p = text; *p; p++) {
    char one[2] = {*p, 0};
    Feed(TextEvent(one));
  }
}

}  // namespace gvn_test
