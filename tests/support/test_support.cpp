/*
 * Gives tests throwaway folders, a file system that can be filled up, and child programs whose
 * output is captured. The three-argument runProgram is the core: it sends the child's output to
 * files in a TempDir, lets waitFor reap the child and then reads the files back. waitFor reads the
 * same standard error file while the child runs, to find the cue for its signal. xmlProblems is a
 * thin user of runProgram.
 */
#include "support/test_support.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zentavo::test {

std::filesystem::path testdataRoot() {
    return ZENTAVO_TESTDATA_DIR;
}

bool testdataRequired() {
    return ZENTAVO_REQUIRE_TESTDATA_FLAG != 0;
}

TempDir::TempDir() {
    // The process id separates test programs running at once and the counter separates folders
    // within one program, as in zentavo-test-4711-0.
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ =
            base / ("zentavo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        // create_directory returns false for a folder that already exists, such as one left by an
        // earlier process with the same id; the loop then tries the next number. Other failures
        // throw.
        if (std::filesystem::create_directory(path_))
            return;
    }
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing. Permissions are added to a
    // folder before the iterator steps into it, so a locked folder can still be entered.
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// folder_ is constructed before this body runs, so the mount point exists. Failure is recorded in
// whyNot_ instead of thrown, which lets the caller skip the test.
SmallFileSystem::SmallFileSystem(std::size_t bytes) {
    if (geteuid() != 0) {
        whyNot_ = "mounting a tmpfs needs root";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ =
        ::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_)
        whyNot_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
    // This body runs before folder_ is destroyed, so the mount is off the folder by the time
    // TempDir removes it.
    if (mounted_ && ::umount(path().c_str()) != 0)
        ::umount2(path().c_str(), MNT_DETACH); // still busy: let it go once free
}

void SmallFileSystem::fill(std::size_t leaveFree) {
    struct statvfs space {};
    ASSERT_EQ(::statvfs(path().c_str(), &space), 0);
    const std::size_t available = std::size_t(space.f_bavail) * space.f_frsize;
    // Keeps the subtraction below from wrapping around. A failed ASSERT only returns from fill(),
    // so the calling test goes on unless it checks for the failure.
    ASSERT_GT(available, leaveFree);
    std::ofstream filler(path() / "filler", std::ios::binary);
    const std::string block(4096, '\0');
    // With 1048576 bytes available and 10000 to leave, this writes 253 blocks of 4096 and a last
    // piece of 2288.
    for (std::size_t left = available - leaveFree; left > 0;) {
        const std::size_t count = std::min(left, block.size());
        filler.write(block.data(), std::streamsize(count));
        left -= count;
    }
    // Closing first flushes the buffer, so a write that fails only then still shows in good().
    filler.close();
    ASSERT_TRUE(filler.good()) << "cannot fill " << path();
}

void SmallFileSystem::release() {
    std::filesystem::remove(path() / "filler");
}

std::filesystem::path copyInto(const std::filesystem::path& source,
                               const std::filesystem::path& folder) {
    const auto target = folder / source.filename();
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    // The copy can inherit the read-only mode of its source, which would stop a test from changing
    // it.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The pointers refer into `words`, so that vector must outlive the result and stay unchanged while
// it is used.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& word : words)
        result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>* environment) {
    return runProgram(arguments, environment, Interruption{});
}

namespace {

// Waits for the child, sending the interruption's signal once its standard
// error (written to `errPath`) holds the cue.
int waitFor(pid_t child, const std::string& errPath, const Interruption& interruption) {
    using Clock = std::chrono::steady_clock;
    const bool interrupting = interruption.signal != 0;
    bool signalled = false;
    auto deadline = Clock::now() + std::chrono::minutes(2);
    int status = 0;
    for (;;) {
        // Without an interruption this blocks until the child ends. With one it returns 0 at once
        // while the child runs, so the loop can look for the cue.
        const pid_t ended = waitpid(child, &status, interrupting ? WNOHANG : 0);
        if (ended == child)
            return status;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (!interrupting)
            continue;
        // The whole file is read again on each pass, so a cue written in several pieces is still
        // found. An empty cue matches on the first pass.
        if (!signalled && readWholeFile(errPath).find(interruption.cue) != std::string::npos) {
            kill(child, interruption.signal);
            signalled = true;
            deadline = Clock::now() + std::chrono::minutes(1);
        }
        // The loop goes on after the kill so that waitpid reaps the child. Its status then reports
        // a signal, and runProgram leaves exitStatus at -1.
        if (Clock::now() > deadline)
            kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>* environment,
                      const Interruption& interruption) {
    TempDir capture;
    const std::string outPath = (capture / "stdout").string(),
                      errPath = (capture / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // argv needs writable strings, so the words are copied; both copies must live until
    // posix_spawn returns.
    std::vector<std::string> words = arguments;
    std::vector<std::string> variables = environment ? *environment : std::vector<std::string>{};
    std::vector<char*> argv = pointersTo(words), envp = pointersTo(variables);
    ProgramRun run;
    pid_t child = 0;
    // posix_spawn returns an error number instead of setting errno. A null `environment` passes on
    // this process's variables, an empty vector passes none.
    const int failure = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(),
                                    environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        run.err = "cannot start " + arguments[0];
        return run;
    }
    const int status = waitFor(child, errPath, interruption);
    if (status >= 0 && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    run.out = readWholeFile(outPath);
    run.err = readWholeFile(errPath);
    return run;
}

std::string xmlProblems(const std::filesystem::path& file) {
    const char* xmllint = "/usr/bin/xmllint";
    if (!std::filesystem::exists(xmllint))
        return "xmllint missing (Debian package libxml2-utils)";
    const ProgramRun run = runProgram({xmllint, "--noout", file.string()});
    // Anything on standard error counts as a problem, even with exit status 0, so warnings are
    // reported too.
    if (run.exitStatus == 0 && run.err.empty())
        return "";
    return run.err.empty() ? "xmllint failed" : run.err;
}

} // namespace zentavo::test
