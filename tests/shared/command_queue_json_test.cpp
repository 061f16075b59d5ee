/*
 * Pins down the JSON text of the pending command list, in both directions. Requests go through
 * encodePendingCommands to bytes and through decodePendingCommands back to a list, and either
 * returns no value when it refuses its input. The tests fix key order, spelling and the treatment
 * of optional or unknown keys, and show that one bad element rejects the whole list.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/command_queue.h"
#include "support/json_record_keys.h"

namespace orvel {
namespace {

using platform::Bytes;
using platform::Date;

// The ids are in upper case because that is the form decoding produces, so a decoded list can be
// compared directly with one built from them.
constexpr const char* firstId = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* secondId = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

std::optional<std::vector<OrvelWidgetCommandRequest>> decode(const std::string& text) {
    return decodePendingCommands(platform::bytesFromText(text));
}

// The failure marker is not JSON, so it matches no expected text, and decoding it gives no list.
std::string encodeToText(const std::vector<OrvelWidgetCommandRequest>& list) {
    std::optional<Bytes> bytes = encodePendingCommands(list);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<failed>");
}

TEST(PendingCommandsJsonTest, EncodesInDeclarationOrderWithTheArgumentOnlyWhenPresent) {
    // The second request has argument 0, which must still be written: only an absent argument
    // leaves its key out. The dates show that a fraction is kept and a whole number has no decimal
    // point.
    std::vector<OrvelWidgetCommandRequest> list = {
        {firstId, OrvelWidgetPlaybackCommand::togglePlayback, Date::fromSecondsSinceReferenceDate(787000000.5), std::nullopt},
        {secondId, OrvelWidgetPlaybackCommand::skipToQueueItem, Date::fromSecondsSinceReferenceDate(787000001), 0},
    };
    EXPECT_EQ(encodeToText(list),
              std::string(R"([{"id":")") + firstId + R"(","command":"togglePlayback","createdAt":787000000.5},)" +
                  R"({"id":")" + secondId + R"(","command":"skipToQueueItem","createdAt":787000001,"argument":0}])");
    EXPECT_EQ(encodeToText({}), "[]");
    EXPECT_EQ(decode(encodeToText(list)), list);
}

TEST(PendingCommandsJsonTest, EveryCommandRoundTripsByItsRawValue) {
    std::vector<OrvelWidgetCommandRequest> list;
    // Walking allCases brings a command added to the table later into this test without an edit.
    for (OrvelWidgetPlaybackCommand command : platform::allCases<OrvelWidgetPlaybackCommand>()) {
        list.push_back({firstId, command, Date::fromSecondsSinceReferenceDate(1), std::nullopt});
    }
    std::string text = encodeToText(list);
    // The round trip alone would still pass if a name changed for reading and writing together, so
    // one spelling is fixed here.
    EXPECT_NE(text.find(R"("command":"volumeDown")"), std::string::npos);
    EXPECT_EQ(decode(text), list);
}

TEST(PendingCommandsJsonTest, ALowerCaseIdIsReadAndWrittenInUpperCase) {
    std::optional<std::vector<OrvelWidgetCommandRequest>> list =
        decode(R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","command":"next","createdAt":5}])");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].id, firstId);
    EXPECT_NE(encodeToText(*list).find(firstId), std::string::npos);
}

TEST(PendingCommandsJsonTest, ANullArgumentIsAbsentAndUnknownKeysAreIgnored) {
    // The unknown key holds an object, so the reader has to skip a nested value and not just a
    // scalar. The negative date is a moment before the reference date.
    std::optional<std::vector<OrvelWidgetCommandRequest>> list = decode(
        std::string(R"([{"id":")") + firstId + R"(","command":"mute","createdAt":-3.5,"argument":null,"source":{"x":1}}])");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0], (OrvelWidgetCommandRequest{firstId, OrvelWidgetPlaybackCommand::mute,
                                                     Date::fromSecondsSinceReferenceDate(-3.5), std::nullopt}));
}

TEST(PendingCommandsJsonTest, AnyBadElementFailsTheWholeList) {
    std::string good = std::string(R"({"id":")") + firstId + R"(","command":"next","createdAt":1})";
    // The bad element sits between two good ones, so neither a valid start nor a valid end can
    // rescue the list.
    auto listWith = [&](const std::string& element) { return "[" + good + "," + element + "," + good + "]"; };
    // The ids fail for being no UUID, for a last group of 11 digits, and for missing hyphens.
    // Command names are case-sensitive, id, command and createdAt are required, and an argument
    // must be a whole number and not a string. The later texts are not lists at all or, with a
    // trailing comma, not valid JSON.
    const std::string cases[] = {
        listWith(R"({"id":"not-a-uuid","command":"next","createdAt":1})"),
        listWith(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950","command":"next","createdAt":1})"),
        listWith(R"({"id":"0F8FAD5BD9CB469FA16570867728950E","command":"next","createdAt":1})"),
        listWith(std::string(R"({"id":")") + secondId + R"(","command":"Next","createdAt":1})"),
        listWith(std::string(R"({"id":")") + secondId + R"(","command":"shuffle","createdAt":1})"),
        listWith(std::string(R"({"id":")") + secondId + R"(","createdAt":1})"),
        listWith(std::string(R"({"id":")") + secondId + R"(","command":"next"})"),
        listWith(std::string(R"({"id":")") + secondId + R"(","command":"next","createdAt":"1"})"),
        listWith(std::string(R"({"id":")") + secondId + R"(","command":"next","createdAt":1,"argument":1.5})"),
        listWith(std::string(R"({"id":")") + secondId + R"(","command":"next","createdAt":1,"argument":"2"})"),
        listWith(R"({"id":null,"command":"next","createdAt":1})"),
        listWith("null"),
        listWith("[]"),
        "{}",
        good,
        "[" + good + ",]",
        "",
    };
    for (const std::string& text : cases) EXPECT_FALSE(decode(text).has_value()) << text;
}

TEST(PendingCommandsJsonTest, ARequestThatCannotBeReadBackFailsTheEncode) {
    // The encoder applies the reader's rules up front, so a request it could not load again is
    // refused instead of being stored. An infinite date fails because JSON has no number for it.
    EXPECT_FALSE(encodePendingCommands({{"not-a-uuid", OrvelWidgetPlaybackCommand::next, {}, std::nullopt}}).has_value());
    EXPECT_FALSE(encodePendingCommands(
                     {{firstId, OrvelWidgetPlaybackCommand::next, Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity()), 1}})
                     .has_value());
}

TEST(PendingCommandsJsonTest, ARequestReadsTheKeysItWrites) {
    // The argument is set so that all four keys appear in the text; an absent one would leave its
    // key out.
    const std::vector<OrvelWidgetCommandRequest> list = {
        {firstId, OrvelWidgetPlaybackCommand::volumeUp, Date::fromSecondsSinceReferenceDate(787000000.5), 7}};
    testing::expectKeysWrittenAreKeysRead(
        *encodePendingCommands(list),
        [](json::JsonValue root) -> std::optional<json::JsonValue> {
            // The request is the single element of the list, and its value comes directly after
            // the array's own, at index + 1. Any other count yields no value.
            if (json::elementCount(root) != 1) return std::nullopt;
            return json::JsonValue{root.document, root.index + 1};
        },
        [&](std::span<const std::uint8_t> text) { return decodePendingCommands(text) == list; },
        {"id", "command", "createdAt", "argument"});
}

}  // namespace
}  // namespace orvel
