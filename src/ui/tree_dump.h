#pragma once
#include <string>

#include "ui/layout.h"

namespace orvel::ui {

// The laid-out tree as JSON (UTF-8, no trailing newline); docs/tree-dump.md describes it.
std::string treeDumpJSON(const LaidOutTree& tree);

}  // namespace orvel::ui
