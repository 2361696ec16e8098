// Map transfer to LAN players who lack the lobby's map. A client asks with
// "getmap" and an offset; the answer is one burst of "mapdata" datagrams
// out of band, so the transfer bypasses the sequenced channel. One map is
// served, with its CRC-32 computed once.
//
// A "getmap" is a few dozen bytes and its burst up to 38400, and UDP does
// not prove where a datagram came from: each client record is given at
// most one burst every 250 ms, so a request cannot become a flood aimed at
// another address.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "common/files/fs.h"
#include "server/server.h"

namespace {
struct source_t {
  char path[256];
  fs_stream_t stream;
  uint32_t crc;
};
source_t source;
uint8_t burst[MAPDATA_BURST];

// When each record was last given a burst, and at which address.
struct burst_mark_t {
  bool sent;
  uint32_t time;
  netadr_t to;
};
burst_mark_t marks[MAX_SV_CLIENTS];

void put_u32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void send_piece(netadr_t to, uint32_t offset, const uint8_t *data, uint32_t length) {
  uint8_t packet[MAPDATA_HEADER + MAPDATA_PIECE];
  memcpy(packet, "mapdata\n", 8);
  put_u32(packet + 8, source.stream.size);
  put_u32(packet + 12, source.crc);
  put_u32(packet + 16, offset);
  packet[20] = static_cast<uint8_t>(length);
  packet[21] = static_cast<uint8_t>(length >> 8);
  if (length) memcpy(packet + MAPDATA_HEADER, data, length);
  Netchan_OutOfBand(NET_SOURCE_SERVER, MAPDATA_HEADER + length, packet, to);
}

// The header with every field 0: the host cannot send the map.
void send_refusal(netadr_t to) {
  uint8_t packet[MAPDATA_HEADER] = {'m', 'a', 'p', 'd', 'a', 't', 'a', '\n'};
  Netchan_OutOfBand(NET_SOURCE_SERVER, sizeof(packet), packet, to);
}

// False when this record had a burst less than 250 ms ago.
bool take_burst_turn(uint32_t record, netadr_t to) {
  burst_mark_t &mark = marks[record];
  if (mark.sent && NET_CompareAdr(&mark.to, &to) && svs.realtime - mark.time < SV_MAPXFER_INTERVAL_MS) return false;
  mark = {true, svs.realtime, to};
  return true;
}
}  // namespace

void SV_MapTransferReset() {
  FS_CloseStream(&source.stream);
  source = source_t{};
}

bool SV_MapTransferLoad() {
  const char *map = sv.state == SS_LOBBY && svs.lobby.active ? svs.lobby.map : sv.configstrings[CS_MAP];
  if (!map[0]) return false;
  if (source.path[0] && strcasecmp(source.path, map) == 0) return true;
  SV_MapTransferReset();
  uint32_t size = 0;
  if (FS_OpenStream(map, &source.stream)) {
    size = source.stream.size;
    if (size > 0 && size <= MAPDATA_SIZE_LIMIT && FS_CrcStream(&source.stream, &source.crc)) {
      snprintf(source.path, sizeof(source.path), "%s", map);
      fprintf(stderr, "SV_MapTransfer: serving %s (%u bytes, crc %08x)\n", map, size, source.crc);
      return true;
    }
  }
  fprintf(stderr, "SV_MapTransfer: cannot serve %s (%u bytes, at most %u)\n", map, size, MAPDATA_SIZE_LIMIT);
  SV_MapTransferReset();
  return false;
}

uint32_t SV_MapTransferCrc() { return source.crc; }

void SV_MapTransferRequest(netadr_t from, uint32_t offset) {
  client_t *client = nullptr;
  for (uint32_t i = 0; i < svs.numclients && !client; i++)
    if (SV_ClientInUse(&svs.clients[i]) && NET_CompareAdr(&svs.clients[i].netchan.remote, &from))
      client = &svs.clients[i];
  if (!client || !take_burst_turn(SV_ClientIndex(client), from)) return;
  if (!SV_MapTransferLoad()) {
    send_refusal(from);
    return;
  }
  uint32_t size = source.stream.size;
  if (offset >= size) return;
  uint32_t length = size - offset < MAPDATA_BURST ? size - offset : MAPDATA_BURST;
  if (!FS_ReadStream(&source.stream, offset, burst, length)) {
    fprintf(stderr, "SV_MapTransfer: cannot read %s at %u\n", source.path, offset);
    SV_MapTransferReset();
    send_refusal(from);
    return;
  }
  for (uint32_t sent = 0; sent < length;) {
    uint32_t piece = length - sent < MAPDATA_PIECE ? length - sent : MAPDATA_PIECE;
    send_piece(from, offset + sent, burst + sent, piece);
    sent += piece;
  }
}
