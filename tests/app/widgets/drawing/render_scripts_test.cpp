#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image_decoders.h"
#include "platform/system/clock.h"
#include "support/child_process.h"
#include "support/xdg_home.h"
#include "widget/now_playing_entry.h"

// Titles in scripts the widget's own typefaces lack, drawn by the real command with the fallback
// fonts the set-up installs: each must be laid out at the height of a Latin title, uncut, and
// the colour emoji drawn in colour.
namespace orvel {
namespace {

using Json = nlohmann::json;
using testing::ChildProcessRequest;
using testing::ChildProcessResult;
using testing::TemporaryXdgHome;

const char* const families[] = {"systemSmall", "systemMedium", "systemLarge", "systemExtraLarge"};

struct ScriptCase {
    const char* name;
    const char* title;
    const char* artist;
};

// Each beside a plain Latin title and artist of about the same length.
const ScriptCase latin{"Latin", "Fire Xx Song", "The Band Xx"};
const ScriptCase scriptCases[] = {
    {"colour emoji", "Fire 🎸 Song", "The Band 🎸"},
    {"Japanese", "東京の夜明け", "宇多田ヒカル"},
    {"Chinese", "最亮的星", "逃跑计划"},
    {"Arabic, right to left", "أغنية الليل", "فيروز"},
    {"combining marks", "Ça̧ Z̤͂ōë Ñ", "Ǹa᷊ï̈ve Band"},
};

// The fonts these titles fall back to (tools/install-dependencies.sh installs them).
struct FallbackFont {
    const char* file;
    const char* package;
};
const FallbackFont fallbackFonts[] = {
    {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", "fonts-noto-color-emoji"},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "fonts-noto-cjk"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
};

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RenderScriptsTest : public ::testing::Test {
protected:
    TemporaryXdgHome home;

    void SetUp() override {
        for (const FallbackFont& font : fallbackFonts) {
            ASSERT_TRUE(std::filesystem::exists(font.file)) << font.file << " is missing: install " << font.package;
        }
    }

    // A paused entry whose title and artist are also the first Up Next item's.
    std::filesystem::path writeEntry(const ScriptCase& script) {
        OrvelNowPlayingEntry entry;
        entry.date = platform::now();
        entry.title = script.title;
        entry.artist = script.artist;
        entry.album = "Summer Tapes";
        entry.state = PlaybackSnapshot::State::paused;
        entry.playbackUpdatedAt = entry.date;
        entry.progressMs = 61'500;
        entry.durationMs = 200'000;
        entry.isSaved = false;
        entry.device = PlaybackSnapshot::Device{"speaker-1", "Living Room", "Speaker", true, 40};
        entry.upNext.push_back({"first", script.title, script.artist, std::nullopt, std::nullopt, std::nullopt});
        entry.upNext.push_back({"second", "Queued Song", "Some Artist", std::nullopt, std::nullopt, std::nullopt});
        entry.clickAction = OrvelWidgetClickAction::doNothing;
        entry.isHostActive = true;
        const std::filesystem::path file = home.home() / "entry.json";
        std::ofstream(file, std::ios::binary) << platform::asText(*encodeNowPlayingEntry(entry));
        return file;
    }

    // The command's output file's contents; `environment` changes the child's environment.
    std::string render(const ScriptCase& script, const char* family, const char* extension,
                       std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
        const std::filesystem::path entry = writeEntry(script);
        const std::filesystem::path output = home.home() / (std::string("picture") + extension);
        ChildProcessRequest request;
        request.executable = ORVEL_WIDGETS_EXECUTABLE;
        request.arguments = {"render", "--family", family, "--entry", entry.string(), "--output", output.string()};
        request.environment = std::move(environment);
        ChildProcessResult result = testing::runChildProcess(request);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        return readText(output);
    }

    Json tree(const ScriptCase& script, const char* family) { return Json::parse(render(script, family, ".json")); }
};

// Every text node showing `text`, in drawing order (the title line first, then its Up Next row).
void collectTexts(const Json& node, std::string_view text, std::vector<const Json*>& found) {
    if (node.value("text", std::string()) == text) found.push_back(&node);
    if (!node.contains("children")) return;
    for (const Json& child : node.at("children")) collectTexts(child, text, found);
}

std::vector<const Json*> textsShowing(const Json& tree, std::string_view text) {
    std::vector<const Json*> found;
    collectTexts(tree, text, found);
    return found;
}

double height(const Json& node) { return node.at("frame").at("height").get<double>(); }
double bottom(const Json& node) { return node.at("frame").at("y").get<double>() + height(node); }

TEST_F(RenderScriptsTest, TitlesInOtherScriptsKeepTheLineHeightsOfALatinTitleAndAreNotCut) {
    for (const char* family : families) {
        const Json latinTree = tree(latin, family);
        const double widgetHeight = height(latinTree);
        for (const ScriptCase& script : scriptCases) {
            const Json scriptTree = tree(script, family);
            for (auto [shown, latinShown] : {std::pair{script.title, latin.title}, std::pair{script.artist, latin.artist}}) {
                const std::vector<const Json*> lines = textsShowing(scriptTree, shown);
                const std::vector<const Json*> latinLines = textsShowing(latinTree, latinShown);
                // The details, and in the large families the Up Next row too.
                ASSERT_EQ(lines.size(), latinLines.size()) << family << ", " << script.name << ": \"" << shown << "\"";
                for (std::size_t index = 0; index < lines.size(); ++index) {
                    const Json& line = *lines[index];
                    SCOPED_TRACE(std::string(family) + ", " + script.name + ": \"" + shown + "\" #" + std::to_string(index));
                    // A fallback font's own ascent and descent may add a little (Noto Sans CJK
                    // the most, about a third), never the size of an unscaled bitmap strike.
                    EXPECT_GT(height(line), 0.85 * height(*latinLines[index]));
                    EXPECT_LT(height(line), 1.4 * height(*latinLines[index]));
                    EXPECT_FALSE(line.value("truncated", false));
                    EXPECT_LE(bottom(line), widgetHeight);
                }
            }
            // Nothing pushed off the bottom: the last Up Next row stays where the Latin one is.
            const std::vector<const Json*> queued = textsShowing(scriptTree, "Some Artist");
            const std::vector<const Json*> latinQueued = textsShowing(latinTree, "Some Artist");
            ASSERT_EQ(queued.size(), latinQueued.size()) << family << ", " << script.name;
            for (std::size_t index = 0; index < queued.size(); ++index) {
                EXPECT_NEAR(bottom(*queued[index]), bottom(*latinQueued[index]), 8) << family << ", " << script.name;
            }
        }
    }
}

// Pixels whose channels differ widely: white and grey text over a grey background has none.
int colouredPixels(const platform::DecodedImage& picture, const Json& frame, double scale) {
    const int left = static_cast<int>(frame.at("x").get<double>() * scale);
    const int top = static_cast<int>(frame.at("y").get<double>() * scale);
    const int right = std::min(picture.width, static_cast<int>((frame.at("x").get<double>() + frame.at("width").get<double>()) * scale));
    const int lower = std::min(picture.height, static_cast<int>((frame.at("y").get<double>() + frame.at("height").get<double>()) * scale));
    int count = 0;
    for (int y = std::max(0, top); y < lower; ++y) {
        for (int x = std::max(0, left); x < right; ++x) {
            const std::uint8_t* pixel = &picture.pixels[static_cast<std::size_t>(y) * picture.stride + static_cast<std::size_t>(x) * 4];
            const int highest = std::max({pixel[0], pixel[1], pixel[2]});
            const int lowest = std::min({pixel[0], pixel[1], pixel[2]});
            if (highest - lowest > 80) ++count;
        }
    }
    return count;
}

TEST_F(RenderScriptsTest, TheEmojiIsDrawnInColourInTheDetailsAndInUpNext) {
    const ScriptCase& emoji = scriptCases[0];
    for (const char* family : {"systemMedium", "systemExtraLarge"}) {
        for (const ScriptCase* script : {&latin, &emoji}) {
            SCOPED_TRACE(std::string(family) + ", " + script->name);
            const Json laidOut = tree(*script, family);
            const std::string png = render(*script, family, ".png");
            const std::optional<platform::DecodedImage> picture =
                platform::image_decoding::decodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, 0);
            ASSERT_TRUE(picture);
            const double scale = picture->width / laidOut.at("frame").at("width").get<double>();
            const std::vector<const Json*> lines = textsShowing(laidOut, script->title);
            ASSERT_FALSE(lines.empty());
            for (const Json* line : lines) {
                const int coloured = colouredPixels(*picture, line->at("frame"), scale);
                if (script == &latin) {
                    EXPECT_EQ(coloured, 0);
                } else {
                    // The guitar is red and brown, some tens of pixels even at the Up Next size.
                    EXPECT_GT(coloured, 40);
                }
            }
        }
    }
}

// The widget reads the system's rules itself, less the few that never match its families: with
// the system's own configuration every script must look exactly the same.
TEST_F(RenderScriptsTest, EveryScriptLooksAsUnderTheSystemsOwnConfiguration) {
    ASSERT_TRUE(std::filesystem::exists("/etc/fonts/fonts.conf"));
    for (const char* family : families) {
        for (const ScriptCase* script : {&latin, &scriptCases[0], &scriptCases[1], &scriptCases[2], &scriptCases[3], &scriptCases[4]}) {
            const std::string own = render(*script, family, ".png");
            const std::string system = render(*script, family, ".png", {{"FONTCONFIG_FILE", "/etc/fonts/fonts.conf"}});
            const auto decode = [](const std::string& png) {
                return platform::image_decoding::decodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, 0);
            };
            const std::optional<platform::DecodedImage> ownPicture = decode(own);
            ASSERT_TRUE(ownPicture) << family << ", " << script->name;
            EXPECT_TRUE(ownPicture == decode(system)) << family << ", " << script->name;
        }
    }
}

}  // namespace
}  // namespace orvel
