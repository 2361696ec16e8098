// What clients may cost the server. Everything a peer sends is parsed on
// the thread that builds every player's snapshots, so peers that send more
// than anyone plays with would hold up everyone. In every window of
// SV_BUDGET_WINDOW_MS each record may take an equal part of
// SV_CLIENTS_SHARE_MS (at most SV_CLIENT_SHARE_MS), and beyond its part what
// the others left of SV_CLIENTS_SHARE_MS: all records together take at most
// twice that, however many flood, and a player's packet is read whenever it
// is within its own part. Each record also has a budget of commands for the
// game (a burst, then a few a second). Past them its packets and commands
// are dropped before they are read, so the cost of a flood falls on its
// sender and the rest of every window is left for the players' snapshots.
#include <time.h>

#include <cstdio>

#include "common/core/com.h"
#include "server/server.h"

namespace {
constexpr double SV_BUDGET_WINDOW_MS = 100;
constexpr double SV_CLIENTS_SHARE_MS = 30;
constexpr double SV_CLIENT_SHARE_MS = 20;
constexpr double COMMAND_BURST = 64;
constexpr double COMMANDS_PER_MS = 0.1;  // a hundred a second

struct budget_t {
  netadr_t remote;  // the peer it is for: a record's next peer starts afresh (a new attempt from the same
                    // address does not, or reconnecting would refill it)
  double window;    // the window its use was counted in
  double used;      // ms of the server thread's time spent on this record's packets in it
  double started;   // this thread's time when the packet being handled began (0: none)
  double started_at;  // and the wall clock's, which a long message is stopped by
  double part;        // its share when the packet began
  double commands, commands_since;
  bool started_commands;
};
budget_t budgets[MAX_SV_CLIENTS];

// The window every record's use is counted in, and what they used in it
// together.
double window_start = -SV_BUDGET_WINDOW_MS;
double window_used;

// The time a packet costs is this thread's own: on a loaded machine the
// wall clock would also count the moments the thread was not running, and
// charge them to whoever happened to be served.
double cpu_ms() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return Com_MonotonicMilliseconds();
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

budget_t *of(const client_t *client) {
  uint32_t index = SV_ClientIndex(client);
  if (index >= MAX_SV_CLIENTS) return nullptr;
  budget_t &budget = budgets[index];
  if (!NET_CompareAdr(&budget.remote, &client->netchan.remote)) {
    budget = budget_t{};
    budget.remote = client->netchan.remote;
    budget.window = window_start;
  }
  return &budget;
}

// A new window begins every SV_BUDGET_WINDOW_MS; a record's use counts only
// in the window it was spent in.
void bring_up_to_date(budget_t *budget) {
  double now = Com_MonotonicMilliseconds();
  if (now - window_start >= SV_BUDGET_WINDOW_MS || now < window_start) {
    window_start = now;
    window_used = 0;
  }
  if (budget->window != window_start) {
    budget->window = window_start;
    budget->used = 0;
  }
}

// One record's part: an equal share among the records in use.
double share() {
  uint32_t in_use = 0;
  for (uint32_t i = 0; i < svs.numclients && i < MAX_SV_CLIENTS; i++) in_use += SV_ClientInUse(&svs.clients[i]);
  double part = SV_CLIENTS_SHARE_MS / (in_use ? in_use : 1);
  return part < SV_CLIENT_SHARE_MS ? part : SV_CLIENT_SHARE_MS;
}

bool over(const budget_t *budget, double running) {
  return budget->used + running >= budget->part && window_used + running >= SV_CLIENTS_SHARE_MS;
}
}  // namespace

bool SV_BudgetBegin(const client_t *client) {
  budget_t *budget = of(client);
  if (!budget) return true;
  bring_up_to_date(budget);
  budget->part = share();
  if (over(budget, 0)) {
    Com_PrintRefusal("SV_ReadPacket: client %u (%s) used its share of the server's time; its packets are dropped\n",
                     SV_ClientIndex(client), NET_AdrToString(&client->netchan.remote));
    return false;
  }
  budget->started = cpu_ms();
  budget->started_at = Com_MonotonicMilliseconds();
  return true;
}

// Asked after every part of a message, so first by the cheap clock: the
// wall clock's time is never less than the thread's own, which decides
// only once the wall clock says the share may be spent (a busy machine
// that stopped the thread meanwhile is not the sender's doing).
bool SV_BudgetSpent(const client_t *client) {
  const budget_t *budget = of(client);
  if (!budget || budget->started == 0) return false;
  if (!over(budget, Com_MonotonicMilliseconds() - budget->started_at)) return false;
  return over(budget, cpu_ms() - budget->started);
}

void SV_BudgetEnd(const client_t *client) {
  budget_t *budget = of(client);
  if (!budget || budget->started == 0) return;
  double spent = cpu_ms() - budget->started;
  budget->used += spent;
  window_used += spent;
  budget->started = 0;
}

void SV_BudgetReset() {
  for (budget_t &budget : budgets) budget = budget_t{};
  window_start = -SV_BUDGET_WINDOW_MS;
  window_used = 0;
}

bool SV_TakeCommandTurn(const client_t *client) {
  budget_t *budget = of(client);
  if (!budget) return true;
  double now = Com_MonotonicMilliseconds();
  if (!budget->started_commands || now < budget->commands_since) {
    budget->started_commands = true;
    budget->commands = COMMAND_BURST;
    budget->commands_since = now;
  }
  budget->commands += (now - budget->commands_since) * COMMANDS_PER_MS;
  if (budget->commands > COMMAND_BURST) budget->commands = COMMAND_BURST;
  budget->commands_since = now;
  if (budget->commands < 1) {
    Com_PrintRefusal("SV_ExecuteUserCommand: client %u sends more commands than anyone plays with; dropped\n",
                     SV_ClientIndex(client));
    return false;
  }
  budget->commands -= 1;
  return true;
}
