// The dedicated server as people run it: the real program with a temporary
// HOME on a port of its own, and lanpeer processes joining it over UDP.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/mpq/mpq.h"
#include "server/sv_fixture.h"
#include "support/test_support.h"

namespace sv_test {

// A map archive holding a script (and any other members given).
inline void make_script_map(const std::string &path, const std::string &script,
                            const std::vector<std::pair<std::string, std::string>> &others = {}) {
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileCreateArchive(path.c_str(), 0, 8, &archive));
  ASSERT_TRUE(SFileAddFileFromBuffer(archive, "war3map.j", script.data(), static_cast<uint32_t>(script.size())));
  for (const auto &[name, bytes] : others)
    ASSERT_TRUE(SFileAddFileFromBuffer(archive, name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())));
  SFileCloseArchive(archive);
}

class DedicatedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = home_.path() + "/data";
    gvn_test::MakeDirs(data_ + "/Maps");
    port_ = gvn_test::FreeUdpPort();
  }

  void UseDemoData() {
    gvn_test::RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // The program on the data folder and port with these further arguments.
  std::unique_ptr<gvn_test::Process> Launch(const std::vector<std::string> &extra) {
    gvn_test::RunOptions options;
    options.env = {"HOME=" + home_.path()};
    std::vector<std::string> args = {"-data", data_, "+dedicated", "1", "+set", "game_port", std::to_string(port_)};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<gvn_test::Process>("veldmark", args, options);
  }

  std::unique_ptr<gvn_test::Process> Start(const std::string &map, std::vector<std::string> extra = {}) {
    extra.push_back("+map");
    extra.push_back(map);
    auto server = Launch(extra);
    // Another test's program may have bound the chosen port meanwhile.
    for (int retry = 0; retry < 3; retry++) {
      if (server->WaitFor("Server initialized.", true, 20)) break;
      if (server->Err().find("failed to bind UDP server port") == std::string::npos) break;
      port_ = gvn_test::FreeUdpPort();
      server = Launch(extra);
    }
    EXPECT_NE(server->Err().find("Server initialized."), std::string::npos) << server->Err();
    return server;
  }

  std::vector<std::string> Peer(std::vector<std::string> steps) const {
    std::vector<std::string> args = {"127.0.0.1:" + std::to_string(port_), "--quiet"};
    args.insert(args.end(), steps.begin(), steps.end());
    return args;
  }

  gvn_test::RunResult Lanpeer(std::vector<std::string> steps) const {
    gvn_test::RunOptions options;
    options.timeout_seconds = 30;
    return gvn_test::Run("lanpeer", Peer(std::move(steps)), options);
  }

  gvn_test::TempDir home_;
  std::string data_;
  uint16_t port_ = 0;
};

// The value of key=value in lanpeer's report line.
inline std::string Field(const std::string &out, const std::string &key) {
  size_t at = out.find(" " + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return out.substr(at, out.find_first_of(" \n", at) - at);
}

// Waits until the server's log (or its standard output) holds the text
// count times.
inline bool WaitForCount(gvn_test::Process *server, const std::string &text, size_t count, int seconds,
                         bool in_err = true) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (gvn_test::CountOf(in_err ? server->Err() : server->Out(), text) < count) {
    if (std::chrono::steady_clock::now() > deadline || !server->Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A lanpeer command's clc_user_command bytes, as hex, times over.
inline std::string CommandHex(const std::string &text, int times) {
  static const char *digits = "0123456789abcdef";
  std::string one = "02";
  for (unsigned char c : text) {
    one += digits[c >> 4];
    one += digits[c & 15];
  }
  one += "00";
  std::string all;
  for (int i = 0; i < times; i++) all += one;
  return all;
}

}  // namespace sv_test
