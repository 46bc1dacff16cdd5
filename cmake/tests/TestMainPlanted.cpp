// Planted cases for the test programs' main (GoogleTestMain.cpp): a test that hangs, a suite
// whose tear-down hangs, and tests that skip themselves. The top CMakeLists.txt runs each and
// checks what the main made of it; none of these is a test of the tree.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Longer than any time-out the planted runs set, shorter than CTest's own for them.
constexpr std::chrono::seconds hang{20};

class PlantedTearDownHang : public testing::Test {
public:
    static void TearDownTestSuite() { std::this_thread::sleep_for(hang); }
};

} // namespace

TEST(PlantedHang, SleepsPastItsTimeOut)
{
    std::this_thread::sleep_for(hang);
}

TEST_F(PlantedTearDownHang, Passes) {}

TEST(PlantedSkip, SkipsItself)
{
    GTEST_SKIP() << "planted";
}

TEST(PlantedSkip, SkipsItselfToo)
{
    GTEST_SKIP() << "planted";
}

TEST(PlantedPass, Passes) {}
