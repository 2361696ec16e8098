// Input set-up: the button commands and the input cvars, the controller
// subsystem, and the reset that drops every held input when gameplay input
// stops (focus lost, a menu, a load).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/input/in_local.h"
#include "client/input/input.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

static bool input_initialized;
bool CL_InputInitialized() { return input_initialized; }

void CL_ClickAt_f();

struct input_cvar_t {
  const char *name;
  const char *value;
  uint32_t flags;
};

static void register_cvars(const input_cvar_t *rows, size_t count) {
  for (size_t i = 0; i < count; i++) Cvar_Get(rows[i].name, rows[i].value, rows[i].flags);
}
template <size_t N>
static void register_cvars(const input_cvar_t (&rows)[N]) {
  register_cvars(rows, N);
}

static const input_cvar_t controller_cvars[] = {
    {"cl_gamepad", "0", CVAR_ARCHIVE},
    {"cl_gamepad_nintendo", "0", CVAR_ARCHIVE},
    {"cl_gamepad_radial_hold_confirm", "1", CVAR_ARCHIVE},
    {"cl_gamepad_deadzone", "0.2", CVAR_ARCHIVE},
    {"cl_gamepad_hold_ms", "180", CVAR_ARCHIVE},
    {"cl_gamepad_double_ms", "350", CVAR_ARCHIVE},
    {"cl_gamepad_group_hold_ms", "550", CVAR_ARCHIVE},
    {"cl_gamepad_paint_radius", "72", CVAR_ARCHIVE},
    {"cl_gamepad_zoom_rate", "3.0", CVAR_ARCHIVE},
    {"cl_gamepad_menu_cursor_speed", "600", CVAR_ARCHIVE},
    {"cl_gamepad_fast_pan_multiplier", "5.0", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_up_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_right_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_down_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_left_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_dpad_up_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_dpad_right_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_dpad_down_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_dpad_left_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_left_shoulder_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_right_shoulder_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_left_trigger_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_right_trigger_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_start_tap_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_left_trigger_tap_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_right_trigger_tap_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_repeat_cast_action", "", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_up_cursor_point", "0", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_right_cursor_point", "0", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_down_cursor_point", "0", CVAR_ARCHIVE},
    {"cl_gamepad_dpad_left_cursor_point", "0", CVAR_ARCHIVE},
};

static const input_cvar_t joystick_cvars[] = {
    {"in_joystick", "1", CVAR_ARCHIVE}, {"joy_name", "joystick", 0},    {"joy_advanced", "0", 0},
    {"joy_advaxis0", "0", 0},           {"joy_advaxis1", "0", 0},       {"joy_advaxis2", "0", 0},
    {"joy_advaxis3", "0", 0},           {"joy_advaxis4", "0", 0},       {"joy_advaxis5", "0", 0},
    {"joy_forwardthreshold", "0.15", 0}, {"joy_pitchthreshold", "0.15", 0}, {"joy_sidethreshold", "0.15", 0},
    {"joy_yawthreshold", "0.15", 0},     {"joy_upthreshold", "0.15", 0},    {"joy_forwardsensitivity", "1", 0},
    {"joy_pitchsensitivity", "1", 0},    {"joy_sidesensitivity", "1", 0},   {"joy_yawsensitivity", "1", 0},
    {"joy_upsensitivity", "1", 0},
};

static const input_cvar_t zoom_cvars[] = {
    {"zoom_speed", "1.0", CVAR_ARCHIVE},
    {"cl_touch_pinch_sensitivity", "0.3", CVAR_ARCHIVE},
};

static const input_cvar_t camera_scroll_cvars[] = {
    {"cl_camera_edge_scroll", "0", CVAR_ARCHIVE},     {"cl_camera_scroll_speed", "0", CVAR_ARCHIVE},
    {"cl_camera_edge_margin", "6", CVAR_ARCHIVE},     {"cl_camera_far_edge_margin", "2", CVAR_ARCHIVE},
    {"cl_camera_pan_plane", "0", 0},
};

static const input_cvar_t selection_and_mouse_cvars[] = {
    {"cl_selection_limit", "64", 0},    {"cl_same_type_select", "0", 0},
    {"cl_group_focus", "1", 0},         {"cl_hover_health_only", "1", 0},
    {"cl_context_cursor", "0", 0},      {"cl_entity_overlay_default", "0", CVAR_ARCHIVE},
    {"cl_look_command", "", 0},         {"cl_move_mouse", "0", 0},
    {"cl_mouse_speed", "0.18", CVAR_ARCHIVE}, {"cl_camera_min_pitch", "-85", 0},
    {"cl_camera_max_pitch", "85", 0},   {"cl_click_threshold", "10", 0},
};

// The role commands of the controller: "+name" and "-name" for each.
static const char *const gamepad_commands[] = {"cancel",    "radial",     "statuspanel", "selectvisible",
                                               "selectremove", "selectadd", "system",      "escape",
                                               "dpadup",    "dpadright",  "dpaddown",    "dpadleft"};
static char gamepad_cmd_names[24][20];

static void register_gamepad_commands() {
  for (size_t i = 0; i < 12; i++) {
    snprintf(gamepad_cmd_names[2 * i], sizeof(gamepad_cmd_names[0]), "+%s", gamepad_commands[i]);
    snprintf(gamepad_cmd_names[2 * i + 1], sizeof(gamepad_cmd_names[0]), "-%s", gamepad_commands[i]);
    Cmd_AddCommand(gamepad_cmd_names[2 * i], CL_GamepadCommand_f);
    Cmd_AddCommand(gamepad_cmd_names[2 * i + 1], CL_GamepadCommand_f);
  }
}

static void open_controllers() {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  int found = 0;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    SDL_GameControllerEventState(SDL_ENABLE);
    SDL_JoystickEventState(SDL_ENABLE);
    found = SDL_NumJoysticks();
    for (int i = 0; i < found; i++) CL_GamepadOpen(i);
  }
  fprintf(stderr, "%d joysticks were found.\n", found > 0 ? found : 0);
  fprintf(stderr, "Input initialized.\n\n");
}

// Older configurations kept the pitch limits as wrapped angles (0..360);
// a limit above 180 stands for the negative angle it wraps to.
void CL_ConvertLegacyPitchLimits() {
  float low = Cvar_Value("cl_camera_min_pitch", -85.0f), high = Cvar_Value("cl_camera_max_pitch", 85.0f);
  if (!(low > 180.0f) && !(high > 180.0f)) return;
  if (low > 180.0f) low -= 360.0f;
  if (high > 180.0f) high -= 360.0f;
  Cvar_SetValue("cl_camera_min_pitch", low < high ? low : high);
  Cvar_SetValue("cl_camera_max_pitch", low < high ? high : low);
  fprintf(stderr, "Input: converted legacy wrapped camera pitch limits to Euler degrees\n");
}

void CL_InitInput() {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  fprintf(stderr, "Input initialization.\n");
  register_cvars(controller_cvars);
  open_controllers();

  Cmd_AddCommand("+select", IN_SelectDown);
  Cmd_AddCommand("-select", IN_SelectUp);
  Cmd_AddCommand("cmd", CL_ForwardToServer_f);
  Cmd_AddCommand("zoom", CL_Zoom_f);
  Cmd_AddCommand("zoomkey", CL_ZoomKey_f);
  Cmd_AddCommand("zoomdefault", CL_ZoomDefault_f);
  Cmd_AddCommand("messagemode", CL_ChatOpen_f);
  register_cvars(joystick_cvars);
  Cmd_AddCommand("joy_advancedupdate", CL_JoyAdvancedUpdate_f);
  CL_JoyAdvancedUpdate_f();
  register_cvars(zoom_cvars);
  CL_ControlGroupsInit();
  IN_RegisterButtonCommands(IN_GROUP_PAN_SMART);
  Cmd_AddCommand("camera", CL_Camera_f);
  register_cvars(camera_scroll_cvars);
  register_gamepad_commands();
  const char *test = getenv("GVN_UI_TEST");
  if (test && strcmp(test, "1") == 0) Cmd_AddCommand("click_at", CL_ClickAt_f);
  IN_RegisterButtonCommands(IN_GROUP_ATTACK_LOOK_MOVE);
  register_cvars(selection_and_mouse_cvars);
  IN_RegisterButtonCommands(IN_GROUP_OVERLAY);

  CL_ConvertLegacyPitchLimits();
  input_initialized = true;
}

void CL_ResetInputKeeping(bool keep_sticks) {
  if (input.sent_buttons && cls.state == CLS_ACTIVE) CL_SendButtons(0, 0);
  input.buttons = input.sent_buttons = 0;
  overlay_a = overlay_b = 0;
  overlay_all_keys = 0;
  // The camera changes made ahead of the server are dropped.
  cl_camera_prediction_t &prediction = cl.camera_prediction;
  prediction.position_pending = prediction.pan_held = prediction.view_pending = 0;
  smart_click_active = 0;
  camera_drag = cl_camera_drag_t{};
  input.world_press = input.looking = 0;
  input.last_selection = input.last_selection_time = 0;
  cam_west = cam_east = cam_north = cam_south = 0;
  CL_GamepadResetInput(keep_sticks, SDL_GetTicks());
  CL_CancelBoxSelection();
  cl.hovered_entity = 0;
  CL_EndMinimapDrag();
  if (SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);
}

void CL_ResetInput() { CL_ResetInputKeeping(false); }
