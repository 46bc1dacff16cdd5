#pragma once

// Sends a session's messages to the other participants and receives theirs. A message is the
// JSON text of a record; a typed message is any record that encodes itself with encodedJSON()
// and decodes with a static decodeJSON(). Main actor only.

#include "platform/session/AsyncStream.h"
#include "platform/session/GroupSession.h"

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::session {

template <class Message>
concept WireMessage = requires(const Message& message, std::string_view data)
{
    {
        message.encodedJSON()
        } -> std::convertible_to<std::string>;
    {
        Message::decodeJSON(data)
        } -> std::same_as<Message>;
};

// Whom a message goes to. A table link session has one other participant.
enum class Participants { all };

// The messages of a session that decode as Message; those that do not are skipped.
template <WireMessage Message> class MessageStream {
public:
    explicit MessageStream(AsyncStream<std::string> data)
        : m_data(std::move(data))
    {
    }

    // Nothing once the session has ended and every message before its end was read.
    asio::awaitable<std::optional<Message>> next()
    {
        while (std::optional<std::string> data = co_await m_data.next()) {
            // What arrives is the other table's: anything it holds that fails to decode is
            // dropped rather than passed on.
            try {
                co_return Message::decodeJSON(*data);
            } catch (const std::exception&) {
            }
        }
        co_return std::nullopt;
    }

private:
    AsyncStream<std::string> m_data;
};

class GroupSessionMessenger {
public:
    explicit GroupSessionMessenger(std::shared_ptr<GroupSession> session);

    // Queues the message for the other participants. False, and nothing sent, while the session
    // is not joined, when the message is longer than a frame carries or when the connection
    // already holds too much that the other table has not read.
    bool send(std::string_view data, Participants to);
    template <WireMessage Message> bool send(const Message& message, Participants to)
    {
        const std::string data = message.encodedJSON();
        return send(std::string_view(data), to);
    }

    // Every message that arrived for the session, in order, buffered from the moment the
    // session was made. One reader per session.
    AsyncStream<std::string> messages();
    template <WireMessage Message> MessageStream<Message> messages()
    {
        return MessageStream<Message>(messages());
    }

    const std::shared_ptr<GroupSession>& session() const { return m_session; }

private:
    std::shared_ptr<GroupSession> m_session;
};

} // namespace platform::session
