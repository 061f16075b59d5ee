/*
 * Checks the reader that turns XML or binary property lists into a tree of PropertyListValue. The
 * same sample is read in both forms and must give equal trees, and the lookup helpers are used on
 * the result. The other tests feed it input it has to refuse: text that is no list, binary lists
 * with a NUL in a key or string, and nesting beyond maximumPropertyListDepth. Refusal is an empty
 * result in each case.
 */
#include "platform/bundle/property_list.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <string>

#include "platform/system/bytes.h"

namespace orvel::platform {
namespace {

// Has a dictionary, an array and the string, integer, boolean, real and data kinds, with a
// negative number and a dictionary inside an array. Both reading tests use it, so a change here
// must be matched in the values expected below.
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
    // Ends the test on another size, since the next lines index elements 0 to 3.
    ASSERT_EQ(nested->array.size(), 4u);
    EXPECT_TRUE(nested->array[0].boolean);
    EXPECT_EQ(nested->array[1].real, 1.5);
    // The data element is base64 in the XML: AAEC stands for the three bytes 0, 1 and 2.
    EXPECT_EQ(nested->array[2].data, (Bytes{0, 1, 2}));
    EXPECT_EQ(dictionaryString(nested->array[3], "k"), "v");
}

TEST(PropertyList, ReadsTheBinaryFormToTheSameTree) {
    plist_t root = nullptr;
    // The binary form is made from the same XML by libplist, so the two inputs differ only in
    // their encoding.
    plist_from_xml(infoXML.data(), static_cast<std::uint32_t>(infoXML.size()), &root);
    ASSERT_TRUE(root);
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    ASSERT_TRUE(binary);
    // Copied out before the C buffer is freed. The tree could be freed earlier because the binary
    // output is a buffer of its own.
    Bytes bytes(binary, binary + length);
    std::free(binary);
    // Makes sure the reader is really given the binary form, as the comparison below would also
    // hold for XML on both sides.
    ASSERT_EQ(asText(bytes).substr(0, 6), "bplist");
    EXPECT_EQ(propertyListFromData(bytes), propertyListFromData(bytesFromText(infoXML)));
}

TEST(PropertyList, GivesNothingForWhatIsNoPropertyList) {
    // Empty input, plain text, XML that breaks off, a binary header with nothing after it, and a
    // dictionary that is never closed.
    for (std::string_view text : {"", "CFBundleVersion=42", "<plist><dict><key>a</key>", "bplist00",
                                  "<plist version=\"1.0\"><dict><key>a</key><string>x</string></plist>"}) {
        EXPECT_FALSE(propertyListFromData(bytesFromText(text))) << text;
    }
}

// The binary form can carry a NUL inside a key or a string; such a list is refused rather
// than handed to a parser that aborts on it.
TEST(PropertyList, RefusesBinaryListsWithANulInsideAKeyOrString) {
    const Bytes nulInKey{0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5f, 0x10, 0x10, 0x43,
                         0x46, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x00, 0x56, 0x65, 0x72, 0x73, 0x69, 0x6f, 0x6e,
                         0x52, 0x34, 0x32, 0x08, 0x0b, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21};
    const Bytes nulInString{0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5f, 0x10, 0x0f,
                            0x43, 0x46, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x56, 0x65, 0x72, 0x73, 0x69, 0x6f,
                            0x6e, 0x53, 0x34, 0x00, 0x32, 0x08, 0x0b, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21};
    const Bytes nulInUTF16String{0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5f, 0x10,
                                 0x0f, 0x43, 0x46, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x56, 0x65, 0x72, 0x73,
                                 0x69, 0x6f, 0x6e, 0x64, 0x00, 0x34, 0x20, 0xac, 0x00, 0x00, 0x00, 0x32, 0x08,
                                 0x0b, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x26};
    // A NUL must be caught in a key, in a single-byte string and in a UTF-16 string, so each has
    // its own list.
    EXPECT_FALSE(propertyListFromData(nulInKey));
    EXPECT_FALSE(propertyListFromData(nulInString));
    EXPECT_FALSE(propertyListFromData(nulInUTF16String));

    // The same lists without the NUL read fine.
    Bytes plainKey = nulInKey;
    // Replaces the NUL in place, so all lengths and offsets in the list still fit. The key then
    // reads CFBundleXVersion, which shows that the NUL alone caused the refusal.
    plainKey[22] = 'X';
    auto list = propertyListFromData(plainKey);
    ASSERT_TRUE(list);
    EXPECT_EQ(dictionaryString(*list, "CFBundleXVersion"), "42");
    Bytes plainUTF16 = nulInUTF16String;
    plainUTF16[35] = 0x31;  // the NUL unit becomes U+0031
    ASSERT_TRUE(propertyListFromData(plainUTF16));
}

TEST(PropertyList, RejectsNestingDeeperThanTheLimitInsteadOfRecursingWithoutEnd) {
    // Builds arrays inside one another: nested(2) gives two opening tags followed by two closing
    // tags within the plist element.
    auto nested = [](int depth) {
        std::string text = "<plist version=\"1.0\">";
        for (int level = 0; level < depth; ++level) text += "<array>";
        for (int level = 0; level < depth; ++level) text += "</array>";
        return text + "</plist>";
    };
    // Exactly the limit must still be read, while two levels more must be refused. The level in
    // between is not fixed by this test.
    EXPECT_TRUE(propertyListFromData(bytesFromText(nested(maximumPropertyListDepth))));
    EXPECT_FALSE(propertyListFromData(bytesFromText(nested(maximumPropertyListDepth + 2))));
}

}  // namespace
}  // namespace orvel::platform
