/*
 * Deletes one agreed file by moving it to the trash or removing it for good, and notes the change
 * only after success. When no trash can take the file, the user is asked, and a yes leads to the
 * same permanent removal that a direct request uses.
 */
#include "commands/deletion.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "commands/file_operations.h"
#include "commands/trash.h"
#include "commands/undo.h"
#include "screen/one_key.h"

namespace {

// No trash for the file: the user says whether it goes for good instead.
bool may_delete_for_good(const Editor& editor, const char* name, const char* why,
                         ForGoodAnswer& answer) {
    // The caller's answer is reused, so in a tagged set a no holds for the later files as much as
    // a yes.
    if (answer.asked)
        return answer.yes;
    std::string question =
        std::string("can't use the trash (") + why + "): " +
        (answer.in_set ? "delete such files for good? (y|n) " : "delete `%' for good? (y|n) ");
    answer.asked = true;
    answer.yes = confirm(*editor.views.top, question.c_str(), name);
    return answer.yes;
}

int delete_for_good(Editor& editor, const char* name, const struct stat& agreed, uint32_t set,
                    TreeResult* tree) {
    // An empty or unreadable directory goes to remove_agreed instead, whose own error then tells
    // why it stays.
    if (S_ISDIR(agreed.st_mode) && holds_entries(name)) {
        TreeResult result = delete_tree(name, agreed);
        const int failed = result.error;
        if (tree != nullptr)
            *tree = std::move(result);
        // A tree that failed partway is not noted as a change, but tree already holds its result.
        if (failed)
            return failed;
    } else if (int failed = remove_agreed(name, agreed)) {
        return failed;
    }
    Change change;
    change.kind = ChangeKind::deleted_for_good;
    change.set = set;
    change.from = absolute_name(editor, name);
    change.made = agreed;
    note_change(editor, std::move(change));
    return 0;
}

} // namespace

int delete_agreed(Editor& editor, const char* name, const struct stat& agreed, DeleteWay way,
                  ForGoodAnswer& answer, uint32_t set, TreeResult* tree) {
    if (way == DeleteWay::for_good || trash_turned_off())
        return delete_for_good(editor, name, agreed, set, tree);
    std::string path = absolute_name(editor, name);
    TrashPlace place = trash_for(path, agreed, home_trash_directory());
    TrashedFile trashed;
    int failed = place.error ? place.error : move_to_trash(path, agreed, place, trashed);
    // A file that cannot be moved (changed, gone, not the user's to move)
    // cannot be deleted either; only the trash's own refusals ask.
    if (failed != 0 && !trashed.file_refused) {
        // The trash's own reason comes first; otherwise the text of the error, such as EXDEV,
        // fills the brackets of the question.
        const char* why = place.why ? place.why : std::strerror(failed);
        if (!may_delete_for_good(editor, name, why, answer))
            return ECANCELED;
        // agreed is passed on again because the name may have come to hold another file while the
        // question waited.
        return delete_for_good(editor, name, agreed, set, tree);
    }
    if (failed)
        return failed;
    Change change;
    change.kind = ChangeKind::trashed;
    change.set = set;
    change.from = std::move(path);
    change.to = trashed.file;
    change.info = trashed.info;
    change.made = agreed;
    note_change(editor, std::move(change));
    return 0;
}
