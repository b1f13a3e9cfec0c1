// What a command did, for the command loop, which alone finishes commands:
// it puts the cursor back where asked, sends what is waiting to be sent,
// and serves the view on top, whichever view that is now.
#pragma once

#include <cstdint>

enum class Outcome : uint8_t {
    done,          // the screen shows the command's end, the cursor on the current name
    cursor_away,   // the cursor was left elsewhere (a message, a question): put it back
    view_replaced, // the view shown is a fresh listing of its directory, cursor placed
    view_pushed,   // a directory was opened on top, cursor placed
    view_popped,   // the view on top was left for one below, cursor placed
    quit,          // the program ends
};
