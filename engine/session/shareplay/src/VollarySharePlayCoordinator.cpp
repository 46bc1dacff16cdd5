/*
 * Ties the game to a table link and its group sessions, all run on the link's main actor. make
 * spawns a loop that receives sessions. Each readable session goes through configure, which stores
 * the session and its messenger, spawns a packet loop and watches for invalidation, then starts
 * the match and joins. startSharePlay runs activate, which prepares and activates the link and
 * turns the outcome into a TableLinkStatus. m_groupSession, m_messenger and isSharePlayActive
 * change together in configure, endSession and the invalidation handler. Every status change goes
 * through changeStatus, which rebuilds statusBanner.
 */
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "platform/json/Json.h"

#include <utility>
#include <variant>

using platform::session::GroupSession;
using platform::session::GroupSessionMessenger;
using platform::session::GroupSessionState;
using platform::session::TableLinkOutcome;

namespace {

// Why a join to a host whose game this table cannot read failed.
constexpr std::string_view unreadableGameText = "the host's game could not be read";

// What a failed join reports.
TableLinkStatus joinFailureStatus(TableLinkOutcome outcome)
{
    // Only transport outcomes with their own join status are mapped here; activated,
    // notConfigured, alreadyActivating and failed all fall through to the generic joinFailed.
    switch (outcome) {
    case TableLinkOutcome::badAddress:
        return TableLinkStatus::joinBadAddress;
    case TableLinkOutcome::nobodyListening:
        return TableLinkStatus::joinNobodyListening;
    case TableLinkOutcome::refused:
        return TableLinkStatus::joinRefused;
    case TableLinkOutcome::timedOut:
        return TableLinkStatus::joinTimedOut;
    case TableLinkOutcome::hungUp:
        return TableLinkStatus::joinHungUp;
    case TableLinkOutcome::activated:
    case TableLinkOutcome::notConfigured:
    case TableLinkOutcome::alreadyActivating:
    case TableLinkOutcome::failed:
        break;
    }
    return TableLinkStatus::joinFailed;
}

} // namespace

// Default banner texts: idle has no banner, and each other status returns a fixed English string.
std::optional<std::string> VollarySharePlayCoordinator::englishStatusText(TableLinkStatus status)
{
    switch (status) {
    case TableLinkStatus::idle:
        return std::nullopt;
    case TableLinkStatus::linkDisabled:
        return std::string(activationDisabledBanner);
    case TableLinkStatus::joining:
        return std::string(joiningBanner);
    case TableLinkStatus::listenFailed:
        return std::string(listenFailedBanner);
    case TableLinkStatus::joinFailed:
        return std::string(joinFailedBanner);
    case TableLinkStatus::joinBadAddress:
        return std::string(joinBadAddressBanner);
    case TableLinkStatus::joinNobodyListening:
        return std::string(joinNobodyListeningBanner);
    case TableLinkStatus::joinRefused:
        return std::string(joinRefusedBanner);
    case TableLinkStatus::joinTimedOut:
        return std::string(joinTimedOutBanner);
    case TableLinkStatus::joinHungUp:
        return std::string(joinHungUpBanner);
    case TableLinkStatus::waitingForPartner:
        return std::string(waitingBanner);
    case TableLinkStatus::live:
        return std::string(liveBanner);
    case TableLinkStatus::liveNewMatch:
        return std::string(liveNewMatchBanner);
    case TableLinkStatus::partnerLeft:
        return std::string(partnerLeftBanner);
    case TableLinkStatus::partnerUnresponsive:
        return std::string(partnerUnresponsiveBanner);
    }
    return std::nullopt;
}

std::shared_ptr<VollarySharePlayCoordinator>
VollarySharePlayCoordinator::make(platform::session::TableLink& link)
{
    // Built inside a shared_ptr because startSharePlay and configure rely on weak_from_this, and
    // the spawned loops hold only weak pointers.
    std::shared_ptr<VollarySharePlayCoordinator> coordinator(new VollarySharePlayCoordinator(link));
    // The stream is taken now, so that no session delivered before the task first runs is lost.
    coordinator->m_sessionTask = link.mainActor().spawn(
        receiveSessions(coordinator, link.sessions(VollarySharePlayActivity::activityIdentifier)));
    return coordinator;
}

VollarySharePlayCoordinator::VollarySharePlayCoordinator(platform::session::TableLink& link)
    : m_link(link)
{
}

// The loops hold only weak pointers, so they are cancelled here rather than left to run against a
// destroyed coordinator.
VollarySharePlayCoordinator::~VollarySharePlayCoordinator()
{
    if (m_sessionTask) {
        m_sessionTask->cancel();
    }
    if (m_msgTask) {
        m_msgTask->cancel();
    }
}

asio::awaitable<void> VollarySharePlayCoordinator::startSharePlay(std::string gameTitle,
                                                                  std::uint64_t seed,
                                                                  std::int64_t modeIndex)
{
    // The coroutine gets a weak pointer, so a pending activation does not keep the coordinator
    // alive; if it is gone when activation returns, no status is set.
    return activate(weak_from_this(), m_link,
                    VollarySharePlayActivity{.gameTitle = std::move(gameTitle),
                                             .initialSeed = seed,
                                             .modeIndex = modeIndex});
}

void VollarySharePlayCoordinator::setStatusTexts(StatusTexts texts, platform::Subscription watch)
{
    // An empty StatusTexts falls back to the English texts; the banner is rebuilt at once so the
    // new texts show without waiting for a status change.
    m_statusTexts = texts ? std::move(texts) : StatusTexts(&englishStatusText);
    m_statusTextsWatch = std::move(watch);
    refreshStatusBanner();
}

void VollarySharePlayCoordinator::refreshStatusBanner()
{
    // Example: a joining text "Joining {}" with target "[::1]:7000" and failure text "no route"
    // gives "Joining [::1]:7000 (no route)". Only the first "{}" is filled, and only while
    // joining.
    std::optional<std::string> banner = m_statusTexts(linkStatus.get());
    if (banner && linkStatus.get() == TableLinkStatus::joining) {
        if (const std::size_t slot = banner->find("{}"); slot != std::string::npos) {
            banner->replace(slot, 2, m_joinTarget);
        }
    }
    if (banner && !m_failureText.empty()) {
        *banner += " (" + m_failureText + ")";
    }
    statusBanner = std::move(banner);
}

void VollarySharePlayCoordinator::changeStatus(TableLinkStatus status, std::string failureText)
{
    // The failure text is replaced on every change, so a call without one clears the text an
    // earlier failure left.
    m_failureText = std::move(failureText);
    linkStatus = status;
    refreshStatusBanner();
}

bool VollarySharePlayCoordinator::isHostingSession() const
{
    // Hosting means a configuration exists and holds HostConfiguration; no configuration, or a
    // join configuration, counts as not hosting.
    const auto& configuration = m_link.configuration();
    return configuration &&
           std::holds_alternative<platform::session::HostConfiguration>(*configuration);
}

std::optional<std::int64_t> VollarySharePlayCoordinator::ownSeatIndex() const
{
    // The host takes seat 0 and the joining table seat 1; with no active session there is no seat.
    if (!isSharePlayActive.get()) {
        return std::nullopt;
    }
    return isHostingSession() ? 0 : 1;
}

void VollarySharePlayCoordinator::sendPacket(const VollarySharePlayPacket& packet)
{
    // Packets are dropped while no session is active. The send runs as its own task with a copy of
    // the messenger pointer, so it still has one if the session ends first.
    if (!m_messenger || !isSharePlayActive.get()) {
        return;
    }
    m_link.mainActor().spawn(sendToAll(m_messenger, packet));
}

void VollarySharePlayCoordinator::endSession(TableLinkStatus why)
{
    // Does nothing when there is no session. The state subscription is dropped before leaving, so
    // the status set here is why rather than the partnerLeft the invalidation handler would set.
    if (!m_groupSession) {
        return;
    }
    if (m_msgTask) {
        m_msgTask->cancel();
        m_msgTask.reset();
    }
    m_subs.clear();
    // Hung up, so that a partner still connected but silent does not keep the next one out.
    m_groupSession->leave();
    isSharePlayActive = false;
    m_groupSession = nullptr;
    m_messenger = nullptr;
    changeStatus(why);
}

asio::awaitable<void> VollarySharePlayCoordinator::receiveSessions(
    std::weak_ptr<VollarySharePlayCoordinator> weakSelf,
    platform::session::AsyncStream<std::shared_ptr<GroupSession>> sessions)
{
    // Runs until the stream yields nothing; sessions that arrive after the coordinator is gone are
    // taken from the stream and discarded.
    while (std::optional<std::shared_ptr<GroupSession>> session = co_await sessions.next()) {
        if (const auto self = weakSelf.lock()) {
            self->configure(std::move(*session));
        }
    }
}

asio::awaitable<void>
VollarySharePlayCoordinator::receiveMessages(std::weak_ptr<VollarySharePlayCoordinator> weakSelf,
                                             std::shared_ptr<GroupSessionMessenger> messenger)
{
    platform::session::MessageStream<VollarySharePlayPacket> messages =
        messenger->messages<VollarySharePlayPacket>();
    // Packets that arrive while no handler is set, or after the coordinator is gone, are
    // discarded, not queued.
    while (std::optional<VollarySharePlayPacket> packet = co_await messages.next()) {
        const auto self = weakSelf.lock();
        if (!self || !self->onPacketReceived) {
            continue;
        }
        // A copy: the handler may install another one while it runs.
        const auto handler = self->onPacketReceived;
        handler(*packet);
    }
}

asio::awaitable<void>
VollarySharePlayCoordinator::activate(std::weak_ptr<VollarySharePlayCoordinator> weakSelf,
                                      platform::session::TableLink& link,
                                      VollarySharePlayActivity activity)
{
    using platform::session::ActivationResult;
    switch (link.prepareForActivation()) {
    case ActivationResult::activationPreferred: {
        // A join configuration marks this table as the one joining; any other configuration means
        // it hosts.
        const auto* join =
            std::get_if<platform::session::JoinConfiguration>(&*link.configuration());
        const bool isJoining = join != nullptr;
        if (const auto self = weakSelf.lock(); self && join != nullptr) {
            // Said until the join succeeds or fails: against a host that never answers it
            // takes the whole handshake time.
            const std::string address = join->address.text();
            const bool bracketed = join->address.address() && join->address.address()->is_v6();
            self->m_joinTarget =
                (bracketed ? "[" + address + "]" : address) + ":" + std::to_string(join->port);
            self->changeStatus(TableLinkStatus::joining);
        }
        const platform::session::TableLinkActivation activation =
            co_await link.activate(activity.descriptor());
        // Locked again after the await, since the coordinator may have been destroyed during the
        // handshake.
        const auto self = weakSelf.lock();
        if (!self) {
            co_return;
        }
        // Another activation is already under way and its own result sets the status.
        if (activation.outcome == TableLinkOutcome::alreadyActivating) {
            co_return;
        }
        if (activation.outcome == TableLinkOutcome::notConfigured) {
            self->changeStatus(TableLinkStatus::linkDisabled);
        } else if (!activation) {
            // A joining table reports the specific reason its join failed, and a host reports
            // listenFailed; either way the link's failure text goes into the banner.
            self->changeStatus(isJoining ? joinFailureStatus(activation.outcome)
                                         : TableLinkStatus::listenFailed,
                               activation.failureText);
        } else if (isJoining && self->linkStatus.get() == TableLinkStatus::joinFailed) {
            // The host's session came first, and this table could not read its game.
        } else if (isJoining || self->isSharePlayActive.get()) {
            // A joining table is paired once activated; its session is on its way.
            self->changeStatus(TableLinkStatus::live);
        } else {
            // A host whose partner's session has not arrived yet waits; configure moves it to live
            // once that session comes.
            self->changeStatus(TableLinkStatus::waitingForPartner);
        }
        co_return;
    }
    case ActivationResult::activationDisabled:
        if (const auto self = weakSelf.lock()) {
            self->changeStatus(TableLinkStatus::linkDisabled);
        }
        co_return;
    // A cancelled preparation leaves the status as it was.
    case ActivationResult::cancelled:
        co_return;
    }
}

asio::awaitable<void>
VollarySharePlayCoordinator::sendToAll(std::shared_ptr<GroupSessionMessenger> messenger,
                                       VollarySharePlayPacket packet)
{
    // Broadcast to every participant, with no reply awaited.
    messenger->send(packet, platform::session::Participants::all);
    co_return;
}

void VollarySharePlayCoordinator::configure(std::shared_ptr<GroupSession> session)
{
    // The activity comes from the other table; one that cannot be read starts nothing here. A
    // joining table with no session yet says so, rather than showing a link with no game on it.
    VollarySharePlayActivity activity;
    try {
        activity = VollarySharePlayActivity::fromJSON(session->activity().encodedActivity);
    } catch (const platform::json::DecodingError&) {
        // Hosts, and tables that already have a session, ignore an unreadable activity and keep
        // their current state.
        if (!isHostingSession() && !m_groupSession) {
            changeStatus(TableLinkStatus::joinFailed, std::string(unreadableGameText));
        }
        return;
    }

    // A new session replaces any earlier one: the old packet loop is cancelled and its state
    // subscription dropped, so the old session can no longer deliver packets or report
    // invalidation.
    if (m_msgTask) {
        m_msgTask->cancel();
    }
    m_subs.clear();
    m_groupSession = session;
    const auto messenger = std::make_shared<GroupSessionMessenger>(session);
    m_messenger = messenger;
    // Example: a host whose isMatchInProgress callback returns true reports liveNewMatch. A
    // joining table, or a host without that callback, reports live.
    const bool replacesMatch = isHostingSession() && isMatchInProgress && isMatchInProgress();
    isSharePlayActive = true;
    changeStatus(replacesMatch ? TableLinkStatus::liveNewMatch : TableLinkStatus::live);

    const std::weak_ptr<VollarySharePlayCoordinator> weakSelf = weak_from_this();
    // Only invalidation acts here. It clears the same session, messenger and flag as endSession,
    // but it neither leaves the session nor cancels the packet loop.
    m_subs.push_back(session->subscribeState([weakSelf](GroupSessionState state) {
        if (state != GroupSessionState::invalidated) {
            return;
        }
        if (const auto self = weakSelf.lock()) {
            self->isSharePlayActive = false;
            self->m_groupSession = nullptr;
            self->m_messenger = nullptr;
            self->changeStatus(TableLinkStatus::partnerLeft);
        }
    }));

    // The loop holds the messenger itself: an invalidation drops the coordinator's.
    m_msgTask = m_link.mainActor().spawn(receiveMessages(weakSelf, messenger));

    // Every table, the one that offered the activity included, starts the shared match.
    if (const auto handler = onSessionMatchReset ? onSessionMatchReset : onPacketReceived) {
        // Uses onSessionMatchReset when it is set, otherwise onPacketReceived. The reset carries
        // the activity's seed and mode, and with neither handler set the match is not reset here.
        handler(VollarySharePlayPacket::matchReset(activity.initialSeed, activity.modeIndex, 0));
    }
    // Joined last, once the packet loop and the state subscription are already in place.
    session->join();
}
