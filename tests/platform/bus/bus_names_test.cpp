/*
 * Runs one table of names through five validators for D-Bus names and object paths, each row
 * giving the validator, the text and the expected verdict. The same text can pass one rule and
 * fail another, so a row means nothing without its kind.
 */
#include "platform/bus/bus_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel::platform {
namespace {

TEST(BusNames, FollowTheBusRules) {
    enum class Kind { busName, uniqueBusName, interfaceName, memberName, objectPath };
    struct Case {
        Kind kind;
        std::string text;
        bool valid;
    };
    // Two characters plus 253 make 255, the longest name allowed; the row with one more b has 256
    // and is refused.
    const std::string longest = "a." + std::string(253, 'b');
    // A leading digit is refused in a.2b but accepted in :1.42, since unique names may have it.
    // The hyphen passes in bus names but not in interface names or paths. A path may end in a
    // slash just when it is the root.
    const std::vector<Case> cases = {
        {Kind::busName, "app.orvel.Orvel", true},
        {Kind::busName, "com.example-co.My_App2", true},
        {Kind::busName, ":1.42", true},
        {Kind::busName, longest, true},
        {Kind::busName, longest + "b", false},
        {Kind::busName, "", false},
        {Kind::busName, "no-dots", false},
        {Kind::busName, "a..b", false},
        {Kind::busName, "a.b.", false},
        {Kind::busName, ".a.b", false},
        {Kind::busName, "a.2b", false},
        {Kind::busName, "org.freedesktop.DBus/x", false},
        {Kind::uniqueBusName, ":1.42", true},
        {Kind::uniqueBusName, ":1", false},
        {Kind::uniqueBusName, "app.orvel.Orvel", false},
        {Kind::interfaceName, "app.orvel.Orvel.WidgetCenter", true},
        {Kind::interfaceName, "com.example-co.X", false},
        {Kind::interfaceName, "Single", false},
        {Kind::memberName, "ReloadAllTimelines", true},
        {Kind::memberName, "2Reload", false},
        {Kind::memberName, "Reload.All", false},
        {Kind::memberName, "", false},
        {Kind::objectPath, "/", true},
        {Kind::objectPath, "/app/orvel/Orvel_2/widgets", true},
        {Kind::objectPath, "/app/", false},
        {Kind::objectPath, "//app", false},
        {Kind::objectPath, "app/orvel", false},
        {Kind::objectPath, "/app/orvel-co", false},
    };
    for (const Case& example : cases) {
        bool valid = false;
        switch (example.kind) {
            case Kind::busName: valid = isBusName(example.text); break;
            case Kind::uniqueBusName: valid = isUniqueBusName(example.text); break;
            case Kind::interfaceName: valid = isInterfaceName(example.text); break;
            case Kind::memberName: valid = isMemberName(example.text); break;
            case Kind::objectPath: valid = isObjectPath(example.text); break;
        }
        // The kind prints as its position in the enum, 0 for busName up to 4 for objectPath.
        EXPECT_EQ(valid, example.valid) << static_cast<int>(example.kind) << " " << example.text;
    }
}

}  // namespace
}  // namespace orvel::platform
