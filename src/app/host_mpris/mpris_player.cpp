/*
 * Turns loosely typed bus values into the plain fields of a Player, and reports whether anything
 * changed. A batch of properties is taken apart entry by entry; each value is unwrapped, routed by
 * interface and then by property name, read by a function for its expected type, and stored by
 * assign. A reader gives no value for null or the wrong type, so bad input and invalidated
 * properties take the same path and clear the field. Text read from the values goes through
 * boundedText. The last functions derive display text from a stored track.
 */
#include "app/host_mpris/mpris_player.h"

#include <gio/gio.h>

#include <cmath>
#include <limits>
#include <memory>

namespace orvel::app::mpris {
namespace {

// Gives back one reference when the owner goes out of scope. unique_ptr does not call its deleter
// for null, so an empty OwnedVariant is fine.
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;

bool hasType(GVariant* value, const char* type) {
    return value && g_variant_is_of_type(value, G_VARIANT_TYPE(type));
}

// Players wrap values in variants of their own now and then; take one level off.
GVariant* unboxed(GVariant* value) {
    // Both branches hand the caller a reference of its own: g_variant_get_variant returns a new
    // one and g_variant_ref adds one. The result therefore belongs in an OwnedVariant, whether or
    // not there was a wrapper.
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) return g_variant_get_variant(value);
    return value ? g_variant_ref(value) : nullptr;
}

std::optional<std::string> stringValue(GVariant* value, std::size_t maximumBytes = maximumTextBytes) {
    if (hasType(value, "s") || hasType(value, "o")) return boundedText(g_variant_get_string(value, nullptr), maximumBytes);
    return std::nullopt;
}

std::optional<bool> booleanValue(GVariant* value) {
    if (hasType(value, "b")) return g_variant_get_boolean(value) != FALSE;
    return std::nullopt;
}

std::optional<double> volumeValue(GVariant* value) {
    if (!hasType(value, "d")) return std::nullopt;
    double volume = g_variant_get_double(value);
    // NaN is unequal even to itself, so storing it would make assign report a change on each read.
    if (!std::isfinite(volume)) return std::nullopt;
    return volume;
}

// mpris:length is an x; some players send other integer types, which mean the same.
std::optional<std::int64_t> integerValue(GVariant* value) {
    if (hasType(value, "x")) return g_variant_get_int64(value);
    if (hasType(value, "t")) {
        guint64 unsigned64 = g_variant_get_uint64(value);
        // A larger value would become negative in the cast, so it counts as unreadable instead.
        if (unsigned64 > static_cast<guint64>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(unsigned64);
    }
    if (hasType(value, "i")) return g_variant_get_int32(value);
    if (hasType(value, "u")) return g_variant_get_uint32(value);
    return std::nullopt;
}

std::vector<std::string> stringListValue(GVariant* value, std::size_t limit) {
    std::vector<std::string> list;
    if (hasType(value, "as") || hasType(value, "ao")) {
        gsize count = g_variant_n_children(value);
        // The limit counts the entries kept, not those looked at: empty strings are skipped
        // without using it up.
        for (gsize index = 0; index < count && list.size() < limit; ++index) {
            OwnedVariant child(g_variant_get_child_value(value, index));
            std::string text = boundedText(g_variant_get_string(child.get(), nullptr));
            if (!text.empty()) list.push_back(std::move(text));
        }
    } else if (std::optional<std::string> single = stringValue(value); single && !single->empty()) {
        // An artist sent as one string rather than a list.
        list.push_back(*single);
    }
    return list;
}

template <typename T>
bool assign(T& field, T value) {
    // Two missing values are equal, so clearing a field that is already empty is not a change.
    if (field == value) return false;
    field = std::move(value);
    return true;
}

bool applyRootProperty(Player& player, std::string_view property, GVariant* value) {
    if (property == "Identity") return assign(player.identity, stringValue(value));
    if (property == "HasTrackList") return assign(player.hasTrackList, booleanValue(value));
    return false;
}

bool applyPlaybackProperty(Player& player, std::string_view property, GVariant* value) {
    if (property == "PlaybackStatus") return assign(player.playbackStatus, stringValue(value));
    if (property == "LoopStatus") return assign(player.loopStatus, stringValue(value));
    if (property == "Shuffle") return assign(player.shuffle, booleanValue(value));
    if (property == "Volume") {
        // The 0 that a mute itself causes does not pass this test, so the remembered volume
        // survives until the next mute.
        std::optional<double> volume = volumeValue(value);
        // A volume set elsewhere ends what a mute remembered.
        if (volume && *volume > 0) player.volumeBeforeMute.reset();
        return assign(player.volume, volume);
    }
    // The whole track is replaced rather than merged, so a key missing from the new map does not
    // keep the previous track's value.
    if (property == "Metadata") return assign(player.metadata, trackFromMetadata(value));
    if (property == "Position") {
        return assign(player.positionMicroseconds, integerValue(value));
    }
    if (property == "CanControl") return assign(player.canControl, booleanValue(value));
    if (property == "CanGoNext") return assign(player.canGoNext, booleanValue(value));
    if (property == "CanGoPrevious") return assign(player.canGoPrevious, booleanValue(value));
    if (property == "CanPlay") return assign(player.canPlay, booleanValue(value));
    if (property == "CanPause") return assign(player.canPause, booleanValue(value));
    return false;
}

bool applyTrackListProperty(Player& player, std::string_view property, GVariant* value) {
    if (property != "Tracks") return false;
    // Only the ids are replaced here. The metadata in `tracks` stays as last read, and
    // upcomingTracks matches the two by id.
    return assign(player.trackIds, trackIdsFromVariant(value));
}

bool applyPlaylistsProperty(Player& player, std::string_view property, GVariant* value) {
    if (property != "ActivePlaylist") return false;
    return assign(player.activePlaylistName, activePlaylistName(value));
}

std::string fileNameOfURL(std::string_view url) {
    std::string text(url);
    std::size_t end = text.find_first_of("?#");
    if (end != std::string::npos) text.resize(end);
    std::size_t slash = text.find_last_of('/');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // The result is null for a malformed escape; the name is then used as it was written.
    std::unique_ptr<char, decltype(&g_free)> unescaped(g_uri_unescape_string(name.c_str(), nullptr), g_free);
    return boundedText(unescaped ? std::string_view(unescaped.get()) : std::string_view(name));
}

}  // namespace

std::string boundedText(std::string_view text, std::size_t maximumBytes) {
    std::string valid;
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        valid.assign(text);
    } else {
        // Repair can make the text longer, as one bad byte becomes a replacement character of
        // three bytes. The size is therefore checked afterwards.
        std::unique_ptr<char, decltype(&g_free)> fixed(
            g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
        valid.assign(fixed.get());
    }
    if (valid.size() <= maximumBytes) return valid;
    // The byte at `cut` is the first to go. While it is a continuation byte, the cut moves back to
    // the start of that character: "é" takes two bytes, so a limit of 1 leaves an empty string
    // rather than half a letter.
    std::size_t cut = maximumBytes;
    while (cut > 0 && (static_cast<unsigned char>(valid[cut]) & 0xC0) == 0x80) --cut;
    valid.resize(cut);
    return valid;
}

Track trackFromMetadata(GVariant* metadata) {
    Track track;
    OwnedVariant map(unboxed(metadata));
    if (!hasType(map.get(), "a{sv}")) return track;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, map.get());
    const char* key = nullptr;
    GVariant* rawEntry = nullptr;
    // The key is borrowed from the map, which must outlive its use, while the value is a new
    // reference that `entry` releases on each round. If a key occurs twice, the later entry wins.
    while (g_variant_iter_next(&iterator, "{&sv}", &key, &rawEntry)) {
        OwnedVariant entry(rawEntry);
        OwnedVariant value(unboxed(entry.get()));
        std::string_view name(key);
        if (name == "mpris:trackid") track.trackId = stringValue(value.get());
        else if (name == "xesam:title") track.title = stringValue(value.get());
        else if (name == "xesam:artist") track.artists = stringListValue(value.get(), maximumArtists);
        else if (name == "xesam:album") track.album = stringValue(value.get());
        else if (name == "xesam:url") track.url = stringValue(value.get());
        else if (name == "mpris:artUrl") {
            // One byte beyond the limit is requested so that the size shows whether the URL was
            // too long. An ASCII URL of 4194304 bytes passes, while a longer one comes back with
            // 4194305 and is dropped.
            std::optional<std::string> url = stringValue(value.get(), maximumArtURLBytes + 1);
            // A cut URL would name another picture, or none.
            track.artUrl = url && url->size() <= maximumArtURLBytes ? url : std::nullopt;
        }
        else if (name == "mpris:length") {
            std::optional<std::int64_t> length = integerValue(value.get());
            // A negative length is dropped because snapshotOf caps the progress at the duration,
            // which would make the progress negative too.
            track.lengthMicroseconds = length && *length >= 0 ? length : std::nullopt;
        }
    }
    return track;
}

bool applyPlayerProperty(Player& player, std::string_view interfaceName, std::string_view property, GVariant* value) {
    // Null stays null through unboxed, and the readers below turn it into a cleared field.
    OwnedVariant plain(unboxed(value));
    if (interfaceName == rootInterface) return applyRootProperty(player, property, plain.get());
    if (interfaceName == playerInterface) return applyPlaybackProperty(player, property, plain.get());
    if (interfaceName == trackListInterface) return applyTrackListProperty(player, property, plain.get());
    if (interfaceName == playlistsInterface) return applyPlaylistsProperty(player, property, plain.get());
    return false;
}

bool applyPlayerProperties(Player& player, std::string_view interfaceName, GVariant* properties) {
    if (!hasType(properties, "a{sv}")) return false;
    bool changed = false;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, properties);
    const char* name = nullptr;
    GVariant* rawValue = nullptr;
    while (g_variant_iter_next(&iterator, "{&sv}", &name, &rawValue)) {
        OwnedVariant value(rawValue);
        // The call stands before `|| changed` on purpose: the other way round, short-circuiting
        // would skip the remaining properties after the first change.
        changed = applyPlayerProperty(player, interfaceName, name, value.get()) || changed;
    }
    return changed;
}

void applyIntrospection(Player& player, std::string_view xml) {
    // The parser needs a terminated string, which a string_view does not promise.
    std::string text(xml);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(text.c_str(), nullptr);
    // XML that cannot be parsed leaves the flags as they were.
    if (!node) return;
    std::string playerName(playerInterface);
    // The interface and property found here belong to `node` and are borrowed, so the node is
    // released only after the last lookup.
    if (GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, playerName.c_str())) {
        if (GDBusPropertyInfo* volume = g_dbus_interface_info_lookup_property(info, "Volume")) {
            player.volumeWritable = (volume->flags & G_DBUS_PROPERTY_INFO_FLAGS_WRITABLE) != 0;
        }
    }
    std::string trackListName(trackListInterface);
    std::string playlistsName(playlistsInterface);
    player.offersTrackList = g_dbus_node_info_lookup_interface(node, trackListName.c_str()) != nullptr;
    player.offersPlaylists = g_dbus_node_info_lookup_interface(node, playlistsName.c_str()) != nullptr;
    g_dbus_node_info_unref(node);
}

std::vector<std::string> trackIdsFromVariant(GVariant* tracks) {
    OwnedVariant plain(unboxed(tracks));
    if (!hasType(plain.get(), "ao")) return {};
    return stringListValue(plain.get(), maximumTracks);
}

std::vector<Track> tracksFromVariant(GVariant* metadataList) {
    std::vector<Track> tracks;
    OwnedVariant plain(unboxed(metadataList));
    if (!hasType(plain.get(), "aa{sv}")) return tracks;
    gsize count = g_variant_n_children(plain.get());
    // The bound is the same as for the ids in trackIdsFromVariant, so both lists stop at the same
    // length.
    for (gsize index = 0; index < count && tracks.size() < maximumTracks; ++index) {
        OwnedVariant child(g_variant_get_child_value(plain.get(), index));
        tracks.push_back(trackFromMetadata(child.get()));
    }
    return tracks;
}

std::optional<std::string> activePlaylistName(GVariant* maybePlaylist) {
    OwnedVariant plain(unboxed(maybePlaylist));
    if (!hasType(plain.get(), "(b(oss))")) return std::nullopt;
    gboolean valid = FALSE;
    const char* id = nullptr;
    const char* name = nullptr;
    const char* icon = nullptr;
    // The format writes a whole gboolean, so `valid` must not be a C++ bool. The strings are
    // borrowed from `plain`, and boundedText copies the name before that is released.
    g_variant_get(plain.get(), "(b(&o&s&s))", &valid, &id, &name, &icon);
    // A false flag means that no playlist is active; the other fields then carry no meaning.
    if (!valid || !name || !*name) return std::nullopt;
    return boundedText(name);
}

std::string displayTitle(const Track& track) {
    if (track.title && !track.title->empty()) return *track.title;
    if (track.url) return fileNameOfURL(*track.url);
    // With neither a title nor a URL the result is empty, not a placeholder.
    return {};
}

std::string joinedArtists(const Track& track) {
    std::string joined;
    for (const std::string& artist : track.artists) {
        if (!joined.empty()) joined += ", ";
        joined += artist;
    }
    // Each artist is already bounded, but sixteen of 1024 bytes with their separators come to
    // 16414, so the joined text is cut again.
    return boundedText(joined);
}

}  // namespace orvel::app::mpris
