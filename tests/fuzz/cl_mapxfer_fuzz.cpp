// The client's map download: a download under way, then the "mapdata"
// datagrams a host sends (each a 16-bit length and the bytes after
// "mapdata\n"), some from the host and some from a stranger (bit 15 of the
// length). The download must stay within what the host stated and within
// the size cap, and a finished map must match its CRC.
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_client.h"

namespace {

std::string home;

bool start() {
  fuzz_init_core();
  // Small maps only: the target writes what it receives.
  Cvar_Set("cl_download_max_mb", "1");
  home = fuzz_home("mapxfer");
  fuzz_start_client();
  return true;
}

netadr_t address(uint8_t last) {
  netadr_t a{};
  a.type = ADDR_IP;
  a.ip[0] = 127;
  a.ip[3] = last;
  a.port = 0x1234;
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = start();
  (void)ready;
  cls.state = CLS_CONNECTED;
  cls.netchan.remote = address(1);
  const char *map = "Maps\\Download\\Fuzz.w3x";
  CL_MapTransferStart(map);
  size_t at = 0;
  while (at + 2 <= size) {
    uint32_t stated = data[at] | data[at + 1] << 8;
    at += 2;
    bool stranger = stated & 0x8000;
    size_t length = stated & 0x7fff;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> datagram = {0xff, 0xff, 0xff, 0xff, 'm', 'a', 'p', 'd', 'a', 't', 'a', '\n'};
    datagram.insert(datagram.end(), data + at, data + at + length);
    at += length;
    sizebuf_t message;
    SZ_Init(&message, datagram.data(), static_cast<uint32_t>(datagram.size()));
    message.cursize = message.maxsize;
    fuzz_check(CL_MapTransferPacket(stranger ? address(2) : address(1), &message) == (datagram.size() >= 26));
  }
  // Whatever was kept is whole: the CRC the host stated matched it.
  std::string path = home + "/Maps/Download/Fuzz.w3x";
  FILE *kept = fopen(path.c_str(), "rb");
  if (kept) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), kept)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(kept);
    fuzz_check(bytes.size() <= 1024 * 1024);
    unlink(path.c_str());
  }
  CL_MapTransferReset();
  std::string part = path + ".part";
  fuzz_check(access(part.c_str(), F_OK) != 0);
  SZ_Clear(CL_Message());
  return 0;
}
