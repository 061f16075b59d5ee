#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/date.h"

typedef struct _GVariant GVariant;

// What the bridge knows of one MPRIS player, as plain values, and how the values it reads from
// the bus change them. Everything read is untrusted: a value of the wrong type clears that one
// field, and texts and lists are cut to a size the widget can use.
namespace orvel::app::mpris {

inline constexpr std::string_view busNamePrefix = "org.mpris.MediaPlayer2.";
inline constexpr std::string_view objectPath = "/org/mpris/MediaPlayer2";
inline constexpr std::string_view rootInterface = "org.mpris.MediaPlayer2";
inline constexpr std::string_view playerInterface = "org.mpris.MediaPlayer2.Player";
inline constexpr std::string_view trackListInterface = "org.mpris.MediaPlayer2.TrackList";
inline constexpr std::string_view playlistsInterface = "org.mpris.MediaPlayer2.Playlists";
inline constexpr std::string_view noTrackPath = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Longer texts are cut at a character boundary; a title of a megabyte helps nobody.
inline constexpr std::size_t maximumTextBytes = 1024;
// Artwork may come inline, as a data: URL of the whole picture.
inline constexpr std::size_t maximumArtURLBytes = 4 * 1024 * 1024;
inline constexpr std::size_t maximumArtists = 16;
// The widget shows a handful of Up Next items; a player's whole library is not read.
inline constexpr std::size_t maximumTracks = 50;

struct Track {
    std::optional<std::string> trackId{};
    std::optional<std::string> title{};
    std::vector<std::string> artists{};
    std::optional<std::string> album{};
    std::optional<std::string> url{};
    std::optional<std::string> artUrl{};
    std::optional<std::int64_t> lengthMicroseconds{};
    friend bool operator==(const Track&, const Track&) = default;
};

struct Player {
    std::string busName;  // the well-known name, org.mpris.MediaPlayer2.*
    std::optional<std::string> identity;
    std::optional<std::string> playbackStatus;  // Playing, Paused or Stopped
    std::optional<std::string> loopStatus;      // None, Track or Playlist
    std::optional<bool> shuffle;
    std::optional<double> volume;  // 0…1
    std::optional<bool> canControl;
    std::optional<bool> canGoNext;
    std::optional<bool> canGoPrevious;
    std::optional<bool> canPlay;
    std::optional<bool> canPause;
    std::optional<bool> hasTrackList;
    // From the player's introspection data: what it offers beyond the required interfaces.
    bool volumeWritable = false;
    bool offersTrackList = false;
    bool offersPlaylists = false;
    Track metadata;
    std::optional<std::int64_t> positionMicroseconds;
    platform::Date positionReadAt;
    std::vector<std::string> trackIds;  // the TrackList's Tracks
    std::vector<Track> tracks;          // their metadata, in the same order when read
    std::optional<std::string> activePlaylistName;
    // Moments on the bridge's own counter: when it last started playing, and when it last
    // played at all (started or stopped). Zero when never.
    std::uint64_t startedPlayingAt = 0;
    std::uint64_t lastActiveAt = 0;
    // The volume a second mute brings back.
    std::optional<double> volumeBeforeMute;
    friend bool operator==(const Player&, const Player&) = default;
};

// Texts cut to maximumTextBytes without splitting a UTF-8 sequence; invalid UTF-8 is replaced.
std::string boundedText(std::string_view text, std::size_t maximumBytes = maximumTextBytes);

// A Metadata map (a{sv}); any other value gives an empty track. Entries of the wrong type are left out.
Track trackFromMetadata(GVariant* metadata);

// Applies one property of `interfaceName` as read by GetAll or sent by PropertiesChanged; a null
// `value` is an invalidated property and clears the field. True when the player changed.
bool applyPlayerProperty(Player& player, std::string_view interfaceName, std::string_view property, GVariant* value);

// Applies every entry of an a{sv} of properties. True when the player changed.
bool applyPlayerProperties(Player& player, std::string_view interfaceName, GVariant* properties);

// The player's Introspect XML: whether Volume is writable and which optional interfaces it has.
void applyIntrospection(Player& player, std::string_view xml);

// The TrackList's Tracks (ao) and the metadata of GetTracksMetadata (aa{sv}).
std::vector<std::string> trackIdsFromVariant(GVariant* tracks);
std::vector<Track> tracksFromVariant(GVariant* metadataList);

// The name of the active playlist from ActivePlaylist (b(oss)), when valid.
std::optional<std::string> activePlaylistName(GVariant* maybePlaylist);

// The title, or the file name of the track's URL when it has none.
std::string displayTitle(const Track& track);
// The artists joined with ", ".
std::string joinedArtists(const Track& track);

}  // namespace orvel::app::mpris
