#pragma once

// Keeps two tables in step over the table link. It receives every group session of the tabletop
// activity that the link delivers, keeps the current session's messenger and message loop, hands
// each packet the partner sends to the installed handler and sends this table's packets to the
// partner. The session host installs the handler and decides what is sent. Main actor only.

#include "engine/session/shareplay/VollarySharePlayActivity.h"
#include "engine/world/VollarySharePlayPacket.h"

#include "platform/core/MainActor.h"
#include "platform/core/Published.h"
#include "platform/session/GroupSession.h"
#include "platform/session/GroupSessionMessenger.h"
#include "platform/session/TableLink.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VollarySharePlayCoordinator
    : public platform::ObservableObject,
      public std::enable_shared_from_this<VollarySharePlayCoordinator> {
public:
    static constexpr std::string_view liveBanner = "SharePlay Table Live!";
    static constexpr std::string_view activationFailedBanner =
        "Start a FaceTime call first to invite Player 2.";
    static constexpr std::string_view activationDisabledBanner =
        "Start a FaceTime call to play via SharePlay, or play Pass & Play here!";

    // Starts waiting for sessions at once. The link, and the main actor it runs on, must outlive
    // the coordinator.
    static std::shared_ptr<VollarySharePlayCoordinator>
    make(platform::session::TableLink& link = platform::session::TableLink::shared());
    // Cancels the sessions loop and the message loop.
    ~VollarySharePlayCoordinator() override;

    // A session has been configured and not invalidated since.
    platform::Published<bool> isSharePlayActive{*this, false};
    // The outcome of the last start attempt; nothing clears it.
    platform::Published<std::optional<std::string>> statusBanner{*this, std::nullopt};

    const std::shared_ptr<platform::session::GroupSession>& groupSession() const
    {
        return m_groupSession;
    }
    const std::shared_ptr<platform::session::GroupSessionMessenger>& messenger() const
    {
        return m_messenger;
    }

    // Called on the main actor with every packet the partner sends, and with the match reset to
    // the shared seed and mode when a session begins.
    std::function<void(const VollarySharePlayPacket&)> onPacketReceived;

    // Offers the activity through the link and reports the outcome in statusBanner only; the
    // session itself arrives later, like every other.
    asio::awaitable<void> startSharePlay(std::string gameTitle, std::uint64_t seed,
                                         std::int64_t modeIndex);
    // Sends to the partner while a session is active; does nothing otherwise. A failed send is
    // dropped.
    void sendPacket(const VollarySharePlayPacket& packet);

private:
    explicit VollarySharePlayCoordinator(platform::session::TableLink& link);

    static asio::awaitable<void> receiveSessions(
        std::weak_ptr<VollarySharePlayCoordinator> weakSelf,
        platform::session::AsyncStream<std::shared_ptr<platform::session::GroupSession>> sessions);
    static asio::awaitable<void>
    receiveMessages(std::weak_ptr<VollarySharePlayCoordinator> weakSelf,
                    std::shared_ptr<platform::session::GroupSessionMessenger> messenger);
    static asio::awaitable<void> activate(std::weak_ptr<VollarySharePlayCoordinator> weakSelf,
                                          platform::session::TableLink& link,
                                          VollarySharePlayActivity activity);
    static asio::awaitable<void>
    sendToAll(std::shared_ptr<platform::session::GroupSessionMessenger> messenger,
              VollarySharePlayPacket packet);

    void configure(std::shared_ptr<platform::session::GroupSession> session);

    platform::session::TableLink& m_link;
    std::shared_ptr<platform::session::GroupSession> m_groupSession;
    std::shared_ptr<platform::session::GroupSessionMessenger> m_messenger;
    std::optional<platform::TaskHandle> m_sessionTask;
    std::optional<platform::TaskHandle> m_msgTask;
    std::vector<platform::Subscription> m_subs;
};
