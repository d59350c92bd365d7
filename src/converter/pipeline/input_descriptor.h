// The raw file held open on a descriptor of our own while LibRaw reads it.
// LibRaw opens it by the descriptor's name, so both read the very same file
// even when its path is renamed or replaced meanwhile, and our loaders can
// read its data on all workers at once.
#pragma once

namespace zentavo::converter {

class InputDescriptor {
  public:
    InputDescriptor() = default;
    InputDescriptor(const InputDescriptor&) = delete;
    InputDescriptor& operator=(const InputDescriptor&) = delete;
    ~InputDescriptor() { close(); }

    // Opens the regular file at `path`; false leaves nothing open (where
    // the system has no names for descriptors, say).
    bool open(const char* path);
    void close();

    // -1 when nothing is open.
    int descriptor() const { return descriptor_; }
    // The name that opens the same file again; empty when nothing is open.
    const char* name() const { return name_; }

  private:
    int descriptor_ = -1;
    char name_[32] = "";
};

} // namespace zentavo::converter
