// The in-process loopback: one byte ring per direction. Ring 0 carries what
// the client sends, ring 1 what the server sends. A packet is a u32 length
// and its bytes. Read and write counts only grow; the capacity is a power of
// two, so a count modulo the capacity stays right across u32 wrap-around.
// The server worker and the main thread each write one ring and read the
// other, so each ring has its own spin lock.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/net/net.h"

namespace {

struct loopback_ring_t {
  uint8_t *data;
  uint32_t capacity;
  uint32_t read_count;
  uint32_t write_count;
  std::atomic<uint8_t> lock;
};

loopback_ring_t rings[2];

class RingLock {
 public:
  explicit RingLock(loopback_ring_t &ring) : ring_(ring) {
    while (ring_.lock.exchange(1, std::memory_order_acquire)) {
    }
  }
  ~RingLock() { ring_.lock.store(0, std::memory_order_release); }
  RingLock(const RingLock &) = delete;
  RingLock &operator=(const RingLock &) = delete;

 private:
  loopback_ring_t &ring_;
};

void ring_copy_in(loopback_ring_t &ring, const void *bytes, uint32_t length) {
  uint32_t place = ring.write_count & (ring.capacity - 1);
  uint32_t first = ring.capacity - place < length ? ring.capacity - place : length;
  memcpy(ring.data + place, bytes, first);
  memcpy(ring.data, static_cast<const uint8_t *>(bytes) + first, length - first);
  ring.write_count += length;
}

void ring_copy_out(loopback_ring_t &ring, void *bytes, uint32_t length) {
  uint32_t place = ring.read_count & (ring.capacity - 1);
  uint32_t first = ring.capacity - place < length ? ring.capacity - place : length;
  memcpy(bytes, ring.data + place, first);
  memcpy(static_cast<uint8_t *>(bytes) + first, ring.data, length - first);
  ring.read_count += length;
}

// Which ring a source receives from.
loopback_ring_t *receive_ring(int source) {
  if (source == NET_SOURCE_CLIENT) return &rings[1];
  if (source == NET_SOURCE_SERVER) return &rings[0];
  return nullptr;
}

}  // namespace

void NET_ClearLoopRings() {
  for (loopback_ring_t &ring : rings) {
    RingLock guard(ring);
    free(ring.data);
    ring.data = nullptr;
    ring.capacity = ring.read_count = ring.write_count = 0;
  }
}

bool NET_SendLoopPacket(int source, uint32_t length, const void *bytes) {
  if (source != NET_SOURCE_CLIENT && source != NET_SOURCE_SERVER) return false;
  if (length == 0 || length >= MAX_MSGLEN) {
    fprintf(stderr, "NET_SendLoopPacket: bad packet length %d\n", static_cast<int>(length));
    return false;
  }
  loopback_ring_t &ring = rings[source];
  RingLock guard(ring);
  uint32_t queued = ring.write_count - ring.read_count;
  if (static_cast<uint64_t>(queued) + length + 4 > NET_LOOPBACK_LIMIT) {
    fprintf(stderr, "NET_SendLoopPacket: loopback overflow, dropping queued packets\n");
    ring.read_count = ring.write_count;
    queued = 0;
  }
  uint32_t needed = queued + length + 4;
  if (ring.capacity < needed) {
    uint32_t capacity = ring.capacity > NET_LOOPBACK_MIN_CAPACITY ? ring.capacity : NET_LOOPBACK_MIN_CAPACITY;
    while (capacity < needed) capacity *= 2;
    auto *data = static_cast<uint8_t *>(malloc(capacity));
    if (!data) {
      fprintf(stderr, "NET_SendLoopPacket: could not grow queue to %u bytes\n", capacity);
      return false;
    }
    if (queued) ring_copy_out(ring, data, queued);
    free(ring.data);
    ring.data = data;
    ring.capacity = capacity;
    ring.read_count = 0;
    ring.write_count = queued;
  }
  uint8_t header[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  ring_copy_in(ring, header, 4);
  ring_copy_in(ring, bytes, length);
  return true;
}

uint32_t NET_GetLoopPacket(int source, netadr_t *from, sizebuf_t *message) {
  loopback_ring_t *ring = receive_ring(source);
  if (!ring) return 0;
  RingLock guard(*ring);
  while (ring->read_count != ring->write_count) {
    uint32_t queued = ring->write_count - ring->read_count;
    uint8_t header[4];
    if (queued < 4) {  // cannot happen with whole packets; never read garbage as a length
      ring->read_count = ring->write_count;
      break;
    }
    ring_copy_out(*ring, header, 4);
    uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    if (length > queued - 4) {
      ring->read_count = ring->write_count;
      break;
    }
    if (length > message->maxsize) {
      // Refused rather than copied past the reader's storage.
      fprintf(stderr, "NET_GetLoopPacket: dropped %u-byte packet, the buffer holds %u\n", length, message->maxsize);
      ring->read_count += length;
      continue;
    }
    ring_copy_out(*ring, message->data, length);
    message->cursize = length;
    message->readcount = 0;
    if (from) *from = NET_LoopbackAdr();
    return length;
  }
  return 0;
}

void NET_ClearLoopPackets(int source) {
  loopback_ring_t *ring = receive_ring(source);
  if (!ring) return;
  RingLock guard(*ring);
  ring->read_count = ring->write_count;
}
