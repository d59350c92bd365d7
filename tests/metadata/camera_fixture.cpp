/*
 * Opens a raw file with LibRaw while catching the Make and Model text the file stores, which can
 * differ from LibRaw's normalised names. The callback set in the constructor fills both strings
 * while the file is opened; metadata() then hands out pointers into the object, so its result must
 * not outlive it. From this one helper builds a completed lens record, while another asks exiftool
 * for the lens name as an independent reference.
 */
#include "camera_fixture.h"

#include "support/test_support.h"

#include <cstdio>
#include <cstring>
#include <libraw/libraw.h>

namespace zentavo::test {

namespace {

// Standard output of a shell command; `succeeded` tells whether it ran and
// exited with status 0.
std::string runCommand(const std::string& command, bool& succeeded) {
    std::string output;
    succeeded = false;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char block[4096];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, pipe)) > 0)
        output.append(block, count);
    succeeded = ::pclose(pipe) == 0;
    return output;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A quote in the text ends the quoted part, adds an escaped quote and starts a new part: a'b
    // becomes 'a'\''b'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

IdentifiedCamera::IdentifiedCamera(const std::filesystem::path& file)
    : raw_(std::make_unique<LibRaw>()) {
    // Must come before open_file, which calls the handler while it parses the tags.
    raw_->set_exifparser_handler(&IdentifiedCamera::onExifTag, this);
    opened_ = raw_->open_file(file.c_str()) == LIBRAW_SUCCESS;
}

IdentifiedCamera::~IdentifiedCamera() = default;

CameraMetadata IdentifiedCamera::metadata() const {
    return {&raw_->imgdata, storedMake_.c_str(), storedModel_.c_str(),
            raw_->imgdata.lens.FocalLengthIn35mmFormat};
}

// The first Make and Model tags the parser meets are those of the main image.
void IdentifiedCamera::onExifTag(void* context, int tag, int /*type*/, int count,
                                 unsigned /*order*/, void* stream, long long /*base*/) {
    auto* self = static_cast<IdentifiedCamera*>(context);
    std::string* target = nullptr;
    if ((tag & 0xffff) == 0x010F && self->storedMake_.empty())
        target = &self->storedMake_;
    else if ((tag & 0xffff) == 0x0110 && self->storedModel_.empty())
        target = &self->storedModel_;
    // At most 255 bytes are read into the zeroed 256, so text stored without a terminator still
    // ends in one.
    if (!target || count <= 0 || count > 255)
        return;
    char text[256] = {};
    static_cast<LibRaw_abstract_datastream*>(stream)->read(text, 1, count);
    *target = text;
}

bool completedLensOf(const std::filesystem::path& source, const std::filesystem::path& folder,
                     LensStuff& lens) {
    IdentifiedCamera camera(copyInto(source, folder));
    // Cleared before the check, so a failed open leaves an all-zero record.
    std::memset(&lens, 0, sizeof lens);
    if (!camera.opened())
        return false;
    getLensStuff(lens, camera.metadata());
    completeLensStuff(lens);
    return true;
}

std::string exiftoolLensId(const std::filesystem::path& file) {
    bool ran = false;
    std::string name = runCommand("exiftool -s3 -LensID " + shellQuoted(file), ran);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return ran ? name : std::string();
}

} // namespace zentavo::test
