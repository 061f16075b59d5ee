#include "ui/font_sets.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel::ui {
namespace {

// The system's configuration, read here less two rule files. Its main file only names the font
// folders and the rule folder; 30-metric-aliases and 40-nonlatin only rename or classify families
// by name (metric-compatible stand-ins for Arial, Helvetica, Times...; the generic family of each
// non-Latin family), none of which the widget asks for, yet they are a third of the parsing.
// Every other rule may decide how text looks and stays: bitmap fonts such as the colour emoji
// scaled to the size asked for, the generic families and the fallback order for scripts our
// families lack, emboldening, the administrator's and the user's own files.
constexpr const char* systemRuleFolder = "/etc/fonts/conf.d";
constexpr std::array<std::string_view, 2> rulesNeverMatchingOurFamilies{"30-metric-aliases.conf", "40-nonlatin.conf"};

// The families the widget names (text, rounded, monospaced, serif, icons), and the toolkit's
// interface families on common desktops: the widget set is the process's current configuration,
// which a window's tooltips are drawn with.
constexpr std::array<const char*, 7> widgetFamilyNames{"Inter",        "Comfortaa",  "DejaVu Sans Mono", "DejaVu Serif",
                                                       "Material Icons", "DejaVu Sans", "Cantarell"};

std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    for (char character : text) {
        switch (character) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += character;
        }
    }
    return escaped;
}

// A rule file's text, or nothing when it is too large or cannot be read whole.
std::optional<std::string> ruleFileText(const std::filesystem::path& file) {
    constexpr std::uintmax_t largestRead = 256 * 1024;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > largestRead) return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    // One byte more than the size said: a file grown meanwhile is left to fontconfig, not half read.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto length = static_cast<std::size_t>(stream.gcount());
    if (length > size) return std::nullopt;
    text.resize(length);
    return text;
}

// Whether a rule file holds nothing but family aliases (which only add fallback and generic
// families to a pattern, after the family asked for): the widget set leaves them out, since
// within it a text is only ever drawn with the family it asks for, and they are most of the
// rules each pattern is tested against. Any other element keeps the file.
bool onlyAliasesFamilies(std::string_view text) {
    if (text.find("<alias") == std::string_view::npos) return false;
    for (std::string_view element : {"<match", "<selectfont", "<include", "<dir", "<cachedir", "<config", "<remap-dir",
                                     "<reset-dirs", "<rescan"}) {
        if (text.find(element) != std::string_view::npos) return false;
    }
    return true;
}


// Absent when the rule folder cannot be read: the system's configuration is then used as it is.
std::optional<std::string> configurationText(FontSet set) {
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator entries(systemRuleFolder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (!name.ends_with(".conf")) continue;
        if (std::ranges::find(rulesNeverMatchingOurFamilies, name) != rulesNeverMatchingOurFamilies.end()) continue;
        names.push_back(std::move(name));
    }
    if (error) return std::nullopt;
    // In fontconfig's own order: by name, byte by byte.
    std::ranges::sort(names);
    std::string configuration = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <selectfont><rejectfont><glob>*.dpkg-tmp</glob></rejectfont></selectfont>
  <selectfont><rejectfont><glob>*.dpkg-new</glob></rejectfont></selectfont>
)";
    if (set == FontSet::widgetFamilies) {
        // Accepting wins over rejecting: the upright, normal-width fonts of these families (the
        // views ask for no other), and no other font.
        configuration += "  <selectfont>\n    <acceptfont>\n";
        for (const char* family : widgetFamilyNames) {
            configuration += "      <pattern><patelt name=\"family\"><string>";
            configuration += xmlEscaped(family);
            configuration += "</string></patelt><patelt name=\"slant\"><const>roman</const></patelt>"
                             "<patelt name=\"width\"><const>normal</const></patelt></pattern>\n";
        }
        configuration += "    </acceptfont>\n    <rejectfont><pattern/></rejectfont>\n  </selectfont>\n";
    }
    for (const std::string& name : names) {
        const std::string path = std::string(systemRuleFolder) + "/" + name;
        const std::optional<std::string> text = ruleFileText(path);
        if (text && set == FontSet::widgetFamilies && onlyAliasesFamilies(*text)) continue;
        if (const std::optional<std::string_view> body = text ? fontconfigRuleBody(*text) : std::nullopt) {
            configuration += *body;
            configuration += '\n';
            continue;
        }
        configuration += "  <include ignore_missing=\"yes\">";
        configuration += xmlEscaped(path);
        configuration += "</include>\n";
    }
    if (set == FontSet::widgetFamilies) {
        // In place of the aliases left out: the generic families a toolkit asks for (the window's
        // tooltips) resolve within the set to the faces the system's aliases name first.
        configuration += R"(  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family><family>Cantarell</family></prefer></alias>
  <alias><family>Sans</family><prefer><family>DejaVu Sans</family><family>Cantarell</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
)";
    }
    configuration += R"(  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <cachedir>~/.fontconfig</cachedir>
</fontconfig>
)";
    return configuration;
}

bool holdsFamily(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

FcConfig* createConfig(FontSet set) {
    if (std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH")) return nullptr;
    const std::optional<std::string> configuration = configurationText(set);
    if (!configuration) return nullptr;
    FcConfig* created = FcConfigCreate();
    if (!created) return nullptr;
    if (!FcConfigParseAndLoadFromMemory(created, reinterpret_cast<const FcChar8*>(configuration->c_str()), FcFalse) ||
        !FcConfigBuildFonts(created) || !holdsFamily(created, "Inter")) {
        FcConfigDestroy(created);
        return nullptr;
    }
    return created;
}

FcConfig* widgetFamiliesConfig() {
    static FcConfig* config = [] {
        FcConfig* created = createConfig(FontSet::widgetFamilies);
        // Before any font map: Pango's starts loading the system's configuration in a thread at
        // once, and waits for it at the first text, unless ours is already the current one.
        if (created) FcConfigSetCurrent(created);
        return created;
    }();
    return config;
}

// The characters every font of the family holds, in the widget set; null when it has none.
const FcCharSet* familyCoverage(const std::string& family) {
    static auto* coverages = new std::unordered_map<std::string, FcCharSet*>();
    if (auto found = coverages->find(family); found != coverages->end()) return found->second;
    FcCharSet* common = nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
    if (FcFontSet* fonts = FcFontList(widgetFamiliesConfig(), pattern, objects)) {
        for (int index = 0; index < fonts->nfont; ++index) {
            FcCharSet* characters = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[index], FC_CHARSET, 0, &characters) != FcResultMatch || !characters) {
                if (common) FcCharSetDestroy(common);
                common = nullptr;
                break;
            }
            FcCharSet* narrowed = common ? FcCharSetIntersect(common, characters) : FcCharSetCopy(characters);
            if (common) FcCharSetDestroy(common);
            common = narrowed;
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    coverages->emplace(family, common);
    return common;
}

}  // namespace

FcConfig* fontSetConfig(FontSet set) {
    FcConfig* widget = widgetFamiliesConfig();
    if (set == FontSet::widgetFamilies || !widget) return widget;
    static FcConfig* every = createConfig(FontSet::everyInstalledFont);
    return every;
}

FontSet fontSetForText(std::string_view family, std::string_view content) {
    if (!widgetFamiliesConfig()) return FontSet::everyInstalledFont;
    const FcCharSet* coverage = familyCoverage(std::string(family));
    if (!coverage || !FcCharSetHasChar(coverage, 0x2026)) return FontSet::everyInstalledFont;
    // The content is valid UTF-8 by now.
    const char* end = content.data() + content.size();
    for (const char* character = content.data(); character < end; character = g_utf8_next_char(character)) {
        if (!FcCharSetHasChar(coverage, g_utf8_get_char(character))) return FontSet::everyInstalledFont;
    }
    return FontSet::widgetFamilies;
}

std::optional<std::string_view> fontconfigRuleBody(std::string_view text) {
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    };
    const auto skipPast = [&](std::string_view end) {
        const std::size_t found = text.find(end, at);
        if (found == std::string_view::npos) return false;
        at = found + end.size();
        return true;
    };
    for (;;) {
        skipSpace();
        if (text.substr(at, 5) == "<?xml") {
            if (!skipPast("?>")) return std::nullopt;
        } else if (text.substr(at, 4) == "<!--") {
            if (!skipPast("-->")) return std::nullopt;
        } else if (text.substr(at, 9) == "<!DOCTYPE") {
            // No internal subset: an entity defined there would be needed inside the body.
            const std::size_t close = text.find('>', at);
            if (close == std::string_view::npos || text.substr(at, close - at).find('[') != std::string_view::npos) {
                return std::nullopt;
            }
            at = close + 1;
        } else {
            break;
        }
    }
    if (text.substr(at, 11) != "<fontconfig" || at + 11 >= text.size() ||
        (text[at + 11] != '>' && text[at + 11] != ' ' && text[at + 11] != '\n' && text[at + 11] != '\t')) {
        return std::nullopt;
    }
    const std::size_t open = text.find('>', at);
    if (open == std::string_view::npos || text[open - 1] == '/') return std::nullopt;
    const std::size_t close = text.rfind("</fontconfig>");
    if (close == std::string_view::npos || close < open) return std::nullopt;
    at = close + 13;
    for (;;) {
        skipSpace();
        if (at >= text.size()) break;
        if (text.substr(at, 4) != "<!--" || !skipPast("-->")) return std::nullopt;
    }
    return text.substr(open + 1, close - open - 1);
}

// The families asked about are in the widget set whenever they are installed.
bool familyInstalled(const char* family) { return holdsFamily(widgetFamiliesConfig(), family); }

}  // namespace orvel::ui
