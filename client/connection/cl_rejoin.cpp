// Rejoin credentials: what a host gave this player for a running LAN game,
// kept in "rejoin.txt" so a player who lost the connection (or restarted)
// can come back into the same slot. The credentials are only ever sent to
// the host they came from, a record is used by one running client at a
// time, and a record whose seat is gone is dropped.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "client/client.h"
#include "common/files/fs.h"

static rejoin_record_t cl_rejoin;
static uint8_t cl_rejoin_waiting;
// Waiting for the host's "info" before the download (ms: first and last ask).
static uint8_t cl_rejoin_asking;
static uint32_t cl_rejoin_asked_first, cl_rejoin_asked_at;
// The map the sign-on waited for arrived with this CRC; the game's own
// checksum comes with its config strings.
static uint8_t cl_rejoin_downloaded;
static uint32_t cl_rejoin_map_crc;

// The record this running client plays its connection's seat with: the one
// it rejoined with or the one the host gave it. While it plays, the record
// is locked in "rejoin.lock" (one byte a token), so another client of the
// same user sharing the file neither rejoins with it, knocking this one out
// of its seat, nor drops it. A lock goes with its program, however that ends.
static rejoin_record_t cl_rejoin_played;

static const char *const REJOIN_FILE = "rejoin.txt";
static const char *const LOCK_FILE = "rejoin.lock";
// Eight lines of at most 434 bytes each, with room for a few bad ones.
static const size_t REJOIN_FILE_LIMIT = 16384;

static bool hex_id(const char *text) {
  if (strlen(text) != 16) return false;
  for (const char *p = text; *p; p++)
    if (!strchr("0123456789abcdef", *p)) return false;
  return true;
}

bool CL_RejoinLineValid(const char *line, rejoin_record_t *out) {
  rejoin_record_t record{};
  char tabs[4][2];
  int end = -1;
  if (sscanf(line, "%16[0-9a-f]%1[\t]%16[0-9a-f]%1[\t]%63[^\t]%1[\t]%79[^\t]%1[\t]%255[^\t\r\n]%n", record.game,
             tabs[0], record.token, tabs[1], record.host, tabs[2], record.name, tabs[3], record.map, &end) != 9 ||
      end < 0)
    return false;
  char after = line[end];
  if (after != 0 && after != '\r' && after != '\n') return false;
  if (!hex_id(record.game) || !hex_id(record.token)) return false;
  if (out) *out = record;
  return true;
}

// Fields that came from the host go into a tab-separated line and, for the
// name, into a userinfo of backslash-separated pairs: nothing in them may
// end or split either.
static void clean_field(char *text, bool keep_backslash) {
  for (char *p = text; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || (c == '\\' && !keep_backslash)) *p = ' ';
  }
}

static void rejoin_path(char *buffer, size_t size) { FS_UserPath(REJOIN_FILE, buffer, size); }
static void rewrite(const rejoin_record_t *fresh, const rejoin_record_t *dropped);

// The lock file of the current per-user directory, opened (or found not
// to open) once for it.
static int lock_fd = -1;
static char lock_path[1024];

static int lock_file() {
  char path[1024];
  FS_UserPath(LOCK_FILE, path, sizeof(path));
  if (strcmp(path, lock_path) == 0) return lock_fd;
  if (lock_fd >= 0) close(lock_fd);  // another directory: its locks go
  snprintf(lock_path, sizeof(lock_path), "%s", path);
  lock_fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd < 0)
    fprintf(stderr, "CL_Rejoin: cannot open %s (%s); other running clients cannot tell which records this one plays\n",
            path, strerror(errno));
  return lock_fd;
}

// Byte 0 guards the file while it is rewritten; a token's byte lies past
// it, well inside what a lock may name.
static off_t token_byte(const char *token) {
  return 1 + static_cast<off_t>(strtoull(token, nullptr, 16) >> 2);
}

static bool set_lock(off_t at, short type, bool wait) {
  int fd = lock_file();
  if (fd < 0) return true;  // nothing to tell other clients with
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

static bool same_record(const rejoin_record_t &a, const rejoin_record_t &b) {
  return a.game[0] && strcmp(a.game, b.game) == 0 && strcmp(a.token, b.token) == 0;
}

// Another running client plays the record's seat.
static bool played_elsewhere(const rejoin_record_t &record) {
  if (same_record(record, cl_rejoin_played)) return false;
  int fd = lock_file();
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = token_byte(record.token);
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

static void stop_playing() {
  if (!cl_rejoin_played.game[0]) return;
  set_lock(token_byte(cl_rejoin_played.token), F_UNLCK, false);
  cl_rejoin_played = rejoin_record_t{};
}

// False when another running client plays that seat already.
static bool start_playing(const rejoin_record_t &record) {
  if (same_record(record, cl_rejoin_played)) return true;
  stop_playing();
  if (!set_lock(token_byte(record.token), F_WRLCK, false)) return false;
  cl_rejoin_played = record;
  return true;
}

int CL_RejoinLoad(rejoin_record_t records[MAX_REJOIN_RECORDS]) {
  char path[1024];
  rejoin_path(path, sizeof(path));
  size_t size;
  uint8_t *data = CL_ReadSmallFile(path, REJOIN_FILE_LIMIT, &size);
  if (!data) return 0;
  int count = 0;
  char *text = reinterpret_cast<char *>(data);
  for (char *line = text; line && *line && count < MAX_REJOIN_RECORDS;) {
    char *next = strchr(line, '\n');
    if (next) *next++ = 0;
    if (CL_RejoinLineValid(line, &records[count])) {
      // A file edited by hand is held to what a stored line may hold.
      clean_field(records[count].name, false);
      clean_field(records[count].host, false);
      count++;
    }
    line = next;
  }
  free(data);
  return count;
}

bool CL_RejoinFind(const char *game, rejoin_record_t *out) {
  if (!game || !*game) return false;
  rejoin_record_t records[MAX_REJOIN_RECORDS];
  int count = CL_RejoinLoad(records);
  for (int i = 0; i < count; i++) {
    if (strcmp(records[i].game, game) != 0 || played_elsewhere(records[i])) continue;
    if (out) *out = records[i];
    return true;
  }
  return false;
}

// The host stored with a record, compared as an address.
static bool record_host_is(const rejoin_record_t &record, const netadr_t &address) {
  netadr_t host;
  return record.host[0] && NET_StringToAdr(record.host, PORT_SERVER, &host) && NET_CompareAdr(&host, &address);
}

bool CL_RejoinFindAt(const char *game, netadr_t host, rejoin_record_t *out) {
  rejoin_record_t record;
  if (!CL_RejoinFind(game, &record) || !record_host_is(record, host)) return false;
  if (out) *out = record;
  return true;
}

bool CL_RejoinHeldAt(netadr_t host) {
  rejoin_record_t records[MAX_REJOIN_RECORDS];
  int count = CL_RejoinLoad(records);
  for (int i = 0; i < count; i++)
    if (record_host_is(records[i], host) && !played_elsewhere(records[i])) return true;
  return false;
}

void CL_RejoinAskRecordHost(const char *game, netadr_t sender) {
  rejoin_record_t record;
  netadr_t host;
  if (!CL_RejoinFind(game, &record) || !NET_StringToAdr(record.host, PORT_SERVER, &host) || host.type != ADDR_IP ||
      NET_CompareAdr(&host, &sender))
    return;
  // A host's broadcast answer comes from its LAN address; the record may
  // name it by another. The game is offered only when the address the
  // record names answers for it.
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, host, "info");
}

void CL_RejoinStore(const rejoin_record_t *record) {
  if (!hex_id(record->game) || !hex_id(record->token)) return;
  rejoin_record_t fresh = *record;
  clean_field(fresh.name, false);
  clean_field(fresh.host, false);
  // The map keeps its backslashes (they separate its folders) but must stay
  // a plain game path; anything else is not worth keeping.
  clean_field(fresh.map, true);
  if (!fresh.name[0]) snprintf(fresh.name, sizeof(fresh.name), "Player");
  if (!fresh.host[0]) return;
  if (!FS_GamePathSafe(fresh.map)) {
    fprintf(stderr, "CL_Rejoin: not keeping the credentials of a game on an unsafe map path\n");
    return;
  }

  rewrite(&fresh, nullptr);
}

// Writes the file again under its lock: `fresh` first (when given), then
// the old lines but `dropped` (when given). One line a game, except that
// lines other running clients play stay, for they are other seats of it.
static void rewrite(const rejoin_record_t *fresh, const rejoin_record_t *dropped) {
  bool locked = set_lock(0, F_WRLCK, true);
  rejoin_record_t old[MAX_REJOIN_RECORDS];
  int count = CL_RejoinLoad(old);
  char text[MAX_REJOIN_RECORDS * 448];
  size_t length = 0;
  int lines = 0;
  auto add = [&](const rejoin_record_t &r) {
    int n = snprintf(text + length, sizeof(text) - length, "%s\t%s\t%s\t%s\t%s\n", r.game, r.token, r.host, r.name,
                     r.map);
    if (n > 0 && static_cast<size_t>(n) < sizeof(text) - length) {
      length += static_cast<size_t>(n);
      lines++;
    }
  };
  // The lines written so far, to keep one a game (and one a seat).
  const rejoin_record_t *written[MAX_REJOIN_RECORDS + 1];
  int kept = 0;
  if (fresh) {
    add(*fresh);
    written[kept++] = fresh;
  }
  bool removed = false;
  for (int i = 0; i < count && lines < MAX_REJOIN_RECORDS; i++) {
    if (dropped && same_record(old[i], *dropped)) {
      removed = true;
      continue;
    }
    bool seat_written = false, game_written = false;
    for (int j = 0; j < kept; j++) {
      seat_written = seat_written || same_record(*written[j], old[i]);
      game_written = game_written || strcmp(written[j]->game, old[i].game) == 0;
    }
    if (seat_written || (game_written && !played_elsewhere(old[i]))) continue;
    add(old[i]);
    written[kept++] = &old[i];
  }
  char path[1024];
  rejoin_path(path, sizeof(path));
  if ((fresh || removed) && !CL_ReplaceFile(path, ".part", text, length)) {
    char part[1100];
    snprintf(part, sizeof(part), "%s.part", path);
    int error = errno;
    fprintf(stderr, "CL_Rejoin: cannot write %s\n", part);
    // The player would count on rejoining, or on joining afresh: the
    // console says what cannot be.
    if (fresh)
      CON_printf("This game cannot be rejoined after a restart: %s cannot be written (%s)\n", path, strerror(error));
    else
      CON_printf("The credentials of a seat that is gone stay in %s: it cannot be written (%s)\n", path,
                 strerror(error));
  }
  if (locked) set_lock(0, F_UNLCK, false);
}

void CL_RejoinForget(const rejoin_record_t *record) {
  if (!record || !record->game[0]) return;
  fprintf(stderr, "CL_Rejoin: dropping the credentials of game %s at %s\n", record->game, record->host);
  rewrite(nullptr, record);
}

void CL_RejoinLeave() {
  if (!cl_rejoin_played.game[0]) return;
  rejoin_record_t played = cl_rejoin_played;
  stop_playing();
  CL_RejoinForget(&played);
}

bool CL_RejoinSeatGone(const char *reason) {
  return strcmp(reason, REJOIN_REASON_GIVEN_UP) == 0 || strcmp(reason, REJOIN_REASON_UNKNOWN) == 0 ||
         strcmp(reason, REJOIN_REASON_ENDED) == 0;
}

void CL_RejoinRefused(const char *reason) {
  if (!CL_RejoinSelected() || !CL_RejoinSeatGone(reason)) return;
  rejoin_record_t selected = cl_rejoin;
  CL_RejoinSelect(nullptr);
  CL_RejoinForget(&selected);
}

void CL_RejoinSelect(const rejoin_record_t *record) {
  stop_playing();
  cl_rejoin = record ? *record : rejoin_record_t{};
  if (record && !start_playing(*record)) {
    fprintf(stderr, "CL_Rejoin: another running client plays the seat of game %s; joining as a new player\n",
            record->game);
    cl_rejoin = rejoin_record_t{};
  }
  cl_rejoin_waiting = 0;
  cl_rejoin_asking = 0;
  cl_rejoin_downloaded = 0;
}

bool CL_RejoinSelected() { return cl_rejoin.game[0] != 0; }
bool CL_RejoinWaiting() { return cl_rejoin_waiting != 0; }

void CL_RejoinUserinfo(const char *name, char *out, size_t size) {
  // Credentials go to the host that gave them and to no other address,
  // whatever game id it claims.
  if (CL_RejoinSelected() && record_host_is(cl_rejoin, cls.netchan.remote)) {
    snprintf(out, size, "\\name\\%s\\game\\%s\\rejoin\\%s", cl_rejoin.name, cl_rejoin.game, cl_rejoin.token);
    return;
  }
  if (CL_RejoinSelected())
    fprintf(stderr, "CL_Rejoin: %s is not the host of game %s; joining without its credentials\n",
            NET_AdrToString(&cls.netchan.remote), cl_rejoin.game);
  snprintf(out, size, "\\name\\%s", name);
}

// "getmap" names no map: the host sends what it plays now. Before the
// download it is asked which game and map that is, so another map is never
// stored under the record's name.
static void ask_host() {
  cl_rejoin_asked_at = CL_RealTime();
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, cls.netchan.remote, "info");
}

void CL_RejoinSignon() {
  const char *map = cl_rejoin.map;
  if (CL_RejoinSelected() && map[0] && !FS_FileExists(map) && FS_UserMapPathValid(map)) {
    cl_rejoin_waiting = 1;
    cl_rejoin_asking = 1;
    cl_rejoin_asked_first = CL_RealTime();
    fprintf(stderr, "CL_Rejoin: %s is not here; downloading it from the host first\n", map);
    ask_host();
    return;
  }
  cl_rejoin_waiting = 0;
  cl_rejoin_asking = 0;
  CL_SignonSay("new");
}

void CL_RejoinInfo(netadr_t sender, const char *body) {
  if (!cl_rejoin_asking || cls.state < CLS_CONNECTED || !NET_CompareAdr(&sender, &cls.netchan.remote)) return;
  cl_rejoin_asking = 0;
  char game[17], map[80];
  CL_InfoValue(body, "game", game, sizeof(game));
  CL_InfoValue(body, "mapname", map, sizeof(map));
  // The reply holds the path as an info value: '/' for '\\', at most 79
  // bytes.
  char expected[sizeof(map)];
  snprintf(expected, sizeof(expected), "%s", cl_rejoin.map);
  for (char *p = expected; *p; p++)
    if (*p == '\\') *p = '/';
  if (strcmp(game, cl_rejoin.game) != 0 || strcasecmp(map, expected) != 0) {
    char shown[80];
    snprintf(shown, sizeof(shown), "%s", map);
    Com_CleanText(shown);
    fprintf(stderr, "CL_Rejoin: the host now plays %s, not %s; not downloading it\n", shown[0] ? shown : "no map",
            cl_rejoin.map);
    return CL_RejoinMapFailed("The host no longer plays the game you left.");
  }
  CL_MapTransferStart(cl_rejoin.map);
}

void CL_RejoinFrame() {
  if (!cl_rejoin_asking || cls.state < CLS_CONNECTED) return;
  uint32_t now = CL_RealTime();
  if (now - cl_rejoin_asked_first > CL_TIMEOUT_MS) {
    cl_rejoin_asking = 0;
    fprintf(stderr, "CL_Rejoin: the host does not say which map it plays\n");
    return CL_RejoinMapFailed("The host does not say which map it plays.");
  }
  if (now - cl_rejoin_asked_at >= CL_CONNECT_RESEND_MS) ask_host();
}

void CL_RejoinMapReady(uint32_t crc) {
  if (!cl_rejoin_waiting) return;
  cl_rejoin_waiting = 0;
  cl_rejoin_map_crc = crc;
  cl_rejoin_downloaded = 1;
  CL_SignonSay("new");
}

bool CL_RejoinMapMatches(const char *map) {
  if (!cl_rejoin_downloaded || strcasecmp(map, cl_rejoin.map) != 0) return true;
  const char *stated = cl.configstrings[CS_MAP_CHECKSUM];
  if (!stated[0]) return true;
  cl_rejoin_downloaded = 0;
  // 0: the host could not read its own map and claims nothing.
  unsigned long claimed = strtoul(stated, nullptr, 10);
  if (claimed == 0 || claimed == cl_rejoin_map_crc) return true;
  // The host's game runs on other bytes than it sent: what arrived is not
  // this game's map and is not kept under its name.
  fprintf(stderr, "CL_Rejoin: the host sent another map than %s (crc %08x, the game's %s); removing it\n", map,
          cl_rejoin_map_crc, stated);
  char disk[1024];
  if (FS_UserMapDiskPath(map, disk, sizeof(disk))) unlink(disk);
  CL_Disconnect("The host sent another map than its game's.", true);
  return false;
}

void CL_RejoinMapFailed(const char *reason) {
  cl_rejoin_asking = 0;
  if (!cl_rejoin_waiting) return;
  // Without the map there is no sign-on: a host that keeps the link alive
  // would otherwise hold the slot for a player who never comes.
  cl_rejoin_waiting = 0;
  CL_Disconnect(reason, true);
}

void CL_ParseRejoin(sizebuf_t *message) {
  rejoin_record_t record{};
  MSG_ReadStringN(message, record.game, sizeof(record.game));
  MSG_ReadStringN(message, record.token, sizeof(record.token));
  MSG_ReadStringN(message, record.name, sizeof(record.name));
  snprintf(record.host, sizeof(record.host), "%s", NET_AdrToString(&cls.netchan.remote));
  snprintf(record.map, sizeof(record.map), "%s", cl.configstrings[CS_MAP]);
  // Only a network host gives credentials worth keeping.
  if (cls.netchan.remote.type != ADDR_IP) return;
  CL_RejoinStore(&record);
  // This client plays that seat now; the record is its own until it leaves.
  if (hex_id(record.game) && hex_id(record.token)) start_playing(record);
}
