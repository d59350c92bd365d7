// What a conversion tells the user when it could not deliver the raw picture:
// which file and why. The conversion may run on a worker, so it only notes
// the notice; the main thread shows it once the conversion is over.
#pragma once

#include <string>

namespace zentavo {

enum class ConversionProblem { Unreadable, DiskFull, FolderReadOnly, PathTooLong };

// `rawPath` could not be converted because of `problem` (about `folder`);
// `previewOnly` when it opens as its embedded preview instead.
void noteConversionProblem(const std::string& rawPath, ConversionProblem problem,
                           const std::string& folder, bool previewOnly);

// A conversion that produced nothing notes why; the caller reports it when
// the user would otherwise see a failure without a reason (Camera Raw cannot
// read the file either), and lets it go when Camera Raw opens the raw file.
void noteConversionFailure(const std::string& rawPath, ConversionProblem problem,
                           const std::string& folder);
void reportConversionFailure();

// The notices noted since the last call, one paragraph per file; clears them.
std::string takeConversionNotices();

// Shows `text` in an information message titled with the product name;
// while an action plays no one is there to answer, so it is logged instead.
void tellUser(const std::string& text);

} // namespace zentavo
