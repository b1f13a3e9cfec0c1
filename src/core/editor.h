// What the whole program shares, in one record that main makes and passes
// down: the open directories, the order of their listings, the screen's
// layout and what commands remember from one use to the next.
#pragma once

#include "core/dir_view.h"
#include "core/options.h"
#include "core/screen_layout.h"
#include "core/string.h"

struct Editor {
    // The open directories; the top one is shown.
    DirStack views;
    // The order listings are read in from now on (a view keeps the order it
    // was read in, to tell when it is out of date).
    ListingOrder order = ListingOrder::name;
    // The screen's rows and columns, kept by the terminal's routines.
    const ScreenLayout& screen;
    // What an empty search looks for: the last pattern searched, or the
    // last file copied over.
    String search_pattern;
    // The `!' command line as typed, for `![', and as run, for `!!'.
    String typed_command;
    String run_command;

    explicit Editor(const ScreenLayout& layout) : screen(layout) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
};

// The view shown.
inline DirView& top_view(Editor& editor) {
    return *editor.views.top;
}
