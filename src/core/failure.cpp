#include "core/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void report_and_exit(const char* reason) {
    std::fprintf(stderr, "folva: %s\n", reason);
    std::exit(1);
}

FailureHandler failure_handler = report_and_exit;

} // namespace

void set_failure_handler(FailureHandler handler) {
    failure_handler = handler != nullptr ? handler : report_and_exit;
}

void fail(const char* format, ...) {
    char reason[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    failure_handler(reason);
    // A handler that returns has broken its promise; there is no going on.
    report_and_exit(reason);
}
