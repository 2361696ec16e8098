// Matrix helpers of the shared library: the camera and projection matrices
// the engine builds for its views and portraits, column-major as the
// renderer takes them.
#include <cmath>
#include <cstring>

#include "common/api/shared.h"

extern "C" {

void Matrix4_identity(float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void Matrix4_multiply(float out[16], const float a[16], const float b[16]) {
  float result[16];
  for (int column = 0; column < 4; column++)
    for (int row = 0; row < 4; row++) {
      float sum = 0.0f;
      for (int k = 0; k < 4; k++) sum += a[k * 4 + row] * b[column * 4 + k];
      result[column * 4 + row] = sum;
    }
  memcpy(out, result, sizeof(result));
}

static void normalize(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f)
    for (int i = 0; i < 3; i++) v[i] /= length;
}

static void cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void Matrix4_lookAt(float out[16], const float eye[3], const float target[3], const float up[3]) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  normalize(f);
  float s[3], u[3];
  cross(s, f, up);
  normalize(s);
  cross(u, s, f);
  Matrix4_identity(out);
  for (int i = 0; i < 3; i++) {
    out[i * 4 + 0] = s[i];
    out[i * 4 + 1] = u[i];
    out[i * 4 + 2] = -f[i];
  }
  out[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
  out[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
  out[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
}

void Matrix4_perspective(float out[16], float fov_y_degrees, float aspect, float near_plane, float far_plane) {
  memset(out, 0, 16 * sizeof(float));
  float f = 1.0f / std::tan(fov_y_degrees * 3.14159265358979f / 360.0f);
  out[0] = aspect != 0.0f ? f / aspect : 0.0f;
  out[5] = f;
  float depth = near_plane - far_plane;
  out[10] = depth != 0.0f ? (far_plane + near_plane) / depth : 0.0f;
  out[11] = -1.0f;
  out[14] = depth != 0.0f ? 2.0f * far_plane * near_plane / depth : 0.0f;
}

void Matrix4_ortho(float out[16], float left, float right, float bottom, float top, float near_plane, float far_plane) {
  Matrix4_identity(out);
  float w = right - left, h = top - bottom, d = far_plane - near_plane;
  out[0] = w != 0.0f ? 2.0f / w : 0.0f;
  out[5] = h != 0.0f ? 2.0f / h : 0.0f;
  out[10] = d != 0.0f ? -2.0f / d : 0.0f;
  out[12] = w != 0.0f ? -(right + left) / w : 0.0f;
  out[13] = h != 0.0f ? -(top + bottom) / h : 0.0f;
  out[14] = d != 0.0f ? -(far_plane + near_plane) / d : 0.0f;
}

// m times a matrix that is the identity but for three entries.
static void multiply_by(float out[16], const float m[16], const int at[3], const float values[3]) {
  float t[16];
  Matrix4_identity(t);
  for (int i = 0; i < 3; i++) t[at[i]] = values[i];
  Matrix4_multiply(out, m, t);
}

void Matrix4_translate(float out[16], const float m[16], const float offset[3]) {
  static const int column[3] = {12, 13, 14};
  multiply_by(out, m, column, offset);
}

void Matrix4_scale(float out[16], const float m[16], const float factors[3]) {
  static const int diagonal[3] = {0, 5, 10};
  multiply_by(out, m, diagonal, factors);
}

void Matrix4_transform(float out[4], const float m[16], const float v[4]) {
  float result[4];
  for (int row = 0; row < 4; row++)
    result[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  memcpy(out, result, sizeof(result));
}

}  // extern "C"
