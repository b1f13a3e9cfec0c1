/*
 * Builds failure messages from a command's text and a reason, errno values being turned into words
 * first.
 */
#include "commands/failure_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "commands/paths.h"
#include "screen/message.h"

void report_failure(const char* failure, const char* why) {
    std::string message(failure);
    // With a null or empty reason the message is failure alone, without a dangling colon.
    if (why != nullptr && why[0] != '\0')
        message += std::string(": ") + why;
    show_message(message.c_str());
}

void report_failure(const char* failure, int error) {
    report_failure(failure, std::strerror(error));
}

void report_failure(const char* failure, int error, const char* path) {
    // ESTALE here means another file has the name, which strerror's wording would not tell.
    if (error != ESTALE) {
        report_failure(failure, error);
        return;
    }
    std::string why = std::string("`") + path + "' changed meanwhile";
    report_failure(failure, why.c_str());
}

void report_unlisted(const char* name) {
    if (exists(name))
        show_message("couldn't list `%'", name);
    else
        show_message("`%' is no longer there", name);
}
