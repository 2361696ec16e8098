// The client's world as the input, screen and layout code call it: camera,
// minimap, selection, control groups, hover, temporary entities and the
// view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/client.h"
#include "common/map/cm.h"

// Requests the input layer posts and the camera consumes once a frame.
struct cl_pan_motion_t {
  uint8_t pending;
  float point[2];  // window pixels
};
struct cl_pinch_motion_t {
  uint8_t pending;
  float ratio;
};
struct cl_camera_drag_t {
  uint8_t active;
  float anchor[3];  // the world point held under the pointer
  uint8_t anchored;
};
extern cl_pan_motion_t pan_motion;
extern cl_pinch_motion_t pinch_motion;
extern cl_camera_drag_t camera_drag;

// The record of CL_GameDefaultCamera: the camera used when the server's
// view gives no usable distance or field of view.
struct cl_default_camera_t {
  float distance;
  float pitch;  // degrees; 326 looks 34 degrees down
  float fov;    // degrees
  float znear;
  float zfar;
  float reserved[5];
};
static_assert(sizeof(cl_default_camera_t) == 40);

// Camera.
void CL_SetCameraPosition(float x, float y);
void CL_PredictCameraPosition(float x, float y);
void CL_ClampCameraPosition(float *x, float *y);
void CL_SendView(const float angles[3], float distance);
void CL_ApplyPlayerZoom(bool check_hud, float distance);
void CL_SendCameraPreference();
void CL_GameCameraPreferences(float *default_distance, float *max_distance);
bool CL_GameCameraZoomPolicy(cm_zoom_policy_t *out, float default_distance, float max_distance);
void CL_GameDefaultCamera(cl_default_camera_t *out);
void CL_FlushPan();
bool CL_TracePan(float out[3], float x, float y);
void CL_FlushPinch();
void CL_CameraPrediction(bool pan_held);
void CL_Zoom_f();
void CL_ZoomKey_f();
void CL_ZoomDefault_f();
void CL_Camera_f();
void CL_ForwardToServer_f();

// Minimap.
bool CL_TryMinimapClick(float x, float y);
bool CL_MinimapKeyEvent(int key, bool repeat);
void CL_EndMinimapDrag();
void CL_UpdateMinimapDrag(float x, float y);

// Selection.
int CL_SelectionLimit();
void CL_ApplySelection(const uint32_t *numbers, uint32_t count);
void CL_ApplySelectionCandidates(const uint32_t *numbers, uint32_t count);
// The local copy of a queued "select": the entity joins the selection, or
// leaves it when it is in it already, as the game takes the command.
void CL_QueueSelection(uint32_t entity);
struct cl_same_type_request_t {
  uint32_t clicked;
  const uint32_t *candidates;
  uint32_t count;
  uint32_t limit;
  char *buffer;
  size_t size;
};
bool CL_GameBuildSameTypeSelection(const cl_same_type_request_t *request);
const char *CL_GameOrderQueueReleaseCommand();

// Control groups; the "CRG1" file beside a save.
constexpr uint32_t GROUPS_FILE_SIZE = 2612;
void CL_ControlGroupsInit();
void CL_ControlGroupAppendUnique(uint32_t group, const uint32_t *numbers, uint32_t count);
void CL_Group_f();
// The file image of the groups, and its check and decoding; false leaves
// the output untouched.
void CL_ControlGroupsImage(uint8_t out[GROUPS_FILE_SIZE]);
bool CL_ControlGroupsDecode(const uint8_t *data, size_t size, uint32_t groups[CONTROL_GROUPS][MAX_SELECTION],
                            uint32_t counts[CONTROL_GROUPS]);

// Hover.
void CL_UpdateHover(float x, float y);
// A picked entity the HUD and the cursor count as hovered: a model, a
// non-zero stats byte, not flag 0x80, and a name or flag 0x100 or 0x8000.
bool CL_EntityHoverable(const entity_state_t *state);

// Temporary entities.
void CL_AddTEnts();
void CL_DrawTEnts();
void CL_ApplyIndicator(render_entity_t *entity);
void CL_AllocateConfirmationObject(const float point[3], uint32_t color);

// The view.
void V_AddEntity(const render_entity_t *entity);
void V_AddDecal(const r_decal_t *decal);
float LerpRotation(float from, float to, float fraction);
void Matrix4_getCameraMatrix(float out[16]);
// This frame's render entities, for the layouts and the hover.
const render_entity_t *V_RenderEntities(uint32_t *count);
const render_entity_t *V_RenderEntityOf(uint32_t number);
r_handle_t V_ConfigLightModel(int slot);
void V_UpdateEnvironmentLighting(bool world);
void SCR_SetupViewBlend(refdef_t *refdef, const player_state_t *player, const r_handle_t *images);
bool CL_GameBuildCursorBlocked(const float point[2]);
uint8_t CL_GameModifyBuildPathing(const float point[2], uint8_t pathing);
bool CL_GameBuildPathingBlocked(const float point[2], uint8_t pathing, uint8_t forbidden, uint8_t required);
refdef_t *V_Refdef();

// The screen's local notification.
void SCR_ShowLocalNotification(const char *text);

// Entries of other parts of the client (input, layouts, windows, console,
// gamepad) that these files call.
bool CL_MouseOverGameplayUI();
bool SCR_LayoutHitTest(float x, float y);
bool CL_WindowMouseOver(float x, float y);
bool CL_WindowModalActive();
bool SCR_ProjectWorldPoint(const float point[3], float out[2]);
