// Puts a locale in force for one test, and the C locale back after it.
#pragma once

#include <clocale>

class LocaleScope {
  public:
    explicit LocaleScope(const char* name) : ok(std::setlocale(LC_ALL, name) != nullptr) {}
    ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    const bool ok;
};
