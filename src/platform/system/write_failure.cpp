/*
 * Sorts errno values into a few failure kinds; a value not listed, even 0, becomes storageError.
 */
#include "platform/system/write_failure.h"

#include <cerrno>

namespace orvel::platform {

WriteFailure writeFailureFromErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return WriteFailure::storageFull;
    case EACCES:
    case EPERM:
    case EROFS: return WriteFailure::notWritable;
    // EWOULDBLOCK shares this number on Linux.
    case EAGAIN: return WriteFailure::locked;
    default: return WriteFailure::storageError;
    }
}

}  // namespace orvel::platform
