// Keeping an open listing in step with what a file command changed, without
// reading the directory again, and the small steps the file commands share.
#pragma once

#include "commands/outcome.h"
#include "core/dir_view.h"
#include "core/editor.h"
#include "core/string.h"

// Asks question on the message row (its '%' replaced by arg when given),
// over the view shown, and reads one key: yes for y or Y only. The message
// row is blank afterwards.
bool confirm(const DirView& shown, const char* question, const char* arg = nullptr);

// The first line from start on (towards the end when forward) whose name
// text holds pattern; row moves by one for every line passed. An empty
// pattern searches for the last one given; another is remembered.
LineNode* find_line(Editor& editor, LineNode* start, const char* pattern, int& row, bool forward);

// Whether path (as typed) names something in the view's directory.
bool in_view_directory(const DirView& view, const char* path);

// A copy made the file name (as typed, in the top view's directory): its
// line goes below the current line at row and becomes current. False when
// it could not be listed (which is reported).
bool insert_file_line(Editor& editor, const char* name, int row);
// The top view's current line, at row, leaves the listing.
void drop_current_line(Editor& editor, int row);
// The current line's text becomes text (from new[], taken over), which
// lists the file listed.
void replace_current_line(DirView& view, char* text, const FileIdentity& listed);

// Lists the file name afresh as the current line's text without painting
// it (a repaint follows). False when nothing was listed: the line stays.
bool relist_unpainted(DirView& view, const char* name);

// A file now stands where another did that the listing also holds: the
// directory is read again with name (a name in it) current, then message
// is shown. The top view is a fresh one afterwards.
Outcome reread_with_current(Editor& editor, const char* name, const char* message);

// Lists the file name afresh in place of the top view's current line. When
// nothing is listed, the line leaves the listing if neither name nor was
// (the name it had before) exists any more, and stays otherwise; either way
// the message row says so. True when the line was replaced.
bool relist_current_file(Editor& editor, const char* name, const char* was = nullptr);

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

// When name is "." or "..": shows refusal (true).
bool refused_dot_line(const char* name, const char* refusal);

// A command that acts on the current file and a name the user types.
struct NameCommand {
    const char* prompt;
    bool completion;
    const char* dot_refusal; // null: "." and ".." are taken too
    Outcome (*act)(Editor& editor, const char* name, const char* answer);
};
// The refusal of "." and "..", the prompt, then act with the current
// file's name and the answer.
Outcome run_name_command(Editor& editor, const NameCommand& command);

// Asks for a file name with prompt over the view shown; a leading '~' is the
// home directory. Null when the user aborts or answers nothing (which is
// reported on the message row).
const char* prompt_for_name(const DirView& shown, const char* prompt, bool completion);
