/*
 * Holds the process-wide stop state: a cancel flag that stays set until resumed, and a stall flag
 * that belongs to the current watchdog. Progress marks store a timestamp; the watchdog thread
 * compares it with the limit, raises the stall flag and keeps calling its stop function. Because
 * stall flag and timestamp are shared, watchdogs must not overlap.
 */
#include "converter/common/conversion_stop.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace zentavo::converter {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDefaultStallLimit{60000};
// The longest the watchdog sleeps between two looks.
constexpr milliseconds kLongestPoll{20};

// Plain lock-free atomics: the signal handlers of the command line set
// `cancelled`.
std::atomic<bool> cancelled{false};
std::atomic<bool> stalled{false};
std::atomic<int64_t> lastProgress{0}; // Clock ticks
std::atomic<int64_t> limitMs{kDefaultStallLimit.count()};

static_assert(std::atomic<bool>::is_always_lock_free);

int64_t now() {
    return Clock::now().time_since_epoch().count();
}

bool stalledNow() {
    const Clock::duration quiet{now() - lastProgress.load(std::memory_order_relaxed)};
    return quiet > stallLimit();
}

} // namespace

void cancelConversions() {
    cancelled.store(true, std::memory_order_relaxed);
}

void resumeConversions() {
    cancelled.store(false, std::memory_order_relaxed);
}

bool conversionsCancelled() {
    return cancelled.load(std::memory_order_relaxed);
}

// Cancellation is tested first, so it wins when both flags are set.
StopReason stopReason() {
    if (conversionsCancelled())
        return StopReason::Cancelled;
    return stalled.load(std::memory_order_relaxed) ? StopReason::Stalled : StopReason::None;
}

void noteProgress() {
    lastProgress.store(now(), std::memory_order_relaxed);
}

void setStallLimit(milliseconds limit) {
    limitMs.store(limit.count(), std::memory_order_relaxed);
}

milliseconds stallLimit() {
    return milliseconds(limitMs.load(std::memory_order_relaxed));
}

void reportStop(const char* path) {
    if (stopReason() == StopReason::Stalled)
        std::fprintf(stderr, "%s: no progress for %g seconds, conversion stopped\n", path,
                     double(stallLimit().count()) / 1000);
    else
        std::fprintf(stderr, "%s: conversion cancelled\n", path);
}

ConversionWatchdog::ConversionWatchdog(std::function<void()> stop) : stop_(std::move(stop)) {
    // Flag and timestamp are reset before the thread starts; otherwise its first look could see
    // the previous conversion's stall or an old timestamp.
    stalled.store(false, std::memory_order_relaxed);
    noteProgress();
    thread_ = std::thread([this] { watch(); });
}

ConversionWatchdog::~ConversionWatchdog() {
    {
        // Setting done_ under the mutex keeps the wake-up from slipping in between the watcher's
        // test and its wait.
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    finished_.notify_one();
    thread_.join();
    // Cleared only after the join, when the watcher can no longer set it again.
    stalled.store(false, std::memory_order_relaxed);
}

void ConversionWatchdog::watch() {
    // Read once, so a limit set later changes the stall test but not the polling interval. A limit
    // of 60000 ms polls every 20 ms, one of 8 ms every 2 ms.
    const milliseconds poll = std::clamp(stallLimit() / 4, milliseconds(1), kLongestPoll);
    std::unique_lock lock(mutex_);
    while (!finished_.wait_for(lock, poll, [this] { return done_; })) {
        // Once raised, the flag stays up until the watchdog is destroyed, even if progress
        // resumes.
        if (!conversionsCancelled() && stalledNow())
            stalled.store(true, std::memory_order_relaxed);
        if (stopReason() != StopReason::None)
            stop_();
    }
}

} // namespace zentavo::converter
