// The one local HTTPS server of the launcher's tests: it answers for the
// updater's release hosts and for the map site's two hosts.
#pragma once

#include <string>

#include "support/https_lab.h"

namespace launcher_test {

// Started on first use; null with the reason when it cannot be made here.
gvn_test::HttpsLab *HttpsLab(std::string *why_not);
// The same, with libcurl loaded and the lab's authority trusted by this
// process (CURL_CA_BUNDLE); null with the reason to skip a test.
gvn_test::HttpsLab *TrustedHttpsLab(std::string *why_not);

}  // namespace launcher_test
