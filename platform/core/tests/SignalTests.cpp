/*
 * Covers Signal, Subscription and Published. connect returns a Subscription that keeps its
 * function called until it is cancelled or destroyed, and a moved Subscription carries the
 * connection with it. A Published value tells its owner's objectWillChange first, while the old
 * value is still readable, then its own subscribers with the new value. It does so on every
 * assignment, even one that does not change the value.
 */
#include "platform/core/Published.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::Published;
using platform::Signal;
using platform::Subscription;

namespace {

// Passing *this makes Settings the owner of both fields, so assigning either one fires
// objectWillChange.
struct Settings : platform::ObservableObject {
    Published<bool> muted{*this, false};
    Published<std::string> language{*this, "en"};
};

} // namespace

// Functions run in the order they were connected. "a3" shows that the moved Subscription still
// holds the connection, and the missing "a4" shows that cancel ends it.
TEST(Signal, CallsConnectedFunctionsInOrderUntilTheirSubscriptionEnds)
{
    Signal<int> signal;
    std::vector<std::string> calls;
    Subscription first =
        signal.connect([&](int value) { calls.push_back("a" + std::to_string(value)); });
    std::optional<Subscription> second =
        signal.connect([&](int value) { calls.push_back("b" + std::to_string(value)); });

    signal.emit(1);
    second.reset(); // Destruction disconnects.
    signal.emit(2);
    Subscription moved = std::move(first);
    signal.emit(3);
    moved.cancel();
    signal.emit(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "a3"}));
}

// The first function cancels the second during the same emit, and the second must then not run in
// that emission.
TEST(Signal, CancellingDuringAnEmissionSkipsTheCancelledFunction)
{
    Signal<> signal;
    int laterCalls = 0;
    Subscription later;
    Subscription first = signal.connect([&] { later.cancel(); });
    later = signal.connect([&] { ++laterCalls; });
    signal.emit();
    EXPECT_EQ(laterCalls, 0);
}

// While the signal exists, the count is 2: the local pointer plus the copy held by the lambda.
// Once the signal is destroyed, the count drops to 1, and the two cancels afterwards must change
// nothing.
TEST(Signal, SubscriptionMayOutliveItsSignal)
{
    // The signal owns its functions: once it is gone, what they hold is released, and ending
    // the subscription afterwards touches nothing (the sanitizer build sees any stray access).
    const auto captured = std::make_shared<int>(0);
    Subscription subscription;
    {
        Signal<> signal;
        subscription = signal.connect([captured] { ++*captured; });
        signal.emit();
        EXPECT_EQ(captured.use_count(), 2);
    }
    EXPECT_EQ(captured.use_count(), 1);
    subscription.cancel();
    subscription.cancel();
    EXPECT_EQ(*captured, 1);
}

// "willChange muted=0" before "value 1" shows the owner hearing first, with the old value.
// Assigning language also fires objectWillChange, which prints muted again. Language has no
// subscriber, so no value event follows. The value converts to bool for EXPECT_TRUE, and ->
// reaches the string's members.
TEST(Published, EveryAssignmentNotifiesOwnerThenSubscribersBeforeStoring)
{
    Settings settings;
    std::vector<std::string> events;
    Subscription willChange = settings.objectWillChange.connect(
        [&] { events.push_back("willChange muted=" + std::to_string(settings.muted.get())); });
    Subscription subscriber = settings.muted.subscribe(
        [&](const bool& value) { events.push_back("value " + std::to_string(value)); });

    settings.muted = true;
    settings.muted = true; // Unchanged, still announced.
    settings.language = "es";
    EXPECT_TRUE(settings.muted);
    EXPECT_EQ(settings.language.get(), "es");
    EXPECT_EQ(settings.language->size(), 2u);
    EXPECT_EQ(events,
              (std::vector<std::string>{"willChange muted=0", "value 1", "willChange muted=1",
                                        "value 1", "willChange muted=1"}));
}

// The constructor that takes only a value makes a Published with no owner; subscribers are still
// called.
TEST(Published, WorksWithoutAnOwner)
{
    Published<int> counter(1);
    int seen = 0;
    Subscription subscription = counter.subscribe([&](const int& value) { seen = value; });
    counter = 5;
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(counter.get(), 5);
}
