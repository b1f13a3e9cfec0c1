// A directory of a test's own for the tests that work straight on the file
// system, and what they read back from it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Open to all (so that a test run as nobody works in it), on the file
// system of base, and removed with all it holds, what a test left without
// permissions too.
struct Scratch {
    explicit Scratch(const char* base = "/tmp") {
        std::string name = std::string(base) + "/folva-scratch-XXXXXX";
        dir = mkdtemp(name.data());
        chmod(dir.c_str(), 0777);
    }
    ~Scratch() {
        std::system(("chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void file(const std::string& name, const std::string& text, mode_t mode = 0644) const {
        int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        chmod(path(name).c_str(), mode);
    }
    void dir_(const std::string& name, mode_t mode = 0755) const {
        ASSERT_EQ(mkdir(path(name).c_str(), 0700), 0) << name;
        chmod(path(name).c_str(), mode);
    }
    std::string dir;
};

// A file's whole contents; empty when it cannot be read.
inline std::string contents(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    if (fd >= 0)
        close(fd);
    return text;
}
