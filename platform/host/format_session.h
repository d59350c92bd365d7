// The host's side of the format plug-in: File > Open and About, with the
// host's sequence of selectors.
//
//   one file:      17, then 1, 2, (3 while rows are missing), 4
//   several files: 17 for each, 23 with all that passed, then 1..4 for each
//                  file the plug-in marked for opening
//   at quit:       25, for every plug-in that was called
//
// A sequence stops at the first call with a non-zero result.
#pragma once

#include "documents.h"
#include "plugin_loader.h"

#include <string>
#include <vector>

namespace zentavo::host {

class FormatSession {
  public:
    // `passThrough` goes into the pass-through word of every format record.
    FormatSession(const LoadedPlugin& plugin, DocumentWriter& documents, bool trace,
                  int32_t passThrough = 0)
        : plugin_(plugin), documents_(documents), trace_(trace), passThrough_(passThrough) {}
    ~FormatSession();
    FormatSession(const FormatSession&) = delete;
    FormatSession& operator=(const FormatSession&) = delete;

    // Returns how many documents were opened.
    int open(const std::vector<std::string>& files);
    void about();
    // Selector 25; also run by the destructor when not called before.
    void endSession();

  private:
    struct OpenFile;

    int16_t call(int16_t selector, void* record);
    void prepareRecord(FormatRecord& record);
    bool readDocument(FormatRecord& record, const std::string& shownName);
    int openSeveral(std::vector<OpenFile>& files);

    const LoadedPlugin& plugin_;
    DocumentWriter& documents_;
    bool trace_;
    int32_t passThrough_;
    bool called_ = false;
    bool ended_ = false;
    DescriptorParameters descriptor_{};
    intptr_t data_ = 0; // the plug-in's data slot, kept from call to call
};

} // namespace zentavo::host
