#include "writer_fixture.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>

namespace zentavo::converter::test {

SyntheticImage::SyntheticImage(int width, int height)
    : width_(width), height_(height),
      pixels_(std::make_unique<uint16_t[][4]>(static_cast<std::size_t>(width) * height)) {
    // Steps of 7919, 104729 and 21601 are not multiples of 65536, so direct neighbours differ
    // after the wrap: row 1, column 1, channel 0 gives 112648 - 65536 = 47112.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            for (int c = 0; c < 4; ++c)
                pixels_[static_cast<std::size_t>(row) * width + col][c] =
                    static_cast<uint16_t>((row * 7919 + col * 104729 + c * 21601) % 65536);
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    original_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    if (active_ && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = original_;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t length;
    // Reads to the end before pclose, so that the command can write all its output and finish.
    while ((length = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, length);
    int status = pclose(pipe);
    // A status of -1 stands for a command that did not exit normally, as it does when popen fails.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveProgram(const char* name) {
    return runCommand(std::string("command -v ") + name).status == 0;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

uint16_t read16(const std::vector<uint8_t>& bytes, std::size_t offset) {
    // at() throws on an offset past the end, so a truncated file fails the test instead of reading
    // stray memory.
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

uint32_t read32(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return read16(bytes, offset) | static_cast<uint32_t>(read16(bytes, offset + 2)) << 16;
}

TiffDirectory readDirectory(const std::vector<uint8_t>& bytes, std::size_t offset) {
    TiffDirectory directory;
    const uint16_t count = read16(bytes, offset);
    for (uint16_t i = 0; i < count; ++i) {
        // Entries take 12 bytes after the 2-byte count: in a directory at offset 8 the second one
        // starts at 8 + 2 + 12 = 22.
        const std::size_t entry = offset + 2 + 12 * i;
        const uint16_t tag = read16(bytes, entry);
        directory.entries[tag] = {read16(bytes, entry + 2), read32(bytes, entry + 4),
                                  read32(bytes, entry + 8)};
        directory.order.push_back(tag);
    }
    directory.next = read32(bytes, offset + 2 + 12 * count);
    return directory;
}

std::string readText(const std::vector<uint8_t>& bytes, std::size_t offset) {
    std::string text;
    while (offset < bytes.size() && bytes[offset] != 0)
        text.push_back(static_cast<char>(bytes[offset++]));
    return text;
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace zentavo::converter::test
