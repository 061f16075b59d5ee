#include "platform/log/journal.h"

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>

namespace orvel::platform {
namespace {

constexpr const char* journalSocket = "/run/systemd/journal/socket";

using JournalSend = int (*)(const struct iovec* fields, int count);

JournalSend journalSend() {
    static const JournalSend send = []() -> JournalSend {
        // Never closed: records may be sent until the process ends.
        void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        return reinterpret_cast<JournalSend>(dlsym(library, "sd_journal_sendv"));
    }();
    return send;
}

}  // namespace

bool sendJournalRecord(std::span<const std::string> fields) {
    // libsystemd reports success for a record it drops because no journal listens.
    if (::access(journalSocket, F_OK) != 0) return false;
    const JournalSend send = journalSend();
    if (!send || fields.empty()) return false;
    std::vector<struct iovec> vectors;
    vectors.reserve(fields.size());
    for (const std::string& field : fields) vectors.push_back({const_cast<char*>(field.data()), field.size()});
    return send(vectors.data(), static_cast<int>(vectors.size())) >= 0;
}

}  // namespace orvel::platform
