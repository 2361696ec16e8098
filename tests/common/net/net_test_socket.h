// A plain UDP socket on 127.0.0.1 for tests that stand in for a peer or a
// link: it sees exactly the datagrams the engine puts on the wire.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/net/net.h"
#include "support/test_support.h"

namespace gvn_test {

class TestSocket {
 public:
  TestSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  }
  ~TestSocket() { close(fd_); }
  TestSocket(const TestSocket &) = delete;
  TestSocket &operator=(const TestSocket &) = delete;

  uint16_t port() const { return port_; }
  netadr_t address() const { return Local(port_); }

  static netadr_t Local(uint16_t port) {
    netadr_t address{};
    address.type = ADDR_IP;
    address.ip[0] = 127;
    address.ip[3] = 1;
    address.port = htons(port);
    return address;
  }

  void SendTo(uint16_t port, const std::vector<uint8_t> &bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
  }

  // The next datagram, waiting at most wait_ms; false when none came.
  bool Receive(std::vector<uint8_t> *bytes, uint16_t *from_port = nullptr, int wait_ms = 0) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    bytes->resize(65536);
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    ssize_t got = recvfrom(fd_, bytes->data(), bytes->size(), 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (got < 0) return false;
    bytes->resize(static_cast<size_t>(got));
    if (from_port) *from_port = ntohs(from.sin_port);
    return true;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A TCP port on 127.0.0.1 that would see any connection the engine made,
// for tests that show something is never fetched.
class TestListener {
 public:
  TestListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(fd_, 8);
  }
  ~TestListener() { close(fd_); }
  TestListener(const TestListener &) = delete;
  TestListener &operator=(const TestListener &) = delete;
  uint16_t port() const { return port_; }
  // Whether a connection is waiting (it is taken and closed).
  bool Contacted() const {
    int connection = accept(fd_, nullptr, nullptr);
    if (connection >= 0) close(connection);
    return connection >= 0;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace gvn_test
