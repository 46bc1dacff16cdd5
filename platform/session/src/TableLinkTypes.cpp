/*
 * Parses an address literal once, keeping the address only when asio accepts the text, and returns
 * asio's spelling of it or an empty string.
 */
#include "platform/session/TableLinkTypes.h"

namespace platform::session {

AddressLiteral::AddressLiteral(std::string_view text)
{
    std::error_code error;
    // The error_code overload reports bad text instead of throwing, so a rejected literal simply
    // leaves m_address empty.
    const asio::ip::address address = asio::ip::make_address(std::string(text), error);
    if (!error) {
        m_address = address;
    }
}

std::string AddressLiteral::text() const
{
    return m_address ? m_address->to_string() : std::string();
}

} // namespace platform::session
