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

// Whether a rule file holds nothing but family aliases (which only add fallback and generic
// families to a pattern, after the family asked for): the widget set leaves them out, since
// within it a text is only ever drawn with the family it asks for, and they are most of the
// rules each pattern is tested against. Any other element, or a file too large or unreadable,
// keeps the file.
bool onlyAliasesFamilies(const std::filesystem::path& file) {
    constexpr std::uintmax_t largestRead = 256 * 1024;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > largestRead) return false;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return false;
    // One byte more than the size said: a file grown meanwhile is kept, not half read.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto length = static_cast<std::size_t>(stream.gcount());
    if (length > size) return false;
    text.resize(length);
    if (text.find("<alias") == std::string::npos) return false;
    for (std::string_view element : {"<match", "<selectfont", "<include", "<dir", "<cachedir", "<config", "<remap-dir",
                                     "<reset-dirs", "<rescan"}) {
        if (text.find(element) != std::string::npos) return false;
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
        if (set == FontSet::widgetFamilies && onlyAliasesFamilies(entries->path())) continue;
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
        configuration += "  <include ignore_missing=\"yes\">";
        configuration += xmlEscaped(std::string(systemRuleFolder) + "/" + name);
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

// The families asked about are in the widget set whenever they are installed.
bool familyInstalled(const char* family) { return holdsFamily(widgetFamiliesConfig(), family); }

}  // namespace orvel::ui
