/*
 * Works out the per-user base folders from the environment, with the password database as a second
 * source for the home, and checks, joins and creates paths. The lookups only compute a path;
 * createPrivateFolders is the step that touches the disk. Neither joining nor creating checks
 * names, so isSafeFolderName has to run before them.
 */
#include "platform/system/xdg_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvel::platform {

bool isSafeFolderName(std::string_view name) {
    if (name.empty() || name == ".") return false;
    if (name.find('/') != std::string_view::npos) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    // Matches anywhere in the name, so "a..b" is refused too.
    if (name.find("..") != std::string_view::npos) return false;
    return true;
}

namespace {

std::optional<std::filesystem::path> homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // pw_dir points into buffer, so it is copied into a path before returning; a record too large
    // for buffer counts as no home.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> xdgFolder(const char* variable, const char* fallbackUnderHome) {
    // An empty value fails the '/' test as well, and an absolute one needs no home.
    if (const char* configured = std::getenv(variable); configured && configured[0] == '/') {
        return std::filesystem::path(configured);
    }
    auto home = homeFolder();
    if (!home) return std::nullopt;
    return *home / fallbackUnderHome;
}

}  // namespace

std::optional<std::filesystem::path> configurationHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::optional<std::filesystem::path> dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

bool createPrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (partial == partial.root_path()) continue;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        // EEXIST also covers a plain file, which the final stat rejects; existing folders keep
        // their mode.
        if (errno != EEXIST) return false;
    }
    struct stat status{};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string joinedPathText(const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
    std::string text = folder.native();
    for (std::string_view name : names) {
        // "/d" and "/d/" both give "/d/x" for "x"; an empty folder gains no leading '/'.
        if (!text.empty() && text.back() != '/') text.push_back('/');
        text.append(name);
    }
    return text;
}

}  // namespace orvel::platform
