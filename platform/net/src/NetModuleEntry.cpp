// The net module's one exported function: the table of its entry points.

#include "CurlSession.h"
#include "NetModuleTable.h"

namespace platform::net {

namespace {

const NetModuleTable table{
    .makeSession = [] { return new CurlSession(); },
    .deleteSession = [](CurlSession* session) { delete session; },
    .send =
        [](CurlSession& session, HttpRequest request, HttpCompletion completion) {
            session.send(std::move(request), std::move(completion));
        },
};

} // namespace

} // namespace platform::net

extern "C" __attribute__((visibility("default"))) const void* platform_net_module_table()
{
    return &platform::net::table;
}
