// The client's copy of the server's config strings, and the lobby's setup
// and chat handed to the menu module.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "common/core/com.h"
#include "common/files/fs.h"

static char last_world[256];  // the CS_MAP value that started the last load

char *CL_GetConfigString(int index) {
  static char empty[CONFIGSTRING_SIZE];
  if (index < 0 || index >= MAX_CONFIGSTRINGS) {
    empty[0] = 0;
    return empty;
  }
  return cl.configstrings[index];
}

// The one range of entity names: 1..256, each NUL-terminated inside its own
// 32 bytes (the parser below makes sure of that).
const char *CL_EntityName(uint32_t name) {
  if (name < 1 || name > static_cast<uint32_t>(MAX_ENTITY_NAMES)) return nullptr;
  uint32_t n = name - 1;
  return cl.configstrings[CS_ENTITY_NAMES + n / ENTITY_NAMES_PER_SLOT] + (n % ENTITY_NAMES_PER_SLOT) * ENTITY_NAME_SIZE;
}

static bool entity_name_slot(uint32_t index) {
  return index >= static_cast<uint32_t>(CS_ENTITY_NAMES) &&
         index < static_cast<uint32_t>(CS_ENTITY_NAMES + ENTITY_NAME_SLOTS);
}

// The slots that name files: the map and the media pools.
static bool path_slot(uint32_t index) {
  return index == CS_MAP ||
         (index >= static_cast<uint32_t>(CS_MODELS) && index < static_cast<uint32_t>(CS_FONTS + MAX_FONTS));
}

static bool has_control(const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
    if (*p < 32 || *p == 127) return true;
  return false;
}

void CL_ParseConfigString(sizebuf_t *message) {
  uint32_t index = static_cast<uint16_t>(MSG_ReadShort(message));
  if (index >= MAX_CONFIGSTRINGS) {
    Com_Error(ERR_DATA, "configstring %d > MAX_CONFIGSTRINGS", static_cast<int>(index));
    // The text is read past, so the rest of the message stays aligned.
    char ignored[CONFIGSTRING_SIZE];
    MSG_ReadStringN(message, ignored, sizeof(ignored));
    return;
  }
  char *slot = cl.configstrings[index];
  if (index == CS_BINARY) {
    if (MSG_Read(message, slot, CONFIGSTRING_SIZE) != CONFIGSTRING_SIZE) {
      Com_Error(ERR_DATA, "Truncated binary configstring %d", static_cast<int>(index));
      return;
    }
    if (cl.prepared) CL_UpdateConfigString(CS_BINARY, "");
    return;
  }
  char old[CONFIGSTRING_SIZE];
  snprintf(old, sizeof(old), "%.255s", slot);
  // A shorter value must not leave the old one's tail behind: the entity
  // names are read at fixed places past the first NUL.
  memset(slot, 0, CONFIGSTRING_SIZE);
  MSG_ReadStringN(message, slot, CONFIGSTRING_SIZE);
  if (entity_name_slot(index)) {
    for (int i = 0; i < CONFIGSTRING_SIZE - 1; i++)
      if (static_cast<uint8_t>(slot[i]) == ENTITY_NAME_SEPARATOR) slot[i] = 0;
    // A name longer than its 32 bytes is cut there, so it never runs into
    // the next one.
    for (int k = 0; k < ENTITY_NAMES_PER_SLOT; k++) slot[k * ENTITY_NAME_SIZE + ENTITY_NAME_SIZE - 1] = 0;
  }
  if (index == CS_MAP && slot[0] && !FS_GamePathSafe(slot)) {
    // The map path names files to read and a cvar to keep: one that leaves
    // the game folders is not taken at all.
    char shown[CONFIGSTRING_SIZE];
    snprintf(shown, sizeof(shown), "%s", slot);
    Com_CleanText(shown);
    fprintf(stderr, "CL_ParseConfigString: refusing the unsafe map path \"%s\"\n", shown);
    memset(slot, 0, CONFIGSTRING_SIZE);
    return;
  }
  if (path_slot(index) && has_control(slot)) {
    // No file is named with a line break or a control character; such a
    // name would only break the log lines that print it.
    char shown[CONFIGSTRING_SIZE];
    snprintf(shown, sizeof(shown), "%s", slot);
    Com_CleanText(shown);
    fprintf(stderr, "CL_ParseConfigString: refusing the path \"%s\" of config string %u: it holds control characters\n",
            shown, index);
    memset(slot, 0, CONFIGSTRING_SIZE);
    if (cl.prepared) CL_UpdateConfigString(static_cast<int>(index), old);
    return;
  }
  if (cl.prepared) {
    CL_UpdateConfigString(static_cast<int>(index), old);
  }
  if (index == CS_MAP && slot[0] && strcmp(slot, last_world) != 0) {
    snprintf(last_world, sizeof(last_world), "%s", slot);
    CL_BeginLoadingMap(slot);
  }
}

static const char *slot_type_name(uint32_t type) {
  static const char *const names[] = {"open", "human", "computer", "closed"};
  return type < 4 ? names[type] : "unknown";
}

static const char *race_name(uint32_t race) {
  static const char *const names[] = {"none", "human", "orc", "undead", "nightelf"};
  return race < 5 ? names[race] : "unknown";
}

static uint32_t capped(int value) { return value > MAX_LOBBY_SLOTS ? MAX_LOBBY_SLOTS : static_cast<uint32_t>(value); }

// The map player of this client's lobby slot, as the host's last setup on
// this connection said; LOBBY_NONE before one. It outlives the clearing of
// `cl` when the host carries its lobby into the game.
static uint32_t lobby_player = LOBBY_NONE;

// A lobby's setup came on this connection.
static bool lobby_shown;

uint32_t CL_LobbyLocalPlayer() { return lobby_player; }
bool CL_LobbyShown() { return lobby_shown; }
void CL_LobbyForget() {
  lobby_player = LOBBY_NONE;
  lobby_shown = false;
}

void CL_ParseLobbySetup(sizebuf_t *message) {
  CL_SignonAnswered(SIGNON_ANSWER_LOBBY);
  lobby_setup_t setup{};
  setup.active = 1;
  MSG_ReadStringN(message, setup.map_path, sizeof(setup.map_path));
  MSG_ReadStringN(message, setup.map_name, sizeof(setup.map_name));
  setup.speed = static_cast<uint32_t>(MSG_ReadByte(message));
  setup.slot_count = capped(MSG_ReadByte(message));
  setup.local_slot = capped(MSG_ReadByte(message));
  setup.revision = static_cast<uint32_t>(MSG_ReadLong(message));
  for (uint32_t i = 0; i < setup.slot_count; i++) {
    lobby_slot_t &slot = setup.slots[i];
    slot.visible = MSG_ReadByte(message) ? 1 : 0;
    slot.occupied = MSG_ReadByte(message) ? 1 : 0;
    slot.client = capped(MSG_ReadByte(message));
    slot.map_player = capped(MSG_ReadByte(message));
    slot.type = static_cast<uint32_t>(MSG_ReadByte(message));
    slot.race = static_cast<uint32_t>(MSG_ReadByte(message));
    slot.team = static_cast<uint32_t>(MSG_ReadByte(message));
    slot.color = static_cast<uint32_t>(MSG_ReadByte(message));
    slot.difficulty = static_cast<uint32_t>(MSG_ReadByte(message));
    slot.handicap = static_cast<uint32_t>(MSG_ReadByte(message));
    MSG_ReadStringN(message, slot.name, sizeof(slot.name));
    // Names come from other players: no control byte reaches the log.
    Com_CleanText(slot.name);
  }
  Com_CleanText(setup.map_name);
  if (setup.local_slot < setup.slot_count) lobby_player = setup.slots[setup.local_slot].map_player;
  char shown_path[sizeof(setup.map_path)];
  snprintf(shown_path, sizeof(shown_path), "%s", setup.map_path);
  Com_CleanText(shown_path);
  fprintf(stderr, "CL_ParseLobbySetup: map=\"%s\" name=\"%s\" speed=%u slots=%u local_slot=%u revision=%u\n",
          shown_path, setup.map_name, setup.speed, setup.slot_count, setup.local_slot, setup.revision);
  for (uint32_t i = 0; i < setup.slot_count; i++) {
    const lobby_slot_t &slot = setup.slots[i];
    if (!slot.visible) continue;
    fprintf(stderr,
            "  client lobby slot %u%s: occupied=%d client=%u map_player=%u type=%s race=%s team=%u color=%u "
            "difficulty=%u handicap=%u name=\"%s\"\n",
            i, i == setup.local_slot ? " local" : "", slot.occupied, slot.client, slot.map_player,
            slot_type_name(slot.type), race_name(slot.race), slot.team, slot.color, slot.difficulty, slot.handicap,
            slot.name);
  }
  if (!setup.map_path[0]) return;
  lobby_shown = true;
  CL_MapTransferLobby(setup.map_path);
  if (cls.state != CLS_ACTIVE && cl.playerstate.client_ui_state != 1 && menu.LobbySetup) menu.LobbySetup(&setup);
}

void CL_ParseLobbyChat(sizebuf_t *message) {
  int from_you = MSG_ReadByte(message);
  char text[513];
  MSG_ReadStringN(message, text, sizeof(text));
  if (!text[0]) return;
  Com_CleanText(text);
  if (menu.LobbyChat) menu.LobbyChat(text, from_you ? 1 : 0);
}
