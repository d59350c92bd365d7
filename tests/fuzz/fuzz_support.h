// Helpers shared by the libFuzzer harnesses: a scratch folder of the process
// for the files that the parsers read and write, and the converter's
// process-wide state put back before every input so that a finding
// reproduces from its input alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentavo::fuzz {

// A folder of this process (on /dev/shm when there is one), made at the first
// call and removed at exit.
const std::string& scratchFolder();

// Writes `size` bytes to `name` in the scratch folder; the file's path.
std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Removes everything inside the scratch folder.
void clearScratchFolder();

// Takes the converter's state at start-up as the state every input starts
// from; call once, from LLVMFuzzerInitialize, before any conversion.
void keepInitialConverterState();
void restoreInitialConverterState();

// Reads the input front to back: small numbers for choices, then texts.
class InputReader {
  public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return used_ < size_ ? data_[used_++] : 0; }
    // The bytes up to the next NUL (or the end), at most `limit` of them.
    std::string text(size_t limit);
    // Everything not yet read.
    std::string_view rest() const {
        return {reinterpret_cast<const char*>(data_ + used_), size_ - used_};
    }
    const uint8_t* restData() const { return data_ + used_; }
    size_t restSize() const { return size_ - used_; }
    template <typename T> T value();

  private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

template <typename T> T InputReader::value() {
    T result{};
    auto* bytes = reinterpret_cast<uint8_t*>(&result);
    for (size_t i = 0; i < sizeof result; ++i)
        bytes[i] = byte();
    return result;
}

// Stops the harness with a message when a checked property does not hold;
// libFuzzer reports the abort as a finding.
[[noreturn]] void propertyFailed(const char* what);
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? (void)0 : ::zentavo::fuzz::propertyFailed(#condition " (" __FILE__ ")"))

} // namespace zentavo::fuzz
