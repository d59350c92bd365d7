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
