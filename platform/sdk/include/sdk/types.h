// Basic types of the host's plug-in interface.
//
// Everything under platform/sdk is our own declaration of that interface,
// written for the host stand-in and the plug-ins built here; no vendor header
// is used. Names follow the host's published terms where we use them.
#pragma once

#include <cstdint>

using OSErr = int16_t;     // 16-bit result of a format call
using SPErr = int32_t;     // 32-bit result of a suite call
using SPBoolean = uint8_t; // boolean of the suite interface
using OSType = uint32_t;   // four-character code

// Four-character code from its text, 'plip' style, most significant byte first.
constexpr OSType fourCC(const char (&text)[5]) {
    return (OSType(uint8_t(text[0])) << 24) | (OSType(uint8_t(text[1])) << 16) |
           (OSType(uint8_t(text[2])) << 8) | OSType(uint8_t(text[3]));
}

// Marks a plug-in's entry point for export from its bundle (bundles hide
// every other symbol).
#define ZENTAVO_EXPORT extern "C" __attribute__((visibility("default")))
