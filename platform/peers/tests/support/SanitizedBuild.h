#pragma once

// Whether these tests run under AddressSanitizer, which holds freed memory in a quarantine and
// runs code several times slower: resident sizes and deadlines under a flood as fast as the
// machine can send say nothing there, while its memory checks still run.

namespace platform::peers::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool builtWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool builtWithAddressSanitizer = true;
#else
inline constexpr bool builtWithAddressSanitizer = false;
#endif
#else
inline constexpr bool builtWithAddressSanitizer = false;
#endif

} // namespace platform::peers::testing
