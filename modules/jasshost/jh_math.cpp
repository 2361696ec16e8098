// The math natives: angles, the circle functions, roots and powers.
#include <cmath>

#include "jh_natives.h"

// Worked in double and given as the script's real; a result that is no
// number (a power of a negative base, the sine of an infinity) answers 0,
// as the natives' own notes have it for what they call invalid input, so a
// script's arithmetic never carries one on.
static int answer(jass_state_t *state, double value) {
  return jass_pushnumber(state, std::isnan(value) ? 0.0f : (float)value);
}

// Read in place as the kit's other natives read theirs; a native of two
// finds its frame once.
static double arg(jass_state_t *state, int index) { return jh_checknumber(state, jh_frame(state, index), index); }
static void args(jass_state_t *state, double *first, double *second) {
  const jass_value_t *frame = jh_frame(state, 2);
  *first = jh_checknumber(state, frame, 1);
  *second = jh_checknumber(state, frame, 2);
}

static const double degrees_per_radian = 180.0 / M_PI;

static int n_Deg2Rad(jass_state_t *state, const char *) { return answer(state, arg(state, 1) / degrees_per_radian); }
static int n_Rad2Deg(jass_state_t *state, const char *) { return answer(state, arg(state, 1) * degrees_per_radian); }
static int n_Sin(jass_state_t *state, const char *) { return answer(state, std::sin(arg(state, 1))); }
static int n_Cos(jass_state_t *state, const char *) { return answer(state, std::cos(arg(state, 1))); }
static int n_Tan(jass_state_t *state, const char *) { return answer(state, std::tan(arg(state, 1))); }
// Outside -1 to 1: 0.
static int n_Asin(jass_state_t *state, const char *) {
  double y = arg(state, 1);
  return answer(state, y < -1 || y > 1 ? 0 : std::asin(y));
}
static int n_Acos(jass_state_t *state, const char *) {
  double x = arg(state, 1);
  return answer(state, x < -1 || x > 1 ? 0 : std::acos(x));
}
static int n_Atan(jass_state_t *state, const char *) { return answer(state, std::atan(arg(state, 1))); }
// Both 0: 0.
static int n_Atan2(jass_state_t *state, const char *) {
  double y, x;
  args(state, &y, &x);
  return answer(state, y == 0 && x == 0 ? 0 : std::atan2(y, x));
}
// At or below 0: 0.
static int n_SquareRoot(jass_state_t *state, const char *) {
  double x = arg(state, 1);
  return answer(state, x <= 0 ? 0 : std::sqrt(x));
}
// A power of 0 is 1, and 0 to a negative power 0.
static int n_Pow(jass_state_t *state, const char *) {
  double x, y;
  args(state, &x, &y);
  if (y == 0) return answer(state, 1);
  return answer(state, x == 0 && y < 0 ? 0 : std::pow(x, y));
}

const jh_native_t jh_math_natives[] = {
    {"Deg2Rad", n_Deg2Rad, "takes real degrees returns real"},
    {"Rad2Deg", n_Rad2Deg, "takes real radians returns real"},
    {"Sin", n_Sin, "takes real radians returns real"},
    {"Cos", n_Cos, "takes real radians returns real"},
    {"Tan", n_Tan, "takes real radians returns real"},
    {"Asin", n_Asin, "takes real y returns real"},
    {"Acos", n_Acos, "takes real x returns real"},
    {"Atan", n_Atan, "takes real x returns real"},
    {"Atan2", n_Atan2, "takes real y, real x returns real"},
    {"SquareRoot", n_SquareRoot, "takes real x returns real"},
    {"Pow", n_Pow, "takes real x, real power returns real"},
    {nullptr, nullptr, nullptr},
};
