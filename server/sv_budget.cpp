// What one client may cost the server. Everything a seated peer sends is
// parsed on the thread that builds every player's snapshots, so a peer that
// sends more than anyone plays with would hold up everyone: each record has
// a share of the server's time (SV_CLIENT_SHARE_MS in every window of
// SV_BUDGET_WINDOW_MS) and a budget of string commands (a burst, then a few
// a second). Past them its packets and commands are dropped, so the cost
// of its traffic falls on that peer alone.
#include <time.h>

#include <cstdio>

#include "common/core/com.h"
#include "server/server.h"

namespace {
constexpr double SV_BUDGET_WINDOW_MS = 100;
constexpr double SV_CLIENT_SHARE_MS = 20;
constexpr double COMMAND_BURST = 64;
constexpr double COMMANDS_PER_MS = 0.1;  // a hundred a second

struct budget_t {
  netadr_t remote;  // the peer it is for: a record's next peer starts afresh (a new attempt from the same
                    // address does not, or reconnecting would refill it)
  double window;   // when the current window began
  double used;     // ms of the server thread's time spent on this record's packets in it
  double started;  // this thread's time when the packet being handled began (0: none)
  double commands, commands_since;
  bool started_commands;
};
budget_t budgets[MAX_SV_CLIENTS];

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
  }
  return &budget;
}
}  // namespace

bool SV_BudgetBegin(const client_t *client) {
  budget_t *budget = of(client);
  if (!budget) return true;
  double now = Com_MonotonicMilliseconds();
  if (now - budget->window >= SV_BUDGET_WINDOW_MS || now < budget->window) {
    budget->window = now;
    budget->used = 0;
  }
  if (budget->used >= SV_CLIENT_SHARE_MS) {
    Com_PrintRefusal("SV_ReadPacket: client %u (%s) used its share of the server's time; its packets are dropped\n",
                     SV_ClientIndex(client), NET_AdrToString(&client->netchan.remote));
    return false;
  }
  budget->started = cpu_ms();
  return true;
}

bool SV_BudgetSpent(const client_t *client) {
  const budget_t *budget = of(client);
  if (!budget || budget->started == 0) return false;
  return budget->used + (cpu_ms() - budget->started) >= SV_CLIENT_SHARE_MS;
}

void SV_BudgetEnd(const client_t *client) {
  budget_t *budget = of(client);
  if (!budget || budget->started == 0) return;
  budget->used += cpu_ms() - budget->started;
  budget->started = 0;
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

