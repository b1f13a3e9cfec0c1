// What the whole program shares, in one record that main makes and passes
// down: the open directories, the order of their listings, the screen's
// layout and what commands remember from one use to the next.
#pragma once

#include "core/change_log.h"
#include "core/dir_view.h"
#include "core/options.h"
#include "core/screen_layout.h"
#include "core/string.h"

// A command line with each '%' standing for a file, as it is shown and as
// it is run.
struct ShellLine {
    // As typed, the name in place of each '%', quoted as its place needs.
    String shown;
    // What /bin/sh runs: the name is set in a variable first and each '%'
    // expands it, so that none of the name's characters is read as the
    // shell's, whatever quotes the user wrote around the '%'.
    String script;
    // A '%' stands where folva cannot tell how the shell reads it: not to run.
    bool unclear = false;
};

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
    // Which way the last search went, for `;' and `,'.
    bool search_forward = true;
    // The `!' command line as typed, for `![', and as run, for `!!'.
    String typed_command;
    ShellLine last_run;
    // Every change folva made in this run, for `u'.
    ChangeLog changes;
    // The key that started the command running, for a command bound to
    // several keys whose meaning differs by key.
    int key = 0;

    explicit Editor(const ScreenLayout& layout) : screen(layout) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
};

// The view shown.
inline DirView& top_view(Editor& editor) {
    return *editor.views.top;
}
