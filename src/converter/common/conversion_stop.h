// Ending a conversion before its time: the user cancels it (Ctrl-C on the
// command line, the host quitting), or a watchdog finds that it has made no
// progress for too long. The pipeline looks at stopReason() between its
// stages; LibRaw looks through its progress callback and its cancel flag.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zentavo::converter {

enum class StopReason { None, Cancelled, Stalled };

// Cancels the conversion in progress and refuses every later one until
// resumeConversions(). Safe in a signal handler and on any thread.
void cancelConversions();
void resumeConversions();
bool conversionsCancelled();

// Why the conversion in progress has to end now; None while it may go on.
StopReason stopReason();

// Progress was made: the watchdog's clock starts again. Every progress
// mark calls it, from whichever thread.
void noteProgress();

// How long a conversion may go without progress before the watchdog stops
// it; one minute unless set.
void setStallLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds stallLimit();

// "PATH: conversion cancelled" or "PATH: no progress for N seconds,
// conversion stopped" on standard error, as stopReason() says.
void reportStop(const char* path);

// Watches one conversion for as long as it lives (a stall belongs to that
// conversion alone). While the conversion is cancelled or stalled it calls
// `stop` every few milliseconds, on its own thread, for what cannot look at
// stopReason() itself (LibRaw's loops).
class ConversionWatchdog {
  public:
    explicit ConversionWatchdog(std::function<void()> stop);
    ~ConversionWatchdog();
    ConversionWatchdog(const ConversionWatchdog&) = delete;
    ConversionWatchdog& operator=(const ConversionWatchdog&) = delete;

  private:
    void watch();

    std::function<void()> stop_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace zentavo::converter
