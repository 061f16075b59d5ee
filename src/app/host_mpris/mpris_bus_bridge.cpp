/*
 * Follows the media players on a D-Bus connection and turns their state into playback snapshots
 * for `bridge.write`. Bus signals and asynchronous replies update the Player records in BusBridge,
 * then ask scheduleRefresh for one delayed publish, which may first read the active player's
 * position. Publishing also requests missing artwork, and a finished fetch schedules the next
 * refresh. `bridge.owners` maps followed bus names to the connections that own them; replies are
 * checked against it before they touch a player. The callbacks hold the bridge's address, so it
 * must stay in place from startBusBridge until after stopBusBridge.
 */
#include "app/host_mpris/mpris_bus_bridge.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>

#include "app/command_line/command_line.h"
#include "app/host_mpris/mpris_artwork_child.h"
#include "platform/system/clock.h"

namespace orvel::app::mpris {
namespace {

using namespace std::chrono_literals;

// A change is written after this short pause, so that the burst of signals one track change
// makes (metadata, status, can-go-next, ...) becomes one snapshot...
constexpr guint refreshDelayMs = 5;
// ... and a player flooding the bus gets no more than one snapshot in this time.
constexpr auto minimumWriteSpacing = 100ms;
// Up Next items whose thumbnails are fetched; the widget shows fewer.
constexpr std::size_t thumbnailedUpNextItems = 8;
// Each in a child process of its own: one stalled server holds up nothing else.
constexpr std::size_t concurrentFetches = 3;

const std::string propertiesInterface = "org.freedesktop.DBus.Properties";

void log(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", std::string(programName()).c_str(), message.c_str());
}

// A unique_ptr does not call its deleter for null, so an OwnedVariant may be built straight from a
// call that failed.
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;

// One asynchronous call; `reply` gets the result, or null on an error or a timeout (logged
// unless the call was cancelled at exit).
using Reply = std::function<void(GVariant*)>;

// Sends to the players' common object path. With a `replyType`, a reply of another type becomes an
// error and so a null, which is why the handlers take child 0 without checking the type. The call
// takes over a floating `parameters`. The value given to `reply` is released when the handler
// returns, so a handler must not keep the pointer.
void callAsync(BusBridge& bridge, const std::string& destination, const std::string& interfaceName, const char* method,
               GVariant* parameters, const char* replyType, Reply reply) {
    struct Pending {
        Reply reply;
        std::string what;
    };
    // Owned by the call until its callback puts it in a unique_ptr, which frees it on every path,
    // the cancelled one included.
    auto* pending = new Pending{std::move(reply), destination + " " + method};
    g_dbus_connection_call(
        bridge.bus, destination.c_str(), std::string(objectPath).c_str(), interfaceName.c_str(), method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, playerCallTimeoutMs,
        bridge.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> call(static_cast<Pending*>(data));
            GError* error = nullptr;
            OwnedVariant value(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            if (error) {
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (!cancelled) log(call->what + " failed: " + error->message);
                g_error_free(error);
                // No handler runs after a cancel: the handlers hold a reference to the bridge,
                // which may be on its way out once stopBusBridge has cancelled.
                if (cancelled) return;
            }
            if (call->reply) call->reply(value.get());
        },
        pending);
}

// The player named `busName` if it is still owned by `owner`: replies can come after a player
// quit, or after another process took its name.
Player* livePlayer(BusBridge& bridge, const std::string& busName, const std::string& owner) {
    // Handlers keep the two names and look the player up here again, because a Player pointer
    // taken before the call may no longer be valid. If ":1.5" was asked and ":1.9" owns the name
    // by now, the late reply finds no player.
    auto found = bridge.owners.find(busName);
    if (found == bridge.owners.end() || found->second != owner) return nullptr;
    return findPlayer(bridge.players, busName);
}

void scheduleRefresh(BusBridge& bridge);
void requestArtwork(BusBridge& bridge, const std::string& url, ArtworkKind kind);

// Builds a snapshot, asks for the artwork it could use and writes it if it would look different
// from the last one written. The snapshot is taken before the requests, so a picture fetched
// because of this call appears in a later one.
void publish(BusBridge& bridge) {
    PlaybackSnapshot snapshot = snapshotOf(bridge.players, bridge.artworks, platform::now());
    if (const Player* active = activePlayer(bridge.players)) {
        // Requested on each publish, even when the snapshot turns out unchanged: for cached
        // artwork this marks the entry as used, and for artwork queued or being fetched it does
        // nothing.
        if (active->metadata.artUrl) requestArtwork(bridge, *active->metadata.artUrl, ArtworkKind::cover);
        std::vector<Track> upcoming = upcomingTracks(*active);
        for (std::size_t index = 0; index < upcoming.size() && index < thumbnailedUpNextItems; ++index) {
            if (upcoming[index].artUrl) requestArtwork(bridge, *upcoming[index].artUrl, ArtworkKind::thumbnail);
        }
    }
    // The first snapshot has nothing to be compared with and is written even if there are no
    // players.
    if (bridge.written && !showsDifferently(*bridge.written, snapshot)) return;
    bridge.written = snapshot;
    // Moves on a real write alone, so a suppressed snapshot does not hold back the next one.
    bridge.lastWriteAt = std::chrono::steady_clock::now();
    if (bridge.write) bridge.write(snapshot);
}

// Publishes at once when there is no position worth asking for; otherwise publishes from the
// reply, whether the read succeeded or not, so a silent player delays the snapshot by no more than
// the call's timeout.
void readPositionThenPublish(BusBridge& bridge) {
    const Player* active = activePlayer(bridge.players);
    // The owner is checked here because `bridge.owners[busName]` below would add an empty entry
    // for an unknown name.
    if (!active || active->playbackStatus == "Stopped" || !bridge.owners.count(active->busName)) {
        publish(bridge);
        return;
    }
    // While this is set scheduleRefresh starts no timer, so two position reads cannot overlap;
    // changes are noted in `refreshWanted` until the reply.
    bridge.positionReading = true;
    std::string busName = active->busName;
    std::string owner = bridge.owners[busName];
    callAsync(bridge, owner, propertiesInterface, "Get",
              g_variant_new("(ss)", std::string(playerInterface).c_str(), "Position"), "(v)",
              [&bridge, busName, owner](GVariant* reply) {
                  bridge.positionReading = false;
                  if (Player* player = livePlayer(bridge, busName, owner)) {
                      // Cleared first, so that a failed read leaves no position instead of an old
                      // one with a new time.
                      player->positionMicroseconds.reset();
                      if (reply) {
                          OwnedVariant value(g_variant_get_child_value(reply, 0));
                          applyPlayerProperty(*player, playerInterface, "Position", value.get());
                      }
                      // The position and the moment it was read belong together: the snapshot is
                      // made with its own time, and a position is of use there only with the time
                      // it was valid.
                      player->positionReadAt = platform::now();
                  }
                  publish(bridge);
                  // Changes that came while the position was read.
                  if (bridge.refreshWanted) scheduleRefresh(bridge);
              });
}

// Asks for a publish soon. Calls while a timer runs are merged into it without moving it, so a
// steady stream of signals cannot put the snapshot off for ever.
void scheduleRefresh(BusBridge& bridge) {
    bridge.refreshWanted = true;
    if (bridge.refreshSource || bridge.positionReading) return;
    auto spacing = std::chrono::duration_cast<std::chrono::milliseconds>(
        bridge.lastWriteAt + minimumWriteSpacing - std::chrono::steady_clock::now());
    // With the last write 30 ms ago the spacing left is about 70 ms, and that is the delay. With
    // the last write 2 s ago the spacing is negative, the inner max makes it 0 before the cast to
    // unsigned, and the delay is the 5 ms pause.
    guint delay = std::max<guint>(refreshDelayMs, static_cast<guint>(std::max<std::int64_t>(0, spacing.count())));
    bridge.refreshSource = g_timeout_add(
        delay,
        [](gpointer data) -> gboolean {
            auto& bridge = *static_cast<BusBridge*>(data);
            // Cleared before the work: the source ends with this callback, and stopBusBridge must
            // not remove an id that is gone. It also lets a change that comes later start a new
            // timer.
            bridge.refreshSource = 0;
            bridge.refreshWanted = false;
            // Stays set until a refresh takes it, so a wish that comes during a position read is
            // served by the refresh after that read.
            if (bridge.positionWanted) {
                bridge.positionWanted = false;
                readPositionThenPublish(bridge);
            } else {
                publish(bridge);
            }
            return G_SOURCE_REMOVE;
        },
        &bridge);
}

// Something of `busName` changed: the position is read again when it is the active player.
void playerChanged(BusBridge& bridge, const std::string& busName) {
    const Player* active = activePlayer(bridge.players);
    // A change in another player needs no new position, but still a refresh, since it may alter
    // what the snapshot shows or which player is active.
    if (active && active->busName == busName) bridge.positionWanted = true;
    scheduleRefresh(bridge);
}

// Artwork -------------------------------------------------------------------------------------

void startFetch(BusBridge& bridge);

// Fills the free places. Called after something was queued and after a fetch has ended, the two
// moments at which a fetch can become possible.
void startNextFetch(BusBridge& bridge) {
    while (bridge.fetching.size() < concurrentFetches && !bridge.fetchQueue.empty()) startFetch(bridge);
}

// Needs a queue that is not empty. Moves the front request to `bridge.fetching`, where it takes up
// a place until its handler runs.
void startFetch(BusBridge& bridge) {
    std::pair<std::string, ArtworkKind> next = std::move(bridge.fetchQueue.front());
    bridge.fetchQueue.pop_front();
    // By its key: an inline data: URL can be megabytes, and the child gets the one copy.
    std::pair<std::string, ArtworkKind> key{artworkKey(next.first), next.second};
    bridge.fetching.push_back(key);
    // The handler comes later from the main loop, even when the child cannot be started, so
    // `fetching` does not change under the loop in startNextFetch. After a cancel it does not come
    // at all, which keeps the captured bridge reference from being used too late.
    fetchArtworkInChild(std::move(next.first), next.second, bridge.cancellable,
                        [&bridge, key](std::optional<platform::Bytes> bytes) {
                            if (!bytes) log("no usable artwork at " + key.first.substr(0, 200));
                            // Frees the place before startNextFetch counts the running fetches; in
                            // the other order the queue would wait with a place unused.
                            std::erase(bridge.fetching, key);
                            // A failure is stored too, as an entry without bytes, so the next
                            // publish finds it and does not start the same fetch again.
                            storeArtwork(bridge.artworks, ArtworkCacheEntry{key.first, key.second, std::move(bytes)});
                            startNextFetch(bridge);
                            scheduleRefresh(bridge);
                        });
}

// Makes sure that the artwork is cached, queued or being fetched, and does not add it twice. It
// runs on each publish, so the usual case is the early return for a cached entry.
void requestArtwork(BusBridge& bridge, const std::string& url, ArtworkKind kind) {
    if (findArtwork(bridge.artworks, url, kind)) {
        touchArtwork(bridge.artworks, url, kind);
        return;
    }
    std::pair<std::string, ArtworkKind> wanted{url, kind};
    // The running fetches are kept by artwork key and the queue by the whole URL, so the two
    // searches compare different values.
    if (std::find(bridge.fetching.begin(), bridge.fetching.end(), std::pair{artworkKey(url), kind}) != bridge.fetching.end() ||
        std::find(bridge.fetchQueue.begin(), bridge.fetchQueue.end(), wanted) != bridge.fetchQueue.end()) {
        return;
    }
    // Settled here without a child process: the empty entry answers later requests.
    if (artworkScheme(url) == ArtworkScheme::unsupported) {
        storeArtwork(bridge.artworks, ArtworkCacheEntry{url, kind, std::nullopt});
        return;
    }
    // The cover on screen first; thumbnails after it.
    if (kind == ArtworkKind::cover) {
        // A cover still waiting was for an earlier request and is no longer the one wanted;
        // dropping it leaves at most one cover in the queue. With thumbnail A, cover B, thumbnail
        // C queued, a request for cover D gives D, A, C. Fetches already running are left to
        // finish.
        std::erase_if(bridge.fetchQueue, [](const auto& queued) { return queued.second == ArtworkKind::cover; });
        bridge.fetchQueue.push_front(std::move(wanted));
    } else {
        bridge.fetchQueue.push_back(std::move(wanted));
    }
    startNextFetch(bridge);
}

// Reading a player ---------------------------------------------------------------------------

void readTrackList(BusBridge& bridge, const std::string& busName) {
    if (bridge.trackListsReading.count(busName)) {
        bridge.trackListsStale.insert(busName);
        return;
    }
    auto owner = bridge.owners.find(busName);
    if (owner == bridge.owners.end()) return;
    bridge.trackListsReading.insert(busName);
    std::string ownerName = owner->second;
    // Each way out of the replies below must call this. A name left in `trackListsReading` would
    // turn later requests into a stale mark that nobody picks up.
    auto finished = [&bridge, busName]() {
        bridge.trackListsReading.erase(busName);
        if (bridge.trackListsStale.erase(busName)) readTrackList(bridge, busName);
    };
    callAsync(bridge, ownerName, propertiesInterface, "Get",
              g_variant_new("(ss)", std::string(trackListInterface).c_str(), "Tracks"), "(v)",
              [&bridge, busName, ownerName, finished](GVariant* reply) {
                  Player* player = livePlayer(bridge, busName, ownerName);
                  // The player left or its name changed hands. finished() still matters: the new
                  // owner's request may have been marked stale meanwhile, and it is read now.
                  if (!player) return finished();
                  // A failed read is treated as an empty list, so the tracks of an earlier list
                  // are not kept as if they were current.
                  player->trackIds.clear();
                  if (reply) {
                      OwnedVariant value(g_variant_get_child_value(reply, 0));
                      player->trackIds = trackIdsFromVariant(value.get());
                  }
                  // With no ids there is nothing to ask metadata for, and the change is reported
                  // here.
                  if (player->trackIds.empty()) {
                      player->tracks.clear();
                      playerChanged(bridge, busName);
                      return finished();
                  }
                  GVariantBuilder ids;
                  g_variant_builder_init(&ids, G_VARIANT_TYPE("ao"));
                  for (const std::string& id : player->trackIds) {
                      // GLib accepts nothing but valid object paths for type "o", so a malformed
                      // id is left out of the request while the rest of the list still goes
                      // through.
                      if (g_variant_is_object_path(id.c_str())) g_variant_builder_add(&ids, "o", id.c_str());
                  }
                  callAsync(bridge, ownerName, std::string(trackListInterface), "GetTracksMetadata",
                            g_variant_new("(ao)", &ids), "(aa{sv})",
                            [&bridge, busName, ownerName, finished](GVariant* metadata) {
                                // Looked up once more: the player may have gone between the two
                                // replies, and `player` from the outer handler must not be used
                                // here.
                                if (Player* listed = livePlayer(bridge, busName, ownerName)) {
                                    listed->tracks.clear();
                                    if (metadata) {
                                        OwnedVariant list(g_variant_get_child_value(metadata, 0));
                                        listed->tracks = tracksFromVariant(list.get());
                                    }
                                    playerChanged(bridge, busName);
                                }
                                finished();
                            });
              });
}

// A failed read leaves the playlist as it was, and a value that changes nothing causes no refresh.
void readActivePlaylist(BusBridge& bridge, const std::string& busName, const std::string& owner) {
    callAsync(bridge, owner, propertiesInterface, "Get",
              g_variant_new("(ss)", std::string(playlistsInterface).c_str(), "ActivePlaylist"), "(v)",
              [&bridge, busName, owner](GVariant* reply) {
                  Player* player = livePlayer(bridge, busName, owner);
                  if (!player || !reply) return;
                  OwnedVariant value(g_variant_get_child_value(reply, 0));
                  if (applyPlayerProperty(*player, playlistsInterface, "ActivePlaylist", value.get())) {
                      playerChanged(bridge, busName);
                  }
              });
}

// True when the player changed.
bool applyAll(BusBridge& bridge, Player& player, std::string_view interfaceName, GVariant* properties) {
    // Both old values are copied before the properties are applied: the status is handed to
    // notePlaybackStatus together with the updated player, and the position shows whether a new
    // one came in.
    std::optional<std::string> previousStatus = player.playbackStatus;
    std::optional<std::int64_t> previousPosition = player.positionMicroseconds;
    bool changed = applyPlayerProperties(player, interfaceName, properties);
    if (interfaceName == playerInterface) {
        notePlaybackStatus(bridge.players, player, previousStatus);
        // A new position is stamped with the time it arrived; an update that does not alter it
        // keeps the earlier time with it.
        if (player.positionMicroseconds != previousPosition) player.positionReadAt = platform::now();
    }
    return changed;
}

// A player busy as it starts may miss the first reading; it is asked again a few times.
constexpr guint readRetrySeconds = 2;
// The first reading counts: one at once, then two more, each 2 s after the failure of the one
// before.
constexpr int readAttempts = 3;

// Reads the properties of one interface in a single call and applies them. After the last failed
// attempt the player is kept with what is known of it, and later signals can still fill it in.
void readAll(BusBridge& bridge, const std::string& busName, const std::string& owner, std::string_view interfaceName,
             int attempt = 1) {
    std::string name(interfaceName);
    callAsync(bridge, owner, propertiesInterface, "GetAll", g_variant_new("(s)", name.c_str()), "(a{sv})",
              [&bridge, busName, owner, name, attempt](GVariant* reply) {
                  Player* player = livePlayer(bridge, busName, owner);
                  if (!player) return;
                  if (!reply) {
                      if (attempt >= readAttempts) return;
                      struct Retry {
                          BusBridge* bridge;
                          std::string busName, owner, name;
                          int attempt;
                      };
                      // The variant with a destroy function, so that GLib frees the Retry when the
                      // source goes, however it ends.
                      g_timeout_add_seconds_full(
                          G_PRIORITY_DEFAULT, readRetrySeconds,
                          [](gpointer data) -> gboolean {
                              auto& retry = *static_cast<Retry*>(data);
                              // In the two seconds the player may have quit or been replaced; a
                              // new owner has readings of its own from addBusPlayer.
                              if (livePlayer(*retry.bridge, retry.busName, retry.owner)) {
                                  readAll(*retry.bridge, retry.busName, retry.owner, retry.name, retry.attempt);
                              }
                              return G_SOURCE_REMOVE;
                          },
                          new Retry{&bridge, busName, owner, name, attempt + 1},
                          [](gpointer data) { delete static_cast<Retry*>(data); });
                      return;
                  }
                  OwnedVariant properties(g_variant_get_child_value(reply, 0));
                  applyAll(bridge, *player, name, properties.get());
                  playerChanged(bridge, busName);
              });
}

// Starts following a player: registers it, then sends introspection and two property readings
// without waiting for one another. Each reply fills in its part and asks for a refresh.
void addBusPlayer(BusBridge& bridge, const std::string& busName, const std::string& owner) {
    // Set before the calls, since livePlayer compares replies with this entry.
    bridge.owners[busName] = owner;
    // Removed and added again, so that nothing known of an earlier owner of this name is carried
    // over.
    removePlayer(bridge.players, busName);
    addPlayer(bridge.players, busName);
    log("following " + busName);
    callAsync(bridge, owner, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, "(s)",
              [&bridge, busName, owner](GVariant* reply) {
                  Player* player = livePlayer(bridge, busName, owner);
                  if (!player) return;
                  if (reply) {
                      const char* xml = nullptr;
                      g_variant_get(reply, "(&s)", &xml);
                      applyIntrospection(*player, xml);
                  } else {
                      // Without introspection data, try what the player may offer.
                      player->volumeWritable = true;
                      player->offersTrackList = true;
                      player->offersPlaylists = true;
                  }
                  // Track lists and playlists are optional in MPRIS, so they are asked for only
                  // after introspection has told, or failed to tell, whether the player has them.
                  if (player->offersTrackList) readTrackList(bridge, busName);
                  if (player->offersPlaylists) readActivePlaylist(bridge, busName, owner);
                  playerChanged(bridge, busName);
              });
    readAll(bridge, busName, owner, rootInterface);
    readAll(bridge, busName, owner, playerInterface);
    scheduleRefresh(bridge);
}

// Does nothing for a name that was not followed, so a repeated or early notice causes no log line
// and no refresh.
void removeBusPlayer(BusBridge& bridge, const std::string& busName) {
    // From here on livePlayer gives null for this name, and replies still under way are ignored.
    if (!bridge.owners.erase(busName)) return;
    log("no longer following " + busName);
    removePlayer(bridge.players, busName);
    // Another player may now become the active one, and its position may be old or unread.
    bridge.positionWanted = true;
    scheduleRefresh(bridge);
}

// Signals carry the sender's unique connection name, while players are kept by well-known name,
// and one connection may own several. The names are copies, so callers can change the bridge while
// they go through them.
std::vector<std::string> busNamesOwnedBy(const BusBridge& bridge, std::string_view owner) {
    std::vector<std::string> names;
    for (const auto& [name, holder] : bridge.owners) {
        if (holder == owner) names.push_back(name);
    }
    return names;
}

bool isPlayerBusName(std::string_view name) {
    // A name equal to the prefix, with nothing after it, is refused; the size is compared first.
    return name.size() > busNamePrefix.size() && name.substr(0, busNamePrefix.size()) == busNamePrefix;
}

// Signals ------------------------------------------------------------------------------------

bool holdsKey(GVariant* dictionary, const char* key) {
    // The lookup returns a new reference, which OwnedVariant releases. With no type given, a value
    // of whatever type counts as present.
    OwnedVariant value(g_variant_lookup_value(dictionary, key, nullptr));
    return value != nullptr;
}

// The bus sends an empty old owner when a name appears and an empty new owner when it goes. If
// both are filled the name has changed hands.
void nameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer data) {
    auto& bridge = *static_cast<BusBridge*>(data);
    // g_variant_get needs a value that fits its format string, so the type is tested before
    // anything is taken out.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    if (!isPlayerBusName(name)) return;
    // Removal comes first: on a change of hands the other order would delete the player just
    // added.
    if (*oldOwner) removeBusPlayer(bridge, name);
    if (*newOwner) addBusPlayer(bridge, name, newOwner);
}

// Applies the changed values to each player of the sender, then handles the properties that were
// announced as changed without a value. The two slow ones are read again; a refresh follows only
// if something really differs.
void propertiesChanged(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    auto& bridge = *static_cast<BusBridge*>(data);
    if (!sender || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const char* interfaceName = nullptr;
    GVariant* changedRaw = nullptr;
    GVariant* invalidatedRaw = nullptr;
    // The "@" items come back as new references, hence the two OwnedVariants; the interface name
    // is borrowed from `parameters`.
    g_variant_get(parameters, "(&s@a{sv}@as)", &interfaceName, &changedRaw, &invalidatedRaw);
    OwnedVariant changed(changedRaw);
    OwnedVariant invalidated(invalidatedRaw);
    std::string_view interfaceView(interfaceName);
    for (const std::string& busName : busNamesOwnedBy(bridge, sender)) {
        Player* player = findPlayer(bridge.players, busName);
        if (!player) continue;
        // Some players repeat unchanged values every second; those wake nothing further.
        bool playerChangedHere = applyAll(bridge, *player, interfaceView, changed.get());
        GVariantIter iterator;
        g_variant_iter_init(&iterator, invalidated.get());
        const char* property = nullptr;
        bool tracksInvalidated = false;
        while (g_variant_iter_next(&iterator, "&s", &property)) {
            if (interfaceView == trackListInterface && std::string_view(property) == "Tracks") tracksInvalidated = true;
            else if (interfaceView == playlistsInterface && std::string_view(property) == "ActivePlaylist") {
                readActivePlaylist(bridge, busName, bridge.owners[busName]);
            } else {
                // The call stands before the "||" on purpose: the other way round, an earlier
                // change would skip it and the property would not be applied.
                playerChangedHere = applyPlayerProperty(*player, interfaceView, property, nullptr) || playerChangedHere;
            }
        }
        // The ids inside the signal are not used: the list is read again as a whole, since its
        // metadata is needed as well. The flag makes several hints in one signal lead to one
        // request.
        if (interfaceView == trackListInterface && (tracksInvalidated || holdsKey(changed.get(), "Tracks"))) {
            readTrackList(bridge, busName);
        }
        if (playerChangedHere) playerChanged(bridge, busName);
    }
}

// The signal brings the new position, so it is stored with its time and a plain refresh is enough;
// playerChanged would ask the player for it again.
void seeked(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) {
    auto& bridge = *static_cast<BusBridge*>(data);
    if (!sender || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(x)"))) return;
    gint64 position = 0;
    g_variant_get(parameters, "(x)", &position);
    for (const std::string& busName : busNamesOwnedBy(bridge, sender)) {
        if (Player* player = findPlayer(bridge.players, busName)) {
            player->positionMicroseconds = position;
            player->positionReadAt = platform::now();
            scheduleRefresh(bridge);
        }
    }
}

void trackListSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
                     gpointer data) {
    auto& bridge = *static_cast<BusBridge*>(data);
    if (!sender) return;
    // Whichever track list signal it was, added, removed, replaced or changed metadata, the list
    // is read anew instead of being edited in place; a burst of them is merged by readTrackList.
    for (const std::string& busName : busNamesOwnedBy(bridge, sender)) readTrackList(bridge, busName);
}

void playlistSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
                    gpointer data) {
    auto& bridge = *static_cast<BusBridge*>(data);
    if (!sender) return;
    // The signal's own contents are not used; the active playlist is asked for, as the changed one
    // may be another. `sender` is the unique name that readActivePlaylist expects as owner.
    for (const std::string& busName : busNamesOwnedBy(bridge, sender)) readActivePlaylist(bridge, busName, sender);
}

// Finds the players that were running before the bridge. ListNames gives well-known names only, so
// the owner of each new player name is asked for in a second call.
void listPlayers(BusBridge& bridge) {
    g_dbus_connection_call(
        bridge.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, playerCallTimeoutMs, bridge.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            OwnedVariant names(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            if (error) {
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (!cancelled) log(std::string("cannot list the bus's names: ") + error->message);
                g_error_free(error);
                if (cancelled) return;
            }
            auto& bridge = *static_cast<BusBridge*>(data);
            if (names) {
                GVariantIter* iterator = nullptr;
                g_variant_get(names.get(), "(as)", &iterator);
                const char* name = nullptr;
                while (g_variant_iter_next(iterator, "&s", &name)) {
                    // A name already followed was reported by NameOwnerChanged while the list was
                    // on its way.
                    if (!isPlayerBusName(name) || bridge.owners.count(name)) continue;
                    // Copied because `name` points into the reply, which is released before the
                    // owner is known.
                    std::string busName(name);
                    g_dbus_connection_call(
                        bridge.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                        playerCallTimeoutMs, bridge.cancellable,
                        [](GObject* ownerSource, GAsyncResult* ownerResult, gpointer ownerData) {
                            std::unique_ptr<std::pair<BusBridge*, std::string>> request(
                                static_cast<std::pair<BusBridge*, std::string>*>(ownerData));
                            OwnedVariant owner(g_dbus_connection_call_finish(G_DBUS_CONNECTION(ownerSource), ownerResult, nullptr));
                            // No owner means that the player quit between the two calls, or that
                            // the call failed or was cancelled; the bridge is not touched.
                            if (!owner) return;
                            const char* unique = nullptr;
                            g_variant_get(owner.get(), "(&s)", &unique);
                            BusBridge& owning = *request->first;
                            // NameOwnerChanged may have told already.
                            if (!owning.owners.count(request->second)) addBusPlayer(owning, request->second, unique);
                        },
                        new std::pair<BusBridge*, std::string>(&bridge, busName));
                }
                g_variant_iter_free(iterator);
            }
            // Also with no players or a failed listing, so that a first snapshot is written and
            // readers learn that nothing is playing.
            scheduleRefresh(bridge);
        },
        &bridge);
}

}  // namespace

// Needs `bridge.bus` to be connected. Subscribes first and lists the players afterwards: a player
// that starts in between is then reported by a signal, and one seen both ways is caught by the
// checks on `owners`.
void startBusBridge(BusBridge& bridge) {
    // Shared by the D-Bus calls and the artwork children, so one cancel in stopBusBridge reaches
    // both.
    bridge.cancellable = g_cancellable_new();
    std::string path(objectPath);
    bridge.subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bridge.bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        "org.mpris.MediaPlayer2", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, nameOwnerChanged, &bridge, nullptr));
    // No sender is named, because the players are not known yet; signals from connections that own
    // no followed name match nothing in busNamesOwnedBy and are dropped.
    bridge.subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bridge.bus, nullptr, propertiesInterface.c_str(), "PropertiesChanged", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, propertiesChanged, &bridge, nullptr));
    bridge.subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bridge.bus, nullptr, std::string(playerInterface).c_str(), "Seeked", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, seeked, &bridge, nullptr));
    // With no member named, one subscription receives the whole set of track list signals.
    bridge.subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bridge.bus, nullptr, std::string(trackListInterface).c_str(), nullptr, path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, trackListSignal, &bridge, nullptr));
    bridge.subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bridge.bus, nullptr, std::string(playlistsInterface).c_str(), "PlaylistChanged", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, playlistSignal, &bridge, nullptr));
    listPlayers(bridge);
}

// Ends the sources of new work first, the signals and the refresh timer, and then cancels what is
// under way: calls end without running their handlers and artwork children are killed. A second
// call finds the fields emptied and does nothing.
void stopBusBridge(BusBridge& bridge) {
    for (guint subscription : bridge.subscriptions) g_dbus_connection_signal_unsubscribe(bridge.bus, subscription);
    bridge.subscriptions.clear();
    if (bridge.refreshSource) g_source_remove(bridge.refreshSource);
    bridge.refreshSource = 0;
    if (bridge.cancellable) {
        g_cancellable_cancel(bridge.cancellable);
        g_object_unref(bridge.cancellable);
        bridge.cancellable = nullptr;
    }
}

// Lets planCommand decide what a widget's request means for the current players and then carries
// that out. Calls to a player are not waited for: failures are logged by callAsync, and the new
// state comes back through the player's signals.
void carryOutCommand(BusBridge& bridge, const OrvelWidgetCommandRequest& request) {
    static const std::vector<PlaybackSnapshot::QueueItem> noItems;
    // Planned against the Up Next items last written, since those are what the widget could show
    // when the request was made; the player's own list may have moved on. Before the first write
    // the list is empty.
    PlayerAction action = planCommand(bridge.players, request, bridge.written ? bridge.written->upNext : noItems);
    std::string command(platform::rawValue(request.command));
    auto owner = bridge.owners.find(action.busName);
    // A player without an owner cannot be called. The plan becomes a drop here, so the cases below
    // may use `owner->second`; a drop itself needs no owner.
    if (action.kind != PlayerActionKind::drop && owner == bridge.owners.end()) {
        action = PlayerAction{PlayerActionKind::drop, {}, {}, 0, "the player has gone"};
    }
    switch (action.kind) {
        case PlayerActionKind::drop:
            log("dropped " + command + ": " + action.reason);
            return;
        case PlayerActionKind::callMethod:
            callAsync(bridge, owner->second, std::string(playerInterface), action.argument.c_str(), nullptr, nullptr, nullptr);
            return;
        case PlayerActionKind::setVolume:
            // Properties.Set takes its value as a variant, so the double is wrapped once more by
            // the "v" in the format.
            callAsync(bridge, owner->second, propertiesInterface, "Set",
                      g_variant_new("(ssv)", std::string(playerInterface).c_str(), "Volume", g_variant_new_double(action.volume)),
                      nullptr, nullptr);
            return;
        case PlayerActionKind::goToTrack:
            // The id may be text that is no object path, and GLib does not accept such a string
            // for "o".
            if (!g_variant_is_object_path(action.argument.c_str())) {
                log("dropped " + command + ": the track id is no object path");
                return;
            }
            callAsync(bridge, owner->second, std::string(trackListInterface), "GoTo",
                      g_variant_new("(o)", action.argument.c_str()), nullptr, nullptr);
            return;
        case PlayerActionKind::switchPlayer:
            // Changes the bridge's choice alone, with no call to a player. The position is wanted
            // because the chosen player's may not have been read while another was active.
            bridge.players.chosenBusName = action.argument;
            bridge.positionWanted = true;
            scheduleRefresh(bridge);
            return;
    }
}

}  // namespace orvel::app::mpris
