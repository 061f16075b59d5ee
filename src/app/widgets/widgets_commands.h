#pragma once
#include <span>
#include <vector>

#include "app/command_line/command_line.h"
#include "shared/store_write_faults.h"

// The commands of `orvel-widgets`: one table that gives the usage text, the dispatch and where
// each command's code lives. A row is (names, usage line, function), listed under the part of
// the program that holds the function: CORE, linked into the executable without Cairo, Pango or
// GTK; DRAWING, the drawing module (Cairo and Pango); WINDOW, the window module (GTK). The
// executable and each module expand the table for themselves (main.cpp and the modules'
// *_module.cpp), so a command is named here and nowhere else.
#define ORVEL_WIDGETS_COMMANDS(CORE, DRAWING, WINDOW)                                                                  \
    CORE("placeholder|snapshot|timeline",                                                                              \
         "placeholder|snapshot|timeline [--family F]   answer one timeline request as JSON", runProviderRequestCommand)  \
    CORE("serve", "serve                                       answer JSON requests read from stdin, one a line",       \
         runServeCommand)                                                                                              \
    CORE("palette", "palette FILE|-                              print the artwork palette of an image",               \
         runPaletteCommand)                                                                                            \
    CORE("intents", "intents                                     print every intent's metadata", runIntentsCommand)    \
    CORE("perform", "perform INTENT [NAME=VALUE ...]             create and perform one intent", runPerformCommand)   \
    DRAWING("render",                                                                                                  \
            "render --family F [--size WxH] [--scale S] [--placeholder|--entry FILE] --output FILE.png|FILE.json",     \
            runRenderCommand)                                                                                          \
    DRAWING("tap", "tap --family F [--size WxH] [--placeholder|--entry FILE] --at X,Y   perform the intent under a point", \
            runTapCommand)                                                                                             \
    WINDOW("run",                                                                                                      \
           "run [--family F ...] [--size WxH] [--position X,Y]   show the widget on the desktop (sizes and position "   \
           "in points: screen pixels divided by the desktop's scale)",                                                  \
           runWindowHostCommand)

// A table row as a Command, or as nothing where the function lives elsewhere.
#define ORVEL_WIDGETS_COMMAND_HERE(names, usage, run) ::orvel::app::Command{names, usage, ::orvel::app::run},
#define ORVEL_WIDGETS_COMMAND_ELSEWHERE(names, usage, run)

namespace orvel::app {

// Each command's function, defined in the part of the program the table lists it under.
int runProviderRequestCommand(std::string_view request, Arguments arguments);
int runServeCommand(std::string_view command, Arguments arguments);
int runPaletteCommand(std::string_view command, Arguments arguments);
int runIntentsCommand(std::string_view command, Arguments arguments);
int runPerformCommand(std::string_view command, Arguments arguments);
int runRenderCommand(std::string_view command, Arguments arguments);
int runTapCommand(std::string_view command, Arguments arguments);
int runWindowHostCommand(std::string_view command, Arguments arguments);

// One line on stderr for each store write a press could not make. The exit status: 1 when the
// press did not reach the host application (a caller may safely try again), else 0, since a
// second try of a press that did would carry it out twice.
int reportStoreWriteFaults(std::string_view command, const std::vector<SharedStoreWriteFault>& faults);

}  // namespace orvel::app
