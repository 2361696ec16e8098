// One end of a sequenced channel over UDP. The server waits on a port for a
// "connect" out-of-band packet and answers "accept"; then both ends send a
// numbered stream of reliable messages and a steady unreliable stream (every
// tenth one large enough to travel in fragments), check what arrives, and
// end once both streams are complete. With "hostile" the client also sends,
// from its own socket, datagrams the server must refuse.
//
//   netpeer server <port> <count>
//   netpeer client <host:port> <count> [hostile]
//
// Exit status: 0 when everything arrived once, in order and whole; 1 on a
// fault; 2 when it did not finish within 20 seconds.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/net/net.h"

namespace {

enum : int { MSG_ITEM = 1, MSG_TICK = 2, MSG_DONE = 3 };

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

std::vector<uint8_t> pattern(uint32_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; i++) bytes[i] = static_cast<uint8_t>(seed * 131 + i * 7 + (i >> 8));
  return bytes;
}

struct Random {
  uint64_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
};

struct Peer {
  int source = NET_SOURCE_CLIENT;
  const char *role = "client";
  std::unique_ptr<netchan_t> channel = std::make_unique<netchan_t>();
  bool connected = false;
  uint32_t count = 0;
  uint32_t next_out = 0, next_in = 0, whole_large = 0, refused = 0, strangers = 0;
  bool done_sent = false, done_received = false;
  std::string fault;

  void Queue(uint32_t tick) {
    sizebuf_t *reliable = Netchan_Reliable(channel.get());
    while (next_out < count) {
      uint32_t length = 1 + (next_out * 977) % 2500;
      if (reliable->cursize + 7 + length > reliable->maxsize) break;
      MSG_WriteByte(reliable, MSG_ITEM);
      MSG_WriteLong(reliable, static_cast<int32_t>(next_out));
      MSG_WriteShort(reliable, static_cast<int>(length));
      std::vector<uint8_t> bytes = pattern(length, next_out);
      MSG_Write(reliable, bytes.data(), length);
      next_out++;
    }
    if (next_out == count && !done_sent && reliable->cursize + 5 <= reliable->maxsize) {
      MSG_WriteByte(reliable, MSG_DONE);
      MSG_WriteLong(reliable, static_cast<int32_t>(count));
      done_sent = true;
    }
    uint32_t length = tick % 10 == 0 ? 4000 : 16;
    sizebuf_t *message = Netchan_Message(channel.get());
    MSG_WriteByte(message, MSG_TICK);
    MSG_WriteLong(message, static_cast<int32_t>(tick));
    MSG_WriteShort(message, static_cast<int>(length));
    std::vector<uint8_t> bytes = pattern(length, tick + 100000);
    MSG_Write(message, bytes.data(), length);
  }

  void Parse(sizebuf_t *message) {
    while (message->readcount < message->cursize && fault.empty()) {
      int kind = MSG_ReadByte(message);
      uint32_t number = static_cast<uint32_t>(MSG_ReadLong(message));
      if (kind == MSG_DONE) {
        if (number != count || next_in != count)
          fault = "end of stream after " + std::to_string(next_in) + " of " + std::to_string(count) + " messages";
        done_received = true;
        continue;
      }
      uint32_t length = static_cast<uint16_t>(MSG_ReadShort(message));
      std::vector<uint8_t> bytes(length);
      if (MSG_Read(message, bytes.data(), length) != length) {
        fault = "truncated message";
      } else if (kind == MSG_ITEM) {
        if (number != next_in || bytes != pattern(length, number))
          fault = "reliable message " + std::to_string(number) + " where " + std::to_string(next_in) + " was due";
        next_in++;
      } else if (kind == MSG_TICK) {
        if (bytes != pattern(length, number + 100000)) fault = "unreliable message damaged";
        if (length == 4000) whole_large++;
      } else {
        fault = "unknown message kind " + std::to_string(kind);
      }
    }
  }

  bool Finished() const {
    return done_received && done_sent && channel->reliable_length == 0 &&
           Netchan_Reliable(channel.get())->cursize == 0;
  }
};

std::string out_of_band_text(const sizebuf_t &message) {
  return std::string(reinterpret_cast<const char *>(message.data) + 4, message.cursize - 4);
}

void receive(Peer &peer, sizebuf_t *message, const netadr_t *server) {
  netadr_t from;
  while (NET_GetPacket(peer.source, &from, message)) {
    if (Netchan_IsOutOfBand(message)) {
      std::string text = out_of_band_text(*message);
      if (peer.source == NET_SOURCE_SERVER && text == "connect") {
        if (!peer.connected) {
          Netchan_Setup(peer.channel.get(), from);
          peer.connected = true;
        }
        if (NET_CompareAdr(&from, &peer.channel->remote)) Netchan_OutOfBandPrint(peer.source, from, "accept");
      } else if (peer.source == NET_SOURCE_CLIENT && text == "accept" && !peer.connected &&
                 NET_CompareAdr(&from, server)) {
        Netchan_Setup(peer.channel.get(), from);
        peer.connected = true;
      }
      continue;
    }
    if (!peer.connected || !NET_CompareAdr(&from, &peer.channel->remote)) {
      peer.strangers++;
      continue;
    }
    if (!Netchan_Process(peer.channel.get(), message)) {
      peer.refused++;
      continue;
    }
    peer.Parse(message);
  }
}

// Datagrams from the peer's own address that the server must refuse: too
// short for a header, acknowledging packets never sent, malformed fragments.
void send_hostile(Peer &peer, Random &random, const netadr_t &server) {
  std::vector<uint8_t> bytes;
  switch (random.Next() % 3) {
    case 0: bytes.resize(random.Next() % 8); break;
    case 1:
      bytes.resize(8 + random.Next() % 1500);
      for (auto &b : bytes) b = static_cast<uint8_t>(random.Next());
      bytes[7] |= 0x40;  // an acknowledgement far beyond anything sent
      break;
    default: {
      bytes.resize(16 + random.Next() % 1384);
      for (auto &b : bytes) b = static_cast<uint8_t>(random.Next());
      uint32_t sequence = (random.Next() & 0x3fffffff) | 1u << 30;
      uint32_t header[4] = {sequence, 0, 1384 * (random.Next() % 8), 20000};
      memcpy(bytes.data(), header, sizeof(header));
      if (bytes.size() == 16 + 1384) bytes.pop_back();  // a piece that is never the right size
      break;
    }
  }
  if (bytes.empty()) bytes.push_back(0);
  NET_SendPacket(peer.source, static_cast<uint32_t>(bytes.size()), bytes.data(), server);
}

int usage() {
  fprintf(stderr, "usage: netpeer server <port> <count>\n       netpeer client <host:port> <count> [hostile]\n");
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) return usage();
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();
  NET_Init();

  Peer peer;
  peer.count = static_cast<uint32_t>(strtoul(argv[3], nullptr, 10));
  bool hostile = argc > 4 && strcmp(argv[4], "hostile") == 0;
  netadr_t server{};
  if (strcmp(argv[1], "server") == 0) {
    peer.source = NET_SOURCE_SERVER;
    peer.role = "server";
    Cvar_Set("game_port", argv[2]);
  } else if (strcmp(argv[1], "client") == 0) {
    if (!NET_StringToAdr(argv[2], PORT_SERVER, &server) || server.type != ADDR_IP) {
      fprintf(stderr, "netpeer: bad server address %s\n", argv[2]);
      return 1;
    }
  } else {
    return usage();
  }
  NET_ConfigSource(peer.source, true);
  if (!NET_IsConfigured(peer.source)) return 1;

  std::vector<uint8_t> storage(MAX_MSGLEN);
  sizebuf_t message;
  SZ_Init(&message, storage.data(), MAX_MSGLEN);
  Random random{0x1234567ull};
  double start = now_ms(), last_connect = -1000, finished_at = 0;
  uint32_t hostile_sent = 0;
  for (uint32_t tick = 0;; tick++) {
    double now = now_ms();
    if (now - start > 20000) {
      fprintf(stderr, "netpeer %s: timed out with %u of %u messages in\n", peer.role, peer.next_in, peer.count);
      return 2;
    }
    if (!peer.connected && peer.source == NET_SOURCE_CLIENT && now - last_connect >= 100) {
      Netchan_OutOfBandPrint(peer.source, server, "connect");
      last_connect = now;
    }
    receive(peer, &message, &server);
    if (!peer.fault.empty()) {
      fprintf(stderr, "netpeer %s: %s\n", peer.role, peer.fault.c_str());
      return 1;
    }
    if (peer.connected) {
      peer.Queue(tick);
      Netchan_Transmit(peer.source, peer.channel.get());
      if (hostile && tick % 2 == 0) {
        send_hostile(peer, random, server);
        hostile_sent++;
      }
    }
    // Once finished, stay a little so the peer's last acknowledgements get out.
    if (peer.Finished() && finished_at == 0) finished_at = now;
    if (finished_at != 0 && now - finished_at > 300) break;
    usleep(1000);
  }
  printf("netpeer %s: %u reliable messages in order, %u large messages whole, %u packets not parsed, %u from strangers, "
         "%u hostile sent\n",
         peer.role, peer.next_in, peer.whole_large, peer.refused, peer.strangers, hostile_sent);
  NET_Shutdown();
  return 0;
}
