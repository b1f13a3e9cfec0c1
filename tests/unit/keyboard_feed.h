// Puts bytes where folva reads its keys (descriptor 0) for the length of a
// test. The writing end stays open, so reading past the bytes blocks (and
// the test times out) instead of looking like a terminal that went away.
#pragma once

#include <string>

class KeyboardFeed {
  public:
    explicit KeyboardFeed(const std::string& keys);
    ~KeyboardFeed();
    KeyboardFeed(const KeyboardFeed&) = delete;
    KeyboardFeed& operator=(const KeyboardFeed&) = delete;

  private:
    int saved_stdin;
    int write_end;
};
