// A Markdown text laid out as an A4 book with page numbers and written as a
// PDF file.
#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <map>
#include <string>

namespace zentavo::manual {

// `pictures` are the images the text names (![caption](NAME)); an image the
// text names that is missing fails. The file is written under a temporary
// name beside `path` and renamed when complete. False with the reason in `error`.
bool writePdfBook(const QString& markdown, const std::map<QString, QImage>& pictures,
                  const QString& title, const std::filesystem::path& path, std::string& error);

} // namespace zentavo::manual
