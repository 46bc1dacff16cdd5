#include "platform/crypto/SealedChannelCrypto.h"
#include "platform/crypto/Sha256.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::crypto {
namespace {

TEST(SealedChannelCrypto, X25519AndHkdfGiveThePublishedAnswers)
{
    // RFC 7748, section 6.1.
    const auto alice = X25519KeyPair::fromPrivateBytes(
        arrayOfHex<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const auto bob = X25519KeyPair::fromPrivateBytes(
        arrayOfHex<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(hexText(alice->publicKey()),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const auto shared = alice->sharedSecret(bob->publicKey());
    ASSERT_TRUE(shared);
    EXPECT_EQ(hexText(*shared), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(bob->sharedSecret(alice->publicKey()), shared);
    EXPECT_FALSE(alice->sharedSecret(X25519PublicKey{})) << "a low-order point gives no secret";

    // RFC 5869, test case 1.
    std::array<std::uint8_t, 42> output{};
    ASSERT_TRUE(hkdfSha256(std::vector<std::uint8_t>(22, 0x0b),
                           bytesOfHex("000102030405060708090a0b0c"),
                           bytesOfHex("f0f1f2f3f4f5f6f7f8f9"), output));
    EXPECT_EQ(hexText(output), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                               "34007208d5b887185865");
}

TEST(SealedChannelCrypto, OpensOnlyUnderTheSameKeyCounterAndAssociatedData)
{
    const SymmetricKey key =
        arrayOfHex<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const std::vector<std::uint8_t> associated = bytesOfHex("50515253");
    const std::vector<std::uint8_t> plain = bytesOfHex("4c616469657320616e642047656e746c");
    std::vector<std::uint8_t> sealed(plain.size() + sealTagLength);
    ASSERT_TRUE(sealWithCounter(key, 7, associated, plain, sealed));
    EXPECT_FALSE(sealWithCounter(key, 7, associated, plain, std::span(sealed).first(4)));

    std::vector<std::uint8_t> opened(plain.size());
    ASSERT_TRUE(openWithCounter(key, 7, associated, sealed, opened));
    EXPECT_EQ(opened, plain);
    EXPECT_FALSE(openWithCounter(key, 8, associated, sealed, opened)) << "another counter";
    EXPECT_FALSE(openWithCounter(key, 7, {}, sealed, opened)) << "other associated data";
    SymmetricKey otherKey = key;
    otherKey[0] ^= 1;
    EXPECT_FALSE(openWithCounter(otherKey, 7, associated, sealed, opened)) << "another key";
    for (std::size_t index = 0; index < sealed.size(); ++index) {
        std::vector<std::uint8_t> changed = sealed;
        changed[index] ^= 0x01;
        EXPECT_FALSE(openWithCounter(key, 7, associated, changed, opened)) << "byte " << index;
    }
    EXPECT_FALSE(openWithCounter(key, 7, associated, std::span(sealed).first(sealTagLength - 1),
                                 std::span(opened).first(0)));
}

TEST(SealedChannelCrypto, ReplayWindowTakesEachCounterOnceWithinItsLength)
{
    ReplayWindow window;
    const struct {
        std::uint64_t counter;
        bool fresh;
    } steps[] = {
        {1, true},   {1, false},  {3, true},  {2, true},  {2, false},
        {100, true}, {36, false}, {37, true}, {3, false}, {100, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.counter);
        EXPECT_EQ(window.isFresh(step.counter), step.fresh);
        if (step.fresh) {
            window.remember(step.counter);
        }
    }
}

// Lives until the process exits and makes keys on a thread of its own, as the shared table link
// does; it begins only after it is made, so the library's first use comes after its making.
class KeyMakerUntilExit {
public:
    static KeyMakerUntilExit& shared()
    {
        static KeyMakerUntilExit maker;
        return maker;
    }
    ~KeyMakerUntilExit()
    {
        m_stopping = true;
        m_worker.join();
    }
    void start() { m_started = true; }
    long keysMade() const { return m_keysMade; }

private:
    KeyMakerUntilExit() = default;

    std::atomic<bool> m_started = false;
    std::atomic<bool> m_stopping = false;
    std::atomic<long> m_keysMade = 0;
    std::thread m_worker{[this] {
        while (!m_stopping) {
            if (m_started && X25519KeyPair::generate()) {
                ++m_keysMade;
            }
        }
    }};
};

// The library cleans up at exit only after such an object has stopped its thread. A fresh
// process, so that the library's first use is the object's.
TEST(SealedChannelCrypto, AnObjectLivingUntilExitStillMakesKeysWhileItGoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KeyMakerUntilExit& maker = KeyMakerUntilExit::shared();
            maker.start();
            while (maker.keysMade() < 3) {
                std::this_thread::yield();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace platform::crypto
