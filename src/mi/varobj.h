// Variable objects: named views of expressions that a front end makes once and then asks for changes. Each is a tree,
// whose children (members, elements, what a pointer points to) are made when they are first listed.
#pragma once

#include "expr/expression.h"
#include "frame/frame_id.h"
#include "value/value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class varobj_language_ops;
struct varobj;

enum class varobj_format { natural, binary, decimal, hexadecimal, octal };

// What a whole tree shares.
struct varobj_root_part {
    expression_ptr exp; // null once the symbols that it was parsed with have gone
    const varobj_language_ops* lang = nullptr;

    // An expression that uses local variables is bound to a frame and a thread, unless it floats: then it is parsed
    // anew in the selected frame at every update.
    const block* valid_block = nullptr;
    frame_id frame{};
    int thread_id = 0;
    bool floating = false;

    // Of a floating root, to tell at an update whether the type is still the same.
    std::string type_text;
    bool lost_children = false; // with the symbols; the front end has yet to hear of it
};

struct varobj {
    std::string obj_name; // by which the front end knows it
    std::string name;     // a root's expression; a child's member name or index
    std::optional<std::string> path_expr;

    varobj* parent = nullptr;
    longest index = -1;
    std::shared_ptr<varobj_root_part> root;

    // The front end is told of `child_slots` children, which are made only as it asks for them, so that an array of
    // millions costs no more than the elements that it looks at. A child deleted on its own is made again when it is
    // asked for again.
    std::map<longest, std::unique_ptr<varobj>> children;
    longest child_slots = 0;
    std::optional<longest> num_children;

    struct type* type = nullptr; // null for a C++ access group
    value_ref value;             // none when out of scope or unreadable
    std::optional<std::string> print_value;

    varobj_format format = varobj_format::natural;
    bool updated = false;     // an assignment changed it since the last update
    bool frozen = false;      // only an update that names it reads it
    bool not_fetched = false; // it was frozen from the start, and has never been read
    longest from = -1, to = -1; // the update range

    bool is_root() const { return !parent; }
    bool is_valid() const { return root->exp != nullptr; }
    bool is_access_group() const { return !type && !value; }
};

// Which frame a new root belongs to: the one with that base address, the selected one, or whichever is selected later.
enum class varobj_frame_kind { specified, current, floating };

// Null if the text is no expression.
varobj* varobj_create(std::string_view obj_name, std::string_view text, varobj_frame_kind kind, core_addr frame_address);

std::string varobj_gen_name();
varobj* varobj_get_handle(std::string_view obj_name);

// Newest first.
std::vector<varobj*> all_root_varobjs();

// Returns the number of objects deleted.
int varobj_delete(varobj* object, bool only_children);

// Call when symbols have been reloaded or discarded. It reads nothing that they owned.
void varobj_invalidate();

longest varobj_get_num_children(varobj& object);
std::optional<std::string> varobj_get_type(const varobj& object);
std::optional<int> varobj_get_thread_id(const varobj& object);
std::string varobj_get_expression(const varobj& object);
// The number of the rules that the tree follows: 1 for C and every language without rules of its own, 2 for C++, 3 for
// Java, 4 for Ada.
int varobj_get_language(const varobj& object);
const std::string& varobj_get_path_expr(varobj& object);
bool varobj_editable_p(const varobj& object);
bool varobj_has_more(const varobj& object, longest to);

// Empty if it has no value.
std::string varobj_get_formatted_value(varobj& object, varobj_format format);
// As a variable object shows a value that it has read.
std::string value_get_print_value(value* contents, varobj_format format);
std::string varobj_get_value(varobj& object);

void varobj_set_display_format(varobj& object, varobj_format format);

// Tells whether the assignment was made. The object must be editable.
bool varobj_set_value(varobj& object, std::string_view text);

// Narrows the range to the children that exist, and makes those of them that are missing. A negative bound means all
// of them.
void varobj_list_children(varobj& object, longest& from, longest& to);

enum class varobj_scope { in_scope, not_in_scope, invalid };

struct varobj_update_result {
    varobj* object;
    varobj_scope status = varobj_scope::in_scope;
    bool changed = false;
    bool type_changed = false; // its children have been deleted
};

// What has changed in the tree below `object`, parents first. A floating root may be replaced by a new object.
std::vector<varobj_update_result> varobj_update(varobj* object, bool is_explicit);

// "set debugvarobj"
extern int varobjdebug;

} // namespace kiv
