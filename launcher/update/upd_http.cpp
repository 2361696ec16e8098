// The HTTPS client: libcurl loaded by name on first use, and one blocking GET
// that follows redirects itself so that every hop passes the allow-list.
// Certificates and host names are always verified, and every request is
// bounded: an answer that is not 200 ends at its header, a body slower than
// the least rate ends, and so does a request past its total bound.
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/com.h"
#include "launcher/update/upd_local.h"

// The few libcurl numbers used here; they are part of its stable interface.
enum : int {
  CURLOPT_WRITEDATA = 10001,
  CURLOPT_URL = 10002,
  CURLOPT_HEADERDATA = 10029,
  CURLOPT_HEADERFUNCTION = 20079,
  CURLOPT_TIMEOUT_MS = 155,
  CURLOPT_USERAGENT = 10018,
  CURLOPT_LOW_SPEED_LIMIT = 19,
  CURLOPT_LOW_SPEED_TIME = 20,
  CURLOPT_WRITEFUNCTION = 20011,
  CURLOPT_NOPROGRESS = 43,
  CURLOPT_FOLLOWLOCATION = 52,
  CURLOPT_XFERINFODATA = 10057,
  CURLOPT_SSL_VERIFYPEER = 64,
  CURLOPT_CAINFO = 10065,
  CURLOPT_CONNECTTIMEOUT = 78,
  CURLOPT_SSL_VERIFYHOST = 81,
  CURLOPT_NOSIGNAL = 99,
  CURLOPT_OPENSOCKETFUNCTION = 20163,
  CURLOPT_PROTOCOLS = 181,
  CURLOPT_REDIR_PROTOCOLS = 182,
  CURLOPT_XFERINFOFUNCTION = 20219,
  CURLOPT_PROTOCOLS_STR = 10318,
  CURLOPT_REDIR_PROTOCOLS_STR = 10319,
  CURLINFO_RESPONSE_CODE = 0x200000 + 2,
  CURLE_OK = 0,
  CURLE_OPERATION_TIMEDOUT = 28,
  CURL_GLOBAL_ALL = 3,
  CURLPROTO_HTTPS = 2,
};
typedef long long curl_off_t;

struct curl_sockaddr_t {
  int family;
  int socktype;
  int protocol;
  unsigned int addrlen;
  struct sockaddr addr;
};

struct curl_api_t {
  void *library;
  int (*global_init)(long flags);
  void *(*easy_init)();
  int (*easy_setopt)(void *handle, int option, ...);
  int (*easy_perform)(void *handle);
  int (*easy_getinfo)(void *handle, int info, ...);
  void (*easy_cleanup)(void *handle);
  const char *(*easy_strerror)(int code);
};

static curl_api_t curl;
static SDL_SpinLock curl_lock;
static bool curl_tried, curl_ready;

static bool load_curl(const char *name) {
  void *library = SDL_LoadObject(name);
  if (!library) return false;
  curl_api_t api{};
  api.library = library;
  api.global_init = reinterpret_cast<int (*)(long)>(SDL_LoadFunction(library, "curl_global_init"));
  api.easy_init = reinterpret_cast<void *(*)()>(SDL_LoadFunction(library, "curl_easy_init"));
  api.easy_setopt = reinterpret_cast<int (*)(void *, int, ...)>(SDL_LoadFunction(library, "curl_easy_setopt"));
  api.easy_perform = reinterpret_cast<int (*)(void *)>(SDL_LoadFunction(library, "curl_easy_perform"));
  api.easy_getinfo = reinterpret_cast<int (*)(void *, int, ...)>(SDL_LoadFunction(library, "curl_easy_getinfo"));
  api.easy_cleanup = reinterpret_cast<void (*)(void *)>(SDL_LoadFunction(library, "curl_easy_cleanup"));
  api.easy_strerror = reinterpret_cast<const char *(*)(int)>(SDL_LoadFunction(library, "curl_easy_strerror"));
  if (!api.global_init || !api.easy_init || !api.easy_setopt || !api.easy_perform || !api.easy_getinfo ||
      !api.easy_cleanup || !api.easy_strerror || api.global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    SDL_UnloadObject(library);
    return false;
  }
  curl = api;
  return true;
}

bool HTTP_Available() {
  SDL_AtomicLock(&curl_lock);
  if (!curl_tried) {
    curl_tried = true;
    curl_ready = load_curl("libcurl.so.4") || load_curl("libcurl-gnutls.so.4");
  }
  bool ready = curl_ready;
  SDL_AtomicUnlock(&curl_lock);
  return ready;
}

uint32_t HTTP_TotalBound(uint64_t bytes, uint32_t least_rate) {
  if (!bytes) return HTTP_UNBOUNDED_SECONDS;
  uint64_t seconds = HTTP_SLACK_SECONDS + bytes / (least_rate ? least_rate : HTTP_LEAST_RATE);
  return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
}

bool HTTP_HeaderLocation(const char *line, size_t length, char *out, size_t size) {
  if (size) out[0] = 0;
  if (length <= 9 || strncasecmp(line, "location:", 9) != 0) return false;
  size_t start = 9, end = length;
  while (start < end && (line[start] == ' ' || line[start] == '\t')) start++;
  while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ' || line[end - 1] == '\t'))
    end--;
  if (end - start < size) {
    memcpy(out, line + start, end - start);
    out[end - start] = 0;
  }
  return true;
}

// A redirect's target as an address: one with a scheme stays as it is (the
// allow test judges it), "//host/..." keeps this scheme, "/path" this host,
// "?query" this path, and anything else replaces the last part of this path.
// Empty when it does not fit.
void HTTP_ResolveTarget(const char *base, const char *target, char *out, size_t size) {
  out[0] = 0;
  const char *scheme_end = strstr(base, "://");
  size_t origin = 0;  // the end of "scheme://host"
  if (scheme_end) {
    origin = static_cast<size_t>(scheme_end - base) + 3;
    origin += strcspn(base + origin, "/?#");
  }
  size_t path_end = origin + strcspn(base + origin, "?#");
  size_t keep;
  const char *colon = strchr(target, ':');
  if (colon && colon > target && strcspn(target, "/?#") > static_cast<size_t>(colon - target)) {
    keep = 0;  // a scheme of its own
  } else if (target[0] == '/' && target[1] == '/') {
    keep = scheme_end ? static_cast<size_t>(scheme_end - base) + 1 : 0;
  } else if (target[0] == '/') {
    keep = origin;
  } else if (target[0] == '?' || target[0] == '#') {
    keep = target[0] == '?' ? path_end : origin + strcspn(base + origin, "#");
  } else {
    keep = path_end;
    while (keep > origin && base[keep - 1] != '/') keep--;
    if (keep == origin) {
      if (snprintf(out, size, "%.*s/%s", static_cast<int>(origin), base, target) >= static_cast<int>(size)) out[0] = 0;
      return;
    }
  }
  if (snprintf(out, size, "%.*s%s", static_cast<int>(keep), base, target) >= static_cast<int>(size)) out[0] = 0;
}

namespace {
struct transfer_t {
  http_request_t *request;
  uint64_t received;
  bool too_large;
  long code;
  void *handle;
  bool ended_at_header;  // an answer that is not 200 was cut off after its header
  char location[4096];   // the answer's Location header, as sent
  bool location_cut;     // longer than the buffer: no usable target
};
}  // namespace

static long response_code(transfer_t *t) {
  long code = 0;
  curl.easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
  t->code = code;
  return code;
}

// The blank line that closes a final answer's header: an answer that is
// not 200 ends there (its code and a redirect's target are known by then),
// so an error page is never read, however long or slow it is. Interim
// answers (1xx) go on.
static size_t HTTP_CurlHeader(char *bytes, size_t size, size_t count, void *user) {
  transfer_t *t = static_cast<transfer_t *>(user);
  size_t length = size * count;
  // A redirect's target is kept here: libcurl works out its own only for an
  // answer read to its end.
  if (length >= 5 && memcmp(bytes, "HTTP/", 5) == 0) {
    t->location[0] = 0;
    t->location_cut = false;
  } else if (!t->location[0] && !t->location_cut && HTTP_HeaderLocation(bytes, length, t->location, sizeof(t->location))) {
    t->location_cut = !t->location[0];
  }
  bool blank = length == 0 || bytes[0] == '\n' || (bytes[0] == '\r' && (length == 1 || bytes[1] == '\n'));
  long code = blank ? response_code(t) : 0;
  if (blank && code >= 200 && code != 200) {
    t->ended_at_header = true;
    return 0;
  }
  return length;
}

// Only a 200 answer's body is kept; the first byte of any other ends it.
static size_t HTTP_CurlWrite(char *bytes, size_t size, size_t count, void *user) {
  transfer_t *t = static_cast<transfer_t *>(user);
  http_request_t *r = t->request;
  size_t length = size * count;
  if (response_code(t) != 200) {
    t->ended_at_header = true;
    return 0;
  }
  if (r->File) {
    if (r->MaxBytes && t->received + length > r->MaxBytes) {
      t->too_large = true;
      return 0;
    }
    if (fwrite(bytes, 1, length, r->File) != length) return 0;
  } else {
    if (r->Length + length >= r->Capacity) {
      t->too_large = true;
      return 0;
    }
    memcpy(r->Buffer + r->Length, bytes, length);
    r->Length += length;
    r->Buffer[r->Length] = 0;
  }
  t->received += length;
  if (r->Progress) r->Progress(t->received, r->Total, r->User);
  return length;
}

static int HTTP_CurlProgress(void *user, curl_off_t download_total, curl_off_t, curl_off_t, curl_off_t) {
  transfer_t *t = static_cast<transfer_t *>(user);
  http_request_t *r = t->request;
  if (download_total > 0 && response_code(t) == 200) {
    r->Total = download_total;
    // An announced length beyond the bound is refused before its bytes come.
    uint64_t bound = r->File ? r->MaxBytes : r->Capacity - 1;
    if (bound && static_cast<uint64_t>(download_total) > bound) {
      t->too_large = true;
      return 1;
    }
  }
  return r->Cancel && SDL_AtomicGet(r->Cancel) != 0;
}

// Sockets are not inherited by programs started meanwhile (the launcher
// starts the game while a download may run).
static int HTTP_CurlOpenSocket(void *, int, curl_sockaddr_t *address) {
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

static void setup_handle(void *h, const char *url, http_request_t *r, transfer_t *t, long milliseconds_left) {
  curl.easy_setopt(h, CURLOPT_URL, url);
  curl.easy_setopt(h, CURLOPT_USERAGENT, upd_user_agent);
  if (curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK)
    curl.easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
  if (curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK)
    curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The usual variables choose which authorities are trusted; nothing turns
  // verification off.
  const char *authorities = getenv("CURL_CA_BUNDLE");
  if (!authorities || !*authorities) authorities = getenv("SSL_CERT_FILE");
  if (authorities && *authorities) curl.easy_setopt(h, CURLOPT_CAINFO, authorities);
  curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(r->ConnectTimeout));
  // What is left of the request's total bound; the connection's own time-out
  // never reaches past it.
  curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds_left);
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(r->LowSpeedTime ? r->LowSpeedTime : HTTP_LOW_SPEED_SECONDS));
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(r->LeastRate ? r->LeastRate : HTTP_LEAST_RATE));
  curl.easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, HTTP_CurlOpenSocket);
  curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, HTTP_CurlHeader);
  curl.easy_setopt(h, CURLOPT_HEADERDATA, t);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, HTTP_CurlWrite);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, t);
  curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, HTTP_CurlProgress);
  curl.easy_setopt(h, CURLOPT_XFERINFODATA, t);
}

bool HTTP_Get(const char *url, http_request_t *request, char *error, size_t error_size) {
  if (error_size) error[0] = 0;
  if (!HTTP_Available()) {
    upd_error(error, error_size, "no HTTPS client (libcurl) on this system");
    return false;
  }
  char current[4096];
  // A cut address would be another address: one that does not fit is refused.
  if (strlen(url) >= sizeof(current)) {
    upd_error(error, error_size, "refused to reach %.200s", url);
    return false;
  }
  snprintf(current, sizeof(current), "%s", url);
  bool (*allow)(const char *) = request->Allow ? request->Allow : UPD_UrlAllowed;
  uint32_t least_rate = request->LeastRate ? request->LeastRate : HTTP_LEAST_RATE;
  uint32_t bound = request->Timeout ? request->Timeout
                                    : HTTP_TotalBound(request->File ? request->MaxBytes : request->Capacity, least_rate);
  double deadline = Com_MonotonicMilliseconds() + 1000.0 * bound;
  int budget = 5;
  for (;;) {
    double left = deadline - Com_MonotonicMilliseconds();
    if (left < 1) {
      upd_error(error, error_size, "no whole answer within %u seconds", bound);
      return false;
    }
    if (!allow(current)) {
      upd_error(error, error_size, "refused to reach %.200s", current);
      return false;
    }
    request->Length = 0;
    request->Total = 0;
    if (request->Buffer && request->Capacity) request->Buffer[0] = 0;
    // Each hop starts the body afresh, so nothing of an earlier one stays.
    if (request->File && (fflush(request->File) != 0 || fseeko(request->File, 0, SEEK_SET) != 0 ||
                          ftruncate(fileno(request->File), 0) != 0)) {
      upd_error(error, error_size, "cannot rewind the download");
      return false;
    }
    transfer_t transfer{request, 0, false, 0, curl.easy_init(), false, "", false};
    if (!transfer.handle) {
      upd_error(error, error_size, "libcurl could not start a request");
      return false;
    }
    setup_handle(transfer.handle, current, request, &transfer, static_cast<long>(left));
    int result = curl.easy_perform(transfer.handle);
    // An answer cut off after its header is whole for what is wanted of it.
    if (result != CURLE_OK && !transfer.ended_at_header) {
      request->TooLarge = transfer.too_large;
      if (transfer.too_large)
        upd_error(error, error_size, "the answer is too large");
      else if (result == CURLE_OPERATION_TIMEDOUT && deadline - Com_MonotonicMilliseconds() < 50)
        upd_error(error, error_size, "no whole answer within %u seconds", bound);
      else if (result == CURLE_OPERATION_TIMEDOUT && response_code(&transfer) > 0)
        upd_error(error, error_size, "the answer came slower than %u bytes a second", least_rate);
      else
        upd_error(error, error_size, "%s", curl.easy_strerror(result));
      curl.easy_cleanup(transfer.handle);
      return false;
    }
    long code = response_code(&transfer);
    char next[4096] = "";
    if (code >= 300 && code <= 399 && transfer.location[0]) HTTP_ResolveTarget(current, transfer.location, next, sizeof(next));
    curl.easy_cleanup(transfer.handle);
    if (request->File && fflush(request->File) != 0) {
      upd_error(error, error_size, "cannot write the download");
      return false;
    }
    if (code == 200) return true;
    if (code >= 300 && code <= 399 && next[0]) {
      if (--budget == 0) {
        upd_error(error, error_size, "too many redirects");
        return false;
      }
      snprintf(current, sizeof(current), "%s", next);
      continue;
    }
    upd_error(error, error_size, "the server answered %ld", code);
    return false;
  }
}
