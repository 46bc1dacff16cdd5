// Calls libsodium itself.
#include <sodium.h>

namespace planted {

bool sessionHasNoKey()
{
    return crypto_scalarmult_BYTES == 32;
}

} // namespace planted
