// File references (FSRef) to and from paths, with the platform's rules: a
// reference can only be made for a file or folder that exists, and a path is
// only written when it fits, with its NUL, into the caller's buffer.
#pragma once

#include "sdk/fs_ref.h"

#include <cstdint>

using OSStatus = int32_t;

constexpr OSStatus fnfErr = -43;            // no such file, or a stale reference
constexpr OSStatus paramErr = -50;          // null or foreign arguments
constexpr OSStatus kPathTooLongErr = -2110; // the path does not fit the buffer

// Makes a reference for the existing file or folder `path` (UTF-8; relative
// paths are taken from the current folder). `isDirectory` may be null.
OSStatus FSPathMakeRef(const uint8_t* path, FSRef* ref, bool* isDirectory);

// Writes the reference's absolute path, NUL-terminated, into `path`
// (`maxPathSize` bytes). On failure `path` is left empty (when it has room).
OSStatus FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize);
