/*
 * Tests the sealed-channel primitives. X25519 and HKDF-SHA256 are checked against their RFCs'
 * answers, and sealing and opening against the RFC 8439 AEAD vectors, both with an explicit nonce
 * and with a message counter. The tests also check that any tampered part is refused, that
 * concurrent sealing under separate keys matches sealing on one thread, and that the replay window
 * admits each counter once. Two exit tests run key making and sealing from function-local statics
 * whose destructors run as the process exits.
 */
#include "platform/crypto/SealedChannelCrypto.h"
#include "platform/crypto/Sha256.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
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
    // fromPrivateBytes gives an optional pair, and both must exist before their keys are read.
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(hexText(alice->publicKey()),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const auto shared = alice->sharedSecret(bob->publicKey());
    ASSERT_TRUE(shared);
    EXPECT_EQ(hexText(*shared), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // Compares the two optionals, so both sides must succeed and derive the same bytes.
    EXPECT_EQ(bob->sharedSecret(alice->publicKey()), shared);
    EXPECT_FALSE(alice->sharedSecret(X25519PublicKey{})) << "a low-order point gives no secret";

    // RFC 5869, test case 1.
    std::array<std::uint8_t, 42> output{};
    // The arguments are input key material (22 bytes), salt, info, and then the output, whose size
    // of 42 sets the length derived.
    ASSERT_TRUE(hkdfSha256(std::vector<std::uint8_t>(22, 0x0b),
                           bytesOfHex("000102030405060708090a0b0c"),
                           bytesOfHex("f0f1f2f3f4f5f6f7f8f9"), output));
    EXPECT_EQ(hexText(output), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                               "34007208d5b887185865");
}

// The AEAD vectors of RFC 8439: section 2.8.2, and appendix A.5, whose nonce has the shape of a
// message counter's (four zero bytes, then the counter little-endian).
struct PublishedSealVector {
    std::string_view name;
    std::string_view key;
    std::string_view nonce;
    // Set only where the nonce has a counter's shape, so the counter functions can be checked
    // against that vector.
    std::optional<std::uint64_t> counter;
    std::string_view associated;
    std::string_view plain;
    std::string_view sealed;
};

// Each sealed value is the ciphertext followed by the 16-byte tag, printed last. For A.5, the
// counter 0x0807060504030201 written little-endian after four zero bytes is exactly the nonce
// 000000000102030405060708.
constexpr PublishedSealVector publishedSealVectors[] = {
    {"section 2.8.2", "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f",
     "070000004041424344454647", std::nullopt, "50515253c0c1c2c3c4c5c6c7",
     "4c616469657320616e642047656e746c656d656e206f662074686520636c617373206f66202739393a20496620"
     "4920636f756c64206f6666657220796f75206f6e6c79206f6e652074697020666f7220746865206675747572"
     "652c2073756e73637265656e20776f756c642062652069742e",
     "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69"
     "da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad67594"
     "5585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116"
     "1ae10b594f09e26a7e902ecbd0600691"},
    {"appendix A.5", "1c9240a5eb55d38af333888604f6b5f0473917c1402b80099dca5cbc207075c0",
     "000000000102030405060708", 0x0807060504030201, "f33388860000000000004e91",
     "496e7465726e65742d4472616674732061726520647261667420646f63756d656e74732076616c696420666f"
     "722061206d6178696d756d206f6620736978206d6f6e74687320616e64206d617920626520757064617465642c"
     "207265706c616365642c206f72206f62736f6c65746564206279206f7468657220646f63756d656e74732061"
     "7420616e792074696d652e20497420697320696e617070726f70726961746520746f2075736520496e746572"
     "6e65742d447261667473206173207265666572656e6365206d6174657269616c206f7220746f206369746520"
     "7468656d206f74686572207468616e206173202fe2809c776f726b20696e2070726f67726573732e2fe2809d",
     "64a0861575861af460f062c79be643bd5e805cfd345cf389f108670ac76c8cb24c6cfc18755d43eea09ee94e"
     "382d26b0bdb7b73c321b0100d4f03b7f355894cf332f830e710b97ce98c8a84abd0b948114ad176e008d33bd"
     "60f982b1ff37c8559797a06ef4f0ef61c186324e2b3506383606907b6a7c02b0f9f6157b53c867e4b9166c76"
     "7b804d46a59b5216cde7a4e99040c5a40433225ee282a1b0a06c523eaf4534d7f83fa1155b0047718cbc546a"
     "0d072b04b3564eea1b422273f548271a0bb2316053fa76991955ebd63159434ecebb4e466dae5a1073a67276"
     "27097a1049e617d91d361094fa68f0ff77987130305beaba2eda04df997b714d6c6f2c29a6ad5cb4022b0270"
     "9b"
     "eead9d67890cbb22392336fea1851f38"},
};

TEST(SealedChannelCrypto, SealsThePublishedVectorsAndRefusesEveryTamperedPart)
{
    for (const PublishedSealVector& vector : publishedSealVectors) {
        SCOPED_TRACE(vector.name);
        const auto key = arrayOfHex<symmetricKeyLength>(vector.key);
        const auto nonce = arrayOfHex<sealNonceLength>(vector.nonce);
        const std::vector<std::uint8_t> associated = bytesOfHex(vector.associated);
        const std::vector<std::uint8_t> plain = bytesOfHex(vector.plain);
        const std::vector<std::uint8_t> expected = bytesOfHex(vector.sealed);
        // Guards the byte arithmetic the rest of the test relies on: sealed output is exactly the
        // plain text plus one tag.
        ASSERT_EQ(expected.size(), plain.size() + sealTagLength);

        std::vector<std::uint8_t> sealed(expected.size());
        ASSERT_TRUE(sealWithNonce(key, nonce, associated, plain, sealed));
        EXPECT_EQ(hexText(sealed), vector.sealed);
        std::vector<std::uint8_t> opened(plain.size());
        // Opens the published bytes rather than this test's own output, so opening is checked
        // apart from sealing.
        ASSERT_TRUE(openWithNonce(key, nonce, associated, expected, opened));
        EXPECT_EQ(opened, plain);
        if (vector.counter) {
            // Clears the output first, so bytes left by the nonce-based seal cannot pass for the
            // counter's result.
            std::fill(sealed.begin(), sealed.end(), std::uint8_t{0});
            ASSERT_TRUE(sealWithCounter(key, *vector.counter, associated, plain, sealed));
            EXPECT_EQ(hexText(sealed), vector.sealed) << "the counter's nonce";
            std::fill(opened.begin(), opened.end(), std::uint8_t{0});
            ASSERT_TRUE(openWithCounter(key, *vector.counter, associated, expected, opened));
            EXPECT_EQ(opened, plain);
        }

        // Each copy flips one bit in one part: the nonce's last byte, the first associated byte,
        // the first ciphertext byte, and the tag's last byte.
        SealNonce otherNonce = nonce;
        otherNonce[sealNonceLength - 1] ^= 0x80;
        std::vector<std::uint8_t> otherAssociated = associated;
        otherAssociated.front() ^= 0x01;
        std::vector<std::uint8_t> otherCiphertext = expected;
        otherCiphertext.front() ^= 0x01;
        std::vector<std::uint8_t> otherTag = expected;
        otherTag.back() ^= 0x80;
        // Every tampered part must fail authentication. The output's contents after a refusal are
        // not checked.
        EXPECT_FALSE(openWithNonce(key, otherNonce, associated, expected, opened)) << "nonce";
        EXPECT_FALSE(openWithNonce(key, nonce, otherAssociated, expected, opened)) << "data";
        EXPECT_FALSE(openWithNonce(key, nonce, associated, otherCiphertext, opened)) << "text";
        EXPECT_FALSE(openWithNonce(key, nonce, associated, otherTag, opened)) << "tag";
    }
}

TEST(SealedChannelCrypto, OpensOnlyUnderTheSameKeyCounterAndAssociatedData)
{
    const SymmetricKey key =
        arrayOfHex<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const std::vector<std::uint8_t> associated = bytesOfHex("50515253");
    const std::vector<std::uint8_t> plain = bytesOfHex("4c616469657320616e642047656e746c");
    std::vector<std::uint8_t> sealed(plain.size() + sealTagLength);
    ASSERT_TRUE(sealWithCounter(key, 7, associated, plain, sealed));
    // A four-byte output cannot hold the sealed message and its tag, so sealing is refused.
    EXPECT_FALSE(sealWithCounter(key, 7, associated, plain, std::span(sealed).first(4)));

    std::vector<std::uint8_t> opened(plain.size());
    ASSERT_TRUE(openWithCounter(key, 7, associated, sealed, opened));
    EXPECT_EQ(opened, plain);
    // The counter is part of the nonce, so the next counter must not open the message.
    EXPECT_FALSE(openWithCounter(key, 8, associated, sealed, opened)) << "another counter";
    EXPECT_FALSE(openWithCounter(key, 7, {}, sealed, opened)) << "other associated data";
    SymmetricKey otherKey = key;
    otherKey[0] ^= 1;
    EXPECT_FALSE(openWithCounter(otherKey, 7, associated, sealed, opened)) << "another key";
    // Flipping any single byte, in the ciphertext or in the tag, must be refused.
    for (std::size_t index = 0; index < sealed.size(); ++index) {
        std::vector<std::uint8_t> changed = sealed;
        changed[index] ^= 0x01;
        EXPECT_FALSE(openWithCounter(key, 7, associated, changed, opened)) << "byte " << index;
    }
    // Input shorter than one tag cannot contain a tag, so it is refused even with an empty output.
    EXPECT_FALSE(openWithCounter(key, 7, associated, std::span(sealed).first(sealTagLength - 1),
                                 std::span(opened).first(0)));
    // Clears the output and opens again, showing that the refusals above left nothing that stops a
    // later valid open.
    std::fill(opened.begin(), opened.end(), std::uint8_t{0});
    EXPECT_TRUE(openWithCounter(key, 7, associated, sealed, opened)) << "after refusals";
    EXPECT_EQ(opened, plain);
}

// Each thread seals and opens under a key of its own at once with the others; every message must
// come out as one thread alone makes it.
TEST(SealedChannelCrypto, ThreadsSealingAtOnceGetWhatOneThreadAloneGets)
{
    constexpr std::size_t threadCount = 4;
    constexpr std::uint64_t messagesEach = 200;
    const std::vector<std::uint8_t> associated = bytesOfHex("a0a1a2a3");
    // Each thread's key is 32 copies of one byte, 0x30 to 0x33, so no two threads share a key.
    const auto keyOf = [](std::size_t thread) {
        SymmetricKey key{};
        key.fill(static_cast<std::uint8_t>(0x30 + thread));
        return key;
    };
    // Message lengths vary with the counter: counter 0 gives one byte 0x00, and counter 199 gives
    // 200 bytes of 0xc7. With 200 messages per thread, lengths run from 1 to 200.
    const auto plainOf = [](std::uint64_t counter) {
        return std::vector<std::uint8_t>(1 + counter % 300, static_cast<std::uint8_t>(counter));
    };
    // A seal that fails is returned empty.
    const auto sealedOf = [&](std::size_t thread, std::uint64_t counter) {
        const std::vector<std::uint8_t> plain = plainOf(counter);
        std::vector<std::uint8_t> sealed(plain.size() + sealTagLength);
        if (!sealWithCounter(keyOf(thread), counter, associated, plain, sealed)) {
            sealed.clear();
        }
        return sealed;
    };
    // Reference results, made on this thread before any worker starts.
    std::vector<std::vector<std::vector<std::uint8_t>>> alone(threadCount);
    for (std::size_t thread = 0; thread < threadCount; ++thread) {
        for (std::uint64_t counter = 0; counter < messagesEach; ++counter) {
            alone[thread].push_back(sealedOf(thread, counter));
        }
    }

    // Atomic because every worker may increment it at the same time.
    std::atomic<std::size_t> mismatches = 0;
    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < threadCount; ++thread) {
        // Captures the thread index by value and everything else by reference. That is sound only
        // because every thread is joined before these locals go out of scope.
        threads.emplace_back([&, thread] {
            for (std::uint64_t counter = 0; counter < messagesEach; ++counter) {
                const std::vector<std::uint8_t> sealed = sealedOf(thread, counter);
                std::vector<std::uint8_t> opened(plainOf(counter).size());
                // Checks three things per message: the bytes match the single-thread result, they
                // open, and they open back to the plain text.
                if (sealed != alone[thread][counter] ||
                    !openWithCounter(keyOf(thread), counter, associated, sealed, opened) ||
                    opened != plainOf(counter)) {
                    ++mismatches;
                }
            }
        });
    }
    // Joins every thread before mismatches is read, so every increment is counted.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0u);
}

// Traces the window's length. After 100 is remembered, 37 is still accepted, but 36, which was
// never seen, is refused. So the window covers the 64 counters from 37 to 100. Counter 2 is
// accepted after 3 because it has not been seen and still lies inside the window.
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
        // Only remember records a counter. isFresh is the check made before it, which is why the
        // second 1 is refused.
        if (step.fresh) {
            window.remember(step.counter);
        }
    }
}

// Lives until the process exits and makes keys on a thread of its own, as the shared table link
// does; it begins only after it is made, so the library's first use comes after its making.
class KeyMakerUntilExit {
public:
    // A function-local static: it is built on the first call and destroyed by the exit-time
    // destructors, after whatever was built before it.
    static KeyMakerUntilExit& shared()
    {
        static KeyMakerUntilExit maker;
        return maker;
    }
    // Stops the worker and waits for it, so keys are still being made up to the moment this
    // destructor runs during exit.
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
    // Declared after the atomics it reads, so members, which are initialized in declaration order,
    // are ready before the thread starts. Moving this member up would let the thread read them
    // uninitialized.
    std::thread m_worker{[this] {
        while (!m_stopping) {
            // Nothing is generated until start, so the library is first used only after this
            // object has been built.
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
    // The threadsafe style runs the test in a fresh process, so the library's first use there is
    // this object's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 means the exit-time destructors, including the one that joins the worker, ran
    // without crashing. std::exit runs them, unlike std::_Exit.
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

// Lives until the process exits and seals a last message as it goes, as a peer that says goodbye
// from its destructor does.
class SealerUntilExit {
public:
    static SealerUntilExit& shared()
    {
        static SealerUntilExit sealer;
        return sealer;
    }
    ~SealerUntilExit()
    {
        // A failed seal during exit ends the process with code 3, apart from the 2 used before
        // exit, so the output shows which stage failed. std::_Exit skips any further destructors.
        if (!sealsAndOpens()) {
            std::_Exit(3);
        }
    }
    bool sealsAndOpens() const
    {
        const std::vector<std::uint8_t> plain = bytesOfHex("676f6f64627965");
        std::vector<std::uint8_t> sealed(plain.size() + sealTagLength);
        std::vector<std::uint8_t> opened(plain.size());
        return sealWithCounter(m_key, 1, {}, plain, sealed) &&
               openWithCounter(m_key, 1, {}, sealed, opened) && opened == plain;
    }

private:
    SealerUntilExit() = default;

    // Sets the first three bytes and leaves the other 29 zero.
    SymmetricKey m_key{0x11, 0x22, 0x33};
};

// Made before the first message of the process is sealed, so that what sealing keeps for the
// process comes after it and must still be there when it goes.
TEST(SealedChannelCrypto, AnObjectLivingUntilExitStillSealsAsItGoes)
{
    // The child process starts fresh, so this object is built before anything in it seals.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const SealerUntilExit& sealer = SealerUntilExit::shared();
            if (!sealer.sealsAndOpens()) {
                // Fails with 2 if sealing already fails before exit. Otherwise std::exit(0) runs
                // the destructor, which must seal once more.
                std::_Exit(2);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace platform::crypto
