// UDP transport and the send and receive entries over both transports.
// Start-up opens no socket; the server opens its port when a LAN lobby
// begins and the client its ephemeral socket for a remote connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/cvar.h"
#include "common/net/net.h"

static int udp_sockets[2] = {-1, -1};

static const char *source_name(int source) { return source == NET_SOURCE_SERVER ? "server" : "client"; }

static int NET_UDPSocket(uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    fprintf(stderr, "NET_UDPSocket: socket creation failed: %d\n", errno);
    return -1;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  int size = static_cast<int>(NET_SOCKET_BUFFER);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) != 0)
    fprintf(stderr, "NET_UDPSocket: could not set %d-byte socket buffers: %d\n", size, errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    fprintf(stderr, "NET_UDPSocket: bind failed on port %u: %d\n", port, errno);
    close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    // A blocking socket would stall the frame loop on the first empty read.
    fprintf(stderr, "NET_UDPSocket: could not make the socket non-blocking: %d\n", errno);
    close(fd);
    return -1;
  }
  if (port)
    fprintf(stderr, "NET_UDPSocket: bound UDP 0.0.0.0:%u\n", port);
  else
    fprintf(stderr, "NET_UDPSocket: bound ephemeral client UDP port\n");
  return fd;
}

// The game_port cvar as a port: digits naming 1..65535, else the default.
static uint16_t configured_game_port() {
  const char *text = Cvar_String("game_port", "27910");
  uint32_t value = 0;
  bool digits = *text != 0;
  for (const char *p = text; *p && digits; p++) {
    digits = *p >= '0' && *p <= '9';
    if (digits && value <= 65535) value = value * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (!digits || value < 1 || value > 65535) {
    fprintf(stderr, "Invalid game_port %d, using default %u\n", Cvar_Integer("game_port", 0), PORT_SERVER);
    return PORT_SERVER;
  }
  return static_cast<uint16_t>(value);
}

void NET_ConfigSource(int source, bool open) {
  if (source != NET_SOURCE_CLIENT && source != NET_SOURCE_SERVER) return;
  int &fd = udp_sockets[source];
  if (!open) {
    if (fd >= 0) {
      fprintf(stderr, "NET_Config: closing %s UDP socket\n", source_name(source));
      close(fd);
      fd = -1;
    }
    return;
  }
  if (fd >= 0) return;
  if (source == NET_SOURCE_SERVER) {
    uint16_t port = configured_game_port();
    fprintf(stderr, "NET_OpenIP: opening server socket on UDP port %u\n", port);
    fd = NET_UDPSocket(port);
  } else {
    fprintf(stderr, "NET_OpenIP: opening client socket on ephemeral UDP port\n");
    fd = NET_UDPSocket(0);
  }
}

void NET_Config(bool open) {
  if (open) {
    NET_ConfigSource(NET_SOURCE_SERVER, true);
    NET_ConfigSource(NET_SOURCE_CLIENT, true);
  } else {
    NET_ConfigSource(NET_SOURCE_CLIENT, false);
    NET_ConfigSource(NET_SOURCE_SERVER, false);
  }
}

bool NET_IsConfigured(int source) {
  return (source == NET_SOURCE_CLIENT || source == NET_SOURCE_SERVER) && udp_sockets[source] >= 0;
}

uint16_t NET_SocketPort(int source) {
  if (!NET_IsConfigured(source)) return 0;
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(udp_sockets[source], reinterpret_cast<sockaddr *>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

int NET_SocketDescriptor(int source) { return NET_IsConfigured(source) ? udp_sockets[source] : -1; }

void NET_Init() { NET_ClearLoopRings(); }

void NET_Shutdown() {
  NET_Config(false);
  NET_ClearLoopRings();
}

static bool send_udp(int source, uint32_t length, const void *bytes, const netadr_t &to) {
  int fd = NET_IsConfigured(source) ? udp_sockets[source] : -1;
  if (fd < 0) {
    fprintf(stderr, "NET_SendUDPPacket: %s socket is closed, dropping packet to %s\n", source_name(source),
            NET_AdrToString(&to));
    return false;
  }
  if (length == 0 || length > MAX_MSGLEN) {
    fprintf(stderr, "NET_SendUDPPacket: bad packet length %d\n", static_cast<int>(length));
    return false;
  }
  if (length > NET_UDP_MAX_PAYLOAD) {
    fprintf(stderr, "NET_SendUDPPacket: %u-byte packet to %s is larger than a UDP datagram (%u bytes)\n", length,
            NET_AdrToString(&to), NET_UDP_MAX_PAYLOAD);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = to.port;
  if (to.type == ADDR_BROADCAST)
    address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  else
    memcpy(&address.sin_addr, to.ip, 4);
  if (sendto(fd, bytes, length, 0, reinterpret_cast<sockaddr *>(&address), sizeof(address)) < 0) {
    fprintf(stderr, "NET_SendUDPPacket: sendto %s failed: %d\n", NET_AdrToString(&to), errno);
    return false;
  }
  return true;
}

// One sendmsg of many datagrams (UDP_SEGMENT); false when the system cannot
// (then it is not asked again) and nothing was sent.
static bool segmentation_refused;
static constexpr uint32_t RUN_MAX_SEGMENTS = 64;

static bool send_udp_segmented(int source, uint32_t segment, uint32_t length, const uint8_t *bytes,
                               const netadr_t &to) {
#ifdef UDP_SEGMENT
  int fd = NET_IsConfigured(source) ? udp_sockets[source] : -1;
  if (segmentation_refused || fd < 0 || to.type != ADDR_IP) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = to.port;
  memcpy(&address.sin_addr, to.ip, 4);
  iovec part{const_cast<uint8_t *>(bytes), length};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
  msghdr message{};
  message.msg_name = &address;
  message.msg_namelen = sizeof(address);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  cmsghdr *header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_UDP;
  header->cmsg_type = UDP_SEGMENT;
  header->cmsg_len = CMSG_LEN(sizeof(uint16_t));
  uint16_t size = static_cast<uint16_t>(segment);
  memcpy(CMSG_DATA(header), &size, sizeof(size));
  if (sendmsg(fd, &message, 0) == static_cast<ssize_t>(length)) return true;
  // A system without it says so; anything else may pass, so it is tried again.
  if (errno == EINVAL || errno == EIO || errno == ENOPROTOOPT || errno == EOPNOTSUPP) segmentation_refused = true;
  return false;
#else
  (void)source, (void)segment, (void)length, (void)bytes, (void)to;
  return false;
#endif
}

bool NET_SendPacketRun(int source, uint32_t segment, uint32_t length, const void *bytes, netadr_t to) {
  const uint8_t *run = static_cast<const uint8_t *>(bytes);
  if (segment == 0) return false;
  for (uint32_t offset = 0; offset < length;) {
    uint32_t rest = length - offset;
    uint32_t count = rest / segment + (rest % segment ? 1 : 0);
    if (count > RUN_MAX_SEGMENTS) count = RUN_MAX_SEGMENTS;
    if (count > NET_UDP_MAX_PAYLOAD / segment) count = NET_UDP_MAX_PAYLOAD / segment;
    uint32_t piece = count * segment < rest ? count * segment : rest;
    if (count < 2 || !send_udp_segmented(source, segment, piece, run + offset, to)) {
      for (uint32_t at = 0; at < piece; at += segment) {
        uint32_t one = piece - at < segment ? piece - at : segment;
        if (!NET_SendPacket(source, one, run + offset + at, to)) return false;
      }
    }
    offset += piece;
  }
  return true;
}

bool NET_SendPacket(int source, uint32_t length, const void *bytes, netadr_t to) {
  switch (to.type) {
    case ADDR_LOOPBACK: return NET_SendLoopPacket(source, length, bytes);
    case ADDR_BROADCAST:
    case ADDR_IP: return send_udp(source, length, bytes, to);
    case ADDR_ONLINE:
      // Nothing was sent, so the caller must not count the packet as gone.
      fprintf(stderr, "Online_Send: this build has no EOS transport\n");
      return false;
    default:
      fprintf(stderr, "NET_SendPacket: no transport for address type %d\n", to.type);
      return false;
  }
}

uint32_t NET_GetPacket(int source, netadr_t *from, sizebuf_t *message) {
  if (uint32_t length = NET_GetLoopPacket(source, from, message)) return length;
  if (!NET_IsConfigured(source) || message->maxsize == 0) return 0;
  sockaddr_in address{};
  socklen_t address_length = sizeof(address);
  // MSG_TRUNC reports a datagram's whole length, so one too large for the
  // storage is seen and dropped instead of being parsed cut short.
  ssize_t got = recvfrom(udp_sockets[source], message->data, message->maxsize, MSG_TRUNC,
                         reinterpret_cast<sockaddr *>(&address), &address_length);
  if (got < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      fprintf(stderr, "NET_GetUDPPacket: recvfrom failed: %d\n", errno);
    return 0;
  }
  if (static_cast<size_t>(got) >= message->maxsize) {
    fprintf(stderr, "NET_GetUDPPacket: oversize packet from UDP socket\n");
    return 0;
  }
  message->cursize = static_cast<uint32_t>(got);
  message->readcount = 0;
  if (from) {
    netadr_t sender{};
    sender.type = ADDR_IP;
    memcpy(sender.ip, &address.sin_addr, 4);
    sender.port = address.sin_port;
    *from = sender;
  }
  return static_cast<uint32_t>(got);
}
