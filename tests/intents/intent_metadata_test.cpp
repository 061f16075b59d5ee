/*
 * Checks what the intent catalog publishes: the metadata JSON of every intent type against a
 * hand-written table, and the lookup and creation of each type. Both tests start from
 * allIntentTypes(), so a new or changed intent must be carried over into expectedMetadata, at the
 * same position as in that list. No intent is performed here, so nothing needs storage or a
 * session bus.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "intents/intent_catalog.h"

namespace orvel {
namespace {

// The metadata of every intent, written out from the intents' tables. null: not set.
constexpr std::string_view expectedMetadata = R"([
  {"name": "OrvelPlaybackIntent", "title": "Control Spotify Playback", "description": null,
   "parameterSummary": null, "authenticationPolicy": "alwaysAllowed", "openAppWhenRun": null,
   "isDiscoverable": null, "supportedModes": null, "allowedExecutionTargets": null,
   "parameters": [
     {"name": "action", "type": "OrvelPlaybackAction", "typeDisplayName": "Playback Action",
      "title": "Action", "description": null, "default": null, "controlStyle": null,
      "inclusiveRange": null, "requestValueDialog": null, "disambiguationDialog": null,
      "inputConnectionBehavior": "default",
      "supportedValues": [
        {"value": "previous", "displayName": "Previous Track"},
        {"value": "togglePlayback", "displayName": "Play or Pause"},
        {"value": "next", "displayName": "Next Track"},
        {"value": "mute", "displayName": "Mute"},
        {"value": "volumeDown", "displayName": "Volume Down"},
        {"value": "volumeUp", "displayName": "Volume Up"},
        {"value": "toggleSaved", "displayName": "Add to or Remove from Library"},
        {"value": "nextDevice", "displayName": "Switch to the Next Device"}]}]},
  {"name": "OrvelSkipToQueueItemIntent", "title": "Skip to Up Next Track", "description": null,
   "parameterSummary": null, "authenticationPolicy": "alwaysAllowed", "openAppWhenRun": null,
   "isDiscoverable": false, "supportedModes": null, "allowedExecutionTargets": null,
   "parameters": [
     {"name": "index", "type": "Int", "title": "Position", "description": null, "default": null,
      "controlStyle": "stepper", "inclusiveRange": null, "requestValueDialog": null,
      "disambiguationDialog": null, "inputConnectionBehavior": "default", "supportedValues": null}]},
  {"name": "OrvelOpenAppIntent", "title": "Open Orvel", "description": null, "parameterSummary": null,
   "authenticationPolicy": null, "openAppWhenRun": true, "isDiscoverable": null, "supportedModes": null,
   "allowedExecutionTargets": null, "parameters": []},
  {"name": "OrvelOpenPlayerIntent", "title": "Open Spotify", "description": null, "parameterSummary": null,
   "authenticationPolicy": null, "openAppWhenRun": false, "isDiscoverable": null, "supportedModes": null,
   "allowedExecutionTargets": null, "parameters": []},
  {"name": "OrvelNoOpIntent", "title": "Do Nothing", "description": null, "parameterSummary": null,
   "authenticationPolicy": "alwaysAllowed", "openAppWhenRun": false, "isDiscoverable": null,
   "supportedModes": null, "allowedExecutionTargets": null, "parameters": []}
])";

TEST(IntentMetadata, MatchesTheTablesForEveryIntent) {
    // Both sides are parsed before they are compared, so whitespace and the order of keys in an
    // object do not count. The order of intents, parameters and supported values does, and a key
    // that is left out is not equal to one that is null.
    auto actual = nlohmann::json::parse(platform::intentMetadataJSON(allIntentTypes()));
    auto expected = nlohmann::json::parse(expectedMetadata);
    // The loop is bounded by the expected list alone. Ending the test on a size mismatch keeps an
    // extra intent from going unnoticed and a lacking one from being indexed.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        // The diff is a JSON Patch that leads from the expected entry to the actual one, so the
        // values it prints are those the code produces now.
        EXPECT_EQ(actual[index], expected[index]) << "differences:\n"
                                                  << nlohmann::json::diff(expected[index], actual[index]).dump(2);
    }
}

TEST(IntentCatalog, FindsEachTypeByNameAndCreatesItWithTheArgumentFreeInitializer) {
    for (const auto* type : allIntentTypes()) {
        // Compares addresses: the lookup must return the very type object of the list, not an
        // equal copy.
        EXPECT_EQ(findIntentType(type->name), type);
        // Both must be set before initialize is called below. perform is only checked for being
        // there.
        ASSERT_TRUE(type->initialize);
        ASSERT_TRUE(type->perform);
        EXPECT_EQ(type->initialize().type, type);
    }
    // Differs from a real name only in its first letter, so the lookup must respect case. An
    // unknown name gives null rather than some default type.
    EXPECT_EQ(findIntentType("orvelNoOpIntent"), nullptr);
    EXPECT_EQ(findIntentType(""), nullptr);
}

}  // namespace
}  // namespace orvel
