// Where the map browser goes: the map-sharing site and its image store
// (settings of the build), and the allow test every address and redirect
// hop must pass.
#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

// The build sets these (CMake: GVN_MAPSITE_HOSTS, GVN_MAPSITE_NAME).
#if !defined(GVN_MAPSITE_HOST) || !defined(GVN_MAPSITE_STORE) || !defined(GVN_MAPSITE_NAME)
#error "the map site's hosts and name are settings of the build"
#endif

const char *const ms_hosts[MS_HOST_COUNT] = {GVN_MAPSITE_HOST, GVN_MAPSITE_STORE};
const char *const ms_site_name = GVN_MAPSITE_NAME;

const char *MS_Site() { return "https://" GVN_MAPSITE_HOST; }
const char *MS_Store() { return "https://" GVN_MAPSITE_STORE; }

bool MS_UrlAllowed(const char *url) { return UPD_UrlHostIn(url, ms_hosts, MS_HOST_COUNT); }
