/*
 * Checks the JSON that treeDumpJSON writes for a laid-out tree. Two tests go through layoutView
 * and parse the dump again, looking at the values of single nodes and at how invalid UTF-8 in a
 * text is handled. The last one fills a LaidOutTree by hand and compares the output character by
 * character, which also fixes key order and number format.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "ui/layout.h"
#include "ui/tree_dump.h"
#include "ui_fixtures.h"

namespace orvel::ui {
namespace {

using nlohmann::json;

platform::IntentType skipType() {
    platform::IntentType type;
    type.name = "SkipIntent";
    return type;
}
// Lives at namespace scope because the intent in the test below is given its address.
const platform::IntentType skip = skipType();

// The first node of a kind, depth first.
const json* find(const json& node, std::string_view kind) {
    if (node["kind"] == kind) return &node;
    // Relies on the key being present in each node, since reading a missing key of a const json is
    // undefined. Leaves are dumped with an empty array.
    for (const json& child : node["children"]) {
        if (const json* found = find(child, kind)) return found;
    }
    return nullptr;
}

TEST(TreeDumpTest, DescribesEveryNodeInRootCoordinates) {
    const platform::Date start = platform::Date::fromSecondsSinceReferenceDate(700'000'000);
    View tree = vstack(HorizontalAlignment::leading, 4, {
        text("Say \"hi\"\n\tnow").foregroundColor(Color::white(0.5)).id("title"),
        symbol("play.fill").font(Font::system(10)),
        gradient(linearGradient({Color::systemIndigo, Color::systemBlue}, UnitPoint::topLeading, UnitPoint::bottomTrailing)).frame(10, 10),
        intentButton(platform::Intent{&skip, {{"index", std::int64_t{4}}, {"mode", std::string("now")}}}, color(Color::white()).frame(5, 5))
            .disabled(),
        progressView(30, 100).tint(Color::sRGB(1, 0.45, 0.45)),
        progressView(start, start.addingSeconds(60)),
        color(Color::black()).frame(5, 5).allowsHitTesting(HitTesting::disabled).widgetAccentable(),
    }).padding(Edge::all, 10);
    json dump = json::parse(treeDumpJSON(layoutView(tree, {200, 200})));

    EXPECT_EQ(dump["kind"], "padding");
    const json& stack = dump["children"][0];
    EXPECT_EQ(stack["kind"], "vstack");
    EXPECT_EQ(stack["frame"]["x"], dump["frame"]["x"].get<double>() + 10);  // root coordinates, not the parent's

    const json* title = find(dump, "text");
    // Must be fatal, because the pointer is dereferenced right after.
    ASSERT_TRUE(title);
    EXPECT_EQ((*title)["text"], "Say \"hi\"\n\tnow");
    EXPECT_EQ((*title)["id"], "title");
    // The text sets no font, so this is the default size.
    EXPECT_EQ((*title)["fontSize"], 13);
    EXPECT_EQ((*title)["color"], (json{{"red", 1}, {"green", 1}, {"blue", 1}, {"opacity", 0.5}}));
    EXPECT_EQ((*find(dump, "symbol"))["symbol"], "play.fill");
    EXPECT_EQ((*find(dump, "gradient"))["gradient"]["stops"].size(), 2u);

    const json* button = find(dump, "button");
    ASSERT_TRUE(button);
    // Parameters keep their JSON type: the integer is dumped as 4, not as the string "4".
    EXPECT_EQ((*button)["intent"], (json{{"type", "SkipIntent"}, {"parameters", {{"index", 4}, {"mode", "now"}}}}));
    EXPECT_EQ((*button)["disabled"], true);

    std::vector<json> progress;
    // Goes through the stack's own children in order, because find would return just the first of
    // the two progress views.
    for (const json& child : stack["children"]) {
        if (child["kind"] == "progress") progress.push_back(child);
    }
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0]["progress"], (json{{"value", 30}, {"total", 100}}));
    EXPECT_EQ(progress[0]["tint"]["green"], 0.45);
    // An interval is dumped with its two ends, in seconds since the reference date, in place of a
    // value and a total. The end is the start plus 60.
    EXPECT_EQ(progress[1]["progress"], (json{{"start", 700'000'000}, {"end", 700'000'060}}));

    const json* hidden = find(dump, "hitTesting");
    ASSERT_TRUE(hidden);
    EXPECT_EQ((*hidden)["allowsHitTesting"], false);
    // The marker sits on the hit-testing node itself, so widgetAccentable added no node of its own
    // here.
    EXPECT_EQ((*hidden)["markers"], json::array({"widgetAccentable"}));
    EXPECT_FALSE((*hidden)["children"][0].contains("allowsHitTesting"));  // said once, for the subtree
}

TEST(TreeDumpTest, TextThatIsNotUTF8IsShownAndDumpedWithReplacementCharacters) {
    LaidOutTree tree = layoutView(text(std::string("ab\xff\xfe\xc3 cd")).lineLimit(1), {200, 40});
    json dump = json::parse(treeDumpJSON(tree));  // throws on bytes that are not UTF-8
    // 0xFF and 0xFE can never occur in UTF-8, and 0xC3 needs a continuation byte but is followed
    // by a space. Each gives one replacement character, and the space survives.
    EXPECT_EQ(dump["text"], "ab\uFFFD\uFFFD\uFFFD cd");
    EXPECT_GT(dump["frame"]["width"].get<double>(), 20);  // the whole line is laid out, not nothing
}

// The exact text: compact, keys in a fixed order, numbers in their shortest form, and names
// that are not UTF-8 (only texts are cleaned before layout) still dumped as valid JSON.
TEST(TreeDumpTest, WritesCompactTextInAFixedOrder) {
    LaidOutTree tree;
    LaidOutNode root;
    root.kind = NodeKind::zstack;
    // Covers two number forms: negative zero is written as 0, and a million as 1e+06, which is
    // shorter than 1000000.
    root.frame = {0, -0.0, 1e6, 170.5};
    root.identifier = "row\b\xFF";
    // Children and parents are indexes into `tree.nodes`, so the root has to come first and the
    // timer second in the list below.
    root.children = {1};
    root.markers = {"widgetAccentable"};
    LaidOutNode timer;
    timer.kind = NodeKind::timerText;
    timer.parent = 0;
    // JSON has no infinity, so the infinite height is written as 1e308.
    timer.frame = {10, 20, 30.25, std::numeric_limits<double>::infinity()};
    timer.text = "0:05";
    timer.fontSize = 13;
    timer.timerStart = platform::Date::fromSecondsSinceReferenceDate(787'000'000);
    // Written because it is false; the root leaves it alone, and its dump has no such key.
    timer.allowsHitTesting = false;
    tree.nodes = {root, timer};
    EXPECT_EQ(treeDumpJSON(tree),
              "{\"kind\":\"zstack\",\"frame\":{\"x\":0,\"y\":0,\"width\":1e+06,\"height\":170.5},\"id\":\"row\\u0008\xEF\xBF\xBD\","
              "\"markers\":[\"widgetAccentable\"],\"children\":[{\"kind\":\"timerText\",\"frame\":{\"x\":10,\"y\":20,\"width\":30.25,"
              "\"height\":1e308},\"text\":\"0:05\",\"fontSize\":13,\"timer\":{\"start\":7.87e+08},\"allowsHitTesting\":false,"
              "\"children\":[]}]}");
    // A tree without nodes has no root to describe and still gives valid JSON.
    EXPECT_EQ(treeDumpJSON(LaidOutTree{}), "{}");
}

}  // namespace
}  // namespace orvel::ui
