// Saying on the message row why a file command failed.
#pragma once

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
