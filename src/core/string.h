// Reference-counted text: handles share one representation on assignment,
// and a shared representation is copied only when it is about to change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cell_pool.h"

struct StringRep {
    char* chars;    // the text and a NUL; owned, freed with the record (release_text)
    int32_t length; // set when text is stored, not when a character is overwritten
    int32_t refs;   // handles sharing this record

    static void* operator new(std::size_t size);
    static void operator delete(void* cell, std::size_t size);
};

extern CellPool string_rep_pool;

class String;

// What indexing yields: writing through it copies a shared text first.
struct CharRef {
    String& string;
    int32_t index;

    char operator=(char c);
    operator char() const;
};

class String {
  public:
    String();                    // empty text
    String(const char* text);    // a copy of text
    String(const String& other); // shares other's text
    String& operator=(const String& other);
    ~String();

    // Takes over an array from new[] or pool_text: no copy is made.
    static String adopt(char* heap_chars);

    String& operator+=(const String& tail);
    String& operator+=(const char* tail);

    // Bounds-checked: an index outside 0..length-1 is a fatal error.
    CharRef operator[](int32_t index);

    const char* chars() const { return rep->chars; }
    int32_t length() const { return rep->length; }
    int32_t refs() const { return rep->refs; }
    const StringRep* representation() const { return rep; }

  private:
    explicit String(StringRep* adopted) : rep(adopted) {}
    void append(const char* tail, int32_t tail_length);
    void release();
    void check_index(int32_t index) const;
    void unshare();

    StringRep* rep;

    friend String operator+(const String& a, const String& b);
    friend struct CharRef;
};

String operator+(const String& a, const String& b);
