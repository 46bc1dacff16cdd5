/*
 * Builds and checks the two-frame pairing handshake, and encodes the session that a host
 * announces. The joining table answers the host's keyShare frame from its own key pair, made under
 * the pairing code and the host's session id. It derives a FrameSeal from that pair and the host's
 * share, and sends its public share followed by an empty hello sealed with that FrameSeal. The
 * host splits that hello, derives its own seal from its key and the joiner's share, and treats a
 * proof it cannot open as a wrong pairing code. Session announcements travel as compact JSON and
 * are rejected when they are too large or malformed.
 */
#include "platform/session/TableLinkHandshake.h"

#include "platform/json/Json.h"

namespace platform::session {

namespace json = platform::json;

namespace {

// The switch names every ActivityType. The return after it covers any value outside those names.
std::string_view activityTypeName(ActivityType type)
{
    switch (type) {
    case ActivityType::generic:
        return "generic";
    case ActivityType::playTogether:
        return "playTogether";
    }
    return "generic";
}

// Looks the name up by trying each known type in turn. An unknown name gives nothing, which makes
// decodeSessionAnnouncement reject the whole announcement.
std::optional<ActivityType> activityTypeNamed(std::string_view name)
{
    for (const ActivityType type : {ActivityType::generic, ActivityType::playTogether}) {
        if (activityTypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

// The joining table's answer once it holds its part of the exchange.
std::optional<Greeting> greetWith(const KeyPair& own, const KeyShare& hostShare)
{
    // If no seal can be derived from the two shares, there is no greeting.
    std::optional<FrameSeal> seal = FrameSeal::derive(own, hostShare);
    if (!seal) {
        return std::nullopt;
    }
    // The proof of the code: the first sealed frame, an empty hello.
    const std::optional<std::string> proof = seal->seal(FrameKind::hello, {});
    if (!proof) {
        return std::nullopt;
    }
    // Puts the public share first and the sealed proof after it. checkHello reads the first
    // keyShareLength bytes as the share and treats the rest as the proof.
    std::string payload(own.publicShare().begin(), own.publicShare().end());
    payload.append(*proof);
    return Greeting{.helloPayload = std::move(payload), .seal = std::move(*seal)};
}

// The joining table's answer to the host's first frame, with a fresh scalar when `scalar` is
// null.
std::optional<Greeting> greetWithScalar(const Frame& keyShareFrame, std::string_view pairingCode,
                                        const KeyScalar* scalar)
{
    if (keyShareFrame.kind != FrameKind::keyShare) {
        return std::nullopt;
    }
    const std::optional<HostKeyShare> hostKeyShare = decodeHostKeyShare(keyShareFrame.payload);
    if (!hostKeyShare) {
        return std::nullopt;
    }
    // A given scalar builds the joiner's pair for a fixed key; without one, a fresh pair is
    // generated. Either way the pair is bound to the pairing code and the host's session id.
    const std::optional<KeyPair> own =
        scalar
            ? KeyPair::fromScalar(LinkSide::joiner, pairingCode, hostKeyShare->sessionId, *scalar)
            : KeyPair::generate(pairingCode, hostKeyShare->sessionId);
    if (!own) {
        return std::nullopt;
    }
    return greetWith(*own, hostKeyShare->share);
}

} // namespace

std::optional<Greeting> greetHost(const Frame& keyShareFrame, std::string_view pairingCode)
{
    return greetWithScalar(keyShareFrame, pairingCode, nullptr);
}

std::optional<Greeting> greetHost(const Frame& keyShareFrame, std::string_view pairingCode,
                                  const KeyScalar& joinerScalar)
{
    return greetWithScalar(keyShareFrame, pairingCode, &joinerScalar);
}

HelloOutcome checkHello(const Frame& frame, const KeyPair& hostKey)
{
    // There must be at least one byte of proof after the share. Short or mis-kinded frames get the
    // default outcome, not wrongPairingCode.
    if (frame.kind != FrameKind::hello || frame.payload.size() <= keyShareLength) {
        return {};
    }
    const std::string_view payload(frame.payload);
    const std::optional<KeyShare> joinerShare = decodeKeyShare(payload.substr(0, keyShareLength));
    if (!joinerShare) {
        return {};
    }
    std::optional<FrameSeal> seal = FrameSeal::derive(hostKey, *joinerShare);
    if (!seal) {
        return {};
    }
    const std::optional<Frame> proof = seal->open(payload.substr(keyShareLength));
    // Only a proof that fails to open counts as a wrong pairing code. Malformed shares and failed
    // derivations return the default outcome instead.
    if (!proof) {
        return {.check = HelloCheck::wrongPairingCode, .seal = std::nullopt};
    }
    // The opened proof must be exactly what greetWith sealed: a hello with an empty payload.
    if (proof->kind != FrameKind::hello || !proof->payload.empty()) {
        return {};
    }
    return {.check = HelloCheck::pairingCodeMatches, .seal = std::move(seal)};
}

std::optional<std::string> encodeSessionAnnouncement(const SessionAnnouncement& announcement)
{
    const GroupActivityDescriptor& activity = announcement.activity;
    // Title and subtitle are written only when set. The activity type is always written, by name.
    json::Value metadata = json::Value::object();
    if (activity.metadata.title) {
        metadata["title"] = *activity.metadata.title;
    }
    if (activity.metadata.subtitle) {
        metadata["subtitle"] = *activity.metadata.subtitle;
    }
    metadata["activityType"] = activityTypeName(activity.metadata.type);

    json::Value frame = json::Value::object();
    frame["session"] = announcement.sessionNumber;
    frame["activityIdentifier"] = activity.activityIdentifier;
    frame["metadata"] = std::move(metadata);
    frame["activity"] = activity.encodedActivity;
    try {
        std::string payload = json::encodeCompact(frame);
        // A payload larger than maxSealedPayloadLength gives nothing rather than a frame that
        // could not be sealed whole.
        if (payload.size() > maxSealedPayloadLength) {
            return std::nullopt;
        }
        return payload;
    } catch (const json::EncodingError&) {
        return std::nullopt;
    }
}

std::optional<SessionAnnouncement> decodeSessionAnnouncement(std::string_view payload)
{
    // Any json::DecodingError raised while reading the fields ends the decode with nothing.
    try {
        const json::Value frame = json::decode(payload);
        SessionAnnouncement announcement;
        announcement.sessionNumber = json::require<std::uint32_t>(frame, "session");
        announcement.activity.activityIdentifier =
            json::require<std::string>(frame, "activityIdentifier");
        const json::Value& metadata = json::requireObject(frame, "metadata");
        announcement.activity.metadata.title = json::optional<std::string>(metadata, "title");
        announcement.activity.metadata.subtitle = json::optional<std::string>(metadata, "subtitle");
        // An activityType name outside the known ones rejects the announcement, even when every
        // other field is well formed.
        const std::optional<ActivityType> type =
            activityTypeNamed(json::require<std::string>(metadata, "activityType"));
        if (!type) {
            return std::nullopt;
        }
        announcement.activity.metadata.type = *type;
        announcement.activity.encodedActivity = json::requireObject(frame, "activity");
        return announcement;
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace platform::session
