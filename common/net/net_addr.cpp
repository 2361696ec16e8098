// Addresses and their text forms: "loopback", "eos:<32 hex digits>" and
// "a.b.c.d:port".
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/net/net.h"

netadr_t NET_LoopbackAdr() { return netadr_t{}; }

// A port is 1 to 5 decimal digits naming 1..65535; nothing else.
static bool parse_port(const char *text, uint16_t *port) {
  size_t length = strlen(text);
  if (length == 0 || length > 5) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool NET_StringToAdr(const char *text, int default_port, netadr_t *address) {
  if (!text || !address) return false;
  if (strncmp(text, "eos:", 4) == 0) {
    const char *digits = text + 4;
    if (strlen(digits) != 32) return false;
    netadr_t online{};
    online.type = ADDR_ONLINE;
    for (int i = 0; i < 32; i++) {
      if (!isxdigit(static_cast<unsigned char>(digits[i]))) return false;
      online.id[i] = static_cast<char>(tolower(static_cast<unsigned char>(digits[i])));
    }
    *address = online;
    return true;
  }
  char host[256];
  snprintf(host, sizeof(host), "%s", text);
  uint16_t port = static_cast<uint16_t>(default_port);
  if (char *colon = strchr(host, ':')) {
    *colon = 0;
    if (!parse_port(colon + 1, &port)) return false;
  }
  netadr_t result{};
  if (strcmp(text, "localhost") == 0) {
    *address = result;
    return true;
  }
  result.type = ADDR_IP;
  result.port = htons(port);
  in_addr numeric{};
  if (inet_pton(AF_INET, host, &numeric) == 1) {
    memcpy(result.ip, &numeric, 4);
    *address = result;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  if (!host[0] || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
    fprintf(stderr, "NET_StringToAdr: failed to resolve \"%s\"\n", host);
    if (found) freeaddrinfo(found);
    return false;
  }
  memcpy(result.ip, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, 4);
  freeaddrinfo(found);
  *address = result;
  return true;
}

const char *NET_AdrToString(const netadr_t *address) {
  static thread_local char texts[4][64];
  static thread_local unsigned next;
  char *text = texts[next++ & 3];
  if (!address) {
    snprintf(text, 64, "0.0.0.0:0");
  } else if (address->type == ADDR_LOOPBACK) {
    snprintf(text, 64, "loopback");
  } else if (address->type == ADDR_ONLINE) {
    snprintf(text, 64, "eos:%.32s", address->id);
  } else {
    snprintf(text, 64, "%u.%u.%u.%u:%u", address->ip[0], address->ip[1], address->ip[2], address->ip[3],
             ntohs(address->port));
  }
  return text;
}

bool NET_CompareAdr(const netadr_t *a, const netadr_t *b) {
  if (!a || !b || a->type != b->type) return false;
  switch (a->type) {
    case ADDR_LOOPBACK: return true;
    case ADDR_BROADCAST:
    case ADDR_IP: return memcmp(a->ip, b->ip, 4) == 0 && a->port == b->port;
    case ADDR_ONLINE: return strncmp(a->id, b->id, 32) == 0;
    default: return false;
  }
}

int NET_LocalAddresses(netadr_t *out, int max) {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  int count = 0;
  for (const ifaddrs *at = list; at && count < max; at = at->ifa_next) {
    if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
    const auto *address = reinterpret_cast<const sockaddr_in *>(at->ifa_addr);
    out[count] = netadr_t{};
    out[count].type = ADDR_IP;
    memcpy(out[count].ip, &address->sin_addr, 4);
    count++;
  }
  freeifaddrs(list);
  return count;
}
