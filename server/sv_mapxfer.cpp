// Map transfer to LAN players who lack the lobby's map. A client asks with
// "getmap" and an offset; the answer is one burst of "mapdata" datagrams
// out of band, so the transfer bypasses the sequenced channel. One map is
// served, with its CRC-32 computed once.
//
// A "getmap" is a few dozen bytes and its burst up to 38400, and UDP does
// not prove where a datagram came from, so what is sent is paced by bytes:
// each client record has a budget (sv_mapxfer_client_rate bytes a second)
// and the server one for all of them (sv_mapxfer_total_rate), so no
// request becomes a flood aimed at another address and many downloads do
// not fill the host's uplink. A request the budgets cannot pay for yet
// waits (the latest one per record) and is served by a later frame.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "common/core/cvar.h"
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

// A budget in bytes, earned at a rate and kept up to a depth.
struct budget_t {
  uint32_t credit;
  uint32_t since;  // realtime it was last brought up to date
  bool started;
};

// The one request per record that waits for its budget, and that budget.
struct request_t {
  bool waiting;
  uint32_t offset;
  netadr_t to;
  budget_t budget;
};
request_t requests[MAX_SV_CLIENTS];
budget_t total;
uint32_t next_served;  // the record the frame's round starts at, so all take turns

constexpr uint32_t CLIENT_DEPTH = 2 * MAPDATA_BURST;
constexpr uint32_t TOTAL_DEPTH = 4 * MAPDATA_BURST;

// A rate left blank, or not a positive number, is the default: at one byte a
// second no download would ever finish.
uint32_t rate_of(const char *name, int fallback) {
  int rate = Cvar_Integer(name, fallback);
  return static_cast<uint32_t>(rate < 1 ? fallback : rate);
}
uint32_t client_rate() { return rate_of("sv_mapxfer_client_rate", SV_MAPXFER_CLIENT_RATE); }
uint32_t total_rate() { return rate_of("sv_mapxfer_total_rate", SV_MAPXFER_TOTAL_RATE); }

void refill(budget_t &budget, uint32_t rate, uint32_t depth) {
  if (!budget.started) budget = {depth, svs.realtime, true};
  uint64_t earned = static_cast<uint64_t>(svs.realtime - budget.since) * rate / 1000;
  budget.since = svs.realtime;
  budget.credit = static_cast<uint32_t>(earned >= depth - budget.credit ? depth : budget.credit + earned);
}

// Milliseconds until the budget holds bytes (0: it does now).
uint32_t wait_for(const budget_t &budget, uint32_t bytes, uint32_t rate) {
  if (budget.credit >= bytes) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(bytes - budget.credit) * 1000 + rate - 1) / rate);
}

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

// The bytes the record's waiting request will cost.
static uint32_t cost(const request_t &request) {
  if (!SV_MapTransferLoad()) return MAPDATA_HEADER;
  uint32_t size = source.stream.size;
  if (request.offset >= size) return 0;
  return size - request.offset < MAPDATA_BURST ? size - request.offset : MAPDATA_BURST;
}

// Sends the record's waiting burst when both budgets can pay for it.
static void serve(uint32_t record) {
  request_t &request = requests[record];
  if (!request.waiting) return;
  refill(request.budget, client_rate(), CLIENT_DEPTH);
  refill(total, total_rate(), TOTAL_DEPTH);
  uint32_t length = cost(request);
  if (request.budget.credit < length || total.credit < length) return;
  request.waiting = false;
  request.budget.credit -= length;
  total.credit -= length;
  netadr_t from = request.to;
  if (!SV_MapTransferLoad()) {
    send_refusal(from);
    return;
  }
  uint32_t offset = request.offset;
  if (length == 0) return;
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

void SV_MapTransferRequest(netadr_t from, uint32_t offset) {
  client_t *client = nullptr;
  for (uint32_t i = 0; i < svs.numclients && !client; i++)
    if (SV_ClientInUse(&svs.clients[i]) && NET_CompareAdr(&svs.clients[i].netchan.remote, &from))
      client = &svs.clients[i];
  if (!client) return;
  uint32_t record = SV_ClientIndex(client);
  request_t &request = requests[record];
  // A record's next peer starts with a budget of its own.
  if (!NET_CompareAdr(&request.to, &from)) request = request_t{};
  request.waiting = true;
  request.offset = offset;
  request.to = from;
  serve(record);
}

void SV_MapTransferFrame() {
  for (uint32_t i = 0; i < MAX_SV_CLIENTS; i++) {
    uint32_t record = (next_served + i) % MAX_SV_CLIENTS;
    if (!requests[record].waiting) continue;
    if (record >= svs.numclients || !SV_ClientInUse(&svs.clients[record])) {
      requests[record].waiting = false;
      continue;
    }
    serve(record);
  }
  next_served = (next_served + 1) % MAX_SV_CLIENTS;
}

uint32_t SV_MapTransferDue() {
  uint32_t due = UINT32_MAX;
  uint32_t mine_rate = 0, all_rate = 0;  // read once: the dedicated loop asks often
  for (const request_t &request : requests) {
    if (!request.waiting) continue;
    if (!mine_rate) mine_rate = client_rate(), all_rate = total_rate();
    budget_t mine = request.budget, all = total;
    refill(mine, mine_rate, CLIENT_DEPTH);
    refill(all, all_rate, TOTAL_DEPTH);
    uint32_t length = cost(request);
    uint32_t wait = wait_for(mine, length, mine_rate);
    uint32_t shared = wait_for(all, length, all_rate);
    if (shared > wait) wait = shared;
    if (wait < due) due = wait;
  }
  return due;
}

void SV_MapTransferForgetBudgets() {
  for (request_t &request : requests) request = request_t{};
  total = budget_t{};
}
