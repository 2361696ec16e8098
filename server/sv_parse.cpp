// Client messages: the clc_ opcodes a client sends on its channel, the
// string commands the server runs itself, and the hand-over of the rest to
// the game module. Everything here is a peer's input: lengths and values are
// checked before they are used.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/api/shared.h"
#include "common/core/com.h"
#include "server/server.h"

const sv_ucmd_row_t sv_ucmds[] = {
    {"new", SV_New_f},
    {"configstrings", SV_Configstrings_f},
    {"baselines", SV_Baselines_f},
    {"playerinfo", SV_PlayerInfo_f},
    {"begin", SV_Begin_f},
    {"nodelta", SV_NoDelta_f},
    {"disconnect", SV_Disconnect_f},
    {"lobby_say", SV_LobbySayClient_f},
    {"mapready", SV_MapReady_f},
    {"mapprogress", SV_MapProgress_f},
    {"loading", SV_Loading_f},
    {nullptr, nullptr},
};

namespace {
// Drops what is left of a message whose contents can no longer be trusted.
void discard_rest(sizebuf_t *message) { message->readcount = message->cursize; }

bool dropped(const client_t *client) { return !SV_ClientInUse(client); }

// The server's own command a text names by its first word, if any; *empty
// tells a text of no word at all (a padded acknowledgement).
const sv_ucmd_row_t *server_command(const char *text, bool *empty) {
  char first[16];
  int result = ParserGetToken(&text, first, sizeof(first));
  *empty = result == PARSER_END;
  if (result != PARSER_TOKEN) return nullptr;
  for (const sv_ucmd_row_t *row = sv_ucmds; row->name; row++)
    if (strcmp(row->name, first) == 0) return row;
  return nullptr;
}

void parse_camera_position(client_t *client, sizebuf_t *message) {
  if (MSG_Remaining(message) < 8) {
    Com_PrintRefusal("SV_ParseClientMessage: truncated camera position\n");
    discard_rest(message);
    return;
  }
  input_event_t input{};
  input.kind = INPUT_CAMERA_TARGET;
  input.camera_target.x = MSG_ReadFloat(message);
  input.camera_target.y = MSG_ReadFloat(message);
  if (!std::isfinite(input.camera_target.x) || !std::isfinite(input.camera_target.y)) {
    Com_PrintRefusal("SV_ParseClientMessage: invalid camera position\n");
    discard_rest(message);
    return;
  }
  if (client->state == SV_CLIENT_SPAWNED && client->edict && ge && ge->ClientInput)
    ge->ClientInput(client->edict, &input);
}

void parse_unit_ui(sizebuf_t *message) {
  int count = MSG_ReadByte(message);
  if (count < 1 || count > 12) return;
  for (int i = 0; i < count; i++) MSG_ReadShort(message);
}

void parse_input(client_t *client, sizebuf_t *message) {
  input_event_t input{};
  if (!MSG_ReadInput(message, &input)) {
    Com_PrintRefusal("SV_ParseClientMessage: invalid controller input\n");
    discard_rest(message);
    return;
  }
  bool allowed = client->state == SV_CLIENT_SPAWNED ||
                 (client->state == SV_CLIENT_CONNECTED && input.kind == INPUT_CAMERA_PREFERENCE);
  if (allowed && client->edict && ge && ge->ClientInput) ge->ClientInput(client->edict, &input);
}
}  // namespace

bool SV_TokenizeCommand(const char *text, sv_args_t *args) {
  args->argc = 0;
  const char *cursor = text;
  char spill[SV_MAX_ARG_CHARS + 1];  // a 65th argument is read only to refuse the text
  for (;;) {
    char *into = args->argc < SV_MAX_ARGS ? args->storage[args->argc] : spill;
    int result = ParserGetToken(&cursor, into, SV_MAX_ARG_CHARS + 1);
    if (result == PARSER_END) break;
    if (result != PARSER_TOKEN || args->argc == SV_MAX_ARGS) {
      args->argc = 0;
      args->argv[0] = nullptr;
      return false;
    }
    args->argv[args->argc++] = into;
  }
  args->argv[args->argc] = nullptr;
  return true;
}

void SV_ExecuteUserCommand(client_t *client, sizebuf_t *message) {
  uint32_t start = message->readcount;
  const uint8_t *data = message->data + start;
  uint32_t left = message->cursize - start;
  const void *nul = memchr(data, 0, left);
  if (!nul) {
    discard_rest(message);
    return;
  }
  uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - data);
  message->readcount = start + length + 1;
  if (length > static_cast<uint32_t>(SV_MAX_COMMAND_TEXT)) {
    Com_PrintRefusal("SV_ExecuteUserCommand: %u-byte command from client %u skipped\n", length,
            SV_ClientIndex(client));
    return;
  }
  char text[SV_MAX_COMMAND_TEXT + 1];
  memcpy(text, data, length);
  text[length] = 0;
  // A command for the game takes its turn before it is read any further:
  // a flood of them is dropped for the cost of its first word.
  bool empty = false;
  const sv_ucmd_row_t *row = server_command(text, &empty);
  if (empty) return;
  if (!row && (!client->edict || !ge || !ge->ClientCommand || !SV_TakeCommandTurn(client))) return;
  static thread_local sv_args_t args;
  if (!SV_TokenizeCommand(text, &args)) {
    Com_PrintRefusal("SV_ExecuteUserCommand: command from client %u does not tokenize; dropped\n",
            SV_ClientIndex(client));
    return;
  }
  if (args.argc == 0) return;
  if (row) {
    row->function(client, args.argc, args.argv);
    return;
  }
  // What a player says reaches everyone: a few lines a second, as in the
  // lobby.
  if (strcmp(args.argv[0], "say") == 0 && !SV_MayTalk(client, TALK_CHAT)) return;
  // A peer's control bytes go no further than the server's own commands
  // (which clean what they keep): the game echoes what players say to the
  // host's terminal and log.
  for (int i = 0; i < args.argc; i++) Com_CleanText(args.storage[i]);
  ge->ClientCommand(client->edict, args.argc, args.argv);
}

void SV_ParseClientMessage(sizebuf_t *message, client_t *client) {
  while (message->readcount < message->cursize) {
    int opcode = MSG_ReadByte(message);
    switch (opcode) {
      case clc_camera_position:
        parse_camera_position(client, message);
        break;
      case clc_user_command:
        SV_ExecuteUserCommand(client, message);
        break;
      case clc_unit_ui:
        parse_unit_ui(message);
        break;
      case clc_input:
        parse_input(client, message);
        break;
      default:
        Com_PrintRefusal("Unknown message %d\n", opcode);
        return;
    }
    if (dropped(client)) return;
    if (SV_BudgetSpent(client)) {
      Com_PrintRefusal("SV_ParseClientMessage: client %u used its share of the server's time; the rest is dropped\n",
                       SV_ClientIndex(client));
      return;
    }
  }
}
