// Runs alerts modally, for a person or for the host's scripted
// user: a scripted answer presses its button as a click would; a run without
// a person and without an answer presses the default button and says so on
// standard error.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QMessageBox;

namespace zentavo {

// The button an answer names: its caption (case ignored) or its number,
// 1 for the first. None when it names no button.
std::optional<std::size_t> buttonForAnswer(const std::string& answer,
                                           const std::vector<QString>& captions);

// Whether the process has a widget application to show windows in; when not,
// says so and that the default button counts as pressed.
bool canShowWindows(const char* text, const char* defaultCaption);

// Returns the number of the pressed button, 1 for the first of `buttons`.
int32_t runModalAlert(QMessageBox& box, const std::vector<QAbstractButton*>& buttons);

} // namespace zentavo
