// Config strings: the server's small shared state, the media pools that turn
// a name into an index, the wire form of one string, and the reliable
// delivery of strings changed during a game. Which client still lacks a
// changed string is kept per client, so a string written to one client's
// sign-on still reaches every other client.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/core/com.h"
#include "server/server.h"

namespace {
bool pending(const client_t *client, int index) { return client->cs_pending[index >> 3] & (1u << (index & 7)); }
void set_pending(client_t *client, int index) { client->cs_pending[index >> 3] |= static_cast<uint8_t>(1u << (index & 7)); }
void clear_pending(client_t *client, int index) {
  client->cs_pending[index >> 3] &= static_cast<uint8_t>(~(1u << (index & 7)));
}

// The text clients get for a slot: the game may rewrite it, and what it
// gives back is cut to what a slot holds (whole characters), so every
// string fits a reply.
const char *wire_text(int index, uint32_t *length) {
  const char *stored = sv.configstrings[index];
  const char *text = ge && ge->ConfigstringText ? ge->ConfigstringText(stored) : stored;
  if (!text) text = "";
  size_t n = strnlen(text, CONFIGSTRING_SIZE);
  if (n >= CONFIGSTRING_SIZE) {
    n = CONFIGSTRING_SIZE - 1;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) n--;
    fprintf(stderr, "SV_ConfigStringText: configstring %d is longer than %d bytes; %zu are sent\n", index,
            CONFIGSTRING_SIZE - 1, n);
  }
  *length = static_cast<uint32_t>(n);
  return text;
}

bool valid_index(int index) { return index >= 0 && index < MAX_CONFIGSTRINGS; }
}  // namespace

void SV_MarkConfigStringPending(int index) {
  if (!valid_index(index)) return;
  sv.configstring_sent[index] = 0;
  for (client_t &client : svs.clients) set_pending(&client, index);
}

void SV_SetConfigString(int index, const void *data, uint32_t length) {
  if (!valid_index(index)) {
    fprintf(stderr, "configstring: bad index %u\n", static_cast<uint32_t>(index));
    return;
  }
  char *slot = sv.configstrings[index];
  memset(slot, 0, CONFIGSTRING_SIZE);
  // The binary slot is sent whole, so all of its bytes are kept.
  uint32_t keep = index == CS_BINARY ? CONFIGSTRING_SIZE : CONFIGSTRING_SIZE - 1;
  if (data && length) memcpy(slot, data, length < keep ? length : keep);
  if (sv.state == SS_LOADING)
    sv.configstring_sent[index] = 1;
  else
    SV_MarkConfigStringPending(index);
}

void PF_Confignstring(int index, const char *text, uint32_t length) { SV_SetConfigString(index, text, length); }

void PF_Configstring(int index, const char *text) {
  if (!text) text = "";
  PF_Confignstring(index, text, static_cast<uint32_t>(strlen(text)) + 1);
}

const char *PF_GetConfigstring(int index) {
  if (!valid_index(index)) return "";
  return sv.configstrings[index];
}

// The binary slot counts as set when any of its bytes is: its data may well
// start with a zero.
bool SV_ConfigStringEmpty(int index) {
  if (!valid_index(index)) return true;
  if (index != CS_BINARY) return sv.configstrings[index][0] == 0;
  for (int i = 0; i < CONFIGSTRING_SIZE; i++)
    if (sv.configstrings[index][i]) return false;
  return true;
}

uint32_t SV_ConfigStringWireSize(int index) {
  if (index == CS_BINARY) return CONFIGSTRING_SIZE + 3;
  uint32_t length;
  wire_text(index, &length);
  return length + 4;
}

void SV_WriteConfigString(client_t *client, sizebuf_t *message, int index) {
  if (!valid_index(index)) return;
  MSG_WriteByte(message, svc_configstring);
  MSG_WriteShort(message, index);
  if (index == CS_BINARY) {
    MSG_Write(message, sv.configstrings[index], CONFIGSTRING_SIZE);
  } else {
    uint32_t length;
    const char *text = wire_text(index, &length);
    MSG_Write(message, text, length);
    MSG_WriteByte(message, 0);
  }
  if (client) clear_pending(client, index);
}

// ---------------------------------------------------------------------------
// Reliable delivery during a game

// The bytes one reliable packet can carry for this client.
static uint32_t reliable_room(client_t *client) {
  sizebuf_t *queue = Netchan_Reliable(&client->netchan);
  if (SV_ClientIsLoopback(client)) return queue->maxsize;
  uint32_t room = Netchan_IsSequenced(&client->netchan) ? SV_UDP_PAYLOAD_SEQUENCED : SV_UDP_PAYLOAD;
  return room < queue->maxsize ? room : queue->maxsize;
}

// Queues one slot for one client; false when it must wait for a later pass.
static bool queue_for(client_t *client, int index) {
  uint32_t size = SV_ConfigStringWireSize(index) + 32;
  uint32_t room = reliable_room(client);
  if (room < size) {
    fprintf(stderr, "SV_QueueConfigString: configstring %u exceeds message limit\n", static_cast<uint32_t>(index));
    return false;
  }
  sizebuf_t *queue = Netchan_Reliable(&client->netchan);
  if (queue->cursize && room < size + queue->cursize) {
    SV_TransmitClient(client);
    if (queue->cursize) return false;
  }
  SV_WriteConfigString(client, queue, index);
  return true;
}

void SV_QueuePendingConfigStringsFor(client_t *client) {
  if (sv.state != SS_GAME || !SV_ClientInUse(client)) return;
  for (int index = 0; index < MAX_CONFIGSTRINGS; index++) {
    if (sv.configstring_sent[index] || !pending(client, index)) continue;
    if (SV_ConfigStringEmpty(index)) {
      clear_pending(client, index);  // emptied strings are not sent; clients keep the old text
      continue;
    }
    if (!queue_for(client, index)) continue;
  }
}

void SV_QueuePendingConfigStrings() {
  for (int index = 0; index < MAX_CONFIGSTRINGS && sv.state == SS_GAME; index++) {
    if (sv.configstring_sent[index]) continue;
    bool skip = SV_ConfigStringEmpty(index);  // the binary slot too when all its bytes are 0
    bool everyone = true;
    for (uint32_t i = 0; i < svs.numclients && sv.state == SS_GAME; i++) {
      client_t *client = &svs.clients[i];
      if (!SV_ClientInUse(client) || !pending(client, index)) continue;
      if (skip || queue_for(client, index))
        clear_pending(client, index);
      else
        everyone = false;
    }
    if (everyone) sv.configstring_sent[index] = 1;
  }
}

// ---------------------------------------------------------------------------
// Media pools

int SV_FindIndex(const char *name, int start, int size) {
  if (!name || !*name) return 0;
  for (int i = 1; i < size; i++) {
    const char *slot = sv.configstrings[start + i];
    if (!slot[0]) {
      PF_Configstring(start + i, name);
      return i;
    }
    if (strcmp(slot, name) == 0) return i;
  }
  fprintf(stderr, "SV_FindIndex: pool full start=%d max=%d name=%s\n", start, size, name);
  return 0;
}

int SV_ModelIndex(const char *name) {
  if (!name || !*name) return 0;
  char model[CONFIGSTRING_SIZE];
  snprintf(model, sizeof(model), "%s", name);
  const char *base = strrchr(model, '\\');
  base = base ? base + 1 : model;
  const char *slash = strrchr(base, '/');
  if (slash) base = slash + 1;
  char *dot = strrchr(const_cast<char *>(base), '.');
  size_t length = strlen(model);
  if (!dot) {
    if (length + 4 < sizeof(model)) memcpy(model + length, ".mdx", 5);
  } else if (strcasecmp(dot, ".mdl") == 0) {
    memcpy(dot, ".mdx", 5);
  }
  return SV_FindIndex(model, CS_MODELS, MAX_MODELS);
}

int SV_ImageIndex(const char *name) { return SV_FindIndex(name, CS_IMAGES, MAX_IMAGES); }

int SV_FontIndex(const char *name, uint32_t size) {
  if (!name || !*name) return 0;
  char text[CONFIGSTRING_SIZE];
  snprintf(text, sizeof(text), "%s,%d", name, static_cast<int>(size));
  return SV_FindIndex(text, CS_FONTS, MAX_FONTS);
}

int SV_SoundIndexAlias(const char *name, const char *alias) {
  if (!name || !*name) return 0;
  if (!alias) alias = "";
  if (strlen(alias) >= CONFIGSTRING_SIZE) {
    fprintf(stderr, "SV_SoundIndexAlias: alias too long: %s\n", alias);
    return 0;
  }
  char stored[CONFIGSTRING_SIZE];
  snprintf(stored, sizeof(stored), "%s", name);
  for (int i = 1; i < MAX_SOUNDS; i++) {
    const char *slot = sv.configstrings[CS_SOUNDS + i];
    if (!slot[0]) {
      snprintf(sv.sound_aliases[i], CONFIGSTRING_SIZE, "%s", alias);
      PF_Configstring(CS_SOUNDS + i, stored);
      return i;
    }
    if (strcmp(slot, stored) == 0 && strcmp(sv.sound_aliases[i], alias) == 0) return i;
  }
  fprintf(stderr, "SV_SoundIndexAlias: pool full for %s (%s)\n", name, alias);
  return 0;
}

int SV_SoundIndex(const char *name) { return SV_SoundIndexAlias(name, nullptr); }

int PF_RegisterMedia(const media_request_t *request) {
  if (!request) return 0;
  switch (request->kind) {
    case MEDIA_MODEL:
      return SV_ModelIndex(request->name);
    case MEDIA_IMAGE:
      return SV_ImageIndex(request->name);
    case MEDIA_SOUND:
      return SV_SoundIndexAlias(request->name, request->alias);
    case MEDIA_FONT:
      return SV_FontIndex(request->name, request->font_size);
    default:
      return 0;
  }
}
