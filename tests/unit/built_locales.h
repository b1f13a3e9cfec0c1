// Locales built from their sources with localedef into a scratch directory,
// for tests of locales a machine need not have installed; a program finds
// them through LOCPATH. The directory goes with the record.
#pragma once

#include <string>
#include <vector>

struct LocaleSource {
    std::string name;    // of the locale built, e.g. "mn_MN.UTF-8"
    std::string source;  // a source name of /usr/share/i18n/locales
    std::string charmap; // e.g. "UTF-8"
    std::string text;    // when not empty, the source itself, in place of source
};

struct BuiltLocales {
    explicit BuiltLocales(const std::vector<LocaleSource>& sources);
    ~BuiltLocales();
    BuiltLocales(const BuiltLocales&) = delete;
    BuiltLocales& operator=(const BuiltLocales&) = delete;

    std::string dir;
    std::vector<std::string> names; // those built, in the order asked for
    std::string why_not;            // when none could be
};

// The source of en_US with other month abbreviations (in localedef's
// notation: "Jan";"<U4E00>";...), or empty when it is not there.
std::string en_us_with_months(const std::string& months);
