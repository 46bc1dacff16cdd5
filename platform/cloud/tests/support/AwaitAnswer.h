#pragma once

// Waits on the test's thread for the completion of one cloud request.

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

// `request` is called with the completion to hand to the store. Throws when no answer comes
// within a minute.
template <class Result, class Request> Result awaitAnswer(Request request)
{
    // Shared with the completion, which may still run after a time-out.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    request([promise](Result result) { promise->set_value(std::move(result)); });
    if (future.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        throw std::runtime_error("the cloud database did not answer");
    }
    return future.get();
}
