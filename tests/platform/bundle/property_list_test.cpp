#include "platform/bundle/property_list.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <string>

#include "platform/system/bytes.h"

namespace orvel::platform {
namespace {

constexpr std::string_view infoXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleVersion</key>
	<string>42</string>
	<key>Count</key>
	<integer>-5</integer>
	<key>Nested</key>
	<array><true/><real>1.5</real><data>AAEC</data><dict><key>k</key><string>v</string></dict></array>
</dict>
</plist>)";

TEST(PropertyList, ReadsXMLIntoATree) {
    auto list = propertyListFromData(bytesFromText(infoXML));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->kind, PropertyListValue::Kind::dictionary);
    EXPECT_EQ(dictionaryString(*list, "CFBundleVersion"), "42");
    const auto* count = dictionaryValue(*list, "Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->kind, PropertyListValue::Kind::integer);
    EXPECT_EQ(count->integer, -5);
    EXPECT_EQ(dictionaryString(*list, "Count"), std::nullopt) << "an integer is not a string";
    const auto* nested = dictionaryValue(*list, "Nested");
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->array.size(), 4u);
    EXPECT_TRUE(nested->array[0].boolean);
    EXPECT_EQ(nested->array[1].real, 1.5);
    EXPECT_EQ(nested->array[2].data, (Bytes{0, 1, 2}));
    EXPECT_EQ(dictionaryString(nested->array[3], "k"), "v");
}

TEST(PropertyList, ReadsTheBinaryFormToTheSameTree) {
    plist_t root = nullptr;
    plist_from_xml(infoXML.data(), static_cast<std::uint32_t>(infoXML.size()), &root);
    ASSERT_TRUE(root);
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    ASSERT_TRUE(binary);
    Bytes bytes(binary, binary + length);
    std::free(binary);
    ASSERT_EQ(asText(bytes).substr(0, 6), "bplist");
    EXPECT_EQ(propertyListFromData(bytes), propertyListFromData(bytesFromText(infoXML)));
}

TEST(PropertyList, GivesNothingForWhatIsNoPropertyList) {
    for (std::string_view text : {"", "CFBundleVersion=42", "<plist><dict><key>a</key>", "bplist00",
                                  "<plist version=\"1.0\"><dict><key>a</key><string>x</string></plist>"}) {
        EXPECT_FALSE(propertyListFromData(bytesFromText(text))) << text;
    }
}

TEST(PropertyList, RejectsNestingDeeperThanTheLimitInsteadOfRecursingWithoutEnd) {
    auto nested = [](int depth) {
        std::string text = "<plist version=\"1.0\">";
        for (int level = 0; level < depth; ++level) text += "<array>";
        for (int level = 0; level < depth; ++level) text += "</array>";
        return text + "</plist>";
    };
    EXPECT_TRUE(propertyListFromData(bytesFromText(nested(maximumPropertyListDepth))));
    EXPECT_FALSE(propertyListFromData(bytesFromText(nested(maximumPropertyListDepth + 2))));
}

}  // namespace
}  // namespace orvel::platform
