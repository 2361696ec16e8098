// Temporary entities the game sends with svc_temp_entity. Their visuals
// are not drawn yet; the records are read whole, and the terrain
// deformations go to the renderer as they arrive.
#include <cstdio>

#include "client/client.h"
#include "common/core/com.h"

enum {
  TE_CONFIRM_GREEN = 2,
  TE_MISSILE = 3,
  TE_CONFIRM_RED = 4,
  TE_FLOATING_TEXT = 5,
  TE_INDICATOR = 6,
  TE_DEFORM_ADD = 7,
  TE_DEFORM_STOP = 8,
  TE_DEFORM_CLEAR = 9,
  TE_BOUND_TEXT = 10,
};

void CL_ClearTEnts() {}

static void read_text_block(sizebuf_t *message) {
  char text[129];
  MSG_ReadStringN(message, text, sizeof(text));
  MSG_ReadLong(message);   // colour
  MSG_ReadShort(message);  // font
  MSG_ReadLong(message);   // duration
  MSG_ReadLong(message);   // fade start
  MSG_ReadFloat(message);  // velocity
  MSG_ReadFloat(message);
}

void CL_ParseTEnt(sizebuf_t *message) {
  int type = MSG_ReadByte(message);
  float position[3];
  switch (type) {
    case TE_CONFIRM_GREEN:
    case TE_CONFIRM_RED: MSG_ReadPos(message, position); break;
    case TE_MISSILE:
      MSG_ReadPos(message, position);
      MSG_ReadShort(message);
      MSG_ReadShort(message);
      MSG_ReadShort(message);
      MSG_ReadAngle(message);
      break;
    case TE_FLOATING_TEXT:
      MSG_ReadPos(message, position);
      read_text_block(message);
      break;
    case TE_INDICATOR:
      MSG_ReadLong(message);
      MSG_ReadLong(message);
      break;
    case TE_DEFORM_ADD: {
      r_deformation_t deformation{};
      deformation.id = static_cast<uint32_t>(MSG_ReadLong(message));
      deformation.kind = static_cast<uint32_t>(MSG_ReadByte(message));
      for (float &value : deformation.values) value = MSG_ReadFloat(message);
      for (uint32_t &time : deformation.times) {
        int32_t value = MSG_ReadLong(message);
        time = value < 0 ? 0 : static_cast<uint32_t>(value);
      }
      deformation.flags = static_cast<uint32_t>(MSG_ReadByte(message));
      if (re.AddTerrainDeformation) re.AddTerrainDeformation(&deformation);
      break;
    }
    case TE_DEFORM_STOP: {
      uint32_t id = static_cast<uint32_t>(MSG_ReadLong(message));
      uint32_t time = static_cast<uint32_t>(MSG_ReadLong(message));
      if (re.StopTerrainDeformation) re.StopTerrainDeformation(id, time);
      break;
    }
    case TE_DEFORM_CLEAR:
      if (re.ClearTerrainDeformations) re.ClearTerrainDeformations();
      break;
    case TE_BOUND_TEXT: {
      MSG_ReadShort(message);  // key
      MSG_ReadLong(message);   // id
      int mode = MSG_ReadByte(message);
      if (mode == 1) {
        MSG_ReadLong(message);  // player mask
        MSG_ReadPos(message, position);
        MSG_ReadLong(message);   // followed entity
        MSG_ReadFloat(message);  // height
        read_text_block(message);
        MSG_ReadByte(message);  // persistent
      }
      break;
    }
    default: Com_Error(ERR_DATA, "CL_ParseTEnt: bad type %d", type); break;
  }
}
