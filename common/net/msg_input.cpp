// Controller input records of clc_input: the kind as a byte, then a payload
// whose size and validity depend on the kind.
#include <cmath>
#include <cstring>

#include "common/net/msg.h"

static uint32_t input_wire_size(uint32_t kind) {
  switch (kind) {
    case INPUT_CAMERA_TARGET: return 8;
    case INPUT_VIEW: return 16;
    case INPUT_BUTTONS: return 3;
    case INPUT_CAMERA_PREFERENCE: return 8;
    default: return 0;
  }
}

bool MSG_InputValid(const input_event_t *event) {
  switch (event->kind) {
    case INPUT_CAMERA_TARGET:
      return std::isfinite(event->camera_target.x) && std::isfinite(event->camera_target.y);
    case INPUT_VIEW:
      for (float v : event->view.values)
        if (!std::isfinite(v)) return false;
      return event->view.values[3] >= 0.0f;
    case INPUT_BUTTONS:
      return event->buttons.flags < INPUT_BUTTON_FLAGS_LIMIT && event->buttons.msec <= INPUT_BUTTON_MSEC_MAX;
    case INPUT_CAMERA_PREFERENCE: {
      float d = event->camera_preference.default_distance, m = event->camera_preference.maximum_distance;
      return std::isfinite(d) && std::isfinite(m) && d >= 0.0f && m >= 0.0f;
    }
    default: return false;
  }
}

void MSG_WriteInput(sizebuf_t *buffer, const input_event_t *event) {
  MSG_WriteByte(buffer, static_cast<int>(event->kind));
  switch (event->kind) {
    case INPUT_CAMERA_TARGET:
      MSG_WriteFloat(buffer, event->camera_target.x);
      MSG_WriteFloat(buffer, event->camera_target.y);
      break;
    case INPUT_VIEW:
      for (float v : event->view.values) MSG_WriteFloat(buffer, v);
      break;
    case INPUT_BUTTONS:
      MSG_WriteByte(buffer, static_cast<int>(event->buttons.flags));
      MSG_WriteShort(buffer, static_cast<int>(event->buttons.msec));
      break;
    case INPUT_CAMERA_PREFERENCE:
      MSG_WriteFloat(buffer, event->camera_preference.default_distance);
      MSG_WriteFloat(buffer, event->camera_preference.maximum_distance);
      break;
    default: break;
  }
}

bool MSG_ReadInput(sizebuf_t *buffer, input_event_t *event) {
  memset(event, 0, sizeof(*event));
  uint32_t start = buffer->readcount;
  if (!MSG_Remaining(buffer)) return false;
  uint32_t kind = static_cast<uint32_t>(MSG_ReadByte(buffer));
  uint32_t size = input_wire_size(kind);
  if (kind > INPUT_CAMERA_PREFERENCE || MSG_Remaining(buffer) < size) {
    buffer->readcount = start;
    return false;
  }
  event->kind = kind;
  switch (kind) {
    case INPUT_CAMERA_TARGET:
      event->camera_target.x = MSG_ReadFloat(buffer);
      event->camera_target.y = MSG_ReadFloat(buffer);
      break;
    case INPUT_VIEW:
      for (float &v : event->view.values) v = MSG_ReadFloat(buffer);
      break;
    case INPUT_BUTTONS:
      event->buttons.flags = static_cast<uint32_t>(MSG_ReadByte(buffer));
      event->buttons.msec = static_cast<uint16_t>(MSG_ReadShort(buffer));
      break;
    default:
      event->camera_preference.default_distance = MSG_ReadFloat(buffer);
      event->camera_preference.maximum_distance = MSG_ReadFloat(buffer);
      break;
  }
  if (!MSG_InputValid(event)) {
    memset(event, 0, sizeof(*event));
    buffer->readcount = start;
    return false;
  }
  return true;
}
