// The camera. The server owns it: each svc_playerinfo brings the player's
// view, and the view interpolates between the last two. A camera change of
// the player is applied here at once and asked of the server with a
// clc_input record; each following snapshot keeps the local change until
// the server agrees or 250 ms pass.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "client/world/cl_world.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "common/net/msg.h"

cl_pan_motion_t pan_motion;
cl_pinch_motion_t pinch_motion;
cl_camera_drag_t camera_drag;

constexpr int32_t PREDICTION_MS = 250;

static void send_input(const input_event_t &event) {
  if (cls.state < CLS_CONNECTED) return;
  sizebuf_t *message = CL_Message();
  MSG_WriteByte(message, clc_input);
  MSG_WriteInput(message, &event);
}

static float clamp_axis(float v, float low, float high) {
  // An axis without extent (no map) is left as it is.
  if (!(high > low)) return v;
  return v < low ? low : v > high ? high : v;
}

void CL_ClampCameraPosition(float *x, float *y) {
  cm_bounds_t bounds = CM_GetWorldBounds();
  *x = clamp_axis(*x, bounds.min_x, bounds.max_x);
  *y = clamp_axis(*y, bounds.min_y, bounds.max_y);
  // The map's camera bounds (four corners) keep the view off the black
  // beyond the playable ground: the keys, the stick and the screen edges
  // stop at them.
  const float *corners = world.info.camera_bounds;
  float low_x = corners[0], high_x = corners[0], low_y = corners[1], high_y = corners[1];
  for (int i = 1; i < 4; i++) {
    low_x = std::fmin(low_x, corners[2 * i]);
    high_x = std::fmax(high_x, corners[2 * i]);
    low_y = std::fmin(low_y, corners[2 * i + 1]);
    high_y = std::fmax(high_y, corners[2 * i + 1]);
  }
  if (std::isfinite(low_x) && std::isfinite(high_x)) *x = clamp_axis(*x, low_x, high_x);
  if (std::isfinite(low_y) && std::isfinite(high_y)) *y = clamp_axis(*y, low_y, high_y);
}

static float ground(float x, float y) { return re.GroundHeightAt ? re.GroundHeightAt(x, y) : 0.0f; }

void CL_PredictCameraPosition(float x, float y) {
  bool on_terrain = re.PointOnTerrain && re.PointOnTerrain(x, y);
  for (cl_view_t *view : {&cl.previous_view, &cl.current_view}) {
    // The camera keeps its height above the ground it moves over.
    if (on_terrain) view->origin[2] += ground(x, y) - ground(view->origin[0], view->origin[1]);
    view->origin[0] = x;
    view->origin[1] = y;
  }
}

void CL_SetCameraPosition(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  CL_ClampCameraPosition(&x, &y);
  CL_PredictCameraPosition(x, y);
  cl_camera_prediction_t &p = cl.camera_prediction;
  p.position_pending = 1;
  p.pan_held = 0;
  p.position[0] = x;
  p.position[1] = y;
  p.position_time = cl.time;
  input_event_t event{};
  event.kind = INPUT_CAMERA_TARGET;
  event.camera_target.x = x;
  event.camera_target.y = y;
  send_input(event);
}

void CL_CameraPrediction(bool pan_held) { cl.camera_prediction.pan_held = pan_held ? 1 : 0; }

static void write_view(const float angles[3], float distance) {
  for (cl_view_t *view : {&cl.previous_view, &cl.current_view}) {
    memcpy(view->angles, angles, sizeof(view->angles));
    view->distance = distance;
  }
}

void CL_SendView(const float angles[3], float distance) {
  cl_camera_prediction_t &p = cl.camera_prediction;
  p.view_pending = 1;
  memcpy(p.view_angles, angles, sizeof(p.view_angles));
  p.view_distance = distance;
  p.view_time = cl.time;
  write_view(angles, distance);
  input_event_t event{};
  event.kind = INPUT_VIEW;
  event.view.values[0] = angles[0];
  event.view.values[1] = angles[1];
  event.view.values[2] = angles[2];
  event.view.values[3] = distance;
  send_input(event);
}

void CL_ParsePlayerInfo(sizebuf_t *message) {
  uint32_t mask;
  int number = MSG_ReadPlayerBits(message, &mask);
  if (cl_frame_discard) {
    player_state_t scratch{};
    MSG_CopyPlayerState(&scratch, &cl.playerstate);
    MSG_ReadDeltaPlayerState(message, &scratch, number, mask);
    MSG_FreePlayerState(&scratch);
    return;
  }
  MSG_ReadDeltaPlayerState(message, &cl.playerstate, number, mask);
  CL_BeginPlayerKnown();
  const player_state_t &ps = cl.playerstate;
  static int32_t logged_stat22 = -1;
  if (Cvar_Integer("ui_layout_debug", 0) >= 2 && ps.stats[22] != logged_stat22) {
    logged_stat22 = ps.stats[22];
    fprintf(stderr, "UI_TIMED_STATUS playerinfo player=%u raw=%u fraction=%.4f bits=0x%08x\n",
            static_cast<unsigned>(ps.number), static_cast<unsigned>(ps.stats[22]),
            static_cast<double>(ps.stats[22]) / 65535.0, mask);
  }
  if (ps.client_ui_state == 0 && cls.key_dest == key_game) CL_SetGameplayInput();

  cl.previous_view = cl.current_view;
  cl_view_t &view = cl.current_view;
  memcpy(view.origin, ps.vieworigin, sizeof(view.origin));
  memcpy(view.angles, ps.viewangles, sizeof(view.angles));
  memcpy(view.offset, ps.viewoffset, sizeof(view.offset));
  memcpy(view.eye_offset, ps.eyeoffset, sizeof(view.eye_offset));
  view.distance = ps.distance[0];
  view.znear = ps.distance[1];
  view.zfar = ps.distance[2];
  view.fov = ps.fov;

  cl_camera_prediction_t &p = cl.camera_prediction;
  if (ps.client_ui_state != 0) {
    p.position_pending = p.pan_held = p.view_pending = 0;
    return;
  }
  if (p.position_pending && cl.time - p.position_time > PREDICTION_MS && !p.pan_held) p.position_pending = 0;
  if (p.position_pending) {
    CL_ClampCameraPosition(&p.position[0], &p.position[1]);
    if (view.origin[0] == p.position[0] && view.origin[1] == p.position[1])
      p.position_pending = 0;
    else
      CL_PredictCameraPosition(p.position[0], p.position[1]);
  }
  if (p.view_pending && cl.time - p.view_time > PREDICTION_MS) p.view_pending = 0;
  if (p.view_pending) {
    if (memcmp(view.angles, p.view_angles, sizeof(view.angles)) == 0 && view.distance == p.view_distance)
      p.view_pending = 0;
    else
      write_view(p.view_angles, p.view_distance);
  }
}

void CL_GameCameraPreferences(float *default_distance, float *max_distance) {
  float d = Cvar_Value("wc3_camera_default_distance", 1650.0f);
  float m = Cvar_Value("wc3_camera_max_distance", 3000.0f);
  *default_distance = std::isfinite(d) && d >= 0.0f ? d : 1650.0f;
  *max_distance = std::isfinite(m) && m >= 0.0f ? m : 3000.0f;
}

bool CL_GameCameraZoomPolicy(cm_zoom_policy_t *out, float default_distance, float max_distance) {
  // Without a loaded map there is no policy; the cvars give the limits.
  if (!cm_loaded_map[0] || !CM_IsMapLoaded(cm_loaded_map)) return false;
  *out = W3_CameraZoomPolicy(default_distance, max_distance);
  return true;
}

void CL_GameDefaultCamera(cl_default_camera_t *out) {
  *out = cl_default_camera_t{};
  cm_zoom_policy_t policy = W3_CameraZoomPolicy(1650.0f, 3000.0f);
  out->distance = policy.standard;
  out->pitch = 326.0f;
  out->fov = 50.0f;
  out->znear = 100.0f;
  out->zfar = 5000.0f;
}

void CL_SendCameraPreference() {
  float d, m;
  CL_GameCameraPreferences(&d, &m);
  if (!std::isfinite(d) || !std::isfinite(m) || d < 0.0f || m < 0.0f) return;
  input_event_t event{};
  event.kind = INPUT_CAMERA_PREFERENCE;
  event.camera_preference.default_distance = d;
  event.camera_preference.maximum_distance = m;
  send_input(event);
}

// The distance zoomed from: the view's, or the default camera's while the
// server gives none.
static float current_distance() {
  if (cl.current_view.distance > 0.0f) return cl.current_view.distance;
  cl_default_camera_t camera;
  CL_GameDefaultCamera(&camera);
  return camera.distance;
}

void CL_ApplyPlayerZoom(bool check_hud, float distance) {
  if (!CL_GameplayInputReady() || (check_hud && CL_MouseOverGameplayUI())) return;
  if (!std::isfinite(distance)) return;
  float d, m;
  CL_GameCameraPreferences(&d, &m);
  cm_zoom_policy_t policy;
  float low, high;
  if (CL_GameCameraZoomPolicy(&policy, d, m)) {
    low = policy.minimum;
    high = policy.maximum;
  } else {
    low = Cvar_Value("camera_min_distance", 0.0f);
    high = Cvar_Value("camera_max_distance", 0.0f);
  }
  if (high > low) distance = distance < low ? low : distance > high ? high : distance;
  if (distance < 0.0f) distance = 0.0f;
  CL_SendView(cl.current_view.angles, distance);
}

static void zoom_by_argument(bool check_hud) {
  float notches = Cmd_Argc() > 1 ? static_cast<float>(atof(Cmd_Argv(1))) : 1.0f;
  CL_ApplyPlayerZoom(check_hud, current_distance() - Cvar_Value("zoom_speed", 1.0f) * notches);
}

void CL_Zoom_f() { zoom_by_argument(true); }
void CL_ZoomKey_f() { zoom_by_argument(false); }

void CL_ZoomDefault_f() {
  float d, m;
  CL_GameCameraPreferences(&d, &m);
  cm_zoom_policy_t policy;
  if (CL_GameCameraZoomPolicy(&policy, d, m)) {
    CL_ApplyPlayerZoom(false, policy.standard);
    return;
  }
  cl_default_camera_t camera;
  CL_GameDefaultCamera(&camera);
  CL_ApplyPlayerZoom(false, camera.distance);
}

void CL_Camera_f() {
  const char *what = Cmd_Argv(1);
  if (strcmp(what, "edge") == 0) {
    const char *value = Cmd_Argv(2);
    if (Cmd_Argc() != 3 || (strcmp(value, "0") != 0 && strcmp(value, "1") != 0)) {
      Cmd_Eprintf("usage: camera edge <0|1>\n");
      return;
    }
    Cvar_Set("cl_camera_edge_scroll", value);
    return;
  }
  if ((strcmp(what, "move") == 0 && Cmd_Argc() == 4) || (strcmp(what, "selected") == 0 && Cmd_Argc() == 2)) {
    char line[1024];
    snprintf(line, sizeof(line), "camera %s", Cmd_ArgsFrom(1));
    Cmd_ForwardToServer(line);
    return;
  }
  Cmd_Eprintf("usage: camera <move <x> <y>|edge <0|1>|selected>\n");
}

// "cmd text": the text goes to the server as it is. The tokenizer's own
// join of the arguments drops the leading blanks, and "cmd" alone sends
// nothing.
void CL_ForwardToServer_f() {
  const char *text = Cmd_ArgsFrom(1);
  if (!text || !*text) return;
  if (cls.state < CLS_CONNECTED) {
    Cmd_Eprintf("cmd: not connected to a server\n");
    return;
  }
  CL_WriteUserCommand(text);
}

bool CL_TracePan(float out[3], float x, float y) {
  if (Cvar_Integer("cl_camera_pan_plane", 0)) return re.ScreenToPanPlane && re.ScreenToPanPlane(x, y, out);
  return re.ScreenToGround && re.ScreenToGround(x, y, out);
}

void CL_FlushPan() {
  if (!CL_GameplayInputReady()) {
    camera_drag = cl_camera_drag_t{};
    pan_motion.pending = 0;
    return;
  }
  if (!pan_motion.pending) return;
  pan_motion.pending = 0;
  if (!camera_drag.active) return;
  float traced[3];
  if (!CL_TracePan(traced, pan_motion.point[0], pan_motion.point[1])) return;
  if (!camera_drag.anchored) {
    memcpy(camera_drag.anchor, traced, sizeof(traced));
    camera_drag.anchored = 1;
    return;
  }
  // The world point first grabbed stays under the pointer.
  CL_SetCameraPosition(cl.current_view.origin[0] + camera_drag.anchor[0] - traced[0],
                       cl.current_view.origin[1] + camera_drag.anchor[1] - traced[1]);
}

void CL_FlushPinch() {
  if (!pinch_motion.pending) return;
  pinch_motion.pending = 0;
  float s = pinch_motion.ratio;
  if (!std::isfinite(s) || s <= 0.0f || std::fabs(s - 1.0f) <= 0.0001f) return;
  float exponent = Cvar_Value("cl_touch_pinch_sensitivity", 1.0f);
  if (!std::isfinite(exponent) || exponent <= 0.0f) return;
  if (exponent > 4.0f) exponent = 4.0f;
  CL_ApplyPlayerZoom(false, std::pow(s, exponent) * current_distance());
}
