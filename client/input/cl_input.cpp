// The SDL event pump: every event goes first to the controller, then to the
// key bindings, then to the client windows and the layouts, or to the menu
// module while it owns the input. When the queue is empty the held
// movement buttons go to the server and the camera scrolls.
#include <SDL.h>

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "common/api/shared.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

mouse_state_t mouse;
input_state_t input = {0, 0, 0, 0, 0, 1, {0, 0}, {0, 0}, 0, 0, {}};
uint8_t mouse_button_keys[8];
uint8_t gamepad_unready_reset;

// Yaw of a camera that looks north (0 looks east).
constexpr float CAMERA_YAW_NORTH = 90.0f;

bool CL_PointerPosition(float out[2]) {
  out[0] = mouse.x;
  out[1] = mouse.y;
  return true;
}

static int modifier_bits(unsigned mod) {
  return ((mod & KMOD_SHIFT) ? KEY_MOD_SHIFT : 0) | ((mod & KMOD_CTRL) ? KEY_MOD_CTRL : 0) |
         ((mod & KMOD_ALT) ? KEY_MOD_ALT : 0);
}

// While a key event is dispatched, the modifiers it came with. SDL's own
// state has by then moved on to the last event queued: a chord typed
// quickly would otherwise reach its key without its modifiers.
static int key_event_mods = -1;

int CL_ModifierSet() { return key_event_mods >= 0 ? key_event_mods : modifier_bits(SDL_GetModState()); }

// The Alt keys do not carry their own modifier.
static int key_modifiers(int key) {
  int mods = CL_ModifierSet();
  if (key == K_LALT || key == K_RALT) mods &= ~KEY_MOD_ALT;
  return mods;
}

bool CL_MenuHasInput() {
  return cls.state != CLS_ACTIVE && cl.playerstate.client_ui_state != 1 && cls.key_dest == key_menu &&
         cl_menu_life == MENU_LIFE_RUNNING;
}

bool CL_MouseCaptured() { return camera_drag.active || input.looking; }

bool CL_MouseOverGameplayUI() {
  return SCR_LayoutHitTest(mouse.x, mouse.y) || CL_WindowMouseOver(mouse.x, mouse.y);
}

void CL_CancelBoxSelection() { cl.dragging = 0; }

void CL_SendButtons(uint32_t buttons, uint32_t msec) {
  input_event_t event{};
  event.kind = INPUT_BUTTONS;
  event.buttons.flags = buttons;
  event.buttons.msec = msec;
  sizebuf_t *message = CL_Message();
  MSG_WriteByte(message, clc_input);
  MSG_WriteInput(message, &event);
}

static void run_key(int key, int mods, bool down, uint32_t time) {
  Key_Event(key, mods, down, time);
  Cbuf_Execute();
}

// The text that the console key types follows its press: it belongs to
// neither the console nor whoever has the keyboard once the console is
// closed (a window's field, the menu).
static bool toggle_text_pending;

static void key_press(const SDL_KeyboardEvent &event) {
  key_event_mods = modifier_bits(event.keysym.mod);
  SDL_Keycode code = event.keysym.sym;
  int key = Key_FromSDL(code);
  int mods = key_modifiers(key);
  if (cls.key_dest == key_message) {
    if (cls.state != CLS_ACTIVE)
      CL_ChatClose(false);
    else if (code == SDLK_BACKSPACE)
      CL_ChatBackspace();
    else if (code == SDLK_RETURN || code == SDLK_KP_ENTER)
      CL_ChatClose(true);
    else if (code == SDLK_ESCAPE)
      CL_ChatClose(false);
    return;
  }
  // A held toggle key would open and close the console with every repeat.
  if (code == SDLK_BACKQUOTE) {
    if (!event.repeat) CON_ToggleConsole();
    toggle_text_pending = true;
    return;
  }
  switch (cls.key_dest) {
    case key_console: CON_KeyEvent(code, true); return;
    case key_game:
      if (event.repeat) {
        if (CL_WindowTextInputActive()) CL_WindowEditRepeat(key, mods);
        return;
      }
      if (CL_MinimapKeyEvent(code, false)) return;
      run_key(key, mods, true, event.timestamp);
      return;
    case key_menu: run_key(key, mods, true, event.timestamp); return;
    default: return;
  }
}

static void key_release(const SDL_KeyboardEvent &event) {
  key_event_mods = modifier_bits(event.keysym.mod);
  SDL_Keycode code = event.keysym.sym;
  int key = Key_FromSDL(code);
  if ((code == SDLK_LSHIFT || code == SDLK_RSHIFT) && cls.state == CLS_ACTIVE && !(event.keysym.mod & KMOD_SHIFT)) {
    const char *release = CL_GameOrderQueueReleaseCommand();
    if (release && *release) CL_WriteUserCommand(release);
  }
  if (cls.key_dest == key_console) {
    CON_KeyEvent(code, false);
    // A key held down in the game before the console opened still lets go.
    if (Key_IsDown(key)) run_key(key, key_modifiers(key), false, event.timestamp);
  } else if (code == SDLK_BACKQUOTE)
    CON_KeyEvent(SDLK_BACKQUOTE, false);
  else
    run_key(key, key_modifiers(key), false, event.timestamp);
}

static void text_input(const char *text) {
  switch (cls.key_dest) {
    case key_message: CL_ChatAppend(text); break;
    case key_console: CON_TextInput(text); break;
    case key_menu:
      if (CL_MenuHasInput() && menu.TextInput) menu.TextInput(text);
      break;
    case key_game:
      if (cls.state == CLS_ACTIVE) CL_WindowTextInput(text);
      break;
    default: break;
  }
}

// The camera's angles {pitch, roll, yaw} as the view shows them: a server
// that leaves them all zero gets the default camera, looking north.
static void camera_angles(float out[3]) {
  memcpy(out, cl.current_view.angles, 3 * sizeof(float));
  if (out[0] || out[1] || out[2]) return;
  cl_default_camera_t camera;
  CL_GameDefaultCamera(&camera);
  out[0] = camera.pitch - 360.0f;
  out[2] = CAMERA_YAW_NORTH;
}

static void mouse_look(float dx, float dy) {
  float speed = Cvar_Value("cl_mouse_speed", 0.18f);
  float low = Cvar_Value("cl_camera_min_pitch", -85.0f), high = Cvar_Value("cl_camera_max_pitch", 85.0f);
  float angles[3];
  camera_angles(angles);
  float pitch = std::remainder(angles[0], 360.0f) + dy * speed;
  if (pitch < low) pitch = low;
  if (pitch > high) pitch = high;
  angles[0] = pitch;
  angles[2] = std::remainder(angles[2] - dx * speed, 360.0f);
  input.look_motion[0] += dx;
  input.look_motion[1] += dy;
  CL_SendView(angles, cl.current_view.distance);
}

static void world_motion(float x, float y) {
  if (!CL_GameplayInputReady()) {
    camera_drag = cl_camera_drag_t{};
    CL_EndMinimapDrag();
    CL_CancelBoxSelection();
    cl.hovered_entity = 0;
    return;
  }
  if (camera_drag.active) pan_motion = {1, {x, y}};
  CL_UpdateMinimapDrag(x, y);
  if (cl.dragging && CL_SelectionLimit() > 1) {
    cl.drag_rect.w = x - cl.drag_rect.x;
    cl.drag_rect.h = y - cl.drag_rect.y;
    SCR_LayoutClampSelectionRect(&cl.drag_rect);
  }
}

static void pointer_motion(const SDL_MouseMotionEvent &event) {
  int mods = CL_ModifierSet();
  mouse.x = static_cast<float>(event.x);
  mouse.y = static_cast<float>(event.y);
  if (cls.state == CLS_ACTIVE) {
    if (CL_WindowMouseEventWithMods(0, event.x, event.y, 0, mods)) return;
    layout_pointer_event_t record{LAYOUT_POINTER_MOTION, event.x, event.y, 0, 0};
    SCR_LayoutMouseEvent(&record);
    if (!touch_pan.gesture) {
      if (input.looking && CL_GameplayInputReady())
        mouse_look(static_cast<float>(event.xrel), static_cast<float>(event.yrel));
      world_motion(mouse.x, mouse.y);
    }
    input.hover = {1, mouse.x, mouse.y, {}};
  } else if (CL_MenuHasInput() && menu.MouseEvent) {
    menu.MouseEvent(MENU_MOUSE_MOVE, event.x, event.y, 0, mods);
  }
}

// Windows first, then the layouts; the menu module while it has the input.
static void pointer_to_consumers(int kind, int x, int y, int value, int mods) {
  if (cls.state == CLS_ACTIVE) {
    // A held "+" command of the layouts ends on every left release,
    // whatever takes it.
    if (kind == LAYOUT_POINTER_RELEASE && value == SDL_BUTTON_LEFT) SCR_LayoutReleaseHeldCommand();
    if (CL_WindowMouseEventWithMods(kind, x, y, value, mods)) return;
    layout_pointer_event_t record{kind, x, y, value,
                                  static_cast<uint8_t>(kind == LAYOUT_POINTER_WHEEL ? 0 : (mods & KEY_MOD_SHIFT))};
    SCR_LayoutMouseEvent(&record);
  } else if (CL_MenuHasInput() && menu.MouseEvent) {
    menu.MouseEvent(kind, x, y, value, mods);
  }
}

static void button_event(const SDL_MouseButtonEvent &event, bool synthesized) {
  int b = event.button;
  bool down = event.type == SDL_MOUSEBUTTONDOWN;
  int mods = CL_ModifierSet();
  mouse.x = static_cast<float>(event.x);
  mouse.y = static_cast<float>(event.y);
  // The mask tells real buttons apart from the touch's emulated one.
  if (!synthesized && b >= 1 && b <= 31) {
    if (down) {
      touch_pan.mouse_buttons |= 1u << b;
      if (touch_pan.gesture) touch_pan.tap = 0;
    } else {
      touch_pan.mouse_buttons &= ~(1u << b);
    }
  }
  bool console = cls.key_dest == key_console;
  if (down) {
    int key = b == SDL_BUTTON_LEFT ? MOUSE1 : b == SDL_BUTTON_MIDDLE ? MOUSE3 : b == SDL_BUTTON_RIGHT ? MOUSE2 : 0;
    if (key && !console) {
      mouse_button_keys[b] = static_cast<uint8_t>(key);
      run_key(key, mods, true, event.timestamp);
    }
  } else if (b <= 7 && mouse_button_keys[b]) {
    // Pressed in the game: its release ends what the press began even when
    // the console opened meanwhile, or a held command would run on.
    int key = mouse_button_keys[b];
    mouse_button_keys[b] = 0;
    run_key(key, mods, false, event.timestamp);
  }
  pointer_to_consumers(down ? 1 : 2, event.x, event.y, b, mods);
}

static void wheel_event(const SDL_MouseWheelEvent &event) {
  int mods = CL_ModifierSet();
  int x = static_cast<int>(mouse.x), y = static_cast<int>(mouse.y);
  if (!touch_pan.pressed) {
    SDL_GetMouseState(&x, &y);
    mouse.x = static_cast<float>(x);
    mouse.y = static_cast<float>(y);
  }
  int amount_x = event.x, amount_y = event.y;
  if (event.direction == SDL_MOUSEWHEEL_FLIPPED) {
    amount_x = -amount_x;
    amount_y = -amount_y;
  }
  int value = static_cast<int>((static_cast<uint32_t>(amount_x) & 0xffff) | (static_cast<uint32_t>(amount_y) << 16));
  if (cls.state == CLS_ACTIVE) {
    if (CL_WindowMouseEventWithMods(3, x, y, value, mods)) return;
    layout_pointer_event_t record{LAYOUT_POINTER_WHEEL, x, y, value, 0};
    SCR_LayoutMouseEvent(&record);
    if (cls.key_dest == key_console) return;
    int key = amount_y > 0 ? MWHEELUP : MWHEELDOWN;
    for (int notch = amount_y > 0 ? amount_y : -amount_y; notch > 0; notch--) {
      run_key(key, mods, true, event.timestamp);
      run_key(key, mods, false, event.timestamp);
    }
  } else if (CL_MenuHasInput() && menu.MouseEvent) {
    menu.MouseEvent(MENU_MOUSE_WHEEL, x, y, value, mods);
  }
}

static bool is_mouse_event(uint32_t type) {
  return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP;
}

void CL_InputDispatch(SDL_Event *event, bool synthesized) {
  if (!synthesized && is_mouse_event(event->type)) {
    // SDL's own mouse events made from touches would click twice.
    uint32_t which = event->type == SDL_MOUSEMOTION ? event->motion.which : event->button.which;
    if (which == SDL_TOUCH_MOUSEID || touch_pan.pressed) return;
  }
  if (event->type == SDL_TEXTINPUT && toggle_text_pending) {
    toggle_text_pending = false;
    return;
  }
  if (event->type != SDL_TEXTEDITING) toggle_text_pending = false;
  switch (event->type) {
    case SDL_WINDOWEVENT: CL_WindowEvent(event); break;
    case SDL_KEYDOWN:
      key_press(event->key);
      key_event_mods = -1;
      break;
    case SDL_KEYUP:
      key_release(event->key);
      key_event_mods = -1;
      break;
    case SDL_TEXTINPUT: text_input(event->text.text); break;
    case SDL_MOUSEMOTION: pointer_motion(event->motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: button_event(event->button, synthesized); break;
    case SDL_MOUSEWHEEL: wheel_event(event->wheel); break;
    default: break;  // closing the window arrives as a window event
  }
}

static bool is_finger_event(uint32_t type) {
  return type == SDL_FINGERDOWN || type == SDL_FINGERUP || type == SDL_FINGERMOTION;
}

void CL_InputEvent(SDL_Event *event) {
  if (CL_GamepadEvent(event)) return;
  uint32_t type = event->type;
  // The controller's own left release: when it was cancelled, it lands
  // where nothing can be hit.
  if (type == SDL_MOUSEBUTTONUP && event->button.which == static_cast<uint32_t>(-2) &&
      event->button.button == SDL_BUTTON_LEFT && gamepad_a_release_pending) {
    if (gamepad_a_cancel_release) event->button.x = event->button.y = -1;
    gamepad_a_pointer_down = gamepad_a_release_pending = gamepad_a_cancel_release = 0;
  }
  if (type == SDL_MOUSEMOTION && CL_GamepadHoldsPointer()) return;
  if (cl.loading_wait) {
    bool press = (type == SDL_KEYDOWN && !event->key.repeat) || type == SDL_MOUSEBUTTONDOWN || type == SDL_FINGERDOWN;
    if (press)
      CL_ContinueLoading(event->common.timestamp);
    else if (type == SDL_WINDOWEVENT)
      CL_WindowEvent(event);
    return;
  }
  if (CL_MovieActive()) {
    if (type == SDL_WINDOWEVENT) {
      CL_WindowEvent(event);
    } else if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
      int key = Key_FromSDL(event->key.keysym.sym);
      key_event_mods = modifier_bits(event->key.keysym.mod);
      run_key(key, key_modifiers(key), type == SDL_KEYDOWN, event->key.timestamp);
      key_event_mods = -1;
    } else if (type == SDL_MOUSEMOTION) {
      mouse.x = static_cast<float>(event->motion.x);
      mouse.y = static_cast<float>(event->motion.y);
    }
    return;
  }
  if (is_finger_event(type)) {
    if (CL_TouchIsDirect(event->tfinger.touchId)) CL_TouchEvent(event);
    return;
  }
  CL_InputDispatch(event, false);
}

// The screen edge the pointer rests on, as a scroll direction.
void CL_MouseScroll(float out[2]) {
  float &out_x = out[0], &out_y = out[1];
  out_x = out_y = 0.0f;
  if (!CL_GameplayInputReady() || input.world_press || input.looking || camera_drag.active) return;
  if (!Cvar_Integer("cl_camera_edge_scroll", 0) || !re.DrawableSize) return;
  uint64_t size = re.DrawableSize();
  float width = static_cast<float>(size & 0xffffffffu), height = static_cast<float>(size >> 32);
  if (width <= 0.0f || height <= 0.0f) return;
  if (mouse.x < 0.0f || mouse.y < 0.0f || mouse.x >= width || mouse.y >= height) return;
  float near = Cvar_Value("cl_camera_edge_margin", 6.0f);
  if (near < 0.0f) near = 0.0f;
  float far = Cvar_Value("cl_camera_far_edge_margin", 2.0f);
  if (!(far < near)) far = near;
  if (mouse.x <= near) out_x = -1.0f;
  if (mouse.x >= width - 1.0f - far) out_x = 1.0f;
  if (mouse.y <= near) out_y = 1.0f;
  if (mouse.y >= height - 1.0f - far) out_y = -1.0f;
}

// Keys, the left stick and the screen edges move the camera.
static void camera_scroll(uint32_t now, bool ready) {
  static bool stepped;
  static uint32_t last_step;
  float dt = 0.0f;
  if (stepped && now > last_step) dt = std::fmin(static_cast<float>(now - last_step) / 1000.0f, 0.1f);
  stepped = true;
  last_step = now;
  if (!ready) {
    camera_drag = cl_camera_drag_t{};
    CL_CameraPrediction(false);
    CL_EndMinimapDrag();
    CL_CancelBoxSelection();
    cl.hovered_entity = 0;
    return;
  }
  if (input.looking || camera_drag.active) {
    CL_CameraPrediction(false);
    return;
  }
  if (dt <= 0.0f) return;
  float direction[3] = {static_cast<float>(cam_east) - static_cast<float>(cam_west),
                        static_cast<float>(cam_north) - static_cast<float>(cam_south), 0.0f};
  float stick_x, stick_y;
  if (CL_GamepadPanStick(&stick_x, &stick_y)) {
    direction[0] += stick_x;
    direction[1] += stick_y;
  }
  float edge[2];
  CL_MouseScroll(edge);
  direction[0] += edge[0];
  direction[1] += edge[1];
  bool moved = false;
  float step = Cvar_Value("cl_camera_scroll_speed", 0.0f) * dt;
  if ((direction[0] != 0.0f || direction[1] != 0.0f) && step != 0.0f && std::isfinite(step)) {
    // The keys are screen directions: turned with the camera from north up.
    static const float up[3] = {0.0f, 0.0f, 1.0f};
    float angles[3], turned[3];
    camera_angles(angles);
    Vector3_rotateAroundAxis(turned, direction, up, angles[2] - CAMERA_YAW_NORTH);
    CL_SetCameraPosition(cl.current_view.origin[0] + turned[0] * step, cl.current_view.origin[1] + turned[1] * step);
    moved = true;
  }
  // The camera keeps its own position while it scrolls, whatever the
  // snapshots say meanwhile.
  CL_CameraPrediction(moved);
}

void CL_InputFrame(uint32_t now) {
  CL_FlushPan();
  if (pinch_motion.pending) CL_FlushPinch();
  if (input.hover.pending) {
    input.hover.pending = 0;
    CL_UpdateHover(input.hover.x, input.hover.y);
  }
  static bool pumped;
  uint32_t elapsed = pumped ? now - input.last_tick : 0;
  if (elapsed > 250) elapsed = 250;
  pumped = true;
  input.last_tick = now;
  bool ready = CL_GameplayInputReady();
  if (!ready) {
    if (!gamepad_unready_reset) {
      gamepad_unready_reset = 1;
      CL_ResetInputKeeping(input.focused && CL_GamepadModal());
    }
  } else {
    gamepad_unready_reset = 0;
    uint32_t buttons = input.buttons;
    if (Cvar_Integer("cl_move_mouse", 0) && input.world_press && input.looking) buttons |= BUTTON_FORWARD;
    if (buttons || input.sent_buttons) {
      CL_SendButtons(buttons, elapsed);
      input.sent_buttons = buttons;
    }
  }
  CL_GamepadFrame(static_cast<float>(elapsed) / 1000.0f);
  camera_scroll(now, ready);
}

void CL_Input() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) CL_InputEvent(&event);
  CL_InputFrame(SDL_GetTicks());
}
