// The installed HTML page of hoxen-check(1), where each code's entry has the
// anchor of its name: the server's diagnostics and hoxen-check's SARIF rules
// link there.
#pragma once

#include <string>

// "file://PATH#", found from this program's own place so that the link holds
// under any installation prefix; empty where the build makes no page.
std::string codes_page();
