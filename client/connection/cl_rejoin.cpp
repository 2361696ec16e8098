// Rejoin credentials: what a host gave this player for a running LAN game,
// kept in "rejoin.txt" so a player who lost the connection (or restarted)
// can come back into the same slot. The credentials are only ever sent to
// the host they came from.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "common/files/fs.h"

static rejoin_record_t cl_rejoin;
static uint8_t cl_rejoin_waiting;

static const char *const REJOIN_FILE = "rejoin.txt";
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
    if (strcmp(records[i].game, game) != 0) continue;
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
  add(fresh);
  // One line a game, even when the old file held one twice.
  for (int i = 0; i < count && lines < MAX_REJOIN_RECORDS; i++) {
    bool seen = strcmp(old[i].game, fresh.game) == 0;
    for (int j = 0; j < i && !seen; j++) seen = strcmp(old[j].game, old[i].game) == 0;
    if (!seen) add(old[i]);
  }
  char path[1024];
  rejoin_path(path, sizeof(path));
  if (!CL_ReplaceFile(path, ".part", text, length)) {
    char part[1100];
    snprintf(part, sizeof(part), "%s.part", path);
    fprintf(stderr, "CL_Rejoin: cannot write %s\n", part);
  }
}

void CL_RejoinSelect(const rejoin_record_t *record) {
  cl_rejoin = record ? *record : rejoin_record_t{};
  cl_rejoin_waiting = 0;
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

void CL_RejoinSignon() {
  const char *map = cl_rejoin.map;
  if (CL_RejoinSelected() && map[0] && !FS_FileExists(map) && FS_UserMapPathValid(map)) {
    cl_rejoin_waiting = 1;
    fprintf(stderr, "CL_Rejoin: %s is not here; downloading it from the host first\n", map);
    CL_MapTransferStart(map);
    return;
  }
  cl_rejoin_waiting = 0;
  CL_WriteUserCommand("new");
}

void CL_RejoinMapReady() {
  if (!cl_rejoin_waiting) return;
  cl_rejoin_waiting = 0;
  CL_WriteUserCommand("new");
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
}
