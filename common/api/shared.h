// The shared library: helpers the engine imports by name, and the runner of
// the program's built-in self-tests.
#pragma once

#include <cstdint>

extern "C" {

typedef int (*test_function_t)(void);  // 0 when the test passes

// Registers a named self-test; the program registers its own at start-up.
void Test_Register(const char *name, test_function_t function);
// Runs every registered test whose name matches the pattern ('*' and '?'
// wildcards); 0 when all ran pass and at least one ran.
int Test_Run(const char *pattern);

// Results of ParserGetToken.
enum { PARSER_END = 0, PARSER_TOKEN = 1, PARSER_ERROR = -1 };

// Reads the next token of a command text at *text into token (at most size-1
// characters and a NUL) and moves *text past it. Tokens are separated by
// white space; a token that starts with a double quote runs to the closing
// quote, in which \" and \\ stand for a quote and a backslash. PARSER_END
// when only white space is left; PARSER_ERROR for a quote that is never
// closed or a token longer than the room (the text is then not used).
int ParserGetToken(const char **text, char *token, uint32_t size);

// Math. Matrices are 16 floats, column major, acting on column vectors;
// quaternions are {x, y, z, w}. View angles are degrees {pitch (negative
// looks down), roll, yaw (0 east, 90 north)}; z is up.
float LerpNumber(float from, float to, float fraction);
void Matrix4_identity(float out[16]);
bool Matrix4_isIdentity(const float m[16]);
void Matrix4_multiply(const float a[16], const float b[16], float out[16]);  // out = a x b
void Matrix4_transform(const float m[16], const float in[4], float out[4]);
void Matrix4_translate(float out[16], const float m[16], const float offset[3]);  // m x T(offset); out may be m
void Matrix4_scale(float out[16], const float m[16], const float factors[3]);     // m x S(factors); out may be m
void Matrix4_perspective(float out[16], float fovy_degrees, float aspect, float znear, float zfar);
void Matrix4_ortho(float out[16], float left, float right, float bottom, float top, float znear, float zfar);
void Matrix4_lookAt(float out[16], const float eye[3], const float target[3], const float up[3]);
bool Matrix4_invert(const float m[16], float out[16]);
// A view matrix: the camera at distance from the target, looking along the
// orientation's forward axis (east when unturned).
void Matrix4_fromViewQuat(float out[16], const float q[4], const float target[3], float distance);
void Matrix4_fromViewAngles(float out[16], const float angles[3], const float target[3], float distance);
void Quaternion_fromViewAngles(float out[4], const float angles[3]);
void Quaternion_rotate(const float q[4], const float v[3], float out[3]);
void Quaternion_slerp(float out[4], const float a[4], const float b[4], float t);
void Vector3_rotateAroundAxis(float out[3], const float v[3], const float axis[3], float degrees);

}  // extern "C"
