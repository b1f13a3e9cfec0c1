/*
 * Compiles the requested locales in parallel through the shell into a scratch directory and keeps
 * the names whose results can be read. The constructor does all the work and the destructor
 * deletes the directory, so the locales last no longer than the object. When none is built, names
 * stays empty and why_not gives the reason.
 */
#include "built_locales.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "listing/shell_quote.h"

namespace {

std::string quoted(const std::string& text) {
    return shell_quote(text.c_str()).chars();
}

bool write_file(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    bool written = std::fputs(text.c_str(), file) >= 0;
    // fclose comes first so that the file is closed even after a failed fputs; its result counts
    // because buffered text may only reach the disk here.
    return std::fclose(file) == 0 && written;
}

} // namespace

BuiltLocales::BuiltLocales(const std::vector<LocaleSource>& sources) {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0) {
        why_not = "localedef is not installed";
        return;
    }
    char name[] = "/tmp/folva-locales-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        why_not = "no scratch directory";
        return;
    }
    // Set only once the directory exists: the destructor takes an empty dir to mean there is
    // nothing to delete.
    dir = name;
    // All at once: each takes a second or two.
    std::string commands;
    for (const LocaleSource& locale : sources) {
        std::string source = locale.source;
        if (!locale.text.empty()) {
            source = dir + "/" + locale.name + ".source";
            if (!write_file(source, locale.text))
                continue;
        }
        commands += "localedef -i " + quoted(source) + " -f " + quoted(locale.charmap) + " " +
                    quoted(dir + "/" + locale.name) + " & ";
    }
    // The wait holds system() back until every background localedef has ended, so the checks below
    // see finished files.
    std::system(("{ " + commands + "wait; } >/dev/null 2>&1").c_str());
    // localedef ends with 1 for a mere warning: what it made is what counts.
    for (const LocaleSource& locale : sources) {
        if (access((dir + "/" + locale.name + "/LC_CTYPE").c_str(), R_OK) == 0 &&
            access((dir + "/" + locale.name + "/LC_TIME").c_str(), R_OK) == 0)
            names.push_back(locale.name);
    }
    if (names.empty())
        why_not = "no locale could be built (the locales package has their sources)";
}

BuiltLocales::~BuiltLocales() {
    if (!dir.empty())
        std::system(("rm -rf -- " + quoted(dir)).c_str());
}

std::string en_us_with_months(const std::string& months) {
    std::FILE* file = std::fopen("/usr/share/i18n/locales/en_US", "r");
    if (file == nullptr)
        return "";
    std::string out;
    char line[4096];
    bool in_months = false;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string text = line;
        if (text.rfind("abmon", 0) == 0) {
            in_months = true;
            out += "abmon\t" + months + "\n";
        }
        // The old list is dropped through its first line without a trailing "/"; a list on one
        // line starts and ends in the same pass.
        if (!in_months)
            out += text;
        else if (text.find("/\n") == std::string::npos)
            in_months = false; // the last line of the list, not ended by "/"
    }
    std::fclose(file);
    return out;
}
