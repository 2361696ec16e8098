// The map download: a lobby's map (or a rejoined game's) that this player
// lacks is fetched from the host in bursts of "mapdata" datagrams, checked
// with CRC-32 and kept among the user maps; then the host is told it is
// ready. The CRC only tells a damaged transfer: it proves nothing about
// the host's intent, so the map is read by the same careful readers as any
// other.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <strings.h>
#include <sys/stat.h>

#include <zlib.h>

#include "client/client.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"

constexpr uint32_t MAPDATA_REQUEST_MS = 250;
// Past these the download is given up instead of asked for again and again.
constexpr uint32_t MAPDATA_STALLED_REQUESTS = 40;  // 10 s without a new byte
constexpr uint32_t MAPDATA_DAMAGED_TRIES = 3;
// A host that sends, only slowly, would hold a download as long as it
// likes: every 10 s of a download bring at least 16 KB a second on average
// (a host whose sv_mapxfer_client_rate is lower cannot serve this player).
constexpr uint32_t MAPDATA_LEAST_RATE = 16384;  // bytes a second
constexpr uint32_t MAPDATA_RATE_WINDOW_MS = 10000;

struct cl_mapxfer_t {
  char path[256];
  FILE *file;
  uint32_t size, host_crc;
  uint32_t crc;
  uint32_t received;
  uint32_t next_request;  // bytes: the next burst is asked for here
  uint32_t last_request;  // ms
  uint32_t last_percent;
  uint8_t active;
  // Guards: requests without a new byte, transfers that arrived damaged,
  // and the bytes of the current stretch of the least rate (from when).
  uint32_t stalled, received_at_request;
  uint32_t damaged;
  uint32_t window_start, window_received;
};
static cl_mapxfer_t cl_mapxfer;
static char cl_mapxfer_confirmed[256];
// A lobby has one map: the first its setups name on this connection.
static char cl_lobby_map[256];
// The lobby map whose download gave up: the reason stays on the player's
// screen, and later setups of the lobby do not start it again behind it.
static char cl_mapxfer_failed[256];

// The largest map this client takes (the cvar in megabytes, default 128);
// never above what any map may be.
static uint32_t map_size_cap() {
  int mb = Cvar_Integer("cl_download_max_mb", 128);
  if (mb <= 0) mb = 1;
  uint64_t bytes = static_cast<uint64_t>(mb) * 1024 * 1024;
  return bytes < MAPDATA_SIZE_LIMIT ? static_cast<uint32_t>(bytes) : MAPDATA_SIZE_LIMIT;
}

static void CL_MapXferCommand(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void CL_MapXferCommand(const char *format, ...) {
  char text[320];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  CL_WriteUserCommand(text);
}

static void CL_MapXferRequest() {
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, cls.netchan.remote, "getmap %d %u", PROTOCOL_VERSION,
                         cl_mapxfer.received);
  cl_mapxfer.next_request = cl_mapxfer.received + MAPDATA_BURST;
  cl_mapxfer.last_request = CL_RealTime();
  cl_mapxfer.received_at_request = cl_mapxfer.received;
}

static void clear_download() {
  if (cl_mapxfer.file) FS_CloseUserMap(cl_mapxfer.path, cl_mapxfer.file, false);
  cl_mapxfer = cl_mapxfer_t{};
}

static void reset_transfer() {
  clear_download();
  cl_mapxfer_confirmed[0] = 0;
}

void CL_MapTransferReset() {
  reset_transfer();
  cl_lobby_map[0] = 0;
  cl_mapxfer_failed[0] = 0;
  Cvar_Set("cl_download_error", "");
}

// Signed on to no game: the lobby is where a host's setups may ask for a
// map. In a game, while loading or while a rejoin waits, they do not.
static bool in_lobby() {
  return cls.state == CLS_CONNECTED && !cl.configstrings[CS_MAP][0] && cl.playerstate.client_ui_state != 1 &&
         !CL_RejoinWaiting();
}

// Bytes of the regular files under the user's maps folder.
static uint64_t folder_bytes;
static int add_file_size(const char *, const struct stat *info, int type, struct FTW *) {
  if (type == FTW_F && S_ISREG(info->st_mode)) folder_bytes += static_cast<uint64_t>(info->st_size);
  return 0;
}

static uint64_t user_maps_bytes() {
  char maps[1024];
  FS_UserPath("Maps", maps, sizeof(maps));
  folder_bytes = 0;
  nftw(maps, add_file_size, 16, FTW_PHYS);
  return folder_bytes;
}

// Downloads together may fill the user's maps folder up to this (the cvar
// in megabytes, default 1024).
static bool folder_has_room(uint32_t size) {
  int mb = Cvar_Integer("cl_download_folder_mb", 1024);
  uint64_t bound = static_cast<uint64_t>(mb > 0 ? mb : 0) * 1024 * 1024;
  uint64_t held = user_maps_bytes();
  if (held + size <= bound) return true;
  fprintf(stderr,
          "CL_MapTransfer: the download folder holds %llu bytes; %s (%u bytes) would pass its bound of %d MB "
          "(cl_download_folder_mb)\n",
          static_cast<unsigned long long>(held), cl_mapxfer.path, size, mb);
  return false;
}

bool CL_MapTransferActive() { return cl_mapxfer.active != 0; }

bool CL_MapTransferInLobby() { return cl_lobby_map[0] != 0; }

int CL_MapTransferPercent() { return cl_mapxfer.active ? static_cast<int>(cl_mapxfer.last_percent) : -1; }

static void confirm(const char *map, uint32_t crc) {
  snprintf(cl_mapxfer_confirmed, sizeof(cl_mapxfer_confirmed), "%s", map);
  CL_MapXferCommand("mapready %08x \"%s\"", crc, map);
}

void CL_MapTransferStart(const char *map) {
  clear_download();
  snprintf(cl_mapxfer.path, sizeof(cl_mapxfer.path), "%s", map);
  fprintf(stderr, "CL_MapTransfer: downloading %s from the host\n", map);
  CON_Print("Downloading the map from the host...\n");
  cl_mapxfer.active = 1;
  cl_mapxfer.window_start = CL_RealTime();
  CL_MapXferRequest();
}

void CL_MapTransferLobby(const char *map) {
  if (!map || !map[0] || cls.netchan.remote.type == ADDR_LOOPBACK) return;
  if (strcasecmp(map, cl_mapxfer_confirmed) == 0) return;
  if (cl_mapxfer.active && strcasecmp(map, cl_mapxfer.path) == 0) return;
  if (cl_mapxfer_failed[0] && strcasecmp(map, cl_mapxfer_failed) == 0) return;
  char shown[256];
  snprintf(shown, sizeof(shown), "%s", map);
  Com_CleanText(shown);
  if (!in_lobby()) {
    fprintf(stderr, "CL_MapTransfer: not in a lobby; not fetching %s\n", shown);
    return;
  }
  if (cl_lobby_map[0] && strcasecmp(map, cl_lobby_map) != 0) {
    char lobby[256];
    snprintf(lobby, sizeof(lobby), "%s", cl_lobby_map);
    Com_CleanText(lobby);
    fprintf(stderr, "CL_MapTransfer: this lobby's map is %s; not fetching %s\n", lobby, shown);
    return;
  }
  reset_transfer();
  // The host names the path: it is checked before anything is opened.
  if (!FS_GamePathSafe(map) || !FS_IsMapPath(map) || strlen(map) >= sizeof(cl_mapxfer.path)) {
    fprintf(stderr, "CL_MapTransfer: refusing to download a map with an unsafe path: %s\n", shown);
    return;
  }
  snprintf(cl_lobby_map, sizeof(cl_lobby_map), "%s", map);
  fs_stream_t stream;
  if (FS_OpenStream(map, &stream)) {
    uint32_t crc;
    bool read = FS_CrcStream(&stream, &crc);
    FS_CloseStream(&stream);
    if (read) {
      confirm(map, crc);
      return;
    }
    fprintf(stderr, "CL_MapTransfer: cannot read %s; downloading it from the host\n", shown);
  }
  if (!FS_UserMapPathValid(map)) {
    fprintf(stderr, "CL_MapTransfer: refusing to download a map with an unsafe path: %s\n", shown);
    return;
  }
  CL_MapTransferStart(map);
}

// What the player can do about most failures.
#define MAPDATA_RETRY "Leave the lobby and join it again to try once more."

// console: one sentence ending in a line feed; it is also the reason a
// rejoin that waited for this map ends with. In a lobby the player's
// screen shows it with what to do next, until the player leaves.
static void give_up(const char *console, const char *next) {
  CON_Print(console);
  char reason[128];
  snprintf(reason, sizeof(reason), "%.*s", static_cast<int>(strcspn(console, "\n")), console);
  if (!CL_RejoinWaiting()) {
    snprintf(cl_mapxfer_failed, sizeof(cl_mapxfer_failed), "%s", cl_mapxfer.path);
    char shown[512];
    snprintf(shown, sizeof(shown), "%s %s", reason, next);
    Cvar_Set("cl_download_error", shown);
  }
  reset_transfer();
  CL_RejoinMapFailed(reason);
}

// The file could not be written or kept, for the reason the system gave.
static void save_failed(int error) {
  char next[256];
  snprintf(next, sizeof(next),
           "(%s) Check that the Maps folder of your user folder can be written and has room, then join again.",
           strerror(error));
  give_up("The downloaded map could not be saved.\n", next);
}

void CL_MapTransferFrame() {
  if (!cl_mapxfer.active || cls.state < CLS_CONNECTED) return;
  uint32_t now = CL_RealTime();
  if (now - cl_mapxfer.window_start >= MAPDATA_RATE_WINDOW_MS) {
    // Silence is the stall guard's to tell.
    uint32_t brought = cl_mapxfer.received - cl_mapxfer.window_received;
    uint32_t seconds = (now - cl_mapxfer.window_start) / 1000;
    if (brought > 0 && brought / seconds < MAPDATA_LEAST_RATE) {
      fprintf(stderr, "CL_MapTransfer: the host sent %u bytes of %s in %u s, less than %u a second; giving up\n",
              brought, cl_mapxfer.path, seconds, MAPDATA_LEAST_RATE);
      static_assert(MAPDATA_LEAST_RATE == 16 * 1024, "the player's text names the rate");
      return give_up("The map download was too slow.\n", "The host sent less than 16 KB a second. " MAPDATA_RETRY);
    }
    cl_mapxfer.window_start = now;
    cl_mapxfer.window_received = cl_mapxfer.received;
  }
  if (now - cl_mapxfer.last_request < MAPDATA_REQUEST_MS) return;
  if (cl_mapxfer.received == cl_mapxfer.received_at_request) {
    if (++cl_mapxfer.stalled >= MAPDATA_STALLED_REQUESTS) {
      fprintf(stderr, "CL_MapTransfer: the host stopped sending %s; giving up\n", cl_mapxfer.path);
      return give_up("The map download stalled.\n", "The host stopped sending it. " MAPDATA_RETRY);
    }
  } else {
    cl_mapxfer.stalled = 0;
  }
  CL_MapXferRequest();
}

static uint32_t u32_at(const uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static void write_failed(const char *log_format, uint32_t offset) {
  int error = errno;
  fprintf(stderr, log_format, cl_mapxfer.path, offset);
  save_failed(error);
}

static void complete() {
  if (cl_mapxfer.crc != cl_mapxfer.host_crc) {
    fprintf(stderr, "CL_MapTransfer: %s arrived damaged (crc %08x, host %08x); asking again\n", cl_mapxfer.path,
            cl_mapxfer.crc, cl_mapxfer.host_crc);
    FS_CloseUserMap(cl_mapxfer.path, cl_mapxfer.file, false);
    cl_mapxfer.file = nullptr;
    if (++cl_mapxfer.damaged >= MAPDATA_DAMAGED_TRIES) {
      fprintf(stderr, "CL_MapTransfer: %s arrived damaged %u times; giving up\n", cl_mapxfer.path,
              cl_mapxfer.damaged);
      return give_up("The map could not be downloaded intact.\n", "It arrived damaged three times. " MAPDATA_RETRY);
    }
    cl_mapxfer.received = 0;
    cl_mapxfer.crc = 0;
    cl_mapxfer.last_percent = 0;
    cl_mapxfer.window_start = CL_RealTime();
    cl_mapxfer.window_received = 0;
    CL_MapXferRequest();
    return;
  }
  FILE *file = cl_mapxfer.file;
  cl_mapxfer.file = nullptr;
  if (!FS_CloseUserMap(cl_mapxfer.path, file, true)) {
    int error = errno;
    fprintf(stderr, "CL_MapTransfer: cannot store %s\n", cl_mapxfer.path);
    return save_failed(error);
  }
  fprintf(stderr, "CL_MapTransfer: received %s (%u bytes, crc %08x)\n", cl_mapxfer.path, cl_mapxfer.size,
          cl_mapxfer.crc);
  CON_Print("Map download complete.\n");
  char map[256];
  snprintf(map, sizeof(map), "%s", cl_mapxfer.path);
  uint32_t crc = cl_mapxfer.crc;
  cl_mapxfer = cl_mapxfer_t{};
  confirm(map, crc);
  CL_RejoinMapReady(crc);
}

bool CL_MapTransferPacket(netadr_t sender, sizebuf_t *message) {
  const uint32_t total = message->cursize;
  if (total < 4 + MAPDATA_HEADER || memcmp(message->data + 4, "mapdata\n", 8) != 0) return false;
  if (!cl_mapxfer.active || !NET_CompareAdr(&sender, &cls.netchan.remote)) return true;
  const uint8_t *header = message->data + 4;
  uint32_t size = u32_at(header + 8), host_crc = u32_at(header + 12), offset = u32_at(header + 16);
  uint32_t length = header[20] | header[21] << 8;
  uint32_t cap = map_size_cap();
  if (size == 0) {
    fprintf(stderr, "CL_MapTransfer: the host cannot send %s\n", cl_mapxfer.path);
    give_up("The host cannot send this map.\n", "Get it another way into the Maps folder, then join again.");
    return true;
  }
  if (size > cap) {
    fprintf(stderr, "CL_MapTransfer: the host states %u bytes for %s, more than any map (%u); refused\n", size,
            cl_mapxfer.path, cap);
    char next[160];
    if (cap < MAPDATA_SIZE_LIMIT && size <= MAPDATA_SIZE_LIMIT)
      snprintf(next, sizeof(next), "It is %u MB, more than cl_download_max_mb (%u) allows: raise it, then join again.",
               (size + (1u << 20) - 1) >> 20, cap >> 20);
    else
      snprintf(next, sizeof(next), "It is larger than any map.");
    give_up("The host cannot send this map.\n", next);
    return true;
  }
  if (length > MAPDATA_PIECE || total < 4 + MAPDATA_HEADER + length) return true;
  bool first = !cl_mapxfer.file;
  if (first) {
    // The first piece of a transfer starts the file; a stray later piece of
    // an old burst does not.
    if (offset != 0) return true;
    if (!folder_has_room(size)) {
      give_up("The download folder is full (cl_download_folder_mb).\n",
              "Make room in the Maps folder of your user folder, or raise cl_download_folder_mb, then join again.");
      return true;
    }
    cl_mapxfer.file = FS_CreateUserMap(cl_mapxfer.path);
    if (!cl_mapxfer.file) {
      int error = errno;
      fprintf(stderr, "CL_MapTransfer: cannot write %s\n", cl_mapxfer.path);
      save_failed(error);
      return true;
    }
    cl_mapxfer.size = size;
    cl_mapxfer.host_crc = host_crc;
    cl_mapxfer.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  }
  if (size != cl_mapxfer.size || host_crc != cl_mapxfer.host_crc || offset != cl_mapxfer.received ||
      length > size - offset)
    return true;
  const uint8_t *piece = header + MAPDATA_HEADER;
  if (length && fwrite(piece, 1, length, cl_mapxfer.file) != length) {
    write_failed("CL_MapTransfer: cannot write %s at %u\n", offset);
    return true;
  }
  cl_mapxfer.crc = static_cast<uint32_t>(crc32(cl_mapxfer.crc, piece, length));
  cl_mapxfer.received += length;
  uint32_t percent = static_cast<uint32_t>(static_cast<uint64_t>(cl_mapxfer.received) * 100 / cl_mapxfer.size);
  if (percent / 10 != cl_mapxfer.last_percent / 10) {
    cl_mapxfer.last_percent = percent;
    fprintf(stderr, "CL_MapTransfer: %u%%\n", percent);
    CL_MapXferCommand("mapprogress %u", percent);
  }
  if (cl_mapxfer.received == cl_mapxfer.size) {
    complete();
    return true;
  }
  if (cl_mapxfer.received >= cl_mapxfer.next_request) CL_MapXferRequest();
  return true;
}
