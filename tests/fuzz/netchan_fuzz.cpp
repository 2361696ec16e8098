// The channel's packet processing over a stream of arbitrary datagrams from
// the channel's own peer: checks, fragment assembly, then the body read as a
// series of messages. Each datagram also passes through the loopback ring
// into a reader buffer that may be too small for it.
//
// Input: a u16 giving the channel's outgoing sequence (so acknowledgements
// can be in range), then datagrams, each a little-endian u16 length and the
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/net/msg.h"
#include "common/net/net.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

netchan_t *channel() {
  static netchan_t *c = new netchan_t();
  return c;
}

void parse_body(sizebuf_t *message) {
  // What a reader does with a body: entity deltas until it runs dry.
  entity_state_t state{};
  while (message->readcount < message->cursize) {
    uint32_t before = message->readcount;
    uint32_t mask;
    int number = MSG_ReadEntityBits(message, &mask);
    MSG_ReadDeltaEntity(message, &state, number, mask);
    if (message->readcount == before) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    NET_Init();
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  netadr_t peer{};
  peer.type = ADDR_IP;
  peer.ip[0] = 127;
  peer.ip[3] = 1;
  peer.port = 27910;
  netchan_t *c = channel();
  Netchan_Setup(c, peer);
  c->outgoing_sequence = data[0] | data[1] << 8;
  size_t at = 2;
  static std::vector<uint8_t> storage(MAX_MSGLEN);
  while (at + 2 <= size) {
    size_t length = data[at] | data[at + 1] << 8;
    at += 2;
    if (length > size - at) length = size - at;
    sizebuf_t message;
    SZ_Init(&message, storage.data(), MAX_MSGLEN);
    memcpy(storage.data(), data + at, length);
    message.cursize = static_cast<uint32_t>(length);
    uint32_t before = c->incoming_sequence;
    if (Netchan_Process(c, &message)) {
      check(message.readcount == NETCHAN_HEADER && message.cursize <= message.maxsize);
      check(c->incoming_sequence > before && c->incoming_acknowledged <= c->outgoing_sequence);
      parse_body(&message);
    } else {
      check(c->incoming_sequence == before);
    }
    check(c->fragments.received <= c->fragments.total || c->fragments.total == 0);

    // Through the loopback into a buffer sized by the datagram's first byte.
    if (length && length < MAX_MSGLEN && NET_SendLoopPacket(NET_SOURCE_CLIENT, static_cast<uint32_t>(length), data + at)) {
      uint32_t small_size = 1 + data[at] * 4;
      std::unique_ptr<uint8_t[]> small(new uint8_t[small_size]);
      sizebuf_t reader;
      SZ_Init(&reader, small.get(), small_size);
      netadr_t from;
      uint32_t got = NET_GetLoopPacket(NET_SOURCE_SERVER, &from, &reader);
      check(got == (length <= small_size ? length : 0));
    }
    at += length;
  }
  return 0;
}
