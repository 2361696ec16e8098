// Network addresses, the loopback and UDP transports, the sequenced channel
// and the online stubs of the menu module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/protocol.h"
#include "common/net/msg.h"

constexpr uint32_t MAX_MSGLEN = 262144;              // the largest message
constexpr uint32_t NET_LOOPBACK_LIMIT = 8388608;     // bytes a loopback ring may queue
constexpr uint32_t NET_LOOPBACK_MIN_CAPACITY = 262144;
constexpr uint32_t NET_SOCKET_BUFFER = 1048576;
constexpr uint32_t NET_UDP_MAX_PAYLOAD = 65507;      // what one IPv4 UDP datagram can carry

enum netsrc_t : int { NET_SOURCE_CLIENT = 0, NET_SOURCE_SERVER = 1 };

extern "C" {

enum netadrtype_t : int32_t { ADDR_LOOPBACK = 0, ADDR_BROADCAST = 1, ADDR_IP = 2, ADDR_ONLINE = 3 };

// Passed by value. A loopback address has every field zero.
struct netadr_t {
  int32_t type;
  uint8_t ip[4];   // network order
  uint16_t port;   // network byte order
  char id[33];     // ADDR_ONLINE: 32 lower-case hex digits
};
static_assert(offsetof(netadr_t, ip) == 4);
static_assert(offsetof(netadr_t, port) == 8);
static_assert(offsetof(netadr_t, id) == 10);
static_assert(sizeof(netadr_t) == 44);

}  // extern "C"

// Transport.
void NET_Init();
void NET_Shutdown();
void NET_Config(bool open);
void NET_ConfigSource(int source, bool open);
bool NET_IsConfigured(int source);
uint16_t NET_SocketPort(int source);  // bound port in host order, 0 when closed
int NET_SocketDescriptor(int source);  // for a poll on the socket; -1 when closed
bool NET_SendPacket(int source, uint32_t length, const void *bytes, netadr_t to);
// A run of datagrams laid end to end, each of segment bytes but the last,
// which may be shorter: over UDP handed to the system in one call where it
// can segment them itself, else one by one. False when one was not sent.
bool NET_SendPacketRun(int source, uint32_t segment, uint32_t length, const void *bytes, netadr_t to);
uint32_t NET_GetPacket(int source, netadr_t *from, sizebuf_t *message);
uint32_t NET_GetLoopPacket(int source, netadr_t *from, sizebuf_t *message);
bool NET_SendLoopPacket(int source, uint32_t length, const void *bytes);
void NET_ClearLoopPackets(int source);
void NET_ClearLoopRings();  // frees both rings

// Addresses.
bool NET_StringToAdr(const char *text, int default_port, netadr_t *address);
const char *NET_AdrToString(const netadr_t *address);  // one of four per-thread buffers
bool NET_CompareAdr(const netadr_t *a, const netadr_t *b);
netadr_t NET_LoopbackAdr();
// This machine's IPv4 addresses (ADDR_IP, port 0), at most max of them;
// returns how many.
int NET_LocalAddresses(netadr_t *out, int max);

// The sequenced channel.
constexpr uint32_t NETCHAN_RELIABLE_SIZE = 16384;
constexpr uint32_t NETCHAN_HEADER = 8;
constexpr uint32_t NETCHAN_FRAGMENT_HEADER = 16;
constexpr uint32_t NETCHAN_MAX_DATAGRAM = 1400;  // larger packets travel as fragments
constexpr uint32_t NETCHAN_FRAGMENT_SIZE = 1384;
constexpr uint32_t NETCHAN_FRAGMENT_WORDS = 6;   // 192 pieces, more than MAX_MSGLEN needs
constexpr uint32_t NETCHAN_OOB_MAX = MAX_MSGLEN - 4;

struct netchan_fragments_t {
  uint32_t sequence;
  uint32_t total;
  uint32_t received;
  uint32_t mask[NETCHAN_FRAGMENT_WORDS];
  uint8_t buffer[MAX_MSGLEN];
};

struct netchan_t {
  netadr_t remote;
  sizebuf_t message;  // the unreliable message being built
  uint8_t message_storage[MAX_MSGLEN];
  sizebuf_t reliable;  // the reliable queue, set up on first use
  uint8_t reliable_storage[NETCHAN_RELIABLE_SIZE];
  uint8_t reliable_inflight[NETCHAN_RELIABLE_SIZE];
  uint32_t reliable_length;
  uint32_t outgoing_sequence;
  uint32_t incoming_sequence;
  uint32_t incoming_acknowledged;
  uint32_t last_reliable_sequence;
  uint32_t last_unreliable_sequence;
  uint32_t dropped;
  uint8_t reliable_sequence;
  uint8_t incoming_reliable_sequence;
  uint8_t incoming_reliable_acknowledged;
  uint8_t needs_ack;
  netchan_fragments_t fragments;
};

bool Netchan_IsSequenced(const netchan_t *channel);
sizebuf_t *Netchan_Reliable(netchan_t *channel);
sizebuf_t *Netchan_Message(netchan_t *channel);
void Netchan_Reset(netchan_t *channel);
void Netchan_Setup(netchan_t *channel, netadr_t remote);  // Reset, the remote, an empty message
uint32_t Netchan_Transmit(int source, netchan_t *channel);
bool Netchan_Process(netchan_t *channel, sizebuf_t *message);
// A packet that is only a header is refused by its receiver: a client
// whose next packet would be a bare acknowledgement writes an empty
// command into it (the server runs it as nothing), so it counts.
void Netchan_PadAcknowledgement(netchan_t *channel);
bool Netchan_OutOfBand(int source, uint32_t length, const void *bytes, netadr_t to);
bool Netchan_OutOfBandPrint(int source, netadr_t to, const char *format, ...) __attribute__((format(printf, 3, 4)));
bool Netchan_IsOutOfBand(const sizebuf_t *message);

// Online play: this build has no online transport; the menu module gets
// these entries.
extern "C" {
int Online_Begin(void);
const char *Online_Status(void);
int Online_Ready(void);
int Online_HostReady(void);
void Online_Refresh(void);
int Online_NumGames(void);
void Online_Join(int index);
}
