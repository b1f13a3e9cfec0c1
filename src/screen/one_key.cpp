/*
 * Asks on the message row and takes one whole key as the answer. Both wait_for_key and confirm go
 * through ask_for_key, which shows the question again while reads yield KEY_NONE.
 */
#include "screen/one_key.h"

#include <cstdio>

#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

void show_question(const char* question, const char* arg, Emphasis emphasis) {
    if (emphasis == Emphasis::plain) {
        show_message(question, arg);
        return;
    }
    send_cap(so);
    show_message(question, arg);
    send_cap(se);
    // show_message flushed before se was sent; without this the end of standout could sit in the
    // buffer while the key is awaited.
    std::fflush(stdout);
}

} // namespace

int ask_for_key(const char* question, const char* arg, Covers covers, Emphasis emphasis) {
    auto show = [=] { show_question(question, arg, emphasis); };
    RepaintOnWindowChange again(show, covers);
    int key;
    do
        show();
    while ((key = read_whole_key()) == KEY_NONE);
    return key;
}

void wait_for_key(const char* text) {
    // Over what a program left on the screen: only the text moves to the new last row.
    ask_for_key(text, nullptr, Covers::whole_screen, Emphasis::standout);
}

bool confirm(const DirView& shown, const char* question, const char* arg) {
    int key = ask_for_key(question, arg, Covers::message_row);
    cursor_to_last_row();
    clear_to_eol();
    // Drops the flags show_message set, before "Aborted" sets message_shown again.
    forget_message();
    if (is_interrupt_key(key)) {
        show_message("Aborted");
        restore_cursor(shown);
        return false;
    }
    return key == 'y' || key == 'Y';
}
