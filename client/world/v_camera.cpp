// The camera matrices of the view: the view-projection of the interpolated
// camera, the light's orthographic matrix, and the fixed camera of the
// menus' scene.
#include <cmath>
#include <cstring>

#include "client/world/cl_world.h"
#include "common/api/shared.h"

// The light looks down from these angles (pitch, roll, yaw).
static const float lightAngles[3] = {-40.0f, 0.0f, 60.0f};

static float drawable_aspect() {
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  uint32_t width = static_cast<uint32_t>(size), height = static_cast<uint32_t>(size >> 32);
  return width && height ? static_cast<float>(width) / static_cast<float>(height) : 4.0f / 3.0f;
}

// The view the camera uses: the server's, or the default camera where the
// server gives no distance or field of view (a game that leaves the camera
// alone still gets a picture).
static void usable_view(const cl_view_t &from, cl_view_t *out) {
  *out = from;
  cl_default_camera_t camera;
  CL_GameDefaultCamera(&camera);
  bool angles_set = out->angles[0] || out->angles[1] || out->angles[2];
  if (!(out->distance > 0.0f)) out->distance = camera.distance;
  if (!(out->fov > 0.0f && out->fov < 180.0f)) out->fov = camera.fov;
  if (!(out->znear > 0.0f)) out->znear = camera.znear;
  if (!(out->zfar > out->znear)) out->zfar = out->znear + camera.zfar;
  if (!angles_set) {
    out->angles[0] = camera.pitch - 360.0f;
    out->angles[2] = 90.0f;  // north up
  }
}

static float camera_lerp() {
  float fraction = static_cast<float>(cl.time - cl.servertime) / 100.0f;
  return fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
}

static bool world_loaded() { return cls.state == CLS_ACTIVE && cl.prepared; }

void V_CameraTarget(float target[3]) {
  float f = camera_lerp();
  const cl_view_t &a = cl.previous_view, &b = cl.current_view;
  for (int i = 0; i < 3; i++) target[i] = LerpNumber(a.origin[i], b.origin[i], f);
  if (re.PointOnTerrain && re.GroundHeightAt && re.CameraHeightAt && re.PointOnTerrain(target[0], target[1])) {
    // The target's height follows the ground it is over.
    float above_a = a.origin[2] - re.GroundHeightAt(a.origin[0], a.origin[1]);
    float above_b = b.origin[2] - re.GroundHeightAt(b.origin[0], b.origin[1]);
    target[2] = LerpNumber(above_a, above_b, f) + re.CameraHeightAt(target[0], target[1]);
  }
}

void Matrix4_getCameraMatrix(float out[16]) {
  Matrix4_identity(out);
  if (!world_loaded()) return;
  float f = camera_lerp();
  cl_view_t a, b;
  usable_view(cl.previous_view, &a);
  usable_view(cl.current_view, &b);
  float target[3];
  V_CameraTarget(target);
  float qa[4], qb[4], q[4];
  Quaternion_fromViewAngles(qa, a.angles);
  Quaternion_fromViewAngles(qb, b.angles);
  Quaternion_slerp(q, qa, qb, f);
  float distance = LerpNumber(a.distance, b.distance, f), fov = LerpNumber(a.fov, b.fov, f);
  float znear = LerpNumber(a.znear, b.znear, f), zfar = LerpNumber(a.zfar, b.zfar, f);

  float projection[16], view[16];
  Matrix4_perspective(projection, fov, drawable_aspect(), znear, zfar);
  float offset[3], eye_offset[3];
  bool offsets = false;
  for (int i = 0; i < 3; i++) {
    offset[i] = LerpNumber(a.offset[i], b.offset[i], f);
    eye_offset[i] = LerpNumber(a.eye_offset[i], b.eye_offset[i], f);
    offsets = offsets || offset[i] != 0.0f || eye_offset[i] != 0.0f;
  }
  float forward[3];
  const float east[3] = {1, 0, 0}, zenith[3] = {0, 0, 1};
  Quaternion_rotate(q, east, forward);
  float eye[3] = {target[0] - forward[0] * distance, target[1] - forward[1] * distance,
                  target[2] - forward[2] * distance};
  if (!offsets) {
    Matrix4_lookAt(view, eye, target, zenith);
  } else {
    float moved_target[3], moved_eye[3], up[3];
    Quaternion_rotate(q, zenith, up);
    for (int i = 0; i < 3; i++) {
      moved_target[i] = target[i] + offset[i];
      moved_eye[i] = eye[i] + eye_offset[i];
    }
    Matrix4_lookAt(view, moved_eye, moved_target, up);
  }
  Matrix4_multiply(projection, view, out);
}

void V_LightMatrix(const float target[3], float out[16]) {
  float projection[16], view[16], turn[16], shift[16];
  Matrix4_ortho(projection, -1500, 1500, -1500, 1500, -1000, 3000);
  Matrix4_fromViewAngles(view, lightAngles, target, 1000.0f);
  // A quarter turn to the side and a step back keep the camera's ground in
  // the light's square.
  Matrix4_identity(turn);
  float c = std::cos(3.14159265f / 4), s = std::sin(3.14159265f / 4);
  turn[0] = c, turn[1] = s, turn[4] = -s, turn[5] = c;
  Matrix4_identity(shift);
  shift[13] = -500.0f;
  float moved[16];
  Matrix4_multiply(turn, view, moved);
  Matrix4_multiply(shift, moved, moved);
  Matrix4_multiply(projection, moved, out);
}

// The menus' scene: a fixed camera looking at the origin.
void V_MenuCamera(float view_projection[16], float light[16]) {
  const float eye[3] = {520, -420, 220}, target[3] = {0, 0, 90}, up[3] = {0, 0, 1};
  float projection[16], view[16];
  Matrix4_perspective(projection, 35.0f, drawable_aspect(), 10.0f, 4000.0f);
  Matrix4_lookAt(view, eye, target, up);
  Matrix4_multiply(projection, view, view_projection);
  float light_view[16], ortho[16];
  Matrix4_ortho(ortho, -1500, 1500, -1500, 1500, -1000, 3000);
  Matrix4_fromViewAngles(light_view, lightAngles, target, 1000.0f);
  Matrix4_multiply(ortho, light_view, light);
}
