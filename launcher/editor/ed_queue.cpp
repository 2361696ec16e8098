// The scripted input of the editor: the queue the ed_* commands fill while
// the console runs, handed to the module once a frame, and the pieces every
// command shares (room, records, numbers, the wait that follows it).
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "launcher/editor/editor.h"

edin_queue_t cl_edin;

static const struct {
  const char *name;
  xcommand_t function;
} cl_edin_commands[] = {
    {"ed_move", CL_EdMove_f},       {"ed_press", CL_EdPress_f},         {"ed_release", CL_EdRelease_f},
    {"ed_click", CL_EdClick_f},     {"ed_dblclick", CL_EdDoubleClick_f}, {"ed_wheel", CL_EdWheel_f},
    {"ed_keydown", CL_EdKeyDown_f}, {"ed_keyup", CL_EdKeyUp_f},          {"ed_key", CL_EdKey_f},
    {"ed_type", CL_EdType_f},       {"ed_paste", CL_EdPaste_f},
};

void CL_EditorInputInit() {
  memset(&cl_edin, 0, sizeof(cl_edin));
  for (const auto &command : cl_edin_commands)
    if (!Cmd_Exists(command.name)) Cmd_AddCommand(command.name, command.function);
}

void CL_EditorInputFrame(void (*deliver)(SDL_Event *event)) {
  uint32_t count = cl_edin.count;
  for (uint32_t i = 0; i < count && i < EDIN_QUEUE_SIZE; i++) {
    // The module may change what it is handed; the queue stays as it was.
    SDL_Event event = cl_edin.events[i];
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
      SDL_SetModState(static_cast<SDL_Keymod>(event.key.keysym.mod));
    deliver(&event);
  }
  cl_edin.count = 0;
}

bool CL_EditorInputRoom(const char *command, uint32_t count) {
  uint32_t room = EDIN_QUEUE_SIZE - cl_edin.count;
  if (count <= room) return true;
  fprintf(stderr, "editor: error: %s: %u events; this frame takes %u more\n", command, count, room);
  return false;
}

SDL_Event *CL_EditorInputPush(uint32_t type) {
  SDL_Event *event = &cl_edin.events[cl_edin.count++];
  memset(event, 0, sizeof(*event));
  event->type = type;
  event->common.timestamp = SDL_GetTicks();
  return event;
}

bool CL_EditorParseInt(const char *text, int32_t *out) {
  const char *p = text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (!*p) return false;
  int64_t value = 0;
  for (; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 2147483648ll) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

void CL_EditorInputWait(const char *then) {
  if (!then) {
    Cbuf_InsertText("wait");
    return;
  }
  char text[MAX_CMD_LINE + 8];
  snprintf(text, sizeof(text), "wait\n%s", then);
  Cbuf_InsertText(text);
}
