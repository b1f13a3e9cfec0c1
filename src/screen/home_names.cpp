#include "screen/home_names.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

std::optional<String> home_expansion(const char* path) {
    // The user's own home is looked up once, from HOME when it is set.
    static String home;
    static bool home_known = false;
    if (path[0] != '~')
        return std::nullopt;
    const char* slash = std::strchr(path, '/');
    const char* rest = slash ? slash : "";
    std::string user = slash ? std::string(path + 1, slash) : std::string(path + 1);
    if (!user.empty()) {
        // A user's home from their password entry; a name that is no
        // user's is a file name that begins with a tilde.
        passwd* entry = getpwnam(user.c_str());
        if (entry == nullptr)
            return std::nullopt;
        return String(entry->pw_dir) + String(rest);
    }
    if (!home_known) {
        if (const char* value = std::getenv("HOME")) {
            home = String(value);
            home_known = true;
        } else if (passwd* entry = getpwuid(getuid())) {
            home = String(entry->pw_dir);
        } else {
            return std::nullopt;
        }
    }
    return home + String(rest);
}

String expand_home(const char* path) {
    std::optional<String> expanded = home_expansion(path);
    return expanded ? *expanded : String(path);
}
