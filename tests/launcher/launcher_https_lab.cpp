#include "launcher/launcher_https_lab.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

namespace launcher_test {

gvn_test::HttpsLab *HttpsLab(std::string *why_not) {
  static std::unique_ptr<gvn_test::HttpsLab> lab;
  static std::string reason;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::vector<std::string> names(upd_hosts, upd_hosts + UPD_HOST_COUNT);
    names.insert(names.end(), ms_hosts, ms_hosts + MS_HOST_COUNT);
    lab = gvn_test::HttpsLab::Start(names, upd_hosts[1], &reason);
  }
  *why_not = reason;
  return lab.get();
}

gvn_test::HttpsLab *TrustedHttpsLab(std::string *why_not) {
  gvn_test::HttpsLab *lab = HttpsLab(why_not);
  if (!lab) {
    *why_not = "no local HTTPS server: " + *why_not;
    return nullptr;
  }
  if (!HTTP_Available()) {
    *why_not = "no libcurl on this machine";
    return nullptr;
  }
  setenv("CURL_CA_BUNDLE", lab->Authority().c_str(), 1);
  return lab;
}

}  // namespace launcher_test
