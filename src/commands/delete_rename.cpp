#include "commands/delete_rename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/listing_update.h"
#include "commands/navigation.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "screen/message.h"
#include "screen/paint.h"

namespace {

// A symbolic link is removed itself, whatever it points to.
bool is_real_directory(const char* name) {
    struct stat status;
    return lstat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

void remove_entry(DirView& view, const char* name) {
    int removed = is_real_directory(name) ? rmdir(name) : unlink(name);
    if (removed != 0) {
        show_message("`deletion' failed");
        restore_cursor(view);
        return;
    }
    drop_current_line(view, view.cursor_row);
}

// Whether renaming old to new would replace another entry of the file system.
bool replaces_an_entry(const DirView& view, const char* old_name, const char* new_name) {
    struct stat status;
    if (lstat(new_name, &status) != 0)
        return false;
    bool same_entry =
        in_view_directory(view, new_name) && std::strcmp(base_name(new_name), old_name) == 0;
    return !same_entry;
}

// The entry a new name stands for: "sub/" is the directory sub, where sub is.
std::string entry_named(const char* path) {
    std::string entry(path);
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    return entry;
}

void rename_file(DirView& view, const char* old_name, const char* new_name) {
    std::string entry = entry_named(new_name);
    bool overwrite = replaces_an_entry(view, old_name, entry.c_str());
    if (overwrite && !confirm("overwrite `%'? (y|n) ", new_name)) {
        restore_cursor(view);
        return;
    }
    if (rename(old_name, new_name) != 0) {
        show_message("`rename' failed");
        restore_cursor(view);
        return;
    }
    if (!in_view_directory(view, entry.c_str())) {
        // After the rows have moved: scrolling the screen would take the message away.
        drop_current_line(view, view.cursor_row);
        show_message("`rename' was successful");
        restore_cursor(view);
    } else if (overwrite) {
        // Found again by the name its line shows: the one the directory lists.
        reread_with_current(view, base_name(entry.c_str()), "`rename' was successful");
    } else {
        show_message("`rename' was successful");
        relist_current_file(view, new_name, old_name);
    }
}

} // namespace

void delete_command(DirView& view) {
    String name(current_file_name(view));
    if (refused_dot_line(view, name.chars(), "`deletion' of `.' and `..' is not allowed"))
        return;
    if (confirm("delete `%'? (y|n) ", name.chars()))
        remove_entry(view, name.chars());
    else
        restore_cursor(view);
    std::fflush(stdout);
}

void rename_command(DirView& view) {
    run_name_command(
        view, {"Rename to: ", false, "`renaming' of `.' and `..' is not allowed", rename_file});
}
