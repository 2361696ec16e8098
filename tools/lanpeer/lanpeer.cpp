// lanpeer: one LAN player over UDP, driven by a script of steps on its
// command line, for tests and people. It connects, signs on, plays a little
// and reports what it received; it can also send what a hostile peer would.
//
//   lanpeer HOST[:PORT] [--name NAME] [--timeout MS] [--quiet]
//           [--rejoin GAME TOKEN] [--drop-piece N] [--flip-piece N] STEP...
//
// --drop-piece and --flip-piece make the link lose the N-th "mapdata"
// piece to arrive, or change a byte in it, once.
//
// Steps, run in order (each waits at most the time-out):
//   connect         send "connect" (with the rejoin credentials when given)
//                   and wait for "client_connect"; a refusal is printed
//   credentials     wait for the rejoin credentials and print them
//   signon          "new", answer every svc_mirror up to "precache", "begin"
//   cmd TEXT        send TEXT as a client command ("new", "say hi", ...)
//   raw HEX         send the bytes as one message on the channel
//   oob TEXT        send TEXT out of band ("\n" in TEXT is a newline)
//   rawudp HEX      send the bytes as a bare datagram
//   info            ask "info" and print the reply
//   wait MS         keep the connection up for MS milliseconds
//   dropped         keep the connection up until the host drops it
//   waitfile FILE   keep the connection up until FILE exists (a test's
//                   go-ahead)
//   frames N        wait until N more snapshots have arrived
//   expect TEXT     wait until a console text holds TEXT
//   timing N        wait for N snapshots and print their spacing
//   nomirror        stop answering svc_mirror (automirror: answer again)
//   report          print what has arrived so far
//   disconnect      send "disconnect"
//   camera X Y      move the view (clc_camera_position)
//   check           ask the game for its units around the view and compare
//                   them with the entities the snapshots decoded to
//   bandwidth MS    print the bytes a second received over MS milliseconds
//   flood N         send N datagrams of random bytes, some shaped like
//                   packets, to the server
//   spam MS HEX     send the bytes as one message on the channel again and
//                   again for MS milliseconds, as fast as the link takes
//                   them (a message larger than a datagram goes in fragments)
// In a lobby:
//   lobby           send "new" and wait for the lobby's setup
//   say TEXT        chat ("lobby_say TEXT")
//   expectchat TEXT wait until a chat line holds TEXT
//   download FILE   fetch the lobby's map from the host into FILE, then
//                   send "mapready"
//   mapready FILE   tell the host FILE is this player's copy of the map
//   awaitmap        wait until the host starts the match (a new map)
// Exit status: 0 when every step succeeded, 1 when one failed, 2 on a bad
// command line.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "tools/lanpeer/lanpeer.h"

using namespace lanpeer;

namespace {
peer_t peer;
double timeout_ms = 5000;
std::string player_name = "lanpeer";
std::string rejoin_game, rejoin_token;
uint8_t packet_storage[MAX_MSGLEN];

void usage() {
  fprintf(stderr,
          "usage: lanpeer HOST[:PORT] [--name NAME] [--timeout MS] [--quiet] [--rejoin GAME TOKEN]\n"
          "               [--drop-piece N] [--flip-piece N] STEP...\n"
          "steps: connect | credentials | signon | cmd TEXT | raw HEX | oob TEXT | rawudp HEX | info | wait MS | dropped |\n"
          "       waitfile FILE | frames N | expect TEXT | timing N | nomirror | automirror | report | disconnect |\n"
          "       camera X Y | check | bandwidth MS | flood N | spam MS HEX |\n"
          "       lobby | say TEXT | expectchat TEXT | download FILE | mapready FILE | awaitmap\n");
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
  MapXferFrame(&peer);
  if (!peer.connected) return;
  Netchan_PadAcknowledgement(peer.channel);
  Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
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

// Waits until a line of a growing list (line(i) gives the i-th, or null
// past the end) holds the text.
template <typename Line>
bool wait_for_text(Line line, const std::string &text) {
  size_t seen = 0;
  return run_until(
      [&] {
        for (; const std::string *next = line(seen); seen++)
          if (next->find(text) != std::string::npos) return true;
        return false;
      },
      timeout_ms);
}

void send_command(const std::string &text) {
  SendText(&peer, text.c_str());
  Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
}

bool step_connect() {
  peer.attempt++;
  peer.connected = false;
  peer.rejected.clear();
  std::string userinfo = "\\name\\" + player_name;
  if (!rejoin_game.empty()) userinfo += "\\game\\" + rejoin_game + "\\rejoin\\" + rejoin_token;
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer.server, "connect %d %u\n%s", PROTOCOL_VERSION, peer.attempt,
                         userinfo.c_str());
  if (!run_until([] { return peer.connected || !peer.rejected.empty(); }, timeout_ms))
    return fail("no client_connect");
  if (!peer.rejected.empty()) {
    printf("rejected: %s\n", peer.rejected.c_str());
    return fail("refused");
  }
  if (!peer.quiet) printf("connected\n");
  return true;
}

// A sign-on step and the continuations the host asks for go in unreliable
// messages, which a busy host may drop unread: the last one is sent again
// each second until the step's answer comes (the host ignores what it has
// answered already).
template <typename Done>
bool send_step_until(const char *command, Done done, double limit_ms = timeout_ms) {
  double deadline = NowMs() + limit_ms;
  send_command(command);
  for (;;) {
    if (run_until(done, std::min(deadline - NowMs(), 1000.0))) return true;
    if (peer.disconnected || NowMs() >= deadline) return false;
    send_command(peer.last_text);
  }
}

bool step_signon() {
  if (!peer.connected) return fail("signon before connect");
  peer.precache = false;
  if (!send_step_until("new", [] { return peer.precache; })) return fail("sign-on did not reach precache");
  uint32_t before = peer.frames;
  if (!send_step_until("begin", [before] { return peer.frames > before; })) return fail("no snapshot after begin");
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
  if (!peer.disconnect_reason.empty()) printf("disconnect reason: %s\n", peer.disconnect_reason.c_str());
  const lobby_view_t &lobby = peer.lobby;
  if (lobby.setups) {
    printf("lobby map=%s name=%s speed=%u slots=%u myslot=%u revision=%u\n", lobby.map.c_str(),
           lobby.map_name.c_str(), lobby.speed, lobby.slot_count, lobby.my_slot, lobby.revision);
    for (size_t i = 0; i < lobby.slots.size(); i++) {
      const lobby_row_t &row = lobby.slots[i];
      printf("slot %zu visible=%u occupied=%u client=%u player=%u type=%u team=%u name=%s\n", i, row.visible,
             row.occupied, row.client, row.map_player, row.type, row.team, row.name.c_str());
    }
  }
  for (const chat_line_t &line : peer.chat) printf("chat%s %s\n", line.own ? " (own)" : "", line.text.c_str());
  const mapxfer_t &x = peer.download;
  if (x.requests)
    printf("download complete=%d refused=%d size=%u requests=%u restarts=%u\n", x.complete ? 1 : 0,
           x.refused ? 1 : 0, x.size, x.requests, x.restarts);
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
  size_t long_gaps = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 200; });
  printf("timing snapshots=%zu mean_ms=%.2f min_ms=%.2f max_ms=%.2f stddev_ms=%.2f over_200=%zu\n", gaps.size(), mean,
         low, high, deviation, long_gaps);
  return true;
}

bool step_credentials() {
  if (!run_until([] { return !peer.rejoin_token.empty(); }, timeout_ms)) return fail("no rejoin credentials");
  printf("credentials game=%s token=%s name=%s\n", peer.rejoin_game.c_str(), peer.rejoin_token.c_str(),
         peer.rejoin_name.c_str());
  return true;
}

// One unit as the game reports it.
struct reported_t {
  int number;
  float x, y;
  unsigned model, owner;
};

// The game's answer to "units": a head line, then records until the count
// is reached.
bool read_units(size_t from, uint32_t *time, std::vector<reported_t> *units) {
  size_t head = from;
  int count = -1;
  for (; head < peer.console.size(); head++)
    if (sscanf(peer.console[head].c_str(), "units t=%u n=%d", time, &count) == 2) break;
  if (count < 0) return false;
  units->clear();
  for (size_t line = head + 1; line < peer.console.size() && static_cast<int>(units->size()) < count; line++) {
    const char *p = peer.console[line].c_str();
    reported_t r;
    int used = 0;
    while (sscanf(p, "%d %f %f %u %u;%n", &r.number, &r.x, &r.y, &r.model, &r.owner, &used) == 5 && used > 0) {
      units->push_back(r);
      p += used;
      used = 0;
    }
  }
  return static_cast<int>(units->size()) == count;
}

// The decoded frame of a server time, if it came.
const frame_t *frame_at(uint32_t time) {
  for (const frame_t &frame : peer.history)
    if (frame.valid && frame.time == static_cast<int32_t>(time)) return &frame;
  return nullptr;
}

// Asks for the units around the view and compares them with the snapshot
// of the same game time: every unit the game reports must be there with
// its position, model and owner, and every unit well inside the square
// must have been reported. A snapshot the rate held back is asked again.
bool step_check() {
  const float reach = 1400, margin = 40;
  for (int tries = 0; tries < 10; tries++) {
    float view_x = peer.view[0], view_y = peer.view[1];
    size_t from = peer.console.size();
    char command[160];
    snprintf(command, sizeof(command), "units %.1f %.1f %.1f %.1f", view_x - reach, view_y - reach, view_x + reach,
             view_y + reach);
    send_command(command);
    uint32_t time = 0;
    std::vector<reported_t> units;
    if (!run_until([&] { return read_units(from, &time, &units); }, timeout_ms)) return fail("no units report");
    // The snapshot of that time left before the answer; let it arrive.
    run_until([&] { return frame_at(time) != nullptr || peer.last_time > static_cast<int32_t>(time); }, 500);
    const frame_t *frame = frame_at(time);
    if (!frame) continue;
    int wrong = 0, missing = 0;
    std::set<int> reported;
    for (const reported_t &r : units) {
      reported.insert(r.number);
      auto it = frame->entities.find(r.number);
      if (it == frame->entities.end()) {
        missing++;
        continue;
      }
      const entity_state_t &e = it->second;
      if (e.origin[0] != r.x || e.origin[1] != r.y || e.model != r.model || e.player != r.owner) {
        if (!peer.quiet)
          printf("unit %d: decoded (%.9g %.9g model %u owner %u), the game has (%.9g %.9g model %u owner %u)\n",
                 r.number, e.origin[0], e.origin[1], e.model, e.player, r.x, r.y, r.model, r.owner);
        wrong++;
      }
    }
    int unreported = 0;
    for (const auto &[number, e] : frame->entities)
      if (std::fabs(e.origin[0] - view_x) < reach - margin && std::fabs(e.origin[1] - view_y) < reach - margin &&
          !reported.count(number))
        unreported++;
    printf("check t=%u units=%zu frame_entities=%zu wrong=%d missing=%d unreported=%d tries=%d\n", time, units.size(),
           frame->entities.size(), wrong, missing, unreported, tries + 1);
    fflush(stdout);
    if (wrong || missing || unreported) return fail("decoded entities differ from the game's");
    return true;
  }
  return fail("no snapshot matched a units report");
}

bool step_bandwidth(double ms) {
  uint64_t before = peer.bytes_received;
  uint32_t frames = peer.frames;
  double start = NowMs();
  while (NowMs() - start < ms && !peer.disconnected) service(10);
  double elapsed = NowMs() - start;
  printf("bandwidth bytes=%llu ms=%.0f rate=%.0f snapshots=%u\n",
         static_cast<unsigned long long>(peer.bytes_received - before), elapsed,
         static_cast<double>(peer.bytes_received - before) * 1000.0 / elapsed, peer.frames - frames);
  return true;
}

// What a hostile or broken peer sends: random bytes of random lengths,
// out-of-band texts with random tails, and channel headers of packets that
// do not exist, cut at random places.
void step_flood(uint32_t count) {
  uint64_t state = 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(NowMs());
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  static const char *const texts[] = {"connect 35 ", "connect 35 1\n\\name\\x\\game\\", "info", "getmap 35 ",
                                      "connect 34 1", "rejoin"};
  uint8_t bytes[1500];
  for (uint32_t n = 0; n < count; n++) {
    uint32_t length = static_cast<uint32_t>(next() % sizeof(bytes));
    for (uint32_t i = 0; i < length; i++) bytes[i] = static_cast<uint8_t>(next());
    switch (next() % 3) {
      case 0:  // out of band
        if (length >= 4) memset(bytes, 0xff, 4);
        if (length > 24) {
          const char *text = texts[next() % 6];
          memcpy(bytes + 4, text, std::min(strlen(text), static_cast<size_t>(length - 4)));
        }
        break;
      case 1:  // a fragment header
        if (length >= 16) {
          uint32_t header[4] = {static_cast<uint32_t>(next() & 0x3fffffff) | 0x40000000u, 0,
                                static_cast<uint32_t>(next() % 200) * 1384, static_cast<uint32_t>(next() % 300000)};
          memcpy(bytes, header, sizeof(header));
        }
        break;
      default:
        break;
    }
    NET_SendPacket(NET_SOURCE_CLIENT, length, bytes, peer.server);
    if (n % 64 == 0) service(0);
  }
}

// What a hostile seated player sends: the same message over and over, as
// fast as the socket takes it, still reading what comes back so the
// channel stays acknowledged.
void step_spam(double ms, const std::string &bytes) {
  double until = NowMs() + ms;
  uint32_t sent = 0;
  while (NowMs() < until && !peer.disconnected) {
    MSG_Write(Netchan_Message(peer.channel), bytes.data(), static_cast<uint32_t>(bytes.size()));
    Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
    if (++sent % 32 == 0) service(0);
  }
  if (!peer.quiet) printf("spam messages=%u\n", sent);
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
  if (step == "credentials") return step_credentials();
  if (step == "check") return step_check();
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
    // Said again until the host answers with its own disconnect, as a busy
    // host may drop it unread; a host that never answers is left after 3 s.
    send_step_until("disconnect", [] { return peer.disconnected; }, 3000);
    return true;
  }
  if (step == "lobby") {
    uint32_t before = peer.lobby.setups;
    send_command("new");
    if (!run_until([before] { return peer.lobby.setups > before; }, timeout_ms)) return fail("no lobby setup");
    if (!peer.quiet) printf("in the lobby for %s\n", peer.lobby.map.c_str());
    return true;
  }
  if (step == "awaitmap") {
    uint32_t before = peer.fresh_connects;
    if (!run_until([before] { return peer.fresh_connects > before; }, timeout_ms)) return fail("the match did not start");
    if (!peer.quiet) printf("the match starts\n");
    return true;
  }
  if (step == "info") {
    peer.info_reply.clear();
    Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer.server, "info");
    if (!run_until([] { return !peer.info_reply.empty(); }, timeout_ms)) return fail("no info reply");
    printf("info %s\n", peer.info_reply.c_str());
    return true;
  }
  if (step == "dropped") {
    // run_until gives up as the drop comes: the drop is what it waits for.
    run_until([] { return false; }, timeout_ms);
    if (!peer.disconnected) return fail("the host kept the connection");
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
  if (step == "waitfile") {
    if (!run_until([&] { return access(value.c_str(), F_OK) == 0; }, timeout_ms)) return fail("no such file came");
    return true;
  }
  if (step == "frames") {
    uint32_t target = peer.frames + static_cast<uint32_t>(atoi(value.c_str()));
    if (!run_until([target] { return peer.frames >= target; }, timeout_ms)) return fail("snapshots stopped");
    return true;
  }
  if (step == "expect") {
    if (!wait_for_text([](size_t i) { return i < peer.console.size() ? &peer.console[i] : nullptr; }, value))
      return fail(("no console text with: " + value).c_str());
    if (!peer.quiet) printf("expected: %s\n", value.c_str());
    return true;
  }
  if (step == "say") {
    send_command("lobby_say " + value);
    return true;
  }
  if (step == "expectchat") {
    if (!wait_for_text([](size_t i) { return i < peer.chat.size() ? &peer.chat[i].text : nullptr; }, value))
      return fail(("no chat line with: " + value).c_str());
    return true;
  }
  if (step == "download") {
    if (!peer.lobby.setups) return fail("download outside a lobby");
    MapXferStart(&peer, peer.lobby.map, value);
    if (!run_until([] { return !peer.download.active; }, timeout_ms)) return fail("the download stalled");
    if (!peer.download.complete) return fail("the download did not complete");
    if (!peer.quiet) printf("downloaded %s\n", peer.lobby.map.c_str());
    return true;
  }
  if (step == "mapready") {
    if (!peer.lobby.setups) return fail("mapready outside a lobby");
    FILE *file = fopen(value.c_str(), "rb");
    if (!file) return fail("cannot read the map file");
    std::string bytes;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
    fclose(file);
    MapXferReady(&peer, peer.lobby.map, bytes);
    Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
    return true;
  }
  if (step == "timing") return step_timing(static_cast<uint32_t>(atoi(value.c_str())));
  if (step == "bandwidth") return step_bandwidth(atof(value.c_str()));
  if (step == "flood") {
    step_flood(static_cast<uint32_t>(atoi(value.c_str())));
    return true;
  }
  if (step == "spam") {
    std::string hex, bytes;
    if (!argument(&hex)) {
      usage();
      exit(2);
    }
    if (!parse_hex(hex, &bytes)) return fail("bad hex");
    step_spam(atof(value.c_str()), bytes);
    return true;
  }
  if (step == "camera") {
    std::string y;
    if (!argument(&y)) {
      usage();
      exit(2);
    }
    sizebuf_t *message = Netchan_Message(peer.channel);
    MSG_WriteByte(message, clc_camera_position);
    MSG_WriteFloat(message, static_cast<float>(atof(value.c_str())));
    MSG_WriteFloat(message, static_cast<float>(atof(y.c_str())));
    Netchan_Transmit(NET_SOURCE_CLIENT, peer.channel);
    return true;
  }
  usage();
  exit(2);
}
}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // a test watching it sees each line as it comes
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
    else if (option == "--rejoin" && first + 2 < argc) {
      rejoin_game = argv[++first];
      rejoin_token = argv[++first];
    }
    else if (option == "--drop-piece" && first + 1 < argc)
      peer.download.drop_piece = static_cast<uint32_t>(atoi(argv[++first]));
    else if (option == "--flip-piece" && first + 1 < argc)
      peer.download.flip_piece = static_cast<uint32_t>(atoi(argv[++first]));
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
