/*
 * Runs HTTP transfers through libcurl's multi interface on one worker thread. send wraps a request
 * and its completion in a Transfer and queues it under a mutex. The worker moves queued transfers
 * into the multi handle, drives them with curl_multi_perform, reports each finished transfer's
 * status through its completion, then sleeps in curl_multi_poll until it is woken or the wait
 * times out. The queue and the stop flag are shared under m_mutex, while the active map belongs to
 * the worker alone. Destruction stops and joins the worker and drops unfinished transfers without
 * calling their completions.
 */
#include "CurlSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::net {

namespace {

// libcurl's default write callback copies every response body to standard output.
std::size_t discardResponseBody(char*, std::size_t size, std::size_t count, void*)
{
    // Returning the full count matters because any other value makes libcurl abort the transfer
    // with a write error.
    return size * count;
}

void initializeLibcurlOnce()
{
    // A function-local static runs curl_global_init once, even when several sessions are created
    // or they start on different threads.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    static_cast<void>(result);
}

// Negative values also become 1 ms, and counts beyond long's range are capped at LONG_MAX.
long timeoutMilliseconds(std::chrono::milliseconds timeout)
{
    // libcurl reads zero as "no limit"; a request always keeps one.
    return static_cast<long>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, LONG_MAX));
}

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The Transfer keeps the request and header list alive for the whole transfer because libcurl uses
// the POSTFIELDS buffer and the header list without copying them.
struct Transfer {
    HttpRequest request;
    HttpCompletion completion;
    std::unique_ptr<CURL, EasyHandleDeleter> handle;
    std::unique_ptr<curl_slist, HeaderListDeleter> headerList;
};

void complete(Transfer& transfer, std::optional<int> statusCode)
{
    // An empty completion is skipped.
    if (!transfer.completion) {
        return;
    }
    try {
        transfer.completion(statusCode);
    } catch (...) {
        // A failing completion must not take the worker, and every later transfer, with it.
    }
}

// Builds the easy handle; false when libcurl refuses the request as given.
bool configure(Transfer& transfer)
{
    transfer.handle.reset(curl_easy_init());
    CURL* const handle = transfer.handle.get();
    if (handle == nullptr) {
        return false;
    }
    const HttpRequest& request = transfer.request;
    for (const HttpHeader& header : request.headers) {
        const std::string line = header.name + ": " + header.value;
        // The list is released first because curl_slist_append returns the new head. On failure it
        // returns null and leaves the old list intact, so the old list is reset back in to be
        // freed.
        curl_slist* const list = transfer.headerList.release();
        curl_slist* const extended = curl_slist_append(list, line.c_str());
        transfer.headerList.reset(extended != nullptr ? extended : list);
        if (extended == nullptr) {
            return false;
        }
    }

    bool configured = true;
    // The && short-circuits, so after the first rejected option the remaining setopt calls are
    // skipped and false is returned.
    const auto set = [&](CURLoption option, auto value) {
        configured = configured && curl_easy_setopt(handle, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_TIMEOUT_MS, timeoutMilliseconds(request.timeout));
    set(CURLOPT_WRITEFUNCTION, &discardResponseBody);
    set(CURLOPT_HTTPHEADER, transfer.headerList.get());
    // The explicit size keeps embedded zero bytes. A body on any method is sent; for example, PUT
    // with a body gets POSTFIELDS here and its verb below.
    if (request.method == "POST" || !request.body.empty()) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(CURLOPT_POSTFIELDS, request.body.data());
    }
    // GET and POST use libcurl's default verbs; every other method string replaces the verb.
    if (request.method != "POST" && request.method != "GET") {
        set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return configured;
}

} // namespace

class CurlSession::Worker {
public:
    Worker()
        : m_multi(curl_multi_init())
    {
        // m_thread is the last member declared, so every other member, including m_multi, is ready
        // before run starts.
        m_thread = std::thread([this] { run(); });
    }

    // The order matters: set the flag under the lock, wake, join, and only then free the multi
    // handle the worker was using.
    ~Worker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_isStopping = true;
        }
        wake();
        m_thread.join();
        curl_multi_cleanup(m_multi);
    }

    void enqueue(std::unique_ptr<Transfer> transfer)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_pending.push_back(std::move(transfer));
        }
        wake();
    }

private:
    void wake()
    {
        // Both are signalled because the worker may be waiting on the condition variable (no multi
        // handle) or inside curl_multi_poll.
        m_pendingChanged.notify_one();
        if (m_multi != nullptr) {
            curl_multi_wakeup(m_multi);
        }
    }

    void run()
    {
        if (m_multi == nullptr) {
            failPendingForever();
            return;
        }
        // Each pass starts new transfers, advances the running ones, reports finished ones, then
        // waits; the loop exits only once stopping is seen.
        while (startPendingTransfers()) {
            int runningCount = 0;
            curl_multi_perform(m_multi, &runningCount);
            finishCompletedTransfers();
            // curl_multi_wakeup or network activity ends the wait sooner than this limit.
            constexpr int idleWaitMilliseconds = 10'000;
            curl_multi_poll(m_multi, nullptr, 0, idleWaitMilliseconds, nullptr);
        }
        abandonActiveTransfers();
    }

    // Moves the queued requests into the multi handle; false once the session is stopping.
    bool startPendingTransfers()
    {
        std::deque<std::unique_ptr<Transfer>> starting;
        {
            const std::lock_guard lock(m_mutex);
            if (m_isStopping) {
                return false;
            }
            // Swapping takes the whole queue, so configuration happens outside the lock.
            starting.swap(m_pending);
        }
        for (std::unique_ptr<Transfer>& transfer : starting) {
            if (!configure(*transfer) ||
                curl_multi_add_handle(m_multi, transfer->handle.get()) != CURLM_OK) {
                // A request that cannot be configured or added fails at once with no status.
                complete(*transfer, std::nullopt);
                continue;
            }
            CURL* const handle = transfer->handle.get();
            m_active.emplace(handle, std::move(transfer));
        }
        return true;
    }

    void finishCompletedTransfers()
    {
        int messagesLeft = 0;
        // Only DONE messages end a transfer; handles not in m_active are ignored.
        while (CURLMsg* const message = curl_multi_info_read(m_multi, &messagesLeft)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* const handle = message->easy_handle;
            const CURLcode result = message->data.result;
            const auto found = m_active.find(handle);
            if (found == m_active.end()) {
                continue;
            }
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            m_active.erase(found);
            // The handle leaves the multi handle before `transfer`, and with it the easy handle,
            // is destroyed after the completion.
            curl_multi_remove_handle(m_multi, handle);

            std::optional<int> statusCode;
            long responseCode = 0;
            // HTTP error statuses such as 404 still arrive as codes; a libcurl error gives no
            // status.
            if (result == CURLE_OK &&
                curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode) == CURLE_OK) {
                statusCode = static_cast<int>(responseCode);
            }
            complete(*transfer, statusCode);
        }
    }

    void abandonActiveTransfers()
    {
        // Handles are removed from the multi handle before clearing the map destroys them.
        for (auto& [handle, transfer] : m_active) {
            curl_multi_remove_handle(m_multi, handle);
        }
        m_active.clear();
        // Locked because enqueue can still run on other threads.
        const std::lock_guard lock(m_mutex);
        m_pending.clear();
    }

    // Without a multi handle nothing can be transferred: every request fails as it arrives.
    void failPendingForever()
    {
        // Fails whatever is queued outside the lock, then sleeps until more arrives or stopping
        // begins.
        std::unique_lock lock(m_mutex);
        while (!m_isStopping) {
            std::deque<std::unique_ptr<Transfer>> failing;
            failing.swap(m_pending);
            lock.unlock();
            for (std::unique_ptr<Transfer>& transfer : failing) {
                complete(*transfer, std::nullopt);
            }
            lock.lock();
            m_pendingChanged.wait(lock, [this] { return m_isStopping || !m_pending.empty(); });
        }
    }

    // Null when curl_multi_init failed; run then takes the failing path.
    CURLM* const m_multi;
    std::mutex m_mutex;
    std::condition_variable m_pendingChanged;
    std::deque<std::unique_ptr<Transfer>> m_pending;
    bool m_isStopping = false;
    // Keyed by easy handle so that finished-transfer messages can find their owner; touched only
    // by the worker thread.
    std::map<CURL*, std::unique_ptr<Transfer>> m_active;
    std::thread m_thread;
};

CurlSession::CurlSession()
{
    // Global initialization must come before the worker creates its multi handle.
    initializeLibcurlOnce();
    m_worker = std::make_unique<Worker>();
}

CurlSession::~CurlSession() = default;

void CurlSession::send(HttpRequest request, HttpCompletion completion)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    m_worker->enqueue(std::move(transfer));
}

} // namespace platform::net
