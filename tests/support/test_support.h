// Helpers shared by all test programs: locating the shared test data and
// private temporary folders.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zentavo::test {

// Root of the shared test data (raw/, kodak/, mcm/).
std::filesystem::path testdataRoot();

// Whether missing test data is a failure (CI) rather than a skip.
bool testdataRequired();

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A tmpfs of `bytes` mounted on a fresh folder, so that a test can run out of
// space for real; unmounted on destruction. Mounting needs root: use
// ZENTAVO_SMALL_FILE_SYSTEM, which skips the test otherwise.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNotMounted() const { return whyNot_; }
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

    // Takes all but about `leaveFree` bytes of the free space with the file
    // "filler" at the top; release() gives it back.
    void fill(std::size_t leaveFree);
    void release();

  private:
    TempDir folder_;
    bool mounted_ = false;
    std::string whyNot_;
};

// Copies a shared test file into `folder` and returns the copy's path; the
// system writes beside the files it opens and ../shared is read-only.
std::filesystem::path copyInto(const std::filesystem::path& source,
                               const std::filesystem::path& folder);

std::string readWholeFile(const std::filesystem::path& path);

// What a program printed and how it ended.
struct ProgramRun {
    int exitStatus = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The texts of `words` and a closing null, as exec-style calls take them.
std::vector<char*> pointersTo(std::vector<std::string>& words);

// Runs argv[0] (a path, no shell) with `environment` (null: this process's)
// and waits for it, capturing standard output and error.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>* environment = nullptr);

// A signal sent to a running program once its standard error holds `cue`.
struct Interruption {
    std::string cue;
    int signal = 0;
};

// runProgram, interrupted as `interruption` says. A program still running a
// minute after the signal (or two minutes without the cue) is killed.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>* environment,
                      const Interruption& interruption);

// What xmllint, a strict XML parser, says against the file: empty when the
// file is well-formed XML (valid UTF-8 included), else its complaint.
std::string xmlProblems(const std::filesystem::path& file);

} // namespace zentavo::test

// Resolves `relative` under the shared test data into `var`; skips the test
// (or fails it when test data is required) when the file is absent.
#define ZENTAVO_TESTDATA_FILE(var, relative)                                                       \
    const std::filesystem::path var = ::zentavo::test::testdataRoot() / (relative);                \
    if (!std::filesystem::exists(var)) {                                                           \
        if (::zentavo::test::testdataRequired())                                                   \
            FAIL() << "required test data missing: " << var;                                       \
        GTEST_SKIP() << "test data missing (set ZENTAVO_TESTDATA): " << var;                       \
    }

// Declares `var`, a SmallFileSystem of `bytes`; skips the test, saying why,
// when it cannot be mounted (not root, or no tmpfs).
#define ZENTAVO_SMALL_FILE_SYSTEM(var, bytes)                                                      \
    ::zentavo::test::SmallFileSystem var(bytes);                                                   \
    if (!var.mounted())                                                                            \
        GTEST_SKIP() << "needs a small file system: " << var.whyNotMounted();
