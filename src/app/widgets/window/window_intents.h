#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intents/playback_action.h"
#include "platform/desktop/desktop_window.h"
#include "platform/intents/app_intent.h"
#include "shared/store_write_faults.h"
#include "ui/layout.h"

// The window's buttons as the desktop offers them: their names, keys and screen-reader elements.
namespace orvel::app {

// What a button does, in the user's words: the action's display name for an intent with an
// enumeration parameter ("Play/Pause"), else the intent's title ("Open Orvel").
std::string intentDisplayName(const platform::Intent& intent);

platform::Intent playbackIntent(OrvelPlaybackAction action);

// Performs the intent as an asynchronous task, off the main thread, and returns at once.
// `whenDone`, if given, then gets on the main thread the store writes the intent could not make.
void performInBackground(platform::Intent intent,
                         std::function<void(std::vector<SharedStoreWriteFault>)> whenDone = {});

// How a button of the window is pressed: by a click, a key or a screen reader alike.
using ButtonPress = std::function<void(const platform::Intent& intent, const ui::Rect& frame)>;

// Every button and every text of the tree, in reading order. A button is named by its
// accessibility label (else its display name), described by its intent's title, keeps its state
// as a toggle, and runs `press` when pressed; a disabled one is there but cannot be pressed. A
// button's own label is not repeated as a text; a click-action layer that does nothing is left out.
std::vector<platform::AccessibleElement> accessibleElements(const std::shared_ptr<const ui::LaidOutTree>& tree,
                                                            const ButtonPress& press);

}  // namespace orvel::app
