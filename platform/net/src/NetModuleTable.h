#pragma once

// The entry points of the net module (the libcurl side of this layer, a shared module loaded on
// first use): the front of the layer forwards the session's transfers through this table. Both
// sides are built from the same tree at the same time, so the request and completion types
// cross the boundary as they are. A session the module makes is reached only through the table.

#include "platform/net/HttpRequest.h"

namespace platform::net {

class CurlSession;

struct NetModuleTable {
    CurlSession* (*makeSession)();
    void (*deleteSession)(CurlSession* session);
    void (*send)(CurlSession& session, HttpRequest request, HttpCompletion completion);
};

// The name of the module's entry function, which returns its table.
inline constexpr const char* netModuleEntryFunction = "platform_net_module_table";

} // namespace platform::net
