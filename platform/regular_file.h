#pragma once

#include <string>

namespace nimbrel {

// A regular file open for reading, or why it is not. Opening never blocks and never reads: a
// FIFO (whose open waits for a writer), a device (/dev/zero never ends, /dev/tty waits for the
// keyboard), a socket and a directory are refused.
class RegularFile {
  public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return descriptor >= 0; }
    // The open descriptor, or -1; Release hands it over to the caller, who closes it.
    int Descriptor() const { return descriptor; }
    int Release();
    // Why it could not be opened: the system's reason, or "not a regular file (a FIFO)" and the
    // like.
    const std::string& Failure() const { return failure; }

  private:
    int descriptor = -1;
    std::string failure;
};

}  // namespace nimbrel
