#include "listing/read_listing.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text_pool.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/shell_quote.h"

namespace {

// By the order's key, then reversed.
const char* const listing_commands[][6] = {
    {"ls -al ", "ls -alt ", "ls -altu ", "ls -aclt ", "ls -alS ", "ls -alX "},
    {"ls -alr ", "ls -altr ", "ls -altur ", "ls -acltr ", "ls -alSr ", "ls -alXr "},
};

// Reused for every line read, so that a line costs one exact-size array.
char* line_buffer = nullptr;
std::size_t line_buffer_size = 0;

} // namespace

const char* listing_command(ListingOrder order) {
    return listing_commands[is_reversed(order)][static_cast<int>(order_key(order))];
}

String listing_command_for(ListingOrder order, const String& quoted_operands) {
    // -b: names come with blanks, backslashes and control characters escaped,
    // so that every name is one word on one line and can be taken back out.
    // "--" keeps a name that begins with '-' from being taken as an option.
    return String(listing_command(order)) + String("-b -- ") + quoted_operands +
           String(" 2>/dev/null");
}

namespace {

// Reads the next line into the reused buffer; its length without the
// newline, or -1 at the end of input or on a read error.
ssize_t read_next_line(std::FILE* stream) {
    ssize_t length = getline(&line_buffer, &line_buffer_size, stream);
    if (length <= 0)
        return -1;
    if (line_buffer[length - 1] == '\n')
        --length;
    return length;
}

char* copy_line(char* line, ssize_t length) {
    std::memcpy(line, line_buffer, length);
    line[length] = '\0';
    return line;
}

} // namespace

char* fgetline(std::FILE* stream) {
    ssize_t length = read_next_line(stream);
    return length < 0 ? nullptr : copy_line(new char[length + 1], length);
}

char* fgetline_pooled(std::FILE* stream) {
    ssize_t length = read_next_line(stream);
    return length < 0 ? nullptr : copy_line(pool_text(length), length);
}

namespace {

bool is_set(const char* variable) {
    return std::getenv(variable) != nullptr;
}

const char* locale_variable(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

bool has_time_translation(const std::string& language) {
    // As the message catalogues are looked for: the whole name, then less
    // its modifier, its codeset and its territory.
    std::string name = language;
    for (;;) {
        std::string catalogue = "/usr/share/locale/" + name + "/LC_TIME/coreutils.mo";
        if (access(catalogue.c_str(), R_OK) == 0)
            return true;
        std::size_t cut = name.find_last_of("@._");
        if (cut == std::string::npos || cut == 0)
            return false;
        name.erase(cut);
    }
}

// The listing program takes its date formats from a translation when the
// locale of dates has one; then only the program itself gives its lines.
bool dates_are_translated() {
    std::string locale = locale_variable("LC_TIME");
    if (locale == "C" || locale == "POSIX")
        return false;
    if (has_time_translation(locale))
        return true;
    const char* languages = std::getenv("LANGUAGE");
    std::string list = languages != nullptr ? languages : "";
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start && has_time_translation(list.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

// The file the listing command listed, looked at once its line is read:
// the command tells no inode.
FileIdentity identity_after_listing(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, true};
}

DirView* run_listing_command(char* name, ListingOrder order, const ListingProgress& progress,
                             const char* keep) {
    // The listing command looks up every file by the directory's name and
    // its own: the short name "." makes each of those lookups cheaper.
    const bool here = is_working_directory(name);
    String listed = here ? String("'.'") : shell_quote(name);
    String command = listing_command_for(order, listed);
    std::FILE* listing = popen(command.chars(), "r");
    if (listing == nullptr)
        return nullptr;
    auto* view = new DirView(name);
    view->listed_order = order;
    ProgressClock clock{progress};
    delete[] fgetline(listing); // the block total
    const std::string prefix = here ? "" : std::string(name) + "/";
    while (char* line = fgetline_pooled(listing)) {
        String text = String::adopt(line);
        String file_name = file_name_of_line(text);
        FileIdentity listed_file = identity_after_listing(prefix + file_name.chars());
        append_line(*view, new_text_line(text, listed_file));
        if (keep != nullptr && view->current == nullptr &&
            std::strcmp(file_name.chars(), keep) == 0)
            view->current = view->tail;
        if (view->line_count % 256 == 0)
            clock.tick(view->line_count);
    }
    bool complete = std::feof(listing) && !std::ferror(listing);
    // ls ends with 0, or 1 for a file it could not look at (which it still
    // lists); anything else, a signal that stopped it part-way among them,
    // leaves a listing that cannot be taken as the whole directory.
    int status = pclose(listing);
    complete = complete && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    // A shown view always has lines: an empty listing means ls could not list it.
    if (!complete || view->line_count == 0) {
        view->dir_name = nullptr; // the caller keeps the name to report it
        delete view;
        return nullptr;
    }
    return view;
}

char* run_listing_command_for(const char* name, ListingOrder order) {
    // -d for every file: a directory is listed as one line, anything else as it would be.
    String command = String(listing_command(order)) + String("-b -d -- ") + shell_quote(name) +
                     String(" 2>/dev/null");
    std::FILE* listing = popen(command.chars(), "r");
    if (listing == nullptr)
        return nullptr;
    char* line = fgetline(listing);
    pclose(listing);
    return line;
}

} // namespace

bool own_lister_in_use() {
    const char* choice = std::getenv("FOLVA_LISTING");
    if (choice != nullptr && std::strcmp(choice, "ls") == 0)
        return false;
    for (const char* variable : {"TIME_STYLE", "BLOCK_SIZE", "LS_BLOCK_SIZE", "POSIXLY_CORRECT"}) {
        if (is_set(variable))
            return false;
    }
    return !dates_are_translated();
}

DirView* read_listing(char* name, ListingOrder order, const ListingProgress& progress,
                      const char* keep) {
    if (!own_lister_in_use())
        return run_listing_command(name, order, progress, keep);
    auto* view = new DirView(name);
    view->listed_order = order;
    if (!list_directory(name, *view, order, progress, {}, keep)) {
        view->dir_name = nullptr; // the caller keeps the name to report it
        delete view;
        return nullptr;
    }
    return view;
}

bool sort_listing(DirView& view, ListingOrder order) {
    // A listing from the listing command has no statuses to sort by; nor
    // has a file listed again by it.
    if (!view.columns.known || !own_lister_in_use())
        return false;
    return sort_directory_lines(view.dir_name, view, order);
}

char* list_one_file(const char* name, ListingOrder order, const ListingColumns& columns,
                    FileIdentity* identity) {
    if (own_lister_in_use())
        return list_file(name, order, columns, identity);
    char* line = run_listing_command_for(name, order);
    if (line != nullptr && identity != nullptr)
        *identity = identity_after_listing(name);
    return line;
}

char* list_one_file(const char* name, const DirView& view, FileIdentity* identity) {
    return list_one_file(name, view.listed_order, view.columns, identity);
}

char* current_directory() {
    for (std::size_t size = 50;; size += 50) {
        char* buffer = new char[size];
        if (getcwd(buffer, size) != nullptr)
            return buffer;
        delete[] buffer;
        if (errno != ERANGE)
            return nullptr;
    }
}
