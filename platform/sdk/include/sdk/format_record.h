// The record the host passes with every format call, and the about record of
// selector 0.
//
// The fields the plug-ins use sit at the byte offsets the host defines for
// its 64-bit record; everything between them is reserved. The tail from
// kHostPrivateOffset on is ours: the host stand-in's image delivery (see
// HostImageDelivery), not part of the host's published record.
#pragma once

#include "sdk/fs_ref.h"
#include "sdk/suites.h"
#include "sdk/types.h"

#include <cstddef>
#include <cstdint>

// Values of DescriptorParameters::playInfo.
enum PlayInfo : int16_t {
    kPlayDontDisplay = 0,
    kPlayDisplay = 1,
    kPlaySilent = 2, // no dialog at all
};

struct DescriptorParameters {
    int16_t version;
    int16_t playInfo; // PlayInfo
    int16_t recordInfo;
    void* descriptor; // action descriptor of a played action; null here
};

struct FormatRecord;

// Ours: how a plug-in (Camera Raw in particular) hands the host its image.
// At read start the plug-in fills the size, planes and depth, then delivers
// the pixels in horizontal strips by calling deliverRows, during read start
// or any read continue call. A strip holds `rows` rows from row `top` on,
// each `rowBytes` apart, samples interleaved (planes samples per pixel,
// depth 8 -> uint8_t, depth 16 -> uint16_t in native byte order). While
// rows are missing after read start, the host calls read continue, and again
// as long as each such call brings rows. Every row must have arrived by read
// finish, or the host opens no document. deliverRows answers noErr, or
// kSPBadParameterError for a strip outside the announced image or an
// unsupported shape (planes other than 1, 3, 4; depth other than 8, 16).
struct HostImageDelivery {
    int32_t width;
    int32_t height;
    int16_t planes; // 1 grey, 3 RGB, 4 RGB with alpha
    int16_t depth;  // bits per sample: 8 or 16
    int32_t reserved;
    SPErr (*deliverRows)(FormatRecord* record, int32_t top, int32_t rows, const void* data,
                         int32_t rowBytes);
    void* hostData; // the host's document state; plug-ins leave it alone
};

inline constexpr size_t kHostPrivateOffset = 0x580;

struct FormatRecord {
    uint8_t reserved0[0x30];
    int64_t dataFork; // the open file's descriptor (ours: a POSIX one); 0 after a conversion
    uint8_t reserved1[0x468 - 0x38];
    DescriptorParameters* descriptorParameters;
    uint8_t reserved2[0x480 - 0x470];
    SPBasicSuite* sSPBasic;
    uint8_t reserved3[0x4B8 - 0x488];
    int32_t passThrough; // non-zero: no dialog, no conversion
    uint8_t reserved4[0x508 - 0x4BC];
    int32_t fileCount; // files of a multi-file call
    uint8_t reserved5[0x528 - 0x50C];
    int32_t* openFlags; // per-file open flags of a multi-file call (1 = open)
    uint8_t reserved6[0x550 - 0x530];
    FSRef* fileRef; // the file; for a multi-file call an array of fileCount
    uint8_t reserved7[0x578 - 0x558];
    uint8_t openAsSmartObject;
    uint8_t reserved8[kHostPrivateOffset - 0x579];
    HostImageDelivery image; // ours
};

static_assert(offsetof(FormatRecord, dataFork) == 0x30);
static_assert(offsetof(FormatRecord, descriptorParameters) == 0x468);
static_assert(offsetof(FormatRecord, sSPBasic) == 0x480);
static_assert(offsetof(FormatRecord, passThrough) == 0x4B8);
static_assert(offsetof(FormatRecord, fileCount) == 0x508);
static_assert(offsetof(FormatRecord, openFlags) == 0x528);
static_assert(offsetof(FormatRecord, fileRef) == 0x550);
static_assert(offsetof(FormatRecord, openAsSmartObject) == 0x578);
static_assert(offsetof(FormatRecord, image) == kHostPrivateOffset);
static_assert(offsetof(DescriptorParameters, playInfo) == 2);

using FormatRecordPtr = FormatRecord*;

// Selector 0 gets this instead of the format record; it carries no basic suite.
struct AboutRecord {
    void* platformData;
    uint8_t reserved[248];
};

// The format entry: PluginMain, and Camera Raw's EntryFM, have this shape.
using FormatEntry = void (*)(int16_t selector, void* record, intptr_t* data, int16_t* result);
inline constexpr const char kFormatEntryName[] = "PluginMain";
