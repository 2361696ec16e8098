// What one player makes everyone receive (chat lines in the lobby and in
// the game, announcements of its download) is a few lines a second: a burst
// of TALK_BURST, then one every TALK_EVERY_MS; the rest are dropped, and the
// player hears of it once per run of dropped lines.
#include <cstring>

#include "common/core/com.h"
#include "server/server.h"

namespace {
constexpr uint32_t TALK_BURST = 8;
constexpr uint32_t TALK_EVERY_MS = 333;

struct talk_t {
  bool known;       // counted for remote (a zero address is also the loopback one)
  netadr_t remote;  // the peer the count is for: a record's next peer starts afresh (not a reconnect)
  uint32_t credit;  // ms of allowance, at most TALK_BURST lines' worth
  uint32_t since;   // realtime the credit was last brought up to date
  bool told;
};
talk_t talk[MAX_SV_CLIENTS][TALK_KINDS];

// The player hears it where it is: in the lobby's chat, or on its console
// in the game.
void tell(client_t *client, const char *text) {
  sizebuf_t *message = Netchan_Message(&client->netchan);
  if (sv.state == SS_LOBBY) {
    MSG_WriteByte(message, svc_lobby_chat);
    MSG_WriteByte(message, 0);
    MSG_WriteString(message, va("Host: %s", text));
  } else {
    MSG_WriteByte(message, svc_console_print);
    MSG_WriteString(message, text);
  }
  SV_TransmitClient(client);
}
}  // namespace

void SV_TalkReset() { memset(talk, 0, sizeof(talk)); }

bool SV_MayTalk(client_t *client, sv_talk_t kind) {
  uint32_t index = SV_ClientIndex(client);
  if (index >= MAX_SV_CLIENTS || kind >= TALK_KINDS) return true;
  talk_t &entry = talk[index][kind];
  constexpr uint32_t full = TALK_BURST * TALK_EVERY_MS;
  if (!entry.known || !NET_CompareAdr(&entry.remote, &client->netchan.remote)) {
    entry = {};
    entry.known = true;
    entry.remote = client->netchan.remote;
    entry.credit = full;
    entry.since = svs.realtime;
  }
  uint32_t earned = svs.realtime - entry.since;
  entry.credit = earned >= full - entry.credit ? full : entry.credit + earned;
  entry.since = svs.realtime;
  if (entry.credit >= TALK_EVERY_MS) {
    entry.credit -= TALK_EVERY_MS;
    entry.told = false;
    return true;
  }
  if (!entry.told) {
    entry.told = true;
    tell(client, kind == TALK_CHAT ? "You are sending lines too fast; some were not sent."
                                   : "Your download reports come too fast; some were not shown.");
  }
  return false;
}
