#pragma once

// The proxy variables unset for the life of a test scope and put back after it: a proxy named in
// the environment would carry loopback requests elsewhere.

#include "ScopedEnvironment.h"

class ProxyFreeEnvironment {
private:
    ScopedEnvironment m_httpProxy{"http_proxy", nullptr};
    ScopedEnvironment m_upperHttpProxy{"HTTP_PROXY", nullptr};
    ScopedEnvironment m_httpsProxy{"https_proxy", nullptr};
    ScopedEnvironment m_upperHttpsProxy{"HTTPS_PROXY", nullptr};
    ScopedEnvironment m_allProxy{"all_proxy", nullptr};
    ScopedEnvironment m_upperAllProxy{"ALL_PROXY", nullptr};
};
