// Server messages: CL_ParseServerMessage reads one accepted message opcode
// by opcode and hands each to its handler. The handlers here are those that
// are not world state: sounds, selections, loading-screen chunks, mirrored
// commands, console prints, the cursor, minimap pings, HUD vitals and the
// obsolete packets.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/core/com.h"

uint8_t cl_frame_discard;

void CL_Abandon(sizebuf_t *message) { message->readcount = message->cursize; }

static void CL_ParseSound(sizebuf_t *message) {
  int flags = MSG_ReadByte(message);
  int index = MSG_ReadShort(message);
  float volume = (flags & SND_VOLUME) ? MSG_ReadByte(message) / 255.0f : 1.0f;
  float attenuation = (flags & SND_ATTENUATION) ? MSG_ReadByte(message) / 64.0f : 1.0f;
  float delay = (flags & SND_OFFSET) ? MSG_ReadByte(message) / 1000.0f : 0.0f;
  uint32_t channel = 0;
  if (flags & SND_EXTRA) channel = (static_cast<uint32_t>(static_cast<uint16_t>(MSG_ReadShort(message))) << 8) & 0xffff00;
  sound_policy_t policy{};
  if (flags & SND_POLICY) {
    policy.priority = MSG_ReadLong(message);
    policy.id = static_cast<uint32_t>(MSG_ReadLong(message));
    policy.request = static_cast<uint32_t>(MSG_ReadLong(message));
    policy.flags = static_cast<uint16_t>(MSG_ReadShort(message));
    policy.cooldown = static_cast<uint16_t>(MSG_ReadShort(message));
    policy.group = static_cast<uint8_t>(MSG_ReadByte(message));
    policy.group_limit = static_cast<uint8_t>(MSG_ReadByte(message));
    policy.voice_limit = static_cast<uint8_t>(MSG_ReadByte(message));
    policy.instance_limit = static_cast<uint8_t>(MSG_ReadByte(message));
  }
  float origin[3] = {0, 0, 0};
  bool bad_entity = false;
  if (flags & SND_ENTITY) {
    int entity = static_cast<uint16_t>(MSG_ReadShort(message));
    channel |= static_cast<uint32_t>(MSG_ReadByte(message)) & SOUND_CHANNEL_MASK;
    if (entity < 1 || entity >= MAX_CL_ENTITIES) {
      fprintf(stderr, "CL_ParseSound: bad entity=%d sound=%d\n", entity, index);
      bad_entity = true;
    } else {
      memcpy(origin, cl.entities[entity].current.origin, sizeof(origin));
    }
  }
  // The position is read even for a dropped sound, so the rest of the
  // message stays aligned.
  if (flags & SND_POSITION) MSG_ReadPos(message, origin);
  if (bad_entity) return;
  if (index < 1 || index >= MAX_SOUNDS) {
    fprintf(stderr, "CL_ParseSound: bad sound=%d flags=0x%x\n", index, flags);
    return;
  }
  const char *path = cl.configstrings[CS_SOUNDS + index];
  bool origin_given = (flags & (SND_POSITION | SND_ENTITY)) != 0;
  if (flags & SND_POLICY)
    S_PlaySoundPolicy(path, origin, origin_given, channel, &policy, volume, attenuation, delay);
  else if (path[0])
    S_PlaySoundPacket(path, origin, origin_given, channel, volume, attenuation, delay);
}

static void CL_ParseSelection(sizebuf_t *message) {
  uint32_t count = static_cast<uint32_t>(MSG_ReadByte(message));
  uint32_t remaining = MSG_Remaining(message);
  if (remaining < 4 * count) {
    fprintf(stderr, "CL: invalid set_selection payload (%u bytes)\n", remaining);
    CL_Abandon(message);
    return;
  }
  if (count > MAX_SELECTION) {
    fprintf(stderr, "CL: oversized set_selection payload (%u entities)\n", count);
    CL_Abandon(message);
    return;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; i++) {
    int32_t number = MSG_ReadLong(message);
    if (number >= 1 && number < MAX_CL_ENTITIES) cl.selection[kept++] = static_cast<uint32_t>(number);
  }
  cl.selection_count = kept;
}

static void free_loading_payload() {
  MemFree(cl.loading_payload.data);
  cl.loading_payload = sizebuf_t{};
}

static void invalid_loading_payload(sizebuf_t *message) {
  free_loading_payload();
  CL_Abandon(message);
  Com_Error(ERR_DATA, "Invalid loading screen payload");
}

static void CL_ParseLoadingScreen(sizebuf_t *message) {
  if (MSG_Remaining(message) < 12) return invalid_loading_payload(message);
  uint32_t total = static_cast<uint32_t>(MSG_ReadLong(message));
  uint32_t offset = static_cast<uint32_t>(MSG_ReadLong(message));
  uint32_t length = static_cast<uint32_t>(MSG_ReadLong(message));
  bool valid = total >= 1 && total <= MAX_LOADING_SCREEN && offset < total && length > 0 && total - offset >= length &&
               MSG_Remaining(message) >= length;
  if (!valid) return invalid_loading_payload(message);
  sizebuf_t &block = cl.loading_payload;
  if (offset == 0) {
    free_loading_payload();
    auto *data = static_cast<uint8_t *>(MemAlloc(total));
    if (!data) return invalid_loading_payload(message);
    SZ_Init(&block, data, total);
  }
  // Chunks come in order into a block of the size the first one named.
  if (!block.data || block.maxsize != total || block.cursize != offset) return invalid_loading_payload(message);
  MSG_Read(message, block.data + block.cursize, length);
  block.cursize += length;
  if (block.cursize < total) return;

  auto *layout = static_cast<uint8_t *>(MemAlloc(MAX_LOADING_SCREEN));
  uLongf inflated = MAX_LOADING_SCREEN;
  int status = layout ? uncompress(layout, &inflated, block.data, block.cursize) : Z_MEM_ERROR;
  free_loading_payload();
  if (status != Z_OK || inflated <= 6 || layout[0] != LAYER_LOADING) {
    MemFree(layout);
    return invalid_loading_payload(message);
  }
  if (!cl.prepared) {
    sizebuf_t body;
    SZ_Init(&body, layout, static_cast<uint32_t>(inflated));
    body.cursize = static_cast<uint32_t>(inflated);
    CL_ParseLayout(&body);
    if (body.readcount == body.cursize && cl.layouts[LAYER_LOADING])
      CL_PrepLoading();
    else
      Com_Error(ERR_DATA, "Incomplete loading screen layout");
  }
  MemFree(layout);
}

// A mirrored text is the server's answer to the sign-on step before it; a
// continuation it names is the next step.
static bool continuation(const char *text) {
  static const char *const steps[] = {"configstrings", "baselines"};
  for (const char *step : steps) {
    size_t length = strlen(step);
    if (strncmp(text, step, length) == 0 && (text[length] == 0 || text[length] == ' ')) return true;
  }
  return false;
}

static void CL_ParseMirror(sizebuf_t *message) {
  const char *text = MSG_ReadString2(message);
  CL_SignonAnswered(SIGNON_ANSWER_MIRROR);
  if (strcmp(text, "begin") == 0) return;
  if (strcmp(text, "precache") == 0) {
    cl.precache = 1;
    return;
  }
  if (continuation(text))
    CL_SignonSay(text);
  else
    CL_WriteUserCommand(text);
}

static void CL_ParseConsolePrint(sizebuf_t *message) {
  char text[1025];
  MSG_ReadStringN(message, text, sizeof(text));
  // The game's text is printed as data, never as a format.
  if (text[0]) CON_Print(text);
}

static void CL_ParseCursor(sizebuf_t *message) {
  uint32_t mask;
  int number = MSG_ReadEntityBits(message, &mask);
  entity_state_t state{};
  MSG_ReadDeltaEntity(message, &state, number, mask);
  MemFree(cl.cursor_entity);
  cl.cursor_entity = nullptr;
  if (!state.model) return;
  cl.cursor_entity = static_cast<entity_state_t *>(MemAlloc(sizeof(entity_state_t)));
  if (cl.cursor_entity) *cl.cursor_entity = state;
}

static void CL_ParseCursorSplat(sizebuf_t *message) {
  int image = MSG_ReadShort(message);
  float size = MSG_ReadFloat(message);
  if (image < 1 || image >= MAX_IMAGES || !(size > 0.0f)) {
    cl.cursor_splat_image = 0;
    cl.cursor_splat_size = 0.0f;
    return;
  }
  cl.cursor_splat_image = image;
  cl.cursor_splat_size = size;
}

static void CL_ParseMinimapPing(sizebuf_t *message) {
  if (MSG_Remaining(message) <= 16) {
    fprintf(stderr, "CL_ParseMinimapPing: truncated payload\n");
    CL_Abandon(message);
    return;
  }
  float x = MSG_ReadFloat(message);
  float y = MSG_ReadFloat(message);
  float duration = MSG_ReadFloat(message);
  uint32_t color = 0;
  for (int i = 0; i < 4; i++) color |= static_cast<uint32_t>(MSG_ReadByte(message)) << (8 * i);
  uint32_t flags = static_cast<uint32_t>(MSG_ReadByte(message));
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(duration) || duration <= 0.0f || duration > 4294967.0f) {
    fprintf(stderr, "CL_ParseMinimapPing: invalid duration=%.3f\n", duration);
    return;
  }
  int chosen = -1;
  for (int i = 0; i < MAX_MINIMAP_PINGS && chosen < 0; i++)
    if (!cl.minimap_pings[i].active) chosen = i;
  if (chosen < 0) {
    uint32_t oldest = 0;
    for (int i = 0; i < MAX_MINIMAP_PINGS; i++) {
      uint32_t age = static_cast<uint32_t>(cl.time) - cl.minimap_pings[i].start;
      if (chosen < 0 || age >= oldest) {
        chosen = i;
        oldest = age;
      }
    }
  }
  uint32_t lasts = static_cast<uint32_t>(static_cast<double>(duration) * 1000.0);
  minimap_ping_t &ping = cl.minimap_pings[chosen];
  ping.active = 1;
  ping.x = x;
  ping.y = y;
  ping.color = color;
  ping.start = static_cast<uint32_t>(cl.time);
  ping.end = ping.start + (lasts ? lasts : 1);
  ping.flags = flags;
  if (flags & 1) {
    memmove(cl.minimap_recent[1], cl.minimap_recent[0], sizeof(cl.minimap_recent[0]) * (MINIMAP_RECENT - 1));
    cl.minimap_recent[0][0] = x;
    cl.minimap_recent[0][1] = y;
    if (cl.minimap_recent_count < MINIMAP_RECENT) cl.minimap_recent_count++;
    cl.minimap_recent_cursor = 0;
  }
}

static void CL_ParseUIEntityStats(sizebuf_t *message) {
  struct vital_record_t {
    int number;
    uint16_t value;
    uint8_t state;
  } records[32];
  uint32_t start = message->readcount;
  bool valid = MSG_Remaining(message) >= 2;
  int clear = 0, count = 0;
  if (valid) {
    clear = MSG_ReadByte(message);
    count = MSG_ReadByte(message);
    valid = clear <= 1 && count <= 32 && MSG_Remaining(message) >= static_cast<uint32_t>(5 * count);
  }
  for (int i = 0; valid && i < count; i++) {
    records[i].number = static_cast<uint16_t>(MSG_ReadShort(message));
    int low = MSG_ReadByte(message);
    int high = MSG_ReadByte(message);
    int state = MSG_ReadByte(message);
    records[i].value = static_cast<uint16_t>(low | high << 8);
    records[i].state = static_cast<uint8_t>(state);
    valid = records[i].number >= 1 && records[i].number < MAX_CL_ENTITIES && state <= 1;
  }
  if (!valid) {
    message->readcount = start;
    fprintf(stderr, "CL_ParseUIEntityStats: malformed HUD vital packet\n");
    CL_Abandon(message);
    return;
  }
  if (clear) memset(cl.hud_vitals, 0, sizeof(cl.hud_vitals));
  for (int i = 0; i < count; i++) cl.hud_vitals[records[i].number] = {records[i].value, records[i].state, 1};
}

// The old HUD packet is read past so a stray one costs nothing.
static void CL_ParseUnitUI(sizebuf_t *message) {
  int count = MSG_ReadByte(message);
  if (count) fprintf(stderr, "CL_ParseUnitUI: obsolete HUD packet; server must author svc_layout\n");
  char text[MSG_STRING_SIZE];
  static const int strings_per_group[3] = {4, 3, 1};
  for (int record = 0; record < count && MSG_Remaining(message); record++) {
    MSG_ReadShort(message);
    for (int kind = 0; kind < 3; kind++) {
      int groups = MSG_ReadByte(message);
      for (int g = 0; g < groups && MSG_Remaining(message); g++) {
        for (int s = 0; s < strings_per_group[kind]; s++) MSG_ReadString(message, text);
        if (kind < 2)
          MSG_ReadByte(message);
        else
          MSG_ReadShort(message);
      }
    }
  }
}

static void CL_ParseUIWindow(sizebuf_t *message) {
  char name[65];
  MSG_ReadStringN(message, name, sizeof(name));
  int value = MSG_ReadByte(message);
  Com_CleanText(name);
  fprintf(stderr, "CL_ParseUIWindow: obsolete menu window %s (%d); use svc_window\n", name, value);
}

// A server may say why it drops the client: a string after the opcode
// (one that says nothing readable is no reason).
static void CL_ParseDisconnect(sizebuf_t *message) {
  char reason[256] = "";
  if (MSG_Remaining(message)) MSG_ReadStringN(message, reason, sizeof(reason));
  Com_CleanText(reason);
  bool said = reason[strspn(reason, " ")] != 0;
  CL_Disconnect(said ? reason : "Server disconnected.", true);
  CL_Abandon(message);
}

static void CL_ParseNop(sizebuf_t *) {}

typedef void (*svc_handler_t)(sizebuf_t *message);
static const svc_handler_t svc_handlers[SVC_COUNT] = {
    nullptr,                 // svc_end
    CL_ParseTEnt,            // svc_temp_entity
    CL_ParseLayout,          // svc_layout
    CL_ParsePlayerInfo,      // svc_playerinfo
    CL_ParseCursor,          // svc_cursor
    CL_ParseCursorSplat,     // svc_cursor_splat
    CL_ParseSound,           // svc_sound
    CL_ParseMusic,           // svc_music
    CL_ParseMinimapPing,     // svc_minimap_ping
    CL_ParseConfigString,    // svc_configstring
    CL_ParseBaseline,        // svc_baseline
    CL_ParsePacketEntities,  // svc_packet_entities
    CL_ParseFrame,           // svc_frame
    CL_ParseMirror,          // svc_mirror
    CL_ParseLobbySetup,      // svc_lobby_setup
    CL_ParseFogOfWar,        // svc_fog_of_war
    CL_ParseUnitUI,          // svc_unit_ui
    CL_ParseWindow,          // svc_window
    CL_ParseUIWindow,        // svc_ui_window
    CL_ParseDisconnect,      // svc_disconnect
    CL_ParseLobbyChat,       // svc_lobby_chat
    CL_ParseSelection,       // svc_selection
    CL_ParseConsolePrint,    // svc_console_print
    CL_ParseNop,             // svc_nop
    CL_ParseLoadingScreen,   // svc_loading_screen
    CL_ParseUIEntityStats,   // svc_ui_entity_stats
    CL_ParseRejoin,          // svc_rejoin
};

void CL_ParseServerMessage(sizebuf_t *message) {
  while (MSG_Remaining(message)) {
    int opcode = MSG_ReadByte(message);
    if (opcode == svc_end) break;
    if (opcode >= SVC_COUNT) {
      fprintf(stderr, "Unknown message %d\n", opcode);
      CL_Abandon(message);
      break;
    }
    svc_handlers[opcode](message);
  }
  cl_frame_discard = 0;
}
