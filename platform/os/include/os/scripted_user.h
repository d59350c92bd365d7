// The scripted user: answers to alerts and dialogs, read from a plain text
// file (zentavo-host --script FILE), one answer per line, taken in order as
// the alerts and dialogs appear. Empty lines and lines starting with "#" are
// skipped. An answer starts with its kind:
//
//   alert Yes                              the alert's button with that caption
//   dialog Dialog_Zentavo set 1010 2; click 1
//   camera-raw ok | camera-raw cancel | camera-raw multi 1 0 1
//
// The code showing an alert or dialog asks for the next answer of its kind.
// When there is none (the script is used up, or its next line is for another
// kind, which then stays for whoever asks for it), a non-interactive run
// presses the default button and says so on standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo::os {

// Replaces the pending answers with the lines of `path`; false with the
// reason in `error` when the file cannot be read.
bool loadScript(const std::string& path, std::string& error);
void setScript(const std::vector<std::string>& lines);

// Kinds: "alert", "dialog NAME" (NAME the window controller's class),
// "camera-raw". Returns the answer's text after the kind, trimmed, and
// consumes it when the next pending answer is of that kind.
std::optional<std::string> takeAnswer(std::string_view kind);

// Answers not taken yet, in order.
std::vector<std::string> pendingAnswers();

// Says on standard error that `what` (for example: alert "Zentavo") got no
// scripted answer and its default button `button` is pressed.
void reportDefaultAnswer(std::string_view what, std::string_view button);

// One step of an answer: its words, split at blanks; "double quotes" keep
// blanks inside a word. Steps are separated by ";".
struct AnswerStep {
    std::string verb;
    std::vector<std::string> arguments;
};
std::vector<AnswerStep> parseAnswerSteps(std::string_view answer);

} // namespace zentavo::os
