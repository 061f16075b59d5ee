#include "ui/text_engine.h"

#include "ui/font_sets.h"

#include <fontconfig/fontconfig.h>
#include <cairo-ft.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvel::ui {
namespace {

// Every use of Pango and of Cairo's fonts, in every state below and for the icon glyphs, is
// serialised by this one lock. A lock per font map is not enough: the font maps share what lies
// under them (Cairo keeps one font face per font file and one scaled font per face, size and
// options for the whole process, and a fallback face serves every map that needs it), and Cairo
// 1.16 frees or thaws a scaled font's glyph cache on one thread while another draws with it,
// which corrupts memory or aborts in cairo_scaled_font_destroy. Never destroyed: a thread
// preparing fonts may still draw while the process exits.
std::mutex& fontLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

// The Pango font map and context (every state's the same) with a face's caches, used only under
// fontLock().
struct PangoState {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    std::unordered_map<std::string, TextMeasurement> measurements;
    // Laid-out Pango layouts by what they show: a text measured during layout is drawn from the
    // same layout, and a widget drawn again reuses them all (itemising, font loading and shaping
    // are most of a text's cost).
    std::unordered_map<std::string, PangoLayout*> layouts;
};

// One font map and context for every state of a font set: all font work is serialised anyway, and
// each map of its own would list the system's families again when given the configuration, and
// load, cover and measure again every fallback face it shares with the others.
PangoState* createPangoState(FontSet set) {
    // Never destroyed, as the states are not.
    static auto makeShared = [](FontSet sharedSet) {
        auto* created = new PangoState();
        // Before the font map, which takes the process's current configuration unless given one.
        FcConfig* config = fontSetConfig(sharedSet);
        created->fontMap = pango_cairo_font_map_new();
        if (config && PANGO_IS_FC_FONT_MAP(created->fontMap)) {
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(created->fontMap), config);
        }
        created->context = pango_font_map_create_context(created->fontMap);
        // Said aloud, although it is the default: a context without one hands Pango's own font
        // loads (line heights) no language, which makes a search pattern of its own for every
        // size, and each new pattern costs a sort of every font in the set.
        pango_context_set_language(created->context, pango_language_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(created->context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(created->context, FALSE);
        return static_cast<const PangoState*>(created);
    };
    const PangoState* shared = nullptr;
    if (set == FontSet::widgetFamilies) {
        static const PangoState* widget = makeShared(FontSet::widgetFamilies);
        shared = widget;
    } else {
        static const PangoState* every = makeShared(FontSet::everyInstalledFont);
        shared = every;
    }
    auto* created = new PangoState();
    created->fontMap = shared->fontMap;
    created->context = shared->context;
    return created;
}

// Each face (family and weight) has a state of its own, up to this many, handed out in the
// order faces are first asked for, so that one face's texts do not crowd another's out of the
// caches; faces beyond the count share.
constexpr std::size_t pangoStateCount = 8;

struct PangoStates {
    std::mutex mutex;
    std::unordered_map<std::string, std::size_t> faces;  // "family\x1fweight": its state
    std::array<PangoState*, pangoStateCount> states{};
};

PangoState& pangoState(std::string_view family, int weight, FontSet set) {
    static auto* widget = new PangoStates();
    static auto* every = new PangoStates();
    PangoStates* all = set == FontSet::widgetFamilies ? widget : every;
    std::string face(family);
    face += '\x1f';
    face += std::to_string(weight);
    std::lock_guard lock(all->mutex);
    auto [found, added] = all->faces.try_emplace(std::move(face), all->faces.size() % pangoStateCount);
    PangoState*& state = all->states[found->second];
    if (!state) state = createPangoState(set);
    return *state;
}

// The icon font straight through Cairo: an icon is one glyph, and Pango's itemising, font-set
// sorting and shaping (each new size a new font set) cost more than drawing it.
cairo_font_face_t* iconFontFace() {
    static cairo_font_face_t* face = [] {
        FcConfig* config = fontSetConfig(FontSet::widgetFamilies);
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Material Icons"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* matched = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!matched) return static_cast<cairo_font_face_t*>(nullptr);
        cairo_font_face_t* created = cairo_ft_font_face_create_for_pattern(matched);
        FcPatternDestroy(matched);
        if (cairo_font_face_status(created) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(created);
            return static_cast<cairo_font_face_t*>(nullptr);
        }
        return created;
    }();
    return face;
}

// As the text's: unhinted, so an icon sits where it was laid out at every scale.
const cairo_font_options_t* iconFontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* created = cairo_font_options_create();
        cairo_font_options_set_hint_style(created, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(created, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(created, CAIRO_ANTIALIAS_GRAY);
        return created;
    }();
    return options;
}

constexpr double pangoUnits = PANGO_SCALE;

PangoLayout* createLayout(PangoContext* context, const ResolvedText& text) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, text.family.c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(text.weight));
    pango_font_description_set_absolute_size(description, text.pointSize * pangoUnits);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    if (text.tabularFigures) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum=1"));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    pango_layout_set_text(layout, text.content.c_str(), static_cast<int>(text.content.size()));
    if (text.wrapWidth) {
        pango_layout_set_width(layout, static_cast<int>(std::floor(*text.wrapWidth * pangoUnits)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (text.ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (text.maximumLines > 0) pango_layout_set_height(layout, -text.maximumLines);
    if (text.singleLine) pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
}

struct Extents {
    double width = 0;
    double height = 0;
    double lineHeight = 0;
    double baseline = 0;
    bool ellipsized = false;
};

void appendNumber(std::string& key, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
}

std::string layoutKey(const ResolvedText& text, PangoAlignment alignment) {
    std::string key = text.content;
    key += '\x1f';
    key += text.family;
    key += '\x1f';
    appendNumber(key, text.weight);
    appendNumber(key, text.pointSize);
    appendNumber(key, text.wrapWidth ? *text.wrapWidth : -1.0);
    appendNumber(key, text.maximumLines);
    key += static_cast<char>((text.tabularFigures ? 1 : 0) | (text.singleLine ? 2 : 0) | (text.ellipsize ? 4 : 0));
    key += static_cast<char>(alignment);
    return key;
}

// A cached layout: owned by the cache, valid while the caller holds fontLock().
PangoLayout* cachedLayout(PangoState& state, std::string key, const auto& create) {
    if (auto found = state.layouts.find(key); found != state.layouts.end()) return found->second;
    if (state.layouts.size() >= 512) {
        for (auto& entry : state.layouts) g_object_unref(entry.second);
        state.layouts.clear();
    }
    PangoLayout* layout = create();
    state.layouts.emplace(std::move(key), layout);
    return layout;
}

PangoLayout* textLayout(PangoState& state, const ResolvedText& text, PangoAlignment alignment = PANGO_ALIGN_LEFT) {
    return cachedLayout(state, layoutKey(text, alignment), [&] {
        PangoLayout* layout = createLayout(state.context, text);
        if (alignment != PANGO_ALIGN_LEFT) pango_layout_set_alignment(layout, alignment);
        return layout;
    });
}

Extents measure(PangoState& state, const ResolvedText& text) {
    PangoLayout* layout = textLayout(state, text);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    Extents extents;
    extents.width = logical.width / pangoUnits;
    extents.height = logical.height / pangoUnits;
    extents.baseline = pango_layout_get_baseline(layout) / pangoUnits;
    PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
    if (first) {
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(first, nullptr, &lineLogical);
        extents.lineHeight = lineLogical.height / pangoUnits;
    }
    extents.ellipsized = pango_layout_is_ellipsized(layout);
    return extents;
}

// The numbers go in as their bits: a request's key is made at every measure, and formatting
// nine numbers as text was most of its cost.
std::string cacheKey(const TextRequest& request, ProposedSize proposal) {
    std::string key = request.content;
    key += '\x1f';
    appendNumber(key, request.font.resolvedPointSize());
    appendNumber(key, static_cast<double>(request.font.resolvedWeight()));
    appendNumber(key, static_cast<double>(request.font.design));
    appendNumber(key, request.monospacedDigit ? 1 : 0);
    appendNumber(key, request.lineLimit ? *request.lineLimit : -1);
    appendNumber(key, request.minimumScaleFactor);
    appendNumber(key, static_cast<double>(request.alignment));
    appendNumber(key, proposal.width ? *proposal.width : -1);
    appendNumber(key, proposal.height ? *proposal.height : -1);
    return key;
}

// Text may come from another program: bytes that are not UTF-8 become U+FFFD before Pango (which
// would refuse the whole string) or the tree dump (which must stay valid JSON) see them.
std::string validUTF8(const std::string& content) {
    if (g_utf8_validate(content.data(), static_cast<gssize>(content.size()), nullptr)) return content;
    gchar* valid = g_utf8_make_valid(content.data(), static_cast<gssize>(content.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

TextMeasurement measureUncached(PangoState& state, const TextRequest& request, ProposedSize proposal, std::string content,
                                FontSet set) {
    ResolvedText text;
    text.content = std::move(content);
    text.fontSet = set;
    text.family = fontFamily(request.font.design);
    text.weight = pangoWeight(request.font.resolvedWeight());
    text.pointSize = request.font.resolvedPointSize();
    text.tabularFigures = request.monospacedDigit;
    text.alignment = request.alignment;
    const bool oneLine = request.lineLimit && *request.lineLimit == 1;
    if (oneLine) {
        std::replace(text.content.begin(), text.content.end(), '\n', ' ');
        text.singleLine = true;
    }
    // A finite width bounds the text; none (or infinity) asks for its ideal size.
    const bool bounded = proposal.width && std::isfinite(*proposal.width);
    const double width = bounded ? std::max(0.0, *proposal.width) : 0.0;
    TextMeasurement result;
    Extents natural = measure(state, text);

    if (oneLine) {
        const double fullSize = text.pointSize;
        const double factor = std::clamp(request.minimumScaleFactor, 0.0, 1.0);
        if (bounded && width <= 0 && factor < 1 && natural.width > width + 1e-9) {
            // Offered no width at all (a stack's probe for its children's least widths): nothing
            // shows at any size, and the line at the smallest size is the full one scaled, as
            // unhinted metrics are (to Pango's unit, 1/1024 pt). Laying it out at that size would
            // load a font of its own for the answer alone: a font set, a shaper and metrics.
            text.pointSize = factor * fullSize;
            text.wrapWidth = width;
            text.ellipsize = true;
            natural.width = 0;
            natural.lineHeight *= factor;
            natural.baseline *= factor;
            result.truncated = true;
        } else if (bounded && natural.width > width + 1e-9) {
            bool fits = false;
            if (factor < 1) {
                // Sizes are continuous, not in steps; widths are nearly proportional to the size.
                double size = std::max(factor, width / natural.width) * fullSize;
                for (int attempt = 0; attempt < 8; ++attempt) {
                    text.pointSize = size;
                    Extents scaled = measure(state, text);
                    if (scaled.width <= width + 1e-9) {
                        fits = true;
                        natural = scaled;
                        break;
                    }
                    if (size <= factor * fullSize) break;
                    size = std::max(factor * fullSize, size * std::min(0.995, width / scaled.width));
                }
            }
            if (!fits) {
                text.pointSize = factor * fullSize;
                text.wrapWidth = width;
                text.ellipsize = true;
                natural = measure(state, text);
                result.truncated = true;
            }
        }
        result.size = {bounded ? std::min(width, natural.width) : natural.width, natural.lineHeight};
    } else {
        if (bounded) {
            text.wrapWidth = width;
            if (request.lineLimit && *request.lineLimit > 1) {
                text.maximumLines = *request.lineLimit;
                text.ellipsize = true;
            }
            natural = measure(state, text);
            // A height too small for every line shows the lines that fit, the last one cut.
            if (proposal.height && std::isfinite(*proposal.height) && natural.lineHeight > 0 &&
                natural.height > *proposal.height + 1e-9) {
                const int fitting = std::max(1, static_cast<int>(std::floor(*proposal.height / natural.lineHeight + 1e-9)));
                if (text.maximumLines == 0 || fitting < text.maximumLines) {
                    text.maximumLines = fitting;
                    text.ellipsize = true;
                    natural = measure(state, text);
                }
            }
            result.truncated = natural.ellipsized;
        }
        result.size = {bounded ? std::min(width, natural.width) : natural.width, natural.height};
    }
    text.lineHeight = natural.lineHeight;
    text.baseline = natural.baseline;
    result.resolved = std::make_shared<const ResolvedText>(std::move(text));
    return result;
}

}  // namespace

std::string fontFamily(FontDesign design) {
    // Never destroyed: a thread preparing fonts may still ask while the process exits.
    static const char* const rounded = familyInstalled("Comfortaa") ? "Comfortaa" : "Inter";
    static const char* const monospaced = familyInstalled("DejaVu Sans Mono") ? "DejaVu Sans Mono" : "monospace";
    switch (design) {
        case FontDesign::rounded: return rounded;
        case FontDesign::monospaced: return monospaced;
        case FontDesign::serif: return "DejaVu Serif";
        case FontDesign::standard: break;
    }
    return "Inter";
}

int pangoWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::ultraLight: return 200;
        case FontWeight::thin: return 100;
        case FontWeight::light: return 300;
        case FontWeight::regular: return 400;
        case FontWeight::medium: return 500;
        case FontWeight::semibold: return 600;
        case FontWeight::bold: return 700;
        case FontWeight::heavy: return 800;
        case FontWeight::black: return 900;
    }
    return 400;
}

TextMeasurement measureText(const TextRequest& request, ProposedSize proposal) {
    const std::string key = cacheKey(request, proposal);
    const std::string family = fontFamily(request.font.design);
    std::string content = validUTF8(request.content);
    std::lock_guard lock(fontLock());
    const FontSet set = fontSetForText(family, content);
    PangoState& state = pangoState(family, pangoWeight(request.font.resolvedWeight()), set);
    if (auto found = state.measurements.find(key); found != state.measurements.end()) return found->second;
    TextMeasurement result = measureUncached(state, request, proposal, std::move(content), set);
    if (state.measurements.size() > 8192) state.measurements.clear();
    state.measurements.emplace(key, result);
    return result;
}

double measuredWidth(const ResolvedText& text) {
    std::lock_guard lock(fontLock());
    PangoState& state = pangoState(text.family, text.weight, text.fontSet);
    return measure(state, text).width;
}

std::string timerString(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    const long long total = static_cast<long long>(std::floor(std::min(std::fabs(seconds), 1e15)));
    char buffer[48];
    if (total >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, (total % 3600) / 60, total % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
    }
    return buffer;
}

void drawText(cairo_t* context, const ResolvedText& text, Rect frame, Color color) {
    std::lock_guard lock(fontLock());
    PangoState& state = pangoState(text.family, text.weight, text.fontSet);
    double x = frame.x;
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if (text.wrapWidth) {
        // Lines are aligned inside the width they were broken at; put that width over the frame.
        switch (text.alignment) {
            case TextAlignment::leading: break;
            case TextAlignment::center:
                alignment = PANGO_ALIGN_CENTER;
                x = frame.midX() - *text.wrapWidth / 2;
                break;
            case TextAlignment::trailing:
                alignment = PANGO_ALIGN_RIGHT;
                x = frame.maxX() - *text.wrapWidth;
                break;
        }
    }
    PangoLayout* layout = textLayout(state, text, alignment);
    cairo_save(context);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.opacity);
    cairo_move_to(context, x, frame.y);
    pango_cairo_show_layout(context, layout);
    cairo_restore(context);
}

void drawIconGlyph(cairo_t* context, char32_t codepoint, Rect frame, double emSize, Color color) {
    cairo_font_face_t* face = iconFontFace();
    if (!face || !(emSize > 0) || !std::isfinite(emSize)) return;
    // The scaled font made here is Cairo's process-wide one for the face and size.
    std::lock_guard lock(fontLock());
    char utf8[8] = {};
    const int length = g_unichar_to_utf8(static_cast<gunichar>(codepoint), utf8);
    cairo_save(context);
    cairo_set_font_face(context, face);
    cairo_set_font_size(context, emSize);
    cairo_set_font_options(context, iconFontOptions());
    cairo_scaled_font_t* font = cairo_get_scaled_font(context);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8, length, &glyphs, &count, nullptr, nullptr, nullptr) ==
            CAIRO_STATUS_SUCCESS &&
        count > 0) {
        // The icon font's glyphs fill their em square (with their own padding), so centre the
        // advance and the line's height, not the ink.
        cairo_font_extents_t line;
        cairo_scaled_font_extents(font, &line);
        cairo_text_extents_t advance;
        cairo_scaled_font_glyph_extents(font, glyphs, count, &advance);
        const double x = frame.midX() - advance.x_advance / 2;
        const double baseline = frame.midY() - (line.ascent + line.descent) / 2 + line.ascent;
        for (int index = 0; index < count; ++index) {
            glyphs[index].x += x;
            glyphs[index].y += baseline;
        }
        cairo_set_source_rgba(context, color.red, color.green, color.blue, color.opacity);
        cairo_show_glyphs(context, glyphs, count);
    }
    cairo_glyph_free(glyphs);
    cairo_restore(context);
}

}  // namespace orvel::ui
