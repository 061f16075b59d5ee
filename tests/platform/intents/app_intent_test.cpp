/*
 * Checks how an intent is built from name and value texts, how it is performed, and how intent
 * types are described as JSON. Most tests share one fixture type whose initialize and perform
 * members lead back to functions here. The perform function records its run in atomics, which the
 * test reads as soon as performIntentAsTask returns. The launch test builds its own types around a
 * perform function that does nothing, so that only openAppWhenRun differs between its cases.
 */
#include "platform/intents/app_intent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/dispatch/main_thread.h"
#include "platform/system/build_identifiers.h"
#include "support/desktop_entry_stand_in.h"

namespace orvel::platform {
namespace {

// A small type with one parameter of each kind; its argument-free initializer sets both.
Intent initializeFixture();
IntentResult performFixture(const Intent&);

// Built on the first call and kept until the process ends, because an intent refers to its type by
// address. initializeFixture calls back into this function, so the lambda may store it but must
// not call it: that would re-enter the initialization of the same static, which is undefined.
const IntentType& fixtureType() {
    static const IntentType type = [] {
        IntentParameterDeclaration count;
        count.name = "count";
        count.kind = IntentParameterKind::integer;
        count.title = "Count";
        count.controlStyle = IntControlStyle::stepper;
        // A lower bound of 0 with no upper bound. The range is described in the metadata but does
        // not limit makeIntent: a test below passes "-3" for count and expects it to be accepted.
        count.inclusiveRange = IntentInclusiveRange{0, std::nullopt};
        IntentParameterDeclaration mode;
        mode.name = "mode";
        mode.kind = IntentParameterKind::enumeration;
        mode.title = "Mode";
        mode.description = "How to run";
        mode.defaultValue = IntentValue(std::string("slow"));
        mode.enumeration = AppEnumType{"FixtureMode", "Fixture Mode", {{"slow", "Slowly"}, {"fast", "Quickly"}}};
        mode.supportedValues = {"slow", "fast"};
        IntentType made;
        made.name = "FixtureIntent";
        made.title = "Run \"Fixture\"";
        // Set to false on purpose: the metadata must show false here, while settings left alone
        // show null.
        made.openAppWhenRun = false;
        made.parameters = {count, mode};
        made.initialize = initializeFixture;
        made.perform = performFixture;
        return made;
    }();
    return type;
}

// Both parameters get a value, so an intent made without any texts is already complete: count 7,
// mode "slow".
Intent initializeFixture() { return {&fixtureType(), {{"count", std::int64_t{7}}, {"mode", std::string("slow")}}}; }

std::atomic<int> performCount = 0;
// Starts as true, so the test's expectation of false is met only if a perform has run off the main
// thread.
std::atomic<bool> performedOnMainThread = true;
std::atomic<bool> mainThreadWorkRan = false;
IntentResult performFixture(const Intent&) {
    ++performCount;
    performedOnMainThread = isMainThread();
    // Blocks until the main thread has run the lambda. A caller that holds the main thread without
    // serving such work while it waits would deadlock here.
    runOnMainThreadAndWait([] { mainThreadWorkRan = isMainThread(); });
    return {};
}

using Values = std::vector<std::pair<std::string, std::string>>;

TEST(MakeIntent, StartsFromTheArgumentFreeInitializerAndSetsEachGivenValue) {
    auto plain = makeIntent(fixtureType(), Values{});
    ASSERT_TRUE(plain.intent);
    EXPECT_EQ(*plain.intent, initializeFixture());

    auto given = makeIntent(fixtureType(), Values{{"mode", "fast"}, {"count", "-3"}});
    ASSERT_TRUE(given.intent) << given.failure;
    EXPECT_EQ(parameterValue(*given.intent, "count"), IntentValue(std::int64_t{-3}));
    EXPECT_EQ(parameterValue(*given.intent, "mode"), IntentValue(std::string("fast")));
    // A given value replaces the initializer's entry; were it appended, there would be four
    // entries instead of two.
    EXPECT_EQ(given.intent->parameters.size(), 2u);
}

TEST(MakeIntent, RejectsUnknownParametersAndValuesThatDoNotFit) {
    struct Case {
        std::string name;
        std::string text;
    };
    // The two long numbers lie one step outside the signed 64-bit range, so overflow has to fail
    // rather than wrap or clamp. "Quickly" is only the display name of "fast": the value itself is
    // required, in its exact case.
    const Case cases[] = {
        {"counts", "1"},  {"", "1"},          {"count", ""},     {"count", "+3"},    {"count", " 3"},
        {"count", "3 "},  {"count", "3.0"},   {"count", "0x10"}, {"count", "1e3"},   {"count", "9223372036854775808"},
        {"count", "-9223372036854775809"}, {"count", "-"},   {"mode", "Fast"},   {"mode", ""},
        {"mode", "Quickly"},
    };
    for (const auto& testCase : cases) {
        auto creation = makeIntent(fixtureType(), Values{{testCase.name, testCase.text}});
        EXPECT_FALSE(creation.intent) << testCase.name << "=" << testCase.text;
        EXPECT_FALSE(creation.failure.empty());
        EXPECT_EQ(creation.failure.find('\n'), std::string::npos);
    }
}

TEST(MakeIntent, AcceptsTheWholeSixtyFourBitRange) {
    // Both ends of the range are included. "007" reads as decimal 7, so leading zeros are neither
    // refused nor taken as octal.
    for (auto [text, number] : {std::pair<std::string, std::int64_t>{"9223372036854775807", INT64_MAX},
                                {"-9223372036854775808", INT64_MIN},
                                {"0", 0},
                                {"007", 7}}) {
        auto creation = makeIntent(fixtureType(), Values{{"count", text}});
        ASSERT_TRUE(creation.intent) << text;
        EXPECT_EQ(parameterValue(*creation.intent, "count"), IntentValue(number)) << text;
    }
}

TEST(PerformIntentAsTask, PerformsOffTheMainThreadWhileTheMainThreadRunsItsWork) {
    performCount = 0;
    mainThreadWorkRan = false;
    // The checks follow without any wait, so this call may return only after the perform has
    // finished.
    performIntentAsTask(initializeFixture());
    EXPECT_EQ(performCount, 1);
    EXPECT_FALSE(performedOnMainThread);
    EXPECT_TRUE(mainThreadWorkRan);
}

IntentResult performNothing(const Intent&) { return {}; }

TEST(PerformIntent, OpenAppWhenRunLaunchesTheContainingApplicationsEntry) {
    // Has to exist before the first intent is performed. The case that launches comes last in the
    // table, so its launch cannot be what the two cases before it see.
    testing::DesktopEntryStandIn application(containingApplicationEntry());
    EXPECT_EQ(containingApplicationEntry(), std::string(hostBundleIdentifier) + ".desktop");
    struct Case {
        const char* name;
        std::optional<bool> openAppWhenRun;
        bool launches;
    } cases[] = {{"not set: the platform default, no launch", std::nullopt, false},
                 {"false", false, false},
                 {"true", true, true}};
    for (const Case& test : cases) {
        IntentType type;
        type.name = "OpeningIntent";
        type.openAppWhenRun = test.openAppWhenRun;
        type.perform = performNothing;
        performIntent(Intent{&type, {}});
        if (test.launches) {
            EXPECT_TRUE(application.waitForLaunch()) << test.name;
        } else {
            // An absent launch gives nothing to wait for, so a wrong one gets 100 ms to show
            // itself before the check.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(application.wasLaunched()) << test.name;
        }
    }
}

TEST(IntentMetadataJSON, KeepsNotSetApartFromValues) {
    const IntentType* types[] = {&fixtureType()};
    auto json = nlohmann::json::parse(intentMetadataJSON(types));
    ASSERT_EQ(json.size(), 1u);
    const auto& type = json[0];
    EXPECT_EQ(type["name"], "FixtureIntent");
    EXPECT_EQ(type["title"], "Run \"Fixture\"");
    EXPECT_EQ(type["openAppWhenRun"], false);
    EXPECT_TRUE(type["isDiscoverable"].is_null());
    EXPECT_TRUE(type["authenticationPolicy"].is_null());
    EXPECT_TRUE(type["description"].is_null());
    EXPECT_TRUE(type["supportedModes"].is_null());

    const auto& count = type["parameters"][0];
    EXPECT_EQ(count["name"], "count");
    EXPECT_EQ(count["controlStyle"], "stepper");
    EXPECT_EQ(count["inclusiveRange"]["lowerBound"], 0);
    EXPECT_TRUE(count["inclusiveRange"]["upperBound"].is_null());
    EXPECT_TRUE(count["default"].is_null());
    EXPECT_TRUE(count["description"].is_null());
    // The fixture leaves this unset too, yet it is written as a value and not as null.
    EXPECT_EQ(count["inputConnectionBehavior"], "default");

    const auto& mode = type["parameters"][1];
    // For an enumeration both names come from its AppEnumType, not from the parameter's own name
    // and title.
    EXPECT_EQ(mode["type"], "FixtureMode");
    EXPECT_EQ(mode["typeDisplayName"], "Fixture Mode");
    EXPECT_EQ(mode["default"], "slow");
    EXPECT_EQ(mode["description"], "How to run");
    EXPECT_TRUE(mode["controlStyle"].is_null());
    EXPECT_EQ(mode["supportedValues"],
              nlohmann::json::parse(R"([{"value":"slow","displayName":"Slowly"},{"value":"fast","displayName":"Quickly"}])"));
}

TEST(IntentMetadataJSON, StaysValidJsonForTextThatIsNotUTF8) {
    IntentType type;
    // The hex escape ends at "I", which is no hex digit, so a single byte 0xFF stands between the
    // words. UTF-8 never contains that byte, and the output must carry U+FFFD (EF BF BD) in its
    // place.
    type.name = "Odd\xFFIntent";
    type.title = "Tab\there";
    const IntentType* types[] = {&type};
    // Comparing the whole text also fixes the order of the keys and the absence of spaces, which a
    // parsed comparison would let pass.
    EXPECT_EQ(intentMetadataJSON(types),
              "[{\"name\":\"Odd\xEF\xBF\xBDIntent\",\"title\":\"Tab\\there\",\"description\":null,\"parameterSummary\":null,"
              "\"authenticationPolicy\":null,\"openAppWhenRun\":null,\"isDiscoverable\":null,\"supportedModes\":null,"
              "\"allowedExecutionTargets\":null,\"parameters\":[]}]");
}

}  // namespace
}  // namespace orvel::platform
