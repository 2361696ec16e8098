// The button commands key bindings run: "+name" on the press, "-name" on
// the release. Movement and camera-scroll keys are held bits; the pan,
// smart, attack and look buttons turn clicks into orders for the game.
#include <SDL.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "client/client.h"
#include "client/input/in_local.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

uint8_t cam_west, cam_east, cam_north, cam_south;
uint8_t overlay_a, overlay_b;
uint32_t overlay_all_keys;
uint8_t smart_click_active;

static void IN_ForwardDown() { input.buttons |= BUTTON_FORWARD; }
static void IN_ForwardUp() { input.buttons &= ~BUTTON_FORWARD; }
static void IN_BackDown() { input.buttons |= BUTTON_BACK; }
static void IN_BackUp() { input.buttons &= ~BUTTON_BACK; }
static void IN_MoveLeftDown() { input.buttons |= BUTTON_MOVELEFT; }
static void IN_MoveLeftUp() { input.buttons &= ~BUTTON_MOVELEFT; }
static void IN_MoveRightDown() { input.buttons |= BUTTON_MOVERIGHT; }
static void IN_MoveRightUp() { input.buttons &= ~BUTTON_MOVERIGHT; }
static void IN_CamWestDown() { cam_west = 1; }
static void IN_CamWestUp() { cam_west = 0; }
static void IN_CamEastDown() { cam_east = 1; }
static void IN_CamEastUp() { cam_east = 0; }
static void IN_CamNorthDown() { cam_north = 1; }
static void IN_CamNorthUp() { cam_north = 0; }
static void IN_CamSouthDown() { cam_south = 1; }
static void IN_CamSouthUp() { cam_south = 0; }
static void IN_OverlayADown() { overlay_a = 1; }
static void IN_OverlayAUp() { overlay_a = 0; }
static void IN_OverlayBDown() { overlay_b = 1; }
static void IN_OverlayBUp() { overlay_b = 0; }

// Each key that holds the overlay-all button keeps its own bit, so letting
// go of one Alt key leaves the other's.
static uint32_t overlay_all_bit() {
  int key = atoi(Cmd_Argv(1));
  return key == K_LALT ? 1u : key == K_RALT ? 2u : 4u;
}
static void IN_OverlayAllDown() { overlay_all_keys |= overlay_all_bit(); }
static void IN_OverlayAllUp() { overlay_all_keys &= ~overlay_all_bit(); }

bool IN_OverlayAHeld() { return overlay_a != 0; }
bool IN_OverlayBHeld() { return overlay_b != 0; }
uint32_t IN_OverlayAllKeys() { return overlay_all_keys; }

static void IN_PanDown() {
  if (camera_drag.active) return;
  camera_drag.active = CL_GameplayInputReady() && CL_TracePan(camera_drag.anchor, mouse.x, mouse.y);
  camera_drag.anchored = camera_drag.active;
}
static void IN_PanUp() { camera_drag.active = camera_drag.anchored = 0; }

int32_t IN_OrderCoordinate(float value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool IN_WithinClick(float dx, float dy) {
  float threshold = Cvar_Value("cl_click_threshold", 10.0f);
  return dx * dx + dy * dy <= threshold * threshold;
}

bool IN_ShiftHeld() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

void IN_SendOrder(const char *format, ...) {
  char text[MAX_CMD_LINE + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  CL_WriteUserCommand(text);
}

uint32_t IN_PickEntity(float x, float y) { return re.PickEntity ? re.PickEntity(x, y) : 0; }

bool IN_GroundPoint(float x, float y, float point[3]) { return re.ScreenToGround && re.ScreenToGround(x, y, point); }

static void IN_SmartDown() {
  if (CL_GamepadKeyCommand(2, true)) return;
  smart_click_active = CL_GameplayInputReady();
}

static void IN_SmartUp() {
  if (CL_GamepadKeyCommand(2, false)) return;
  if (!CL_GameplayInputReady()) {
    smart_click_active = 0;
    return;
  }
  if (!smart_click_active) return;
  smart_click_active = 0;
  const char *queue = IN_ShiftHeld() ? " queue" : "";
  float point[3];
  if (re.MinimapToWorld && re.MinimapToWorld(mouse.x, mouse.y, point)) {
    IN_SendOrder("smartpoint %d %d%s", IN_OrderCoordinate(point[0]), IN_OrderCoordinate(point[1]), queue);
    return;
  }
  if (CL_MouseOverGameplayUI()) return;
  bool ground = IN_GroundPoint(mouse.x, mouse.y, point);
  if (uint32_t entity = IN_PickEntity(mouse.x, mouse.y)) {
    if (ground)
      IN_SendOrder("smart %d %d %d%s", static_cast<int>(entity), IN_OrderCoordinate(point[0]),
                   IN_OrderCoordinate(point[1]), queue);
    else
      IN_SendOrder("smart %d%s", static_cast<int>(entity), queue);
    return;
  }
  if (ground) IN_SendOrder("smartpoint %d %d%s", IN_OrderCoordinate(point[0]), IN_OrderCoordinate(point[1]), queue);
}

static void IN_AttackDown() {
  input.world_press = CL_GameplayInputReady() && !CL_MouseOverGameplayUI();
  input.press_position[0] = mouse.x;
  input.press_position[1] = mouse.y;
}

static void IN_AttackUp() {
  bool pressed = input.world_press;
  input.world_press = 0;
  if (!pressed || !CL_GameplayInputReady() || CL_MouseOverGameplayUI()) return;
  if (!IN_WithinClick(mouse.x - input.press_position[0], mouse.y - input.press_position[1])) return;
  if (uint32_t entity = IN_PickEntity(mouse.x, mouse.y)) IN_SendOrder("attack %u", entity);
}

static void IN_LookDown() {
  if (!CL_GameplayInputReady() || CL_MouseOverGameplayUI()) return;
  input.looking = 1;
  input.look_motion[0] = input.look_motion[1] = 0.0f;
  SDL_SetRelativeMouseMode(SDL_TRUE);
}

static void IN_LookUp() {
  SDL_SetRelativeMouseMode(SDL_FALSE);
  if (!input.looking) return;
  input.looking = 0;
  const char *command = Cvar_String("cl_look_command", "");
  if (!IN_WithinClick(input.look_motion[0], input.look_motion[1]) || !*command) return;
  if (!CL_GameplayInputReady() || CL_MouseOverGameplayUI()) return;
  uint32_t entity = IN_PickEntity(mouse.x, mouse.y);
  if (!entity && cl.selection_count) entity = cl.selection[0];
  if (entity) IN_SendOrder("%s %u", command, entity);
}

void IN_RegisterButtonCommands(in_button_group_t group) {
  struct button_t {
    in_button_group_t group;
    const char *down, *up;
    xcommand_t on_down, on_up;
  };
  static const button_t buttons[] = {
      {IN_GROUP_PAN_SMART, "+pan", "-pan", IN_PanDown, IN_PanUp},
      {IN_GROUP_PAN_SMART, "+smart", "-smart", IN_SmartDown, IN_SmartUp},
      {IN_GROUP_PAN_SMART, "+camwest", "-camwest", IN_CamWestDown, IN_CamWestUp},
      {IN_GROUP_PAN_SMART, "+cameast", "-cameast", IN_CamEastDown, IN_CamEastUp},
      {IN_GROUP_PAN_SMART, "+camnorth", "-camnorth", IN_CamNorthDown, IN_CamNorthUp},
      {IN_GROUP_PAN_SMART, "+camsouth", "-camsouth", IN_CamSouthDown, IN_CamSouthUp},
      {IN_GROUP_ATTACK_LOOK_MOVE, "+attack", "-attack", IN_AttackDown, IN_AttackUp},
      {IN_GROUP_ATTACK_LOOK_MOVE, "+look", "-look", IN_LookDown, IN_LookUp},
      {IN_GROUP_ATTACK_LOOK_MOVE, "+forward", "-forward", IN_ForwardDown, IN_ForwardUp},
      {IN_GROUP_ATTACK_LOOK_MOVE, "+back", "-back", IN_BackDown, IN_BackUp},
      {IN_GROUP_ATTACK_LOOK_MOVE, "+moveleft", "-moveleft", IN_MoveLeftDown, IN_MoveLeftUp},
      {IN_GROUP_ATTACK_LOOK_MOVE, "+moveright", "-moveright", IN_MoveRightDown, IN_MoveRightUp},
      {IN_GROUP_OVERLAY, "+entityoverlaya", "-entityoverlaya", IN_OverlayADown, IN_OverlayAUp},
      {IN_GROUP_OVERLAY, "+entityoverlayb", "-entityoverlayb", IN_OverlayBDown, IN_OverlayBUp},
      {IN_GROUP_OVERLAY, "+entityoverlayall", "-entityoverlayall", IN_OverlayAllDown, IN_OverlayAllUp},
  };
  for (const button_t &button : buttons) {
    if (button.group != group) continue;
    Cmd_AddCommand(button.down, button.on_down);
    Cmd_AddCommand(button.up, button.on_up);
  }
}
