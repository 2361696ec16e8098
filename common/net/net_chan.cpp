// The sequenced channel. Toward an IP peer every packet has an 8-byte header
// (packet number with fragment and reliable bits, then the acknowledgement
// with the receiver's reliable bit), and packets above one datagram travel as
// fragments. Toward the loopback peer there is no header: the loopback never
// loses or reorders. At most one reliable block is in flight; it is resent
// until the peer's reliable bit says it arrived.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/com.h"
#include "common/net/net.h"

namespace {

// One packet buffer per source, so the server worker and the main thread
// never share one.
uint8_t packet_buffers[2][MAX_MSGLEN];

constexpr uint32_t SEQUENCE_MASK = 0x3fffffff;
constexpr uint32_t ACK_MASK = 0x7fffffff;
constexpr uint32_t FRAGMENT_BIT = 1u << 30;
constexpr uint32_t RELIABLE_BIT = 1u << 31;

void put_long(uint8_t *at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t get_long(const uint8_t *at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void ensure_buffers(netchan_t *channel) {
  if (channel->message.data != channel->message_storage)
    SZ_Init(&channel->message, channel->message_storage, sizeof(channel->message_storage));
  if (channel->reliable.data != channel->reliable_storage)
    SZ_Init(&channel->reliable, channel->reliable_storage, sizeof(channel->reliable_storage));
}

struct built_packet_t {
  uint32_t length;
  bool carried_message;
  bool carried_queue;  // loopback: the queue is emptied only once the packet is queued
};

built_packet_t build_packet(netchan_t *channel, uint8_t *buffer, uint32_t size) {
  built_packet_t built{};
  bool sequenced = Netchan_IsSequenced(channel);
  if (sequenced && size < NETCHAN_HEADER) return built;
  uint32_t room = sequenced ? size - NETCHAN_HEADER : size;
  sizebuf_t &message = channel->message;
  sizebuf_t &queue = channel->reliable;
  if (message.overflowed || message.cursize > room) {
    fprintf(stderr, "Netchan_BuildPacket: dropped %u-byte %s message to %s\n", message.cursize,
            message.overflowed ? "overflowed" : "oversized", NET_AdrToString(&channel->remote));
    SZ_Clear(&message);
  }

  if (!sequenced) {
    uint32_t queued = queue.cursize <= size ? queue.cursize : 0;
    if (queued) {
      memcpy(buffer, queue.data, queued);
      built.carried_queue = true;
    }
    built.length = queued;
    if (message.cursize && message.cursize <= size - queued) {
      memcpy(buffer + queued, message.data, message.cursize);
      built.length += message.cursize;
      built.carried_message = true;
      SZ_Clear(&message);
    }
    return built;
  }

  bool send_reliable = false;
  if (channel->reliable_length == 0) {
    if (queue.cursize && queue.cursize <= room - message.cursize) {
      memcpy(channel->reliable_inflight, queue.data, queue.cursize);
      channel->reliable_length = queue.cursize;
      SZ_Clear(&queue);
      channel->reliable_sequence ^= 1;
      send_reliable = true;
    }
  } else if (channel->last_reliable_sequence < channel->incoming_acknowledged &&
             channel->incoming_reliable_acknowledged != channel->reliable_sequence &&
             channel->reliable_length <= room - message.cursize) {
    send_reliable = true;
  }
  if (!send_reliable && message.cursize == 0 && !channel->needs_ack) return built;

  channel->outgoing_sequence++;
  uint32_t sequence = (channel->outgoing_sequence & SEQUENCE_MASK) | (send_reliable ? RELIABLE_BIT : 0);
  uint32_t ack = (channel->incoming_sequence & ACK_MASK) | (channel->incoming_reliable_sequence ? RELIABLE_BIT : 0);
  put_long(buffer, sequence);
  put_long(buffer + 4, ack);
  built.length = NETCHAN_HEADER;
  if (send_reliable) {
    memcpy(buffer + built.length, channel->reliable_inflight, channel->reliable_length);
    built.length += channel->reliable_length;
    channel->last_reliable_sequence = channel->outgoing_sequence;
  }
  if (message.cursize) {
    memcpy(buffer + built.length, message.data, message.cursize);
    built.length += message.cursize;
    channel->last_unreliable_sequence = channel->outgoing_sequence;
    built.carried_message = true;
  }
  SZ_Clear(&message);
  channel->needs_ack = 0;
  return built;
}

uint32_t send_datagrams(int source, netchan_t *channel, const uint8_t *packet, uint32_t length) {
  if (!Netchan_IsSequenced(channel) || length <= NETCHAN_MAX_DATAGRAM)
    return NET_SendPacket(source, length, packet, channel->remote) ? length : 0;
  uint32_t sequence = get_long(packet) | FRAGMENT_BIT;
  uint32_t ack = get_long(packet + 4);
  const uint8_t *body = packet + NETCHAN_HEADER;
  uint32_t total = length - NETCHAN_HEADER;
  // The fragments end to end, each a whole datagram, go out as one run (a
  // buffer a source, as the packet buffers).
  static_assert(NETCHAN_FRAGMENT_HEADER + NETCHAN_FRAGMENT_SIZE == NETCHAN_MAX_DATAGRAM);
  static uint8_t runs[2][(MAX_MSGLEN / NETCHAN_FRAGMENT_SIZE + 1) * NETCHAN_MAX_DATAGRAM];
  uint8_t *run = runs[source];
  uint32_t sent = 0;
  for (uint32_t offset = 0; offset < total; offset += NETCHAN_FRAGMENT_SIZE) {
    uint32_t piece = total - offset < NETCHAN_FRAGMENT_SIZE ? total - offset : NETCHAN_FRAGMENT_SIZE;
    uint8_t *datagram = run + sent;
    put_long(datagram, sequence);
    put_long(datagram + 4, ack);
    put_long(datagram + 8, offset);
    put_long(datagram + 12, total);
    memcpy(datagram + NETCHAN_FRAGMENT_HEADER, body + offset, piece);
    sent += NETCHAN_FRAGMENT_HEADER + piece;
  }
  return NET_SendPacketRun(source, NETCHAN_MAX_DATAGRAM, sent, run, channel->remote) ? sent : 0;
}

}  // namespace

bool Netchan_IsSequenced(const netchan_t *channel) { return channel->remote.type == ADDR_IP; }

sizebuf_t *Netchan_Reliable(netchan_t *channel) {
  ensure_buffers(channel);
  return &channel->reliable;
}

sizebuf_t *Netchan_Message(netchan_t *channel) {
  ensure_buffers(channel);
  return &channel->message;
}

void Netchan_Reset(netchan_t *channel) {
  channel->reliable_length = 0;
  channel->outgoing_sequence = 0;
  channel->incoming_sequence = 0;
  channel->incoming_acknowledged = 0;
  channel->last_reliable_sequence = 0;
  channel->last_unreliable_sequence = 0;
  channel->dropped = 0;
  channel->reliable_sequence = 0;
  channel->incoming_reliable_sequence = 0;
  channel->incoming_reliable_acknowledged = 0;
  channel->needs_ack = 0;
  channel->fragments.sequence = 0;
  channel->fragments.total = 0;
  channel->fragments.received = 0;
  memset(channel->fragments.mask, 0, sizeof(channel->fragments.mask));
  if (channel->reliable.data == channel->reliable_storage) SZ_Clear(&channel->reliable);
  ensure_buffers(channel);
}

void Netchan_Setup(netchan_t *channel, netadr_t remote) {
  channel->remote = remote;
  Netchan_Reset(channel);
  SZ_Clear(&channel->message);
}

uint32_t Netchan_Transmit(int source, netchan_t *channel) {
  if (source != NET_SOURCE_CLIENT && source != NET_SOURCE_SERVER) return 0;
  ensure_buffers(channel);
  uint8_t *buffer = packet_buffers[source];
  uint32_t total = 0;
  // A build either empties something or sends nothing, so this ends after a
  // packet or two; the bound only guards against a future mistake.
  for (int round = 0; round < 4; round++) {
    built_packet_t built = build_packet(channel, buffer, MAX_MSGLEN);
    if (!built.length) break;
    uint32_t sent = send_datagrams(source, channel, buffer, built.length);
    if (!sent) {
      fprintf(stderr, "Netchan_Transmit: packet %u to %s not sent\n", channel->outgoing_sequence,
              NET_AdrToString(&channel->remote));
      if (built.carried_message) channel->last_unreliable_sequence = 0;
      break;  // a loopback queue stays queued for the next call
    }
    if (built.carried_queue) SZ_Clear(&channel->reliable);
    total += sent;
  }
  return total;
}

void Netchan_PadAcknowledgement(netchan_t *channel) {
  if (!Netchan_IsSequenced(channel) || !channel->needs_ack || channel->message.cursize) return;
  MSG_WriteByte(&channel->message, clc_user_command);
  MSG_WriteByte(&channel->message, 0);
}

bool Netchan_Process(netchan_t *channel, sizebuf_t *message) {
  message->readcount = 0;
  // A bare header says nothing and is not taken, so it cannot keep a
  // silent peer's record alive; a client with nothing else to say pads
  // its acknowledgements (Netchan_PadAcknowledgement).
  if (message->cursize <= NETCHAN_HEADER || message->cursize > message->maxsize) return false;
  uint32_t sequence = get_long(message->data);
  uint32_t ack = get_long(message->data + 4);
  uint32_t number = sequence & SEQUENCE_MASK;
  uint32_t acknowledged = ack & ACK_MASK;
  uint8_t ack_reliable = (ack & RELIABLE_BIT) ? 1 : 0;
  if (number <= channel->incoming_sequence) return false;
  if (acknowledged > channel->outgoing_sequence) return false;

  if (sequence & FRAGMENT_BIT) {
    netchan_fragments_t &assembly = channel->fragments;
    if (message->cursize <= NETCHAN_FRAGMENT_HEADER || number < assembly.sequence) return false;
    uint32_t offset = get_long(message->data + 8);
    uint32_t total = get_long(message->data + 12);
    uint32_t piece = message->cursize - NETCHAN_FRAGMENT_HEADER;
    uint32_t storage = message->maxsize >= NETCHAN_HEADER ? message->maxsize - NETCHAN_HEADER : 0;
    bool malformed = total > MAX_MSGLEN || total > storage || (number == assembly.sequence && total != assembly.total) ||
                     offset % NETCHAN_FRAGMENT_SIZE != 0 || offset >= total ||
                     piece != (total - offset < NETCHAN_FRAGMENT_SIZE ? total - offset : NETCHAN_FRAGMENT_SIZE);
    if (malformed) {
      Com_PrintRefusal("Netchan_Process: malformed fragment of packet %u\n", number);
      return false;
    }
    if (number > assembly.sequence) {
      assembly.sequence = number;
      assembly.total = total;
      assembly.received = 0;
      memset(assembly.mask, 0, sizeof(assembly.mask));
    }
    uint32_t index = offset / NETCHAN_FRAGMENT_SIZE;
    uint32_t bit = 1u << (index & 31);
    if (assembly.mask[index >> 5] & bit) return false;  // a repeated piece
    assembly.mask[index >> 5] |= bit;
    memcpy(assembly.buffer + offset, message->data + NETCHAN_FRAGMENT_HEADER, piece);
    assembly.received += piece;
    if (assembly.received < assembly.total) return false;
    memcpy(message->data + NETCHAN_HEADER, assembly.buffer, total);
    message->cursize = total + NETCHAN_HEADER;
  }

  channel->dropped = number - channel->incoming_sequence - 1;
  if (channel->reliable_length && ack_reliable == channel->reliable_sequence) channel->reliable_length = 0;
  channel->incoming_sequence = number;
  if (acknowledged > channel->incoming_acknowledged) channel->incoming_acknowledged = acknowledged;
  channel->incoming_reliable_acknowledged = ack_reliable;
  if (sequence & RELIABLE_BIT) channel->incoming_reliable_sequence ^= 1;
  channel->needs_ack = message->cursize > NETCHAN_HEADER;
  message->readcount = NETCHAN_HEADER;
  return true;
}

bool Netchan_IsOutOfBand(const sizebuf_t *message) {
  return message->cursize > 3 && get_long(message->data) == 0xffffffffu;
}

bool Netchan_OutOfBand(int source, uint32_t length, const void *bytes, netadr_t to) {
  if (length > NETCHAN_OOB_MAX) {
    fprintf(stderr, "Netchan_OutOfBand: %u-byte payload to %s is larger than %u bytes, not sent\n", length,
            NET_AdrToString(&to), NETCHAN_OOB_MAX);
    return false;
  }
  if ((to.type == ADDR_IP || to.type == ADDR_BROADCAST) && length > NET_UDP_MAX_PAYLOAD - 4) {
    fprintf(stderr, "Netchan_OutOfBand: %u-byte payload to %s does not fit one UDP datagram (%u bytes), not sent\n",
            length, NET_AdrToString(&to), NET_UDP_MAX_PAYLOAD - 4);
    return false;
  }
  auto *packet = static_cast<uint8_t *>(malloc(length + 4));
  if (!packet) {
    fprintf(stderr, "Netchan_OutOfBand: out of memory for %u bytes to %s\n", length, NET_AdrToString(&to));
    return false;
  }
  put_long(packet, 0xffffffffu);
  if (length) memcpy(packet + 4, bytes, length);
  bool sent = NET_SendPacket(source, length + 4, packet, to);
  free(packet);
  return sent;
}

bool Netchan_OutOfBandPrint(int source, netadr_t to, const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int wanted = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (wanted < 0) wanted = 0;
  uint32_t length = static_cast<uint32_t>(wanted) < NETCHAN_OOB_MAX - 1 ? static_cast<uint32_t>(wanted) : NETCHAN_OOB_MAX - 1;
  auto *text = static_cast<char *>(malloc(length + 1));
  if (!text) {
    va_end(again);
    fprintf(stderr, "Netchan_OutOfBandPrint: out of memory\n");
    return false;
  }
  vsnprintf(text, length + 1, format, again);
  va_end(again);
  bool sent = Netchan_OutOfBand(source, length, text, to);
  free(text);
  return sent;
}
