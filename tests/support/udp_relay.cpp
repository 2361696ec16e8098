// The UDP relay between one peer and a server, on 127.0.0.1.
#include "support/udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace gvn_test {

namespace {
sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

int udp_socket() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A map's download comes in bursts; none of it should be lost here.
  int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  sockaddr_in address = loopback(0);
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

UdpRelay::UdpRelay(uint16_t server_port) {
  peer_fd_ = udp_socket();
  server_fd_ = udp_socket();
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  sockaddr_in server = loopback(server_port);
  if (server_fd_ >= 0 && connect(server_fd_, reinterpret_cast<sockaddr *>(&server), sizeof(server)) != 0) {
    close(server_fd_);
    server_fd_ = -1;
  }
  if (!ok() || stop_fd_ < 0) return;
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  getsockname(peer_fd_, reinterpret_cast<sockaddr *>(&bound), &length);
  port_ = ntohs(bound.sin_port);
  thread_ = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof(one));
    thread_.join();
  }
  for (int fd : {peer_fd_, server_fd_, stop_fd_})
    if (fd >= 0) close(fd);
}

void UdpRelay::DropFirst(const std::string &bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  drop_ = bytes;
  armed_ = !bytes.empty();
  carriers_ = 0;
}

void UdpRelay::Run() {
  std::string storage(65536, '\0');
  char *buffer = storage.data();
  sockaddr_in peer{};
  bool peer_known = false;
  for (;;) {
    pollfd fds[3] = {{peer_fd_, POLLIN, 0}, {server_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents) return;
    // An error (a refused datagram) is read away, or poll would report it
    // for ever.
    if (fds[0].revents) {
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      ssize_t size = recvfrom(peer_fd_, buffer, storage.size(), 0, reinterpret_cast<sockaddr *>(&from), &length);
      if (size >= 0) {
        // The peer is whoever spoke last: a program that starts again
        // comes from another port.
        peer = from;
        peer_known = true;
        bool pass = true;
        {
          std::lock_guard<std::mutex> hold(lock_);
          if (!drop_.empty() && std::string_view(buffer, static_cast<size_t>(size)).find(drop_) != std::string_view::npos) {
            carriers_++;
            if (armed_) {
              armed_ = false;
              pass = false;
              dropped_++;
            }
          }
        }
        if (pass) (void)!send(server_fd_, buffer, static_cast<size_t>(size), 0);
      }
    }
    if (fds[1].revents) {
      ssize_t size = recv(server_fd_, buffer, storage.size(), 0);
      if (size >= 0 && peer_known)
        (void)!sendto(peer_fd_, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr *>(&peer),
                      sizeof(peer));
    }
  }
}

}  // namespace gvn_test
