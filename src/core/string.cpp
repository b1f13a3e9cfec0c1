/*
 * Keeps text in counted records that several handles may share. Copying or assigning a handle only
 * raises the record's count, and the handle that brings it to zero frees both the characters and
 * the record. Appending and writing a character check the count before changing a record, so a
 * change shows only through the handle it was made on. Counts are plain integers, with no locking
 * between threads.
 */
#include "core/string.h"

#include <cstring>
#include <new>

#include "core/failure.h"
#include "core/text_pool.h"

CellPool string_rep_pool{sizeof(StringRep), offsetof(StringRep, chars)};

void* StringRep::operator new(std::size_t size) {
    if (void* cell = pool_allocate(string_rep_pool, size))
        return cell;
    throw std::bad_alloc();
}

void StringRep::operator delete(void* cell, std::size_t size) {
    pool_release(string_rep_pool, cell, size);
}

namespace {

StringRep* new_rep(char* chars, int32_t length) {
    return new StringRep{chars, length, 1};
}

char* copy_of(const char* text, int32_t length) {
    char* chars = new char[length + 1];
    std::memcpy(chars, text, length);
    chars[length] = '\0';
    return chars;
}

} // namespace

String::String() : rep(new_rep(new char[1]{'\0'}, 0)) {}

String::String(const char* text) {
    auto length = static_cast<int32_t>(std::strlen(text));
    rep = new_rep(copy_of(text, length), length);
}

String::String(const String& other) : rep(other.rep) {
    ++rep->refs;
}

String String::adopt(char* heap_chars) {
    return String(new_rep(heap_chars, static_cast<int32_t>(std::strlen(heap_chars))));
}

String& String::operator=(const String& other) {
    // Count first, so that assigning a handle to itself keeps its text.
    ++other.rep->refs;
    release();
    rep = other.rep;
    return *this;
}

String::~String() {
    release();
}

void String::release() {
    if (--rep->refs <= 0) {
        release_text(rep->chars);
        delete rep;
    }
}

void String::append(const char* tail, int32_t tail_length) {
    int32_t joined_length = rep->length + tail_length;
    char* joined = new char[joined_length + 1];
    std::memcpy(joined, rep->chars, rep->length);
    std::memcpy(joined + rep->length, tail, tail_length);
    joined[joined_length] = '\0';
    // With three holders, the assignment below leaves the old record at two; the new one rises to
    // two, then falls to one as the temporary ends.
    if (rep->refs == 1) {
        release_text(rep->chars);
        rep->chars = joined;
        rep->length = joined_length;
        return;
    }
    // Shared: the other holders keep the old text.
    *this = String(new_rep(joined, joined_length));
}

String& String::operator+=(const String& tail) {
    // tail may be this very handle: append copies before it frees.
    append(tail.rep->chars, tail.rep->length);
    return *this;
}

String& String::operator+=(const char* tail) {
    append(tail, static_cast<int32_t>(std::strlen(tail)));
    return *this;
}

String operator+(const String& a, const String& b) {
    int32_t length = a.rep->length + b.rep->length;
    char* chars = new char[length + 1];
    std::memcpy(chars, a.rep->chars, a.rep->length);
    std::memcpy(chars + a.rep->length, b.rep->chars, b.rep->length);
    chars[length] = '\0';
    return String(new_rep(chars, length));
}

void String::check_index(int32_t index) const {
    // The NUL at index length is out of range too, so an empty text has no valid index.
    if (index < 0 || index >= rep->length)
        fail("range error: %d out of bounds", index);
}

CharRef String::operator[](int32_t index) {
    check_index(index);
    return CharRef{*this, index};
}

void String::unshare() {
    // Copies by length, not up to the first NUL, so a NUL written through CharRef does not cut off
    // the text behind it.
    if (rep->refs != 1)
        *this = String(new_rep(copy_of(rep->chars, rep->length), rep->length));
}

char CharRef::operator=(char c) {
    // Must come before rep is read, since unsharing may point the handle at a new record.
    string.unshare();
    string.rep->chars[index] = c;
    return c;
}

CharRef::operator char() const {
    return string.rep->chars[index];
}
