#pragma once
#include <span>
#include <string>

// The systemd journal's native protocol, through libsystemd when it is installed. The library
// (and the compression and crypto libraries it brings) is loaded the first time a record goes to
// the journal, so a process whose stderr goes elsewhere never maps it.
namespace orvel::platform {

// Sends one record of "FIELD=value" entries; false when no journal listens, libsystemd is not
// installed, or the journal refuses the record.
bool sendJournalRecord(std::span<const std::string> fields);

}  // namespace orvel::platform
