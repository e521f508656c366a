#pragma once

// Makes every file write of the process past a size fail, as a full disk fails a write that has
// begun: the write stops with EFBIG instead of the signal that would end the process. Lifted
// (the limit before put back, the signal's handling too) when it goes, or by lift().

#include <csignal>
#include <sys/resource.h>

namespace tavrello::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        isSet_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return isSet_; }
    void lift() {
        if (!isSet_)
            return;
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
        isSet_ = false;
    }

private:
    rlimit before_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool isSet_ = false;
};

} // namespace tavrello::test
