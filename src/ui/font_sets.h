#pragma once
typedef struct _FcConfig FcConfig;

#include <optional>
#include <string_view>

// The fontconfig configurations the text engine draws with. Pango sorts every installed font for
// each new family, weight and size it is asked for (on a thread of its own, whether or not a
// fallback is ever needed), and that sort costs in proportion to the fonts installed. Most texts
// need nothing but the widget's own families: those are laid out with a set holding only them,
// and the rest (a title in a script our families lack, an emoji) with every installed font.
namespace orvel::ui {

enum class FontSet { widgetFamilies, everyInstalledFont };

// Null: the system's configuration as it is (a user who points fontconfig elsewhere gets it, and
// so does a system whose fonts are not where we look). Created once, on first use, and read-only
// afterwards; the caller holds the font lock.
FcConfig* fontSetConfig(FontSet set);

// The set a text in `family` lays out with: the widget's families when every character of
// `content` (and the ellipsis, should the text be shortened) is in each of the family's fonts, so
// that the fonts chosen are those every installed font would give.
FontSet fontSetForText(std::string_view family, std::string_view content);

bool familyInstalled(const char* family);

// What lies inside a fontconfig rule file's <fontconfig> element, written into a configuration
// in place of an include of the file (fontconfig then need not open and read it again): nothing
// when the file is anything but that one element after an XML declaration, a document type
// without definitions of its own, and comments.
std::optional<std::string_view> fontconfigRuleBody(std::string_view text);

}  // namespace orvel::ui
