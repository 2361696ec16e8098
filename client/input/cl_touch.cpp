// A direct touch screen as a mouse and camera gestures: one finger is the
// left button (a tap clicks, a move drags), two fingers pan and pinch the
// camera, and a quick two-finger tap is a right click at their midpoint.
#include <SDL.h>

#include <cmath>

#include "client/client.h"
#include "client/input/input.h"

touch_state_t touch_pan;

bool CL_TouchIsDirect(uint64_t device) {
  return SDL_GetTouchDeviceType(static_cast<SDL_TouchID>(device)) == SDL_TOUCH_DEVICE_DIRECT;
}

void CL_TouchReset() { touch_pan = touch_state_t{}; }

static float distance2(touch_point_t a, touch_point_t b) {
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

static touch_point_t halfway(touch_point_t a, touch_point_t b) { return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f}; }

// A pointer event of our own, dispatched as a real one would be.
static void synthesize_button(uint32_t type, int button, touch_point_t at, uint32_t time) {
  SDL_Event event{};
  event.type = type;
  event.button.timestamp = time;
  event.button.which = SDL_TOUCH_MOUSEID;
  event.button.button = static_cast<uint8_t>(button);
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = static_cast<int>(at.x);
  event.button.y = static_cast<int>(at.y);
  CL_InputDispatch(&event, true);
}

static void synthesize_motion(touch_point_t at, touch_point_t from, uint32_t time) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.timestamp = time;
  event.motion.which = SDL_TOUCH_MOUSEID;
  event.motion.state = SDL_BUTTON_LMASK;
  event.motion.x = static_cast<int>(at.x);
  event.motion.y = static_cast<int>(at.y);
  event.motion.xrel = static_cast<int>(at.x - from.x);
  event.motion.yrel = static_cast<int>(at.y - from.y);
  CL_InputDispatch(&event, true);
}

static void release_emulated(touch_point_t at, uint32_t time) {
  if (!touch_pan.pressed) return;
  touch_pan.pressed = 0;
  synthesize_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, at, time);
}

struct touch_frame_t {
  float shorter;  // the drawable's shorter side in pixels
  float slop2;    // squared distance a finger may move and still tap
};

static void first_finger(int64_t finger, uint64_t device, touch_point_t p, uint32_t time) {
  touch_state_t &t = touch_pan;
  uint32_t buttons = t.mouse_buttons;
  t = touch_state_t{};
  t.mouse_buttons = buttons;
  t.device = device;
  t.down_time = time;
  if (cls.state == CLS_ACTIVE || cl.playerstate.client_ui_state == 1)
    t.over_ui = SCR_LayoutHitTest(p.x, p.y) || CL_WindowMouseOver(p.x, p.y);
  else
    t.over_ui = 1;  // the menus take the touch as a pointer
  t.finger[0] = finger;
  t.position[0] = t.start[0] = p;
  t.count = 1;
  if (t.mouse_buttons) return;
  t.pressed = 1;
  synthesize_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, p, time);
}

static void second_finger(int64_t finger, touch_point_t p, const touch_frame_t &frame, uint32_t time) {
  touch_state_t &t = touch_pan;
  t.finger[1] = finger;
  t.position[1] = t.start[1] = p;
  t.count = 2;
  if (!CL_GameplayInputReady() || t.mouse_buttons || t.over_ui) return;
  t.tap = !t.gesture && !t.moved && distance2(t.position[0], t.start[0]) <= frame.slop2;
  t.gesture = 1;
  t.midpoint = t.tap_midpoint = halfway(t.position[0], t.position[1]);
  t.start_distance = t.reference_distance = std::sqrt(distance2(t.position[0], t.position[1]));
  t.pinching = 0;
  input.world_press = 0;
  for (int i = 0; i < 2; i++) t.start[i] = t.anchor[i] = t.position[i];
  CL_CancelBoxSelection();
  CL_EndMinimapDrag();
  release_emulated(t.position[0], time);
}

static void store_pinch(float ratio) {
  if (!std::isfinite(ratio) || ratio <= 0.0f) return;
  pinch_motion.ratio = pinch_motion.pending ? pinch_motion.ratio * ratio : ratio;
  pinch_motion.pending = 1;
}

// Fingers sliding the same way move their anchors along; fingers moving
// apart or together beyond the tolerances zoom.
static void pinch_test(const touch_frame_t &frame) {
  touch_state_t &t = touch_pan;
  float least = 0.04f * frame.shorter;
  if (t.start_distance < least) return;
  float d = std::sqrt(distance2(t.position[0], t.position[1]));
  if (d < least) {
    t.reference_distance = 0.0f;
    return;
  }
  if (t.reference_distance < least) {
    t.reference_distance = d;
    t.anchor[0] = t.position[0];
    t.anchor[1] = t.position[1];
    return;
  }
  float ux = (t.start[1].x - t.start[0].x) / t.start_distance, uy = (t.start[1].y - t.start[0].y) / t.start_distance;
  float a0 = (t.position[0].x - t.anchor[0].x) * ux + (t.position[0].y - t.anchor[0].y) * uy;
  float a1 = (t.position[1].x - t.anchor[1].x) * ux + (t.position[1].y - t.anchor[1].y) * uy;
  if ((a0 > 0.0f && a1 > 0.0f) || (a0 < 0.0f && a1 < 0.0f)) {
    float slide = a0 > 0.0f ? std::fmin(a0, a1) : std::fmax(a0, a1);
    for (touch_point_t &anchor : t.anchor) {
      anchor.x += slide * ux;
      anchor.y += slide * uy;
    }
    t.reference_distance = d;
    return;
  }
  float tolerance = (t.pinching ? 0.004f : 0.012f) * frame.shorter;
  float change = (t.pinching ? 0.01f : 0.04f) * frame.shorter;
  bool opposite = (a0 > tolerance && a1 < -tolerance) || (a0 < -tolerance && a1 > tolerance);
  if (!opposite || std::fabs(d - t.reference_distance) <= change) return;
  t.pinching = 1;
  store_pinch(t.reference_distance / d);
  t.reference_distance = d;
  t.anchor[0] = t.position[0];
  t.anchor[1] = t.position[1];
}

static void gesture_motion(int index, const touch_frame_t &frame) {
  touch_state_t &t = touch_pan;
  bool left_slop = distance2(t.position[index], t.start[index]) > frame.slop2;
  if (t.count < 2) {
    if (left_slop) t.tap = 0;
    return;
  }
  pinch_test(frame);
  if (left_slop) {
    t.tap = 0;
    if (!t.panning) {
      t.panning = CL_GameplayInputReady() && CL_TracePan(camera_drag.anchor, t.midpoint.x, t.midpoint.y);
      camera_drag.active = camera_drag.anchored = t.panning;
    }
  }
  if (t.panning) {
    touch_point_t middle = halfway(t.position[0], t.position[1]);
    pan_motion = {1, {middle.x, middle.y}};
  }
}

static void finger_up(int index, touch_point_t p, const touch_frame_t &frame, uint32_t time) {
  touch_state_t &t = touch_pan;
  if (distance2(p, t.start[index]) > frame.slop2) t.tap = 0;
  if (index == 1) {
    t.count = 1;
  } else {
    t.finger[0] = t.finger[1];
    t.position[0] = t.position[1];
    t.start[0] = t.start[1];
    t.anchor[0] = t.anchor[1];
    t.count--;
  }
  if (index == 1 && !t.gesture) return;
  if (t.gesture && t.count < 2) {
    if (t.panning) CL_FlushPan();
    camera_drag.active = camera_drag.anchored = 0;
    if (pinch_motion.pending) CL_FlushPinch();
    t.panning = t.pinching = 0;
  }
  if (t.count > 0) {
    release_emulated(p, time);
    return;
  }
  if (!t.gesture) {
    t.tap = t.over_ui = 0;
    release_emulated(p, time);
    return;
  }
  bool quick = time - t.down_time <= 350;
  bool tap = t.tap && !t.mouse_buttons && quick && CL_GameplayInputReady();
  t.gesture = t.tap = t.over_ui = 0;
  if (!tap) {
    release_emulated(p, time);
    return;
  }
  synthesize_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, t.tap_midpoint, time);
  synthesize_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, t.tap_midpoint, time);
}

void CL_TouchEvent(const SDL_Event *event) {
  if (!re.DrawableSize) return;
  uint64_t size = re.DrawableSize();
  float width = static_cast<float>(size & 0xffffffffu), height = static_cast<float>(size >> 32);
  if (width <= 0.0f || height <= 0.0f) return;
  touch_frame_t frame;
  frame.shorter = std::fmin(width, height);
  frame.slop2 = (0.02f * frame.shorter) * (0.02f * frame.shorter);
  const SDL_TouchFingerEvent &finger = event->tfinger;
  touch_point_t p{finger.x * width, finger.y * height};
  uint64_t device = static_cast<uint64_t>(finger.touchId);
  int64_t id = finger.fingerId;
  uint32_t time = finger.timestamp;
  touch_state_t &t = touch_pan;

  if (event->type == SDL_FINGERDOWN && t.count == 0) {
    first_finger(id, device, p, time);
    return;
  }
  if (t.count == 0 || device != t.device) return;
  int index = -1;
  for (uint32_t i = 0; i < t.count; i++)
    if (t.finger[i] == id) index = static_cast<int>(i);

  switch (event->type) {
    case SDL_FINGERDOWN:
      if (index >= 0) return;
      if (t.count == 1)
        second_finger(id, p, frame, time);
      else
        t.tap = 0;  // a third finger is not tracked
      return;
    case SDL_FINGERMOTION:
      if (index < 0) return;
      if (t.gesture) {
        t.position[index] = p;
        gesture_motion(index, frame);
        return;
      }
      if (index == 1) {
        t.position[1] = p;
        return;
      }
      if (!t.pressed) return;
      if (distance2(p, t.start[0]) > frame.slop2) t.moved = 1;
      synthesize_motion(p, t.position[0], time);
      t.position[0] = p;
      return;
    case SDL_FINGERUP:
      if (index >= 0) finger_up(index, p, frame, time);
      return;
    default: return;
  }
}
