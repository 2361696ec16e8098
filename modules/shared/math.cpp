// Vector, matrix and quaternion helpers. Matrices are 16 floats, column
// major (element [column * 4 + row]), acting on column vectors; angles of
// views are degrees: pitch (negative looks down), roll, yaw (0 east, 90
// north); z is up.
#include <cmath>
#include <cstring>

#include "common/api/shared.h"

namespace {
constexpr float DEG = 3.14159265358979f / 180.0f;

void cross(const float a[3], const float b[3], float out[3]) {
  float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool normalize(float v[3]) {
  float length = std::sqrt(dot3(v, v));
  if (!(length > 1e-12f)) return false;
  v[0] /= length, v[1] /= length, v[2] /= length;
  return true;
}

void quat_multiply(const float a[4], const float b[4], float out[4]) {
  float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

void axis_quat(float x, float y, float z, float radians, float out[4]) {
  float s = std::sin(radians / 2);
  out[0] = x * s, out[1] = y * s, out[2] = z * s, out[3] = std::cos(radians / 2);
}
}  // namespace

extern "C" {

float LerpNumber(float from, float to, float fraction) { return from + (to - from) * fraction; }

void Matrix4_identity(float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

bool Matrix4_isIdentity(const float m[16]) {
  for (int i = 0; i < 16; i++)
    if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  return true;
}

void Matrix4_multiply(const float a[16], const float b[16], float out[16]) {
  float result[16];
  for (int column = 0; column < 4; column++)
    for (int row = 0; row < 4; row++) {
      float sum = 0;
      for (int k = 0; k < 4; k++) sum += a[k * 4 + row] * b[column * 4 + k];
      result[column * 4 + row] = sum;
    }
  memcpy(out, result, sizeof(result));
}

void Matrix4_transform(const float m[16], const float in[4], float out[4]) {
  float result[4];
  for (int row = 0; row < 4; row++)
    result[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
  memcpy(out, result, sizeof(result));
}

void Matrix4_perspective(float out[16], float fovy_degrees, float aspect, float znear, float zfar) {
  Matrix4_identity(out);
  float f = 1.0f / std::tan(fovy_degrees * DEG / 2);
  if (!(aspect > 0.0f) || !std::isfinite(f) || !(zfar > znear)) return;
  out[0] = f / aspect;
  out[5] = f;
  out[10] = (zfar + znear) / (znear - zfar);
  out[11] = -1.0f;
  out[14] = 2 * zfar * znear / (znear - zfar);
  out[15] = 0.0f;
}

void Matrix4_ortho(float out[16], float left, float right, float bottom, float top, float znear, float zfar) {
  Matrix4_identity(out);
  if (right == left || top == bottom || zfar == znear) return;
  out[0] = 2 / (right - left);
  out[5] = 2 / (top - bottom);
  out[10] = -2 / (zfar - znear);
  out[12] = -(right + left) / (right - left);
  out[13] = -(top + bottom) / (top - bottom);
  out[14] = -(zfar + znear) / (zfar - znear);
}

void Matrix4_lookAt(float out[16], const float eye[3], const float target[3], const float up[3]) {
  Matrix4_identity(out);
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  if (!normalize(f)) return;
  float s[3];
  cross(f, up, s);
  if (!normalize(s)) {
    // Looking along the up vector: any side will do, keep north up.
    float north[3] = {0, 1, 0};
    cross(f, north, s);
    if (!normalize(s)) return;
  }
  float u[3];
  cross(s, f, u);
  out[0] = s[0], out[4] = s[1], out[8] = s[2];
  out[1] = u[0], out[5] = u[1], out[9] = u[2];
  out[2] = -f[0], out[6] = -f[1], out[10] = -f[2];
  out[12] = -dot3(s, eye);
  out[13] = -dot3(u, eye);
  out[14] = dot3(f, eye);
}

bool Matrix4_invert(const float m[16], float out[16]) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (!(std::fabs(det) > 1e-20f) || !std::isfinite(det)) return false;
  for (int i = 0; i < 16; i++) out[i] = inv[i] / det;
  return true;
}

// Yaw about z, then pitch about the turned y axis (up is positive), then
// roll about the forward axis; the unturned view looks east.
void Quaternion_fromViewAngles(float out[4], const float angles[3]) {
  float yaw[4], pitch[4], roll[4], turned[4];
  axis_quat(0, 0, 1, angles[2] * DEG, yaw);
  axis_quat(0, 1, 0, -angles[0] * DEG, pitch);
  axis_quat(1, 0, 0, angles[1] * DEG, roll);
  quat_multiply(yaw, pitch, turned);
  quat_multiply(turned, roll, out);
}

void Quaternion_rotate(const float q[4], const float v[3], float out[3]) {
  float p[4] = {v[0], v[1], v[2], 0}, conjugate[4] = {-q[0], -q[1], -q[2], q[3]}, t[4], r[4];
  quat_multiply(q, p, t);
  quat_multiply(t, conjugate, r);
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

void Quaternion_slerp(float out[4], const float a[4], const float b[4], float t) {
  float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float end[4] = {b[0], b[1], b[2], b[3]};
  if (d < 0) {
    d = -d;
    for (float &v : end) v = -v;
  }
  float wa = 1 - t, wb = t;
  if (d < 0.9995f) {
    float theta = std::acos(d), s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  float length = 0;
  for (int i = 0; i < 4; i++) {
    out[i] = wa * a[i] + wb * end[i];
    length += out[i] * out[i];
  }
  length = std::sqrt(length);
  if (length > 0)
    for (int i = 0; i < 4; i++) out[i] /= length;
}

// The camera at distance from the target, looking along the orientation's
// forward axis, with its up axis.
void Matrix4_fromViewQuat(float out[16], const float q[4], const float target[3], float distance) {
  float forward[3], up[3];
  const float east[3] = {1, 0, 0}, zenith[3] = {0, 0, 1};
  Quaternion_rotate(q, east, forward);
  Quaternion_rotate(q, zenith, up);
  float eye[3] = {target[0] - forward[0] * distance, target[1] - forward[1] * distance,
                  target[2] - forward[2] * distance};
  Matrix4_lookAt(out, eye, target, up);
}

void Matrix4_fromViewAngles(float out[16], const float angles[3], const float target[3], float distance) {
  float q[4];
  Quaternion_fromViewAngles(q, angles);
  Matrix4_fromViewQuat(out, q, target, distance);
}

void Vector3_rotateAroundAxis(float out[3], const float v[3], const float axis[3], float degrees) {
  float a[3] = {axis[0], axis[1], axis[2]};
  if (!normalize(a)) {
    memcpy(out, v, 3 * sizeof(float));
    return;
  }
  float q[4];
  axis_quat(a[0], a[1], a[2], degrees * DEG, q);
  Quaternion_rotate(q, v, out);
}

static void multiply_by(float out[16], const float m[16], const int at[3], const float values[3]) {
  float t[16];
  Matrix4_identity(t);
  for (int i = 0; i < 3; i++) t[at[i]] = values[i];
  Matrix4_multiply(m, t, out);
}

void Matrix4_translate(float out[16], const float m[16], const float offset[3]) {
  static const int column[3] = {12, 13, 14};
  multiply_by(out, m, column, offset);
}

void Matrix4_scale(float out[16], const float m[16], const float factors[3]) {
  static const int diagonal[3] = {0, 5, 10};
  multiply_by(out, m, diagonal, factors);
}

}  // extern "C"
