/*
 * Answers dialogs from a prepared script. Loading a script replaces the queue of pending answers;
 * a dialog then asks for an answer by its kind and takes it only when the front of the queue
 * matches. Answers are thus used strictly in script order, and one mutex guards the queue. An
 * answer may itself hold several steps, which parseAnswerSteps splits into commands and their
 * arguments.
 */
#include "os/scripted_user.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>

namespace zentavo::os {

namespace {

std::mutex scriptMutex;
std::deque<std::string> pending;

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Callers hold scriptMutex. Blank lines and lines starting with # are skipped.
void addLine(const std::string& line) {
    std::string answer = trimmed(line);
    if (!answer.empty() && answer.front() != '#')
        pending.push_back(std::move(answer));
}

// The rest of `answer` after `kind` when the answer is of that kind.
std::optional<std::string> restAfterKind(const std::string& answer, std::string_view kind) {
    if (answer.compare(0, kind.size(), kind) != 0)
        return std::nullopt;
    // A bare kind is a match with empty text, which differs from no match.
    if (answer.size() == kind.size())
        return std::string();
    // The kind must end at a blank: for kind "alert", "alert OK" gives "OK", but "alerts OK" is no
    // match.
    const char next = answer[kind.size()];
    if (next != ' ' && next != '\t')
        return std::nullopt;
    return trimmed(std::string_view(answer).substr(kind.size()));
}

} // namespace

bool loadScript(const std::string& path, std::string& error) {
    // Opened before the queue is cleared, so a file that cannot be opened leaves the earlier
    // script in place.
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the script " + path;
        return false;
    }
    std::lock_guard lock(scriptMutex);
    pending.clear();
    for (std::string line; std::getline(file, line);)
        addLine(line);
    return true;
}

void setScript(const std::vector<std::string>& lines) {
    std::lock_guard lock(scriptMutex);
    pending.clear();
    for (const std::string& line : lines)
        addLine(line);
}

std::optional<std::string> takeAnswer(std::string_view kind) {
    std::lock_guard lock(scriptMutex);
    if (pending.empty())
        return std::nullopt;
    auto rest = restAfterKind(pending.front(), kind);
    if (rest) {
        pending.pop_front();
        return rest;
    }
    // The answer stays queued for a dialog of its own kind.
    std::fprintf(stderr, "scripted user: %.*s appeared, but the next answer is \"%s\"\n",
                 int(kind.size()), kind.data(), pending.front().c_str());
    return std::nullopt;
}

std::vector<std::string> pendingAnswers() {
    std::lock_guard lock(scriptMutex);
    return {pending.begin(), pending.end()};
}

void reportDefaultAnswer(std::string_view what, std::string_view button) {
    std::fprintf(stderr, "scripted user: no answer for %.*s: pressing default button %.*s\n",
                 int(what.size()), what.data(), int(button.size()), button.data());
    std::fflush(stderr);
}

// For example, type "a b" c; press OK gives the step type with arguments a b and c, then press
// with OK.
std::vector<AnswerStep> parseAnswerSteps(std::string_view answer) {
    std::vector<AnswerStep> steps;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    auto endWord = [&] {
        if (inWord)
            words.push_back(word);
        word.clear();
        inWord = false;
    };
    auto endStep = [&] {
        endWord();
        if (!words.empty())
            steps.push_back({words.front(), {words.begin() + 1, words.end()}});
        words.clear();
    };
    for (const char c : answer) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            // Setting inWord here makes a pair of quotes with nothing between them count as an
            // empty word.
            quoted = inWord = true;
        } else if (c == ';') {
            endStep();
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    // Ends the last step, which no semicolon need follow.
    endStep();
    return steps;
}

} // namespace zentavo::os
