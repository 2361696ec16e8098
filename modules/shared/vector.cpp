// Vector math the engine imports by name.
#include <cmath>

#include "common/api/shared.h"

// Rodrigues' rotation: v cos + (k x v) sin + k (k . v)(1 - cos).
extern "C" void Vector3_rotateAroundAxis(float out[3], const float v[3], const float k[3], float degrees) {
  double angle = static_cast<double>(degrees) * M_PI / 180.0;
  double c = std::cos(angle), s = std::sin(angle);
  double dot = static_cast<double>(k[0]) * v[0] + static_cast<double>(k[1]) * v[1] + static_cast<double>(k[2]) * v[2];
  double cross[3] = {static_cast<double>(k[1]) * v[2] - static_cast<double>(k[2]) * v[1],
                     static_cast<double>(k[2]) * v[0] - static_cast<double>(k[0]) * v[2],
                     static_cast<double>(k[0]) * v[1] - static_cast<double>(k[1]) * v[0]};
  double result[3];
  for (int i = 0; i < 3; i++) result[i] = v[i] * c + cross[i] * s + k[i] * dot * (1.0 - c);
  for (int i = 0; i < 3; i++) out[i] = static_cast<float>(result[i]);
}
