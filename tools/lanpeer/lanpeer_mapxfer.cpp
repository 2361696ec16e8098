// The map download as a player's client does it: "getmap" out of band from
// the bytes it has, "mapdata" pieces taken only in order, the next burst
// asked for when one is done (or again after 250 ms without progress), the
// whole file checked against the host's CRC-32 and fetched again from 0
// when it differs, then "mapready". Progress goes to the host as
// "mapprogress" whenever the tens digit of the percent changes.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "tools/lanpeer/lanpeer.h"

namespace lanpeer {

namespace {
constexpr double kRetryMs = 250;

double now(const peer_t *peer) { return peer->clock ? peer->clock() : NowMs(); }

uint32_t get_u32(const uint8_t *at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void note(mapxfer_t &x, const std::string &line, bool quiet) {
  x.log.push_back(line);
  if (!quiet) printf("download: %s\n", line.c_str());
}

void request(peer_t *peer) {
  mapxfer_t &x = peer->download;
  uint32_t received = static_cast<uint32_t>(x.data.size());
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer->server, "getmap %d %u", PROTOCOL_VERSION, received);
  x.next_mark = received + MAPDATA_BURST;
  x.last_request = now(peer);
  x.requests++;
}

bool store(const mapxfer_t &x) {
  std::string part = x.path + ".part";
  FILE *file = fopen(part.c_str(), "wb");
  if (!file) return false;
  bool ok = fwrite(x.data.data(), 1, x.data.size(), file) == x.data.size();
  ok = fclose(file) == 0 && ok;
  ok = ok && rename(part.c_str(), x.path.c_str()) == 0;
  if (!ok) remove(part.c_str());
  return ok;
}
}  // namespace

uint32_t MapXferCrc(const std::string &bytes) {
  uLong crc = crc32(0, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void MapXferReady(peer_t *peer, const std::string &map, const std::string &bytes) {
  char line[320];
  snprintf(line, sizeof(line), "mapready %08x \"%s\"", MapXferCrc(bytes), map.c_str());
  SendText(peer, line);
}

void MapXferStart(peer_t *peer, const std::string &map, const std::string &path) {
  mapxfer_t faults = peer->download;
  peer->download = mapxfer_t{};
  mapxfer_t &x = peer->download;
  x.drop_piece = faults.drop_piece;
  x.flip_piece = faults.flip_piece;
  x.map = map;
  x.path = path;
  x.active = true;
  note(x, "downloading " + map, peer->quiet);
  request(peer);
}

void MapXferFrame(peer_t *peer) {
  mapxfer_t &x = peer->download;
  if (x.active && now(peer) - x.last_request >= kRetryMs) request(peer);
}

void MapXferPacket(peer_t *peer, const sizebuf_t *message) {
  mapxfer_t &x = peer->download;
  if (!x.active || message->cursize < 4 + MAPDATA_HEADER) return;
  const uint8_t *header = message->data + 4;
  uint32_t size = get_u32(header + 8), crc = get_u32(header + 12), offset = get_u32(header + 16);
  uint32_t length = static_cast<uint32_t>(header[20]) | static_cast<uint32_t>(header[21]) << 8;
  if (size == 0 || size > MAPDATA_SIZE_LIMIT) {
    note(x, size == 0 ? "the host cannot send it" : "the host states a size above any map", peer->quiet);
    x.active = false;
    x.refused = true;
    return;
  }
  if (length > MAPDATA_PIECE || message->cursize < 4 + MAPDATA_HEADER + length) return;
  // The link's faults come before the client sees the piece.
  std::string piece(reinterpret_cast<const char *>(header + MAPDATA_HEADER), length);
  x.pieces++;
  if (x.pieces == x.drop_piece) return;
  if (x.pieces == x.flip_piece && length) piece[length / 2] ^= 0x5a;
  if (!x.started) {
    x.started = true;
    x.size = size;
    x.host_crc = crc;
    x.crc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
  }
  uint32_t received = static_cast<uint32_t>(x.data.size());
  if (size != x.size || offset != received || length > size - received) return;
  x.data += piece;
  x.crc = static_cast<uint32_t>(crc32(x.crc, reinterpret_cast<const Bytef *>(piece.data()), length));
  received += length;
  uint32_t percent = static_cast<uint32_t>(static_cast<uint64_t>(received) * 100 / size);
  if (percent / 10 != x.last_tens) {
    x.last_tens = percent / 10;
    char line[32];
    snprintf(line, sizeof(line), "mapprogress %u", percent);
    SendText(peer, line);
  }
  if (received == size) {
    if (x.crc != x.host_crc) {
      note(x, "arrived damaged; asking again", peer->quiet);
      x.data.clear();
      x.started = false;
      x.last_tens = 0;
      x.restarts++;
      request(peer);
      return;
    }
    if (!store(x)) {
      note(x, "cannot store " + x.path, peer->quiet);
      x.active = false;
      return;
    }
    note(x, "received " + std::to_string(size) + " bytes", peer->quiet);
    x.active = false;
    x.complete = true;
    MapXferReady(peer, x.map, x.data);
    return;
  }
  if (received >= x.next_mark) request(peer);
}

}  // namespace lanpeer
