#pragma once
#include <filesystem>

namespace orvel::testing {

// A fresh directory under $TMPDIR (or /tmp), mode 0700, removed with everything in it on
// destruction. Aborts the test program when it cannot be made.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace orvel::testing
