// The session as a program links it: transfers go to the net module, loaded on the session's
// queue at the first transfer, so that loading libcurl neither happens at exec nor holds up the
// thread that sends.

#include "platform/net/HttpSession.h"

#include "NetModuleTable.h"

#include "platform/core/LoadableModule.h"
#include "platform/core/WorkerQueue.h"

namespace platform::net {

namespace {

const NetModuleTable* netModule()
{
    static LoadableModule loadable(PLATFORM_NET_MODULE_FILE, netModuleEntryFunction);
    return loadable.table<NetModuleTable>();
}

} // namespace

// The queue that loads the module and hands each transfer to the module's session, which only
// this queue's jobs and the destructor (after the queue has stopped) touch.
class HttpSession::Worker {
public:
    ~Worker()
    {
        m_queue.stop();
        if (m_session != nullptr) {
            m_module->deleteSession(m_session);
        }
    }

    void send(HttpRequest request, HttpCompletion completion)
    {
        m_queue.post(
            [this, request = std::move(request), completion = std::move(completion)]() mutable {
                if (!startSession()) {
                    failTransfer(completion);
                    return;
                }
                m_module->send(*m_session, std::move(request), std::move(completion));
            });
    }

private:
    static void failTransfer(const HttpCompletion& completion)
    {
        if (!completion) {
            return;
        }
        try {
            completion(std::nullopt);
        } catch (...) {
            // A failing completion must not take the queue, and every later transfer, with it.
        }
    }

    bool startSession()
    {
        if (m_session == nullptr) {
            m_module = netModule();
            m_session = m_module != nullptr ? m_module->makeSession() : nullptr;
        }
        return m_session != nullptr;
    }

    const NetModuleTable* m_module = nullptr;
    CurlSession* m_session = nullptr;
    // Stopped first by the destructor: pending transfers are abandoned with the session's own.
    WorkerQueue m_queue{"http-session", PendingJobsOnStop::dropped};
};

HttpSession& HttpSession::shared()
{
    static HttpSession session;
    return session;
}

HttpSession::HttpSession()
    : m_worker(std::make_unique<Worker>())
{
}

HttpSession::~HttpSession() = default;

void HttpSession::send(HttpRequest request, HttpCompletion completion)
{
    m_worker->send(std::move(request), std::move(completion));
}

} // namespace platform::net
