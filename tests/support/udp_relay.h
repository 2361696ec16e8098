// A UDP relay on 127.0.0.1 between one peer and a server, for tests of what
// a link that loses datagrams does to a real program: the peer talks to the
// relay's port, the relay passes each datagram on, and can drop the first
// one from the peer that holds given bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace gvn_test {

class UdpRelay {
 public:
  explicit UdpRelay(uint16_t server_port);
  ~UdpRelay();  // its thread and lock leave it neither copied nor moved

  bool ok() const { return peer_fd_ >= 0 && server_fd_ >= 0; }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The first datagram from the peer that holds these bytes (after the
  // one that was dropped last) goes nowhere.
  void DropFirst(const std::string &bytes);
  // How many datagrams were dropped so far.
  int dropped() const { return dropped_; }
  // How many datagrams from the peer held the bytes DropFirst named, the
  // dropped one included.
  int Carriers() const { return carriers_; }

 private:
  void Run();

  int peer_fd_ = -1, server_fd_ = -1, stop_fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::string drop_;   // the bytes DropFirst named
  bool armed_ = false;  // their next carrier is dropped
  std::atomic<int> dropped_{0}, carriers_{0};
};

}  // namespace gvn_test
