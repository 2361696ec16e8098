// The loading screen: the game's loading layout compressed once per map,
// sent to each client with the strings it needs to show it, and the
// loading-progress string the clients read while players load.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "server/server.h"

namespace {
constexpr uint32_t LOADING_CHUNK_HEADER = 13;  // opcode and three longs
constexpr uint32_t LOADING_LARGEST_BUDGET = 0x3FFFF;

uint16_t pool_count(int start, int size) {
  int count = 1;
  while (count < size && sv.configstrings[start + count][0]) count++;
  return static_cast<uint16_t>(count);
}
}  // namespace

void SV_FreeLoadingLayout() {
  MemFree(sv.loading_layout.data);
  memset(&sv.loading_layout, 0, sizeof(sv.loading_layout));
}

bool SV_BuildLoadingScreen() {
  SV_FreeLoadingLayout();
  sizebuf_t &write = sv.write;
  if (write.overflowed || write.cursize <= 7 || write.data[0] != svc_layout || write.data[1] != LAYER_LOADING) {
    fprintf(stderr, "SV_BuildLoadingScreen: missing loading layout\n");
    SZ_Clear(&write);
    return false;
  }
  uLong source = write.cursize - 1;
  // Clients inflate at most this much; a larger layout could never be shown.
  if (source > MAX_LOADING_SCREEN) {
    fprintf(stderr, "SV_BuildLoadingScreen: layout exceeds message limit or compression failed (%d)\n", Z_BUF_ERROR);
    SZ_Clear(&write);
    return false;
  }
  uLongf length = compressBound(source);
  auto *block = static_cast<uint8_t *>(MemAlloc(length));
  int result = block ? compress2(block, &length, write.data + 1, source, 9) : Z_MEM_ERROR;
  if (result != Z_OK || length > MAX_LOADING_SCREEN) {
    fprintf(stderr, "SV_BuildLoadingScreen: layout exceeds message limit or compression failed (%d)\n", result);
    MemFree(block);
    SZ_Clear(&write);
    return false;
  }
  sv.loading_layout.data = block;
  sv.loading_layout.maxsize = static_cast<uint32_t>(compressBound(source));
  sv.loading_layout.cursize = static_cast<uint32_t>(length);
  sv.loading_pool_counts[0] = pool_count(CS_MODELS, MAX_MODELS);
  sv.loading_pool_counts[1] = pool_count(CS_IMAGES, MAX_IMAGES);
  sv.loading_pool_counts[2] = pool_count(CS_FONTS, MAX_FONTS);
  SZ_Clear(&write);
  return true;
}

void SV_SendLoadingScreen(client_t *client) {
  if (!sv.loading_layout.data) {
    Com_Error(ERR_DATA, "Missing initial loading presentation\n");
    return;
  }
  sizebuf_t *message = Netchan_Message(&client->netchan);
  SV_TransmitClient(client);
  SV_WriteConfigString(client, message, CS_MAP);
  SV_WriteConfigString(client, message, CS_LOADING_SCREEN);
  SV_WriteConfigString(client, message, CS_MAX_CLIENTS);
  const int pools[3] = {CS_MODELS, CS_IMAGES, CS_FONTS};
  for (int p = 0; p < 3; p++) {
    for (int i = 1; i < sv.loading_pool_counts[p]; i++) {
      int index = pools[p] + i;
      if (SV_ReplyBudget(client, LOADING_LARGEST_BUDGET) < message->cursize + SV_ConfigStringWireSize(index))
        SV_TransmitClient(client);
      SV_WriteConfigString(client, message, index);
    }
  }
  client->loading_sent = LOADING_PART_SENT;
  client->loading_at = 0;
  SV_ContinueLoadingScreen(client);
  if (client->loading_sent != LOADING_SENT)
    fprintf(stderr, "SV_SendLoadingScreen: reliable bytes fill the packets to client %u; the rest of the loading "
                    "screen follows when they leave room\n",
            SV_ClientIndex(client));
}

void SV_ContinueLoadingScreen(client_t *client) {
  if (client->loading_sent != LOADING_PART_SENT || !sv.loading_layout.data) return;
  sizebuf_t *message = Netchan_Message(&client->netchan);
  uint32_t total = sv.loading_layout.cursize;
  while (client->loading_at < total) {
    uint32_t budget = SV_ReplyBudget(client, LOADING_LARGEST_BUDGET);
    if (message->cursize + LOADING_CHUNK_HEADER >= budget) {
      SV_TransmitClient(client);
      budget = SV_ReplyBudget(client, LOADING_LARGEST_BUDGET);
    }
    uint32_t used = message->cursize + LOADING_CHUNK_HEADER;
    uint32_t room = budget > used ? budget - used : 0;
    if (room == 0) return;  // the reliable bytes in flight fill every packet: a later pass goes on
    uint32_t offset = client->loading_at;
    uint32_t chunk = total - offset < room ? total - offset : room;
    MSG_WriteByte(message, svc_loading_screen);
    MSG_WriteLong(message, static_cast<int32_t>(total));
    MSG_WriteLong(message, static_cast<int32_t>(offset));
    MSG_WriteLong(message, static_cast<int32_t>(chunk));
    MSG_Write(message, sv.loading_layout.data + offset, chunk);
    SV_TransmitClient(client);
    client->loading_at = offset + chunk;
  }
  client->loading_sent = LOADING_SENT;
}

void SV_PublishLoadingProgress() {
  if (sv.state != SS_GAME || sv.all_loaded) return;
  char text[CONFIGSTRING_SIZE] = "";
  size_t length = 0;
  for (uint32_t i = 0; i < svs.numclients && length < CS_LOADING_PROGRESS_MAX + 1; i++) {
    const client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client)) continue;
    uint32_t player = client->player > 27 ? 0 : client->player;
    uint32_t percent = client->state == SV_CLIENT_SPAWNED ? 100 : client->loading_percent;
    int wrote = snprintf(text + length, sizeof(text) - length, "%s%u:%u", length ? " " : "", player, percent);
    if (wrote < 0) break;
    length += static_cast<size_t>(wrote);
    if (length > CS_LOADING_PROGRESS_MAX) {
      length = CS_LOADING_PROGRESS_MAX;
      text[length] = 0;
    }
  }
  if (strcmp(text, sv.configstrings[CS_LOADING_PROGRESS]) != 0) PF_Configstring(CS_LOADING_PROGRESS, text);
}
