/*
 * Opens a path for reading and keeps the descriptor when it proves to be a regular file. The
 * constructor opens first and then asks fstat about that descriptor, so the file checked is the
 * file later read, even if the path is replaced in between. A refusal leaves a reason in failure
 * and nothing open; otherwise the object owns the descriptor until Release or destruction.
 */
#include <nimbrel/platform/regular_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nimbrel {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a plain file";
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO without a writer would wait for ever. Reads of a regular file
    // ignore it.
    const int opened = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0) {
        failure = std::strerror(errno);
        return;
    }
    struct stat status {};
    if (fstat(opened, &status) != 0) {
        failure = std::strerror(errno);
        close(opened);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = S_ISDIR(status.st_mode)
                      ? std::string(std::strerror(EISDIR))
                      : std::string("not a regular file (") + KindOf(status.st_mode) + ")";
        close(opened);
        return;
    }
    descriptor = opened;
}

RegularFile::~RegularFile() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

int RegularFile::Release() {
    const int released = descriptor;
    // With -1 stored, the destructor leaves the released descriptor to its new owner.
    descriptor = -1;
    return released;
}

}  // namespace nimbrel
