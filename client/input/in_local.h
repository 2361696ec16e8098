// Shared by the input files: the order helpers of the button commands and
// the groups in which the input set-up registers them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/input/in_utf8.h"

// Order coordinates truncated toward zero; a value outside 32 bits gives
// the lowest integer.
int32_t IN_OrderCoordinate(float value);
// Whether a movement stays within cl_click_threshold pixels.
bool IN_WithinClick(float dx, float dy);
bool IN_ShiftHeld();
// Writes an order text to the server as a clc_user_command.
void IN_SendOrder(const char *format, ...) __attribute__((format(printf, 1, 2)));
uint32_t IN_PickEntity(float x, float y);
bool IN_GroundPoint(float x, float y, float point[3]);

enum in_button_group_t { IN_GROUP_PAN_SMART, IN_GROUP_ATTACK_LOOK_MOVE, IN_GROUP_OVERLAY };
void IN_RegisterButtonCommands(in_button_group_t group);
void IN_SelectDown();
void IN_SelectUp();
