#pragma once

// Signals and subscriptions: the publisher side of observable state. A Signal calls its
// connected functions in the order they were connected; a Subscription keeps one connection
// alive and ends it when it is cancelled or destroyed.

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect)
        : m_disconnect(std::move(disconnect))
    {
    }
    Subscription(Subscription&& other) noexcept
        : m_disconnect(std::exchange(other.m_disconnect, {}))
    {
    }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_disconnect = std::exchange(other.m_disconnect, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    // Once this returns no emission starts the function again, also one in progress.
    void cancel()
    {
        if (auto disconnect = std::exchange(m_disconnect, {})) {
            disconnect();
        }
    }

private:
    std::function<void()> m_disconnect;
};

template <class... Args> class Signal {
public:
    Signal() = default;
    // Connections belong to one signal; copying one would silently share its subscribers.
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // The subscription may outlive the signal.
    Subscription connect(std::function<void(Args...)> function)
    {
        auto slot = std::make_shared<Slot>(std::move(function));
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->slots.push_back(slot);
        }
        return Subscription(
            [weakShared = std::weak_ptr<Shared>(m_shared), weakSlot = std::weak_ptr<Slot>(slot)] {
                const auto shared = weakShared.lock();
                const auto slot = weakSlot.lock();
                if (!shared || !slot) {
                    return;
                }
                const std::lock_guard lock(shared->mutex);
                slot->connected = false;
                std::erase(shared->slots, slot);
            });
    }

    // Functions connected or cancelled while this runs take effect from the next emission,
    // except that a cancelled one is skipped at once.
    void emit(Args... arguments) const
    {
        std::vector<std::shared_ptr<Slot>> snapshot;
        {
            const std::lock_guard lock(m_shared->mutex);
            snapshot = m_shared->slots;
        }
        for (const auto& slot : snapshot) {
            if (slot->isConnected()) {
                slot->function(arguments...);
            }
        }
    }

private:
    struct Slot {
        explicit Slot(std::function<void(Args...)> function)
            : function(std::move(function))
        {
        }
        bool isConnected() const { return connected.load(std::memory_order_acquire); }
        std::function<void(Args...)> function;
        std::atomic<bool> connected = true;
    };

    struct Shared {
        std::mutex mutex;
        std::vector<std::shared_ptr<Slot>> slots;
    };

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace platform
