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

// Where this table stands on the table link, which the shared-table card tells the player.
enum class TableLinkStatus {
    // Nothing started yet.
    idle,
    // Neither hosting nor joining is configured.
    linkDisabled,
    // A join is under way: connecting to the host and pairing.
    joining,
    // Hosting could not listen on its address and port.
    listenFailed,
    // Joining failed for a reason none of the joining cases below names.
    joinFailed,
    // The host's address is not an IP address.
    joinBadAddress,
    // Nothing listens at the host's address and port.
    joinNobodyListening,
    // The host turned the pairing code down, or plays with another table already.
    joinRefused,
    // The host did not pair within the link's handshake time-out.
    joinTimedOut,
    // The host closed the connection before pairing without a word.
    joinHungUp,
    // Listening, with no partner paired yet.
    waitingForPartner,
    // A partner is paired and a session runs.
    live,
    // The same, on a hosting table whose match in progress made way for the shared one.
    liveNewMatch,
    // The partner went away; the table waits for the next session.
    partnerLeft,
    // The partner stopped answering in the middle of a throw, so this table ended the shared
    // match; it waits for the next session.
    partnerUnresponsive,
};

class VollarySharePlayCoordinator
    : public platform::ObservableObject,
      public std::enable_shared_from_this<VollarySharePlayCoordinator> {
public:
    // The banners in English, until the application installs the texts of its language.
    static constexpr std::string_view liveBanner = "Table Link Live!";
    static constexpr std::string_view waitingBanner = "Waiting for a partner to join this table…";
    static constexpr std::string_view partnerLeftBanner = "Your partner left the table.";
    // "{}" stands for the host's address and port.
    static constexpr std::string_view joiningBanner = "Joining the table at {}…";
    static constexpr std::string_view partnerUnresponsiveBanner =
        "Your partner stopped answering, so the shared match ended.";
    static constexpr std::string_view joinFailedBanner =
        "Could not pair with that table: check its address, port and pairing code.";
    static constexpr std::string_view joinBadAddressBanner =
        "The host's address is not an IP address.";
    static constexpr std::string_view joinNobodyListeningBanner =
        "Nobody is listening at that address and port: is the other table hosting?";
    static constexpr std::string_view joinRefusedBanner =
        "That table refused the pairing code, or is already paired with another table.";
    static constexpr std::string_view joinTimedOutBanner =
        "Timed out waiting for that table: check its address and that it is hosting.";
    static constexpr std::string_view joinHungUpBanner =
        "That table hung up before pairing: it may be busy, try again in a moment.";
    static constexpr std::string_view liveNewMatchBanner =
        "Table Link Live! A partner joined, so the match in progress made way for a new shared "
        "match.";
    static constexpr std::string_view listenFailedBanner =
        "This table could not open its port for a partner.";
    static constexpr std::string_view activationDisabledBanner =
        "Host or join a table over the table link, or play Pass & Play here!";

    // The banner of a status; nothing for idle.
    using StatusTexts = std::function<std::optional<std::string>(TableLinkStatus)>;
    static std::optional<std::string> englishStatusText(TableLinkStatus status);

    // Starts waiting for sessions at once. The link, and the main actor it runs on, must outlive
    // the coordinator.
    static std::shared_ptr<VollarySharePlayCoordinator>
    make(platform::session::TableLink& link = platform::session::TableLink::shared());
    // Cancels the sessions loop and the message loop.
    ~VollarySharePlayCoordinator() override;

    // A session has been configured and not invalidated since.
    platform::Published<bool> isSharePlayActive{*this, false};
    platform::Published<TableLinkStatus> linkStatus{*this, TableLinkStatus::idle};
    // The words of linkStatus: a join under way with the host's address and port, or the
    // outcome of the last start attempt, until a partner pairs or leaves. A failure the link could
    // only describe in the system's words has them added in parentheses.
    platform::Published<std::optional<std::string>> statusBanner{*this, std::nullopt};

    // Installs the words of each status (in the player's language, say) and rewrites the banner
    // with them. `watch` is kept as long as the texts: the subscription that calls
    // refreshStatusBanner() when what they depend on changes.
    void setStatusTexts(StatusTexts texts, platform::Subscription watch = {});
    void refreshStatusBanner();

    const std::shared_ptr<platform::session::GroupSession>& groupSession() const
    {
        return m_groupSession;
    }
    const std::shared_ptr<platform::session::GroupSessionMessenger>& messenger() const
    {
        return m_messenger;
    }

    // Called on the main actor with every packet the partner sends.
    std::function<void(const VollarySharePlayPacket&)> onPacketReceived;
    // Called on the main actor with the match reset to the shared seed and mode when a session
    // begins; onPacketReceived when not installed.
    std::function<void(const VollarySharePlayPacket&)> onSessionMatchReset;
    // Asked when a session begins on a hosting table: whether a match that the shared one
    // replaces was under way, which the status then says.
    std::function<bool()> isMatchInProgress;

    // The seat this table plays while a session is active: the hosting table the first seat,
    // the joining table the second. Nothing without a session, when every seat plays here.
    std::optional<std::int64_t> ownSeatIndex() const;
    // While a session is active: whether this table hosts it, and so decides the order of
    // match resets that both tables ask for at once.
    bool isHostingSession() const;

    // Offers the activity through the link and reports the outcome in linkStatus and
    // statusBanner only; the session itself arrives later, like every other.
    asio::awaitable<void> startSharePlay(std::string gameTitle, std::uint64_t seed,
                                         std::int64_t modeIndex);
    // Sends to the partner while a session is active; does nothing otherwise. A failed send is
    // dropped.
    void sendPacket(const VollarySharePlayPacket& packet);
    // Leaves the current session and hangs up on the other table: nothing more is received from
    // it or sent to it, and linkStatus says `why`. Nothing without a session.
    void endSession(TableLinkStatus why);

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
    void changeStatus(TableLinkStatus status, std::string failureText = {});

    platform::session::TableLink& m_link;
    std::shared_ptr<platform::session::GroupSession> m_groupSession;
    std::shared_ptr<platform::session::GroupSessionMessenger> m_messenger;
    std::optional<platform::TaskHandle> m_sessionTask;
    std::optional<platform::TaskHandle> m_msgTask;
    std::vector<platform::Subscription> m_subs;
    StatusTexts m_statusTexts = &englishStatusText;
    // The system's words for the failure linkStatus reports, if it gave any.
    std::string m_failureText;
    // The host's address and port while joining, in the words of the joining status.
    std::string m_joinTarget;
    platform::Subscription m_statusTextsWatch;
};
