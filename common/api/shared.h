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

}  // extern "C"

// 4 x 4 matrices of floats, column-major (element [column * 4 + row]), and
// rectangles {x, y, w, h}. Outputs may alias inputs.
extern "C" {
void Matrix4_identity(float out[16]);
void Matrix4_multiply(float out[16], const float a[16], const float b[16]);  // a x b
void Matrix4_lookAt(float out[16], const float eye[3], const float target[3], const float up[3]);
void Matrix4_perspective(float out[16], float fov_y_degrees, float aspect, float near_plane, float far_plane);
void Matrix4_ortho(float out[16], float left, float right, float bottom, float top, float near_plane, float far_plane);
void Matrix4_translate(float out[16], const float m[16], const float offset[3]);  // m x T(offset)
void Matrix4_scale(float out[16], const float m[16], const float factors[3]);     // m x S(factors)
void Matrix4_transform(float out[4], const float m[16], const float v[4]);        // m x v
}  // extern "C"
