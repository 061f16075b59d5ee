/*
 * Makes a uniquely named directory on construction and deletes it with its contents on
 * destruction, where errors are ignored.
 */
#include "support/temporary_directory.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace orvel::testing {

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is unset or relative is passed over for /tmp, so path_ stays valid after a
    // change of working directory.
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/orvel-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    // mkdtemp has replaced the X's in place, so pattern now holds the real name.
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto entry = std::filesystem::recursive_directory_iterator(path_, ignored);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
        // Symlinks are skipped because permissions() would follow them and alter a folder outside
        // this tree.
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
            std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvel::testing
