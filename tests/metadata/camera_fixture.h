// Test fixtures: a raw file identified by LibRaw with the Make and Model tags
// as the file stores them, and exiftool's name for its lens.
#pragma once

#include "metadata/lens_stuff.h"

#include <filesystem>
#include <memory>
#include <string>

class LibRaw;

namespace zentavo::test {

class IdentifiedCamera {
  public:
    explicit IdentifiedCamera(const std::filesystem::path& file);
    ~IdentifiedCamera();

    bool opened() const { return opened_; }
    CameraMetadata metadata() const;

  private:
    static void onExifTag(void* context, int tag, int type, int count, unsigned order, void* stream,
                          long long base);

    std::unique_ptr<LibRaw> raw_;
    std::string storedMake_;
    std::string storedModel_;
    bool opened_ = false;
};

// A decoder state with nothing in it, for setting single items.
struct SyntheticCamera {
    std::unique_ptr<libraw_data_t> data = std::make_unique<libraw_data_t>();
    std::string storedMake;
    std::string storedModel;
    int focalLength35 = 0;

    CameraMetadata metadata() const {
        return {data.get(), storedMake.c_str(), storedModel.c_str(), focalLength35};
    }
};

// The lens record of a raw file as the sidecar writer gathers it, from a
// private copy of the file in `folder`; false when LibRaw cannot open it.
bool completedLensOf(const std::filesystem::path& source, const std::filesystem::path& folder,
                     LensStuff& lens);

// exiftool's LensID of the file; empty when exiftool cannot be run.
std::string exiftoolLensId(const std::filesystem::path& file);

} // namespace zentavo::test
