// Keeping an open listing in step with what a file command changed, without
// reading the directory again, and the small steps the file commands share.
#pragma once

#include "core/dir_view.h"
#include "core/string.h"

// Asks question on the message row (its '%' replaced by arg when given) and
// reads one key: yes for y or Y only. The message row is blank afterwards.
bool confirm(const char* question, const char* arg = nullptr);

// The first line from start on (towards the end when forward) whose name
// text holds pattern; row moves by one for every line passed. An empty
// pattern searches for the last one given.
LineNode* find_line(LineNode* start, const char* pattern, int& row, bool forward);
// Makes text the pattern an empty search looks for.
void remember_pattern(const char* text);

// Whether path (as typed) names something in the view's directory.
bool in_view_directory(const DirView& view, const char* path);

// A copy made the file name (as typed, in the view's directory): its line
// goes below the current line at row and becomes current. False when it
// could not be listed (which is reported).
bool insert_file_line(DirView& view, const char* name, int row);
// The current line, at row, leaves the listing.
void drop_current_line(DirView& view, int row);
// The current line's text becomes text (from new[], taken over), which
// lists the file listed.
void replace_current_line(DirView& view, char* text, const FileIdentity& listed);

// Lists the file name afresh as the current line's text without painting
// it (a repaint follows). False when nothing was listed: the line stays.
bool relist_unpainted(DirView& view, const char* name);

// A file now stands where another did that the listing also holds: the
// directory is read again with name (a name in it) current, then message
// is shown. The view is gone afterwards; the new one is on top.
void reread_with_current(DirView& view, const char* name, const char* message);

// Lists the file name afresh in place of the current line. When nothing is
// listed, the line leaves the listing if neither name nor was (the name it
// had before) exists any more, and stays otherwise; either way the message
// row says so. True when the line was replaced.
bool relist_current_file(DirView& view, const char* name, const char* was = nullptr);

// Shows failure, the command's own text, followed by ": " and why when
// there is a reason (the error of a system call, or the last line an outside
// program wrote on its standard error).
void report_failure(const char* failure, const char* why);
void report_failure(const char* failure, int error);
// The same for an error about path: ESTALE says the file there is no longer
// the one the user agreed to replace or remove.
void report_failure(const char* failure, int error, const char* path);

// Says on the message row why a file that was just made or changed could
// not be listed.
void report_unlisted(const char* name);

// The part of path after its last '/', or the whole path.
const char* base_name(const char* path);
// name as an operand after "--": "-" would still be standard input, so it
// becomes "./-"; every other name is itself.
const char* file_operand(const char* name);
// Whether anything, a dangling symbolic link too, has this name.
bool exists(const char* path);
bool is_dot_or_dot_dot(const char* name);

// When name is "." or "..": shows refusal and finishes the command.
bool refused_dot_line(const DirView& view, const char* name, const char* refusal);

// A command that acts on the current file and a name the user types.
struct NameCommand {
    const char* prompt;
    bool completion;
    const char* dot_refusal; // null: "." and ".." are taken too
    void (*act)(DirView& view, const char* name, const char* answer);
};
// The refusal of "." and "..", the prompt, then act with the current
// file's name and the answer.
void run_name_command(DirView& view, const NameCommand& command);

// Asks for a file name with prompt; a leading '~' is the home directory.
// Null when the user aborts or answers nothing (which is reported); the
// command then has nothing more to do than finish_command.
const char* prompt_for_name(const char* prompt, bool completion);
