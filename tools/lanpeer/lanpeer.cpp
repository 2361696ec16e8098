// lanpeer: one LAN player over UDP, driven by a script of steps on its
// command line, for tests and people. It connects, signs on, plays a little
// and reports what it received; it can also send what a hostile peer would.
//
//   lanpeer HOST[:PORT] [--name NAME] [--timeout MS] [--quiet] STEP...
//
// Steps, run in order (each waits at most the time-out):
//   connect         send "connect" and wait for "client_connect"
//   signon          "new", answer every svc_mirror up to "precache", "begin"
//   cmd TEXT        send TEXT as a client command ("new", "say hi", ...)
//   raw HEX         send the bytes as one message on the channel
//   oob TEXT        send TEXT out of band ("\n" in TEXT is a newline)
//   rawudp HEX      send the bytes as a bare datagram
//   info            ask "info" and print the reply
//   wait MS         keep the connection up for MS milliseconds
//   frames N        wait until N more snapshots have arrived
//   expect TEXT     wait until a console text holds TEXT
//   timing N        wait for N snapshots and print their spacing
//   nomirror        stop answering svc_mirror (automirror: answer again)
//   report          print what has arrived so far
//   disconnect      send "disconnect"
// Exit status: 0 when every step succeeded, 1 when one failed, 2 on a bad
// command line.
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tools/lanpeer/lanpeer.h"

using namespace lanpeer;

namespace {
peer_t peer;
double timeout_ms = 5000;
std::string player_name = "lanpeer";
uint8_t packet_storage[MAX_MSGLEN];

void usage() {
  fprintf(stderr,
          "usage: lanpeer HOST[:PORT] [--name NAME] [--timeout MS] [--quiet] STEP...\n"
          "steps: connect | signon | cmd TEXT | raw HEX | oob TEXT | rawudp HEX | info | wait MS | frames N |\n"
          "       expect TEXT | timing N | nomirror | automirror | report | disconnect\n");
}

bool fail(const char *what) {
  printf("FAIL: %s\n", what);
  return false;
}

bool parse_hex(const std::string &text, std::string *bytes) {
  bytes->clear();
  std::string digits;
  for (char c : text)
    if (!isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char pair[3] = {digits[i], digits[i + 1], 0};
    char *end;
    long value = strtol(pair, &end, 16);
    if (*end) return false;
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

// Reads every waiting datagram, then sends what the channel has (answers to
// mirrors, acknowledgements).
void service(int wait_ms) {
  pollfd fd{NET_SocketDescriptor(NET_SOURCE_CLIENT), POLLIN, 0};
  if (fd.fd >= 0) poll(&fd, 1, wait_ms);
  sizebuf_t message;
  SZ_Init(&message, packet_storage, sizeof(packet_storage));
  netadr_t from{};
  for (;;) {
    SZ_Clear(&message);
    message.readcount = 0;
    if (!NET_GetPacket(NET_SOURCE_CLIENT, &from, &message)) break;
    if (!NET_CompareAdr(&from, &peer.server)) continue;
    if (Netchan_IsOutOfBand(&message)) {
      HandleOutOfBand(&peer, &message);
      continue;
    }
    if (!peer.connected || !Netchan_Process(peer.channel, &message)) continue;
    ParseServerMessage(&peer, &message);
  }
  if (peer.connected) Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
}

template <typename Done>
bool run_until(Done done, double limit_ms) {
  double deadline = NowMs() + limit_ms;
  while (!done()) {
    if (peer.disconnected) return false;
    double left = deadline - NowMs();
    if (left <= 0) return false;
    service(static_cast<int>(std::min(left, 10.0)));
  }
  return true;
}

void send_command(const std::string &text) {
  sizebuf_t *message = Netchan_Message(peer.channel);
  MSG_WriteByte(message, clc_user_command);
  MSG_WriteString(message, text.c_str());
  Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
}

bool step_connect() {
  peer.attempt++;
  peer.connected = false;
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer.server, "connect %d %u\n\\name\\%s", PROTOCOL_VERSION, peer.attempt,
                         player_name.c_str());
  if (!run_until([] { return peer.connected; }, timeout_ms)) return fail("no client_connect");
  if (!peer.quiet) printf("connected\n");
  return true;
}

bool step_signon() {
  if (!peer.connected) return fail("signon before connect");
  peer.precache = false;
  send_command("new");
  if (!run_until([] { return peer.precache; }, timeout_ms)) return fail("sign-on did not reach precache");
  send_command("begin");
  uint32_t before = peer.frames;
  if (!run_until([before] { return peer.frames > before; }, timeout_ms)) return fail("no snapshot after begin");
  if (!peer.quiet) printf("signed on\n");
  return true;
}

void print_report() {
  printf("report configstrings=%u map=%s maxclients=%s checksum=%s baselines=%u frames=%u entities=%zu mirrors=%zu "
         "loading=%u/%u console=%zu unknown=%u bad_deltas=%u disconnected=%d\n",
         peer.configstring_count, peer.configstrings[CS_MAP].c_str(), peer.configstrings[CS_MAX_CLIENTS].c_str(),
         peer.configstrings[CS_MAP_CHECKSUM].c_str(), peer.baseline_count, peer.frames, peer.entities.size(),
         peer.mirrors.size(), peer.loading_received, peer.loading_total, peer.console.size(), peer.unknown_opcodes,
         peer.bad_deltas, peer.disconnected ? 1 : 0);
  for (size_t i = 0; i < peer.mirrors.size(); i++) printf("mirror %s\n", peer.mirrors[i].c_str());
  fflush(stdout);
}

// The spacing of the snapshots that arrive, as the player sees it.
bool step_timing(uint32_t count) {
  size_t first = peer.frame_times.size();
  uint32_t before = peer.frames;
  if (!run_until([&] { return peer.frames >= before + count + 1; }, timeout_ms + count * 200.0))
    return fail("snapshots stopped");
  std::vector<double> gaps;
  for (size_t i = first + 1; i < peer.frame_times.size(); i++)
    gaps.push_back(peer.frame_times[i] - peer.frame_times[i - 1]);
  double sum = 0, low = 1e9, high = 0;
  for (double g : gaps) {
    sum += g;
    low = std::min(low, g);
    high = std::max(high, g);
  }
  double mean = gaps.empty() ? 0 : sum / gaps.size();
  double var = 0;
  for (double g : gaps) var += (g - mean) * (g - mean);
  double deviation = gaps.empty() ? 0 : std::sqrt(var / gaps.size());
  printf("timing snapshots=%zu mean_ms=%.2f min_ms=%.2f max_ms=%.2f stddev_ms=%.2f\n", gaps.size(), mean, low, high,
         deviation);
  return true;
}

bool run_step(int argc, char **argv, int *i) {
  std::string step = argv[*i];
  auto argument = [&](std::string *out) {
    if (*i + 1 >= argc) return false;
    *out = argv[++*i];
    return true;
  };
  std::string value;
  if (step == "connect") return step_connect();
  if (step == "signon") return step_signon();
  if (step == "report") {
    print_report();
    return true;
  }
  if (step == "nomirror" || step == "automirror") {
    peer.auto_mirror = step == "automirror";
    return true;
  }
  if (step == "disconnect") {
    send_command("disconnect");
    return true;
  }
  if (step == "info") {
    peer.info_reply.clear();
    Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer.server, "info");
    if (!run_until([] { return !peer.info_reply.empty(); }, timeout_ms)) return fail("no info reply");
    printf("info %s\n", peer.info_reply.c_str());
    return true;
  }
  if (!argument(&value)) {
    usage();
    exit(2);
  }
  if (step == "cmd") {
    send_command(value);
    return true;
  }
  if (step == "raw" || step == "rawudp") {
    std::string bytes;
    if (!parse_hex(value, &bytes)) return fail("bad hex");
    if (step == "raw") {
      MSG_Write(Netchan_Message(peer.channel), bytes.data(), static_cast<uint32_t>(bytes.size()));
      Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
    } else {
      NET_SendPacket(NET_SOURCE_CLIENT, static_cast<uint32_t>(bytes.size()), bytes.data(), peer.server);
    }
    return true;
  }
  if (step == "oob") {
    std::string text;
    for (size_t k = 0; k < value.size(); k++) {
      if (value[k] == '\\' && k + 1 < value.size() && value[k + 1] == 'n') {
        text += '\n';
        k++;
      } else {
        text += value[k];
      }
    }
    Netchan_OutOfBand(NET_SOURCE_CLIENT, static_cast<uint32_t>(text.size()), text.data(), peer.server);
    return true;
  }
  if (step == "wait") {
    double until = NowMs() + atof(value.c_str());
    while (NowMs() < until && !peer.disconnected) service(static_cast<int>(std::min(until - NowMs(), 10.0)) + 1);
    return true;
  }
  if (step == "frames") {
    uint32_t target = peer.frames + static_cast<uint32_t>(atoi(value.c_str()));
    if (!run_until([target] { return peer.frames >= target; }, timeout_ms)) return fail("snapshots stopped");
    return true;
  }
  if (step == "expect") {
    size_t seen = 0;
    bool found = run_until(
        [&] {
          for (; seen < peer.console.size(); seen++)
            if (peer.console[seen].find(value) != std::string::npos) return true;
          return false;
        },
        timeout_ms);
    if (!found) return fail(("no console text with: " + value).c_str());
    if (!peer.quiet) printf("expected: %s\n", value.c_str());
    return true;
  }
  if (step == "timing") return step_timing(static_cast<uint32_t>(atoi(value.c_str())));
  usage();
  exit(2);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  if (!NET_StringToAdr(argv[1], PORT_SERVER, &peer.server) || peer.server.type != ADDR_IP) {
    fprintf(stderr, "lanpeer: %s is not an address\n", argv[1]);
    return 2;
  }
  int first = 2;
  for (; first < argc; first++) {
    std::string option = argv[first];
    if (option == "--name" && first + 1 < argc)
      player_name = argv[++first];
    else if (option == "--timeout" && first + 1 < argc)
      timeout_ms = atof(argv[++first]);
    else if (option == "--quiet")
      peer.quiet = true;
    else
      break;
  }
  auto channel = std::make_unique<netchan_t>();
  peer.channel = channel.get();
  Netchan_Setup(peer.channel, peer.server);
  NET_ConfigSource(NET_SOURCE_CLIENT, true);
  if (!NET_IsConfigured(NET_SOURCE_CLIENT)) return fail("no socket"), 1;
  bool ok = true;
  for (int i = first; i < argc && ok; i++) ok = run_step(argc, argv, &i);
  fflush(stdout);
  NET_Shutdown();
  return ok ? 0 : 1;
}
