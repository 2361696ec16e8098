#include "launcher/launcher_https_lab.h"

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

}  // namespace launcher_test
