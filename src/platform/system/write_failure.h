#pragma once
#include <array>
#include <string_view>

#include "platform/system/raw_value.h"

namespace orvel::platform {

// Why a write to storage did not happen, as far as a person can act on it.
enum class WriteFailure { locked, storageFull, notWritable, storageError };

// The failure an errno value of a failed file operation stands for.
WriteFailure writeFailureFromErrno(int error);

}  // namespace orvel::platform

template <>
struct orvel::platform::RawValues<orvel::platform::WriteFailure> {
    using F = orvel::platform::WriteFailure;
    static constexpr std::array cases{F::locked, F::storageFull, F::notWritable, F::storageError};
    static constexpr std::array<std::string_view, 4> names{"locked", "storageFull", "notWritable", "storageError"};
};
