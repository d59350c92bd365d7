// The host's languages: which Edit-menu title each one shows.
#pragma once

#include <string>

namespace zentavo::host {

// Index into the Edit-menu titles (zentavo::editMenuTitle), -1 when unknown.
int editMenuIndexOfLanguage(const std::string& code);
std::string knownLanguages();

} // namespace zentavo::host
