/*
 * Keeps trees of named views on expressions and reports what changed in them between updates. A
 * root is made by parsing and evaluating its text and is then installed under a name; a child is
 * made from its parent through the language operations when a listing asks for it. An update walks
 * down from an object, gets each fresh value, adopts its type where that differs, and compares the
 * printed text with the text stored before. The tables of roots and names must stay in step
 * through creation, replacement and deletion. When symbols go, all trees are stripped before any
 * root is parsed again.
 */
#include "mi/varobj.h"

#include "cli/setting.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "mi/varobj_language.h"
#include "run/thread.h"
#include "symtab/block.h"
#include "ui/output.h"
#include "value/assign.h"
#include "value/cast.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace kiv {

int varobjdebug = 0;

namespace {

// Oldest first, by the count of roots made before: a root is deleted at once among thousands.
std::map<std::uint64_t, std::unique_ptr<varobj>> roots;
// Gives the key in `roots` of an installed root, so that varobj_delete can erase it without
// searching that map.
std::unordered_map<const varobj*, std::uint64_t> root_keys;
// It only rises, so the key of a deleted root is not used again and the newest root has the
// greatest key.
std::uint64_t roots_made = 0;
// The keys are views of each object's own obj_name. That string must not change while the object
// is installed, and the entry must go before the object is destroyed.
std::unordered_map<std::string_view, varobj*> objects_by_name;

// Names.

void install_variable(varobj& object)
{
    // A taken name leaves the table as it was, with the earlier object still under it.
    if (!objects_by_name.emplace(object.obj_name, &object).second)
        throw_formatted_error("Duplicate variable object name");
}

void uninstall_variable(const varobj& object)
{
    if (varobjdebug)
        log_printf("Deleting %s\n", object.obj_name);
    objects_by_name.erase(object.obj_name);
}

varobj* install_root(std::unique_ptr<varobj> root, std::string_view obj_name)
{
    root->obj_name = obj_name;
    // The name is claimed while `root` still owns the object, so a duplicate throws before either
    // table of roots is touched, and the new object is simply destroyed.
    install_variable(*root);
    varobj* installed = root.get();
    root_keys.emplace(installed, ++roots_made);
    roots.emplace(roots_made, std::move(root));
    return installed;
}

varobj* replace_root(varobj* old, std::unique_ptr<varobj> fresh)
{
    // A copy, since deleting the old root destroys its string. The deletion has to come first, or
    // the name would count as a duplicate; afterwards `old` dangles and callers must use the
    // returned pointer.
    const std::string obj_name = old->obj_name;
    varobj_delete(old, false);
    return install_root(std::move(fresh), obj_name);
}

void forget_children(varobj& object)
{
    varobj_delete(&object, true);
    // With the count unset, varobj_get_num_children asks the language again instead of returning
    // the number for the old value.
    object.num_children.reset();
}

// Values.

} // namespace

std::string value_get_print_value(value* contents, varobj_format format)
{
    // Indexed by varobj_format, so the letters must follow the order of that enum: hexadecimal is
    // 3 and picks 'x'.
    constexpr char format_letters[] = {'\0', 't', 'd', 'x', 'o'};
    value_print_settings settings = get_formatted_print_options(format_letters[static_cast<int>(format)]);
    settings.deref_refs = false;
    settings.raw = true;
    mem_file text;
    val_print_value(contents, text, 0, settings, current_language);
    return text.take();
}

namespace {

bool is_frozen_from_above(const varobj* object)
{
    // The walk starts at the object itself, so its own flag counts as well as those of its
    // ancestors.
    while (object && !object->frozen)
        object = object->parent;
    return object;
}

// Tells whether the object looks different from before, which it never does the first time.
bool install_new_value(varobj& object, value* fresh, bool initial)
{
    const bool changeable = object.root->lang->value_is_changeable_p(object);
    // The members of a union are all the same bytes, so those are read once for all of them.
    const bool wants_contents = changeable || (object.type && check_typedef(object.type)->code() == TYPE_CODE_UNION);
    // With `initial` set, an object at or below a frozen one is not read: its value stays lazy, it
    // gets no printed text, and not_fetched records this.
    const bool may_read = !initial || !is_frozen_from_above(&object);

    std::optional<std::string> text;
    if (fresh)
        fresh = value_or_none([&] {
            value* contents = coerce_ref(fresh);
            if (wants_contents && may_read && value_lazy(contents))
                value_fetch_lazy(contents);
            // The text is taken now because it is what the next call compares with; a value still
            // lazy has none.
            if (changeable && !value_lazy(contents))
                text = value_get_print_value(contents, object.format);
            return contents;
        });

    const bool came_or_went = bool(object.value) != bool(fresh);
    // An object that is not changeable counts as changed only when its value appears or
    // disappears. For the others the text decides: "5" before and "6" now is a change, as is an
    // assignment noted in `updated`.
    const bool changed = came_or_went || (changeable && (object.updated || text != object.print_value));
    object.value = value_ref(fresh);
    object.not_fetched = fresh && wants_contents && value_lazy(fresh);
    object.updated = false;
    object.print_value = std::move(text);
    return changed && !initial;
}

type* shown_type_of(value* contents)
{
    return value_runtime_type(contents, false).type;
}

// An array whose bounds the program decides may have others each time that it is read.
bool is_reshaped(const varobj& object, value* fresh)
{
    if (!object.type)
        return false;
    const type_code code = check_typedef(object.type)->code();
    // Compares the types as text, so an array that went from int [3] to int [5] counts as
    // reshaped.
    return (code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRING) &&
           type_to_string(value_type(fresh)) != type_to_string(object.type);
}

// Deletes the children if the new value makes them the wrong ones, and tells whether it does.
bool adopt_type_of(varobj& object, value* fresh)
{
    // Without a value there is no type to adopt, so the old type and the children stay while the
    // object is out of scope.
    if (!fresh)
        return false;
    // Asked only once the children have been counted; before that, there is no count or listing
    // that the new value could make wrong.
    if (object.num_children && object.root->lang->value_has_mutated(object, fresh)) {
        // The old update range was chosen for children that are about to go.
        object.from = object.to = -1;
    } else if (!is_reshaped(object, fresh) &&
               (!user_print_settings.object || type_to_string(shown_type_of(fresh)) == varobj_get_type(object))) {
        return false;
    }
    // Set before the children are forgotten, so that the next count and listing already work from
    // the new type.
    object.type = shown_type_of(fresh);
    forget_children(object);
    return true;
}

// Roots.

frame_record* choose_frame(varobj_frame_kind kind, core_addr address)
{
    if (!has_stack_frames())
        return nullptr;
    if (kind != varobj_frame_kind::specified)
        return get_selected_frame();
    // Walks outward from the innermost frame until the base address matches. Address 0, or one
    // that no frame has, gives null.
    frame_record* frame = address != 0 ? get_current_frame() : nullptr;
    while (frame && get_frame_base_address(frame) != address)
        frame = get_prev_frame(frame);
    return frame;
}

bool parse_root(varobj_root_part& root, std::string_view text, frame_record* frame)
{
    try {
        root.exp = parse_expression_at(text, 0, frame ? get_frame_block(frame) : nullptr, false);
    } catch (const error_exception&) {
        return false;
    }
    if (root.exp->opcode_at(0) == OP_TYPE) {
        std_err_stream->write("Attempt to use a type name as an expression.\n");
        return false;
    }
    // Null if the expression uses no locals, which frees the root from any frame in make_root and
    // check_scope.
    root.valid_block = root.exp->innermost_block;
    root.lang = &varobj_language_for(root.exp->language->la_number);
    return true;
}

void evaluate_new_root(varobj& object)
{
    expression& exp = *object.root->exp;
    value* contents = value_or_none([&] {
        value* result = evaluate_expression(exp);
        const shown_type actual = value_runtime_type(result, false);
        return actual.is_runtime_type ? value_cast(actual.type, result) : result;
    });
    // If evaluation fails, the type still comes from the expression alone: *p has a type even when
    // p points to unreadable memory. The object then exists without a value.
    object.type = value_type(contents ? contents : evaluate_type(exp));
    install_new_value(object, contents, true);
}

// A root without a name; null if the text is no expression.
std::unique_ptr<varobj> make_root(std::string_view text, varobj_frame_kind kind, core_addr frame_address = 0)
{
    auto object = std::make_unique<varobj>();
    object->path_expr = object->name = text;
    object->root = std::make_shared<varobj_root_part>();
    varobj_root_part& root = *object->root;
    root.floating = kind == varobj_frame_kind::floating;

    frame_record* frame = choose_frame(kind, frame_address);
    if (!parse_root(root, text, frame))
        return nullptr;

    std::optional<scoped_restore_current_thread> keep_selection;
    // An expression without locals goes on even if no frame was found; only one with locals needs
    // it.
    if (root.valid_block) {
        if (!frame)
            throw_formatted_error("Failed to find the specified frame");
        root.frame = get_frame_id(frame);
        root.thread_id = thread_number_of_ptid(inferior_ptid);
        // The selection is saved before select_frame changes it and restored when make_root
        // returns, after the evaluation that depends on it.
        keep_selection.emplace();
        select_frame(frame);
    }
    evaluate_new_root(*object);
    // Kept as text because the type itself is dropped with its symbols, while refloat and
    // varobj_get_type need it afterwards.
    if (root.floating)
        root.type_text = varobj_get_type(*object).value_or("");
    return object;
}

// For when the text may have lost its meaning.
std::unique_ptr<varobj> try_make_root(const varobj& old, varobj_frame_kind kind)
{
    // Covers errors of evaluation and of a missing frame as well as bad text, for which make_root
    // already returns null.
    try {
        return make_root(old.name, kind);
    } catch (const error_exception&) {
        return nullptr;
    }
}

// Selects the root's thread and frame, if they still exist and the frame is still in the block.
bool check_scope(const varobj_root_part& root)
{
    // Roots without locals can be evaluated anywhere, and refloat has just parsed a floating one
    // for the selected frame.
    if (!root.valid_block || root.floating)
        return true;
    const thread_record* thread = find_thread_id(root.thread_id);
    if (root.thread_id != 0 && (!thread || thread->state == THREAD_EXITED))
        return false;
    // Must come before the search for the frame, since the stack that is searched is that of the
    // selected thread.
    if (thread)
        switch_to_thread(thread->ptid);

    frame_record* frame = has_stack_frames() ? frame_find_by_id(root.frame) : nullptr;
    if (!frame)
        return false;
    const core_addr pc = get_frame_address_in_block(frame);
    // The end is exclusive: a block from 0x100 to 0x120 holds 0x11f but not 0x120. The frame may
    // still exist after control has left the inner block that declares the variable.
    if (pc < root.valid_block->start || pc >= root.valid_block->end)
        return false;
    select_frame(frame);
    return true;
}

// Updates.

// Parses a floating root in the selected frame. It is replaced unless its children can stay as they are. Tells whether
// the text means anything there.
bool refloat(varobj_update_result& result)
{
    varobj& old = *result.object;
    std::unique_ptr<varobj> fresh = try_make_root(old, varobj_frame_kind::floating);
    if (!fresh)
        return false;

    // With the same type, the old object takes over just the new expression and type, so its
    // children and their names survive. Children lost with the symbols force a replacement, which
    // is how the front end learns that they are gone.
    if (fresh->root->type_text == old.root->type_text && !old.root->lost_children) {
        old.root->exp = std::move(fresh->root->exp);
        old.type = fresh->type;
        return true;
    }
    fresh->from = old.from;
    fresh->to = old.to;
    // Deletes `old`, so from here on the object must be reached through result.object.
    result.object = replace_root(&old, std::move(fresh));
    result.type_changed = true;
    return true;
}

void take_value(varobj_update_result& result, value* fresh)
{
    result.type_changed |= adopt_type_of(*result.object, fresh);
    // A changed type is passed as `initial`, which makes the result false: an update reports
    // either a new type or a new value for an object, not both.
    result.changed = install_new_value(*result.object, fresh, result.type_changed);
}

varobj_update_result update_root(varobj* object)
{
    varobj_update_result result{object};
    value* fresh = value_or_none([&]() -> value* {
        if (object->root->floating && !refloat(result))
            return nullptr;
        // Read from the result and not from `object`, which refloat may have deleted. check_scope
        // then selects the frame that the evaluation needs.
        const varobj_root_part& root = *result.object->root;
        return check_scope(root) ? evaluate_expression(*root.exp) : nullptr;
    });
    take_value(result, fresh);
    // The loss is reported once: the first such update sees the value disappear, and the next
    // finds none before and none now, so update_tree adds nothing.
    if (!fresh)
        result.status = varobj_scope::not_in_scope;
    return result;
}

varobj_update_result update_child(varobj* object)
{
    varobj_update_result result{object};
    // Derived from the value that the parent holds now, so the parent has to be updated first for
    // the child to be current.
    take_value(result, object->root->lang->describe_child(*object->parent, object->index).value);
    return result;
}

void update_tree(varobj* object, std::vector<varobj_update_result>& changes)
{
    check_quit();
    check_host_stack();
    // `object` may be gone after update_root, so everything below goes through the result.
    const varobj_update_result result = object->is_root() ? update_root(object) : update_child(object);
    if (result.changed || result.type_changed)
        changes.push_back(result);
    // Children of a root that is out of scope keep their last values and are not visited.
    if (result.status != varobj_scope::in_scope)
        return;
    // If the type changed, the children are already deleted and this loop finds none. Updating a
    // child does not alter this map, only the maps below it.
    for (const auto& [index, child] : result.object->children)
        if (!child->frozen)
            update_tree(child.get(), changes);
}

std::unique_ptr<varobj> make_child(varobj& parent, longest index)
{
    varobj_child described = parent.root->lang->describe_child(parent, index);
    auto child = std::make_unique<varobj>();
    // An anonymous member is named by its index: the one at index 2 of "var1" becomes
    // "var1.2_anonymous". Two in one parent would otherwise risk the same name.
    child->obj_name = described.name.starts_with("<anonymous ") ? string_printf("%s.%d_anonymous", parent.obj_name, index)
                                                                : parent.obj_name + "." + described.name;
    child->name = std::move(described.name);
    child->parent = &parent;
    child->index = index;
    child->root = parent.root;
    // The type of the actual value goes before the declared one, which serves when the child
    // cannot be read.
    child->type = described.value ? shown_type_of(described.value) : described.type;
    install_new_value(*child, described.value, true);
    // Comes last, so that a failure in an earlier step leaves no name pointing at a destroyed
    // child.
    install_variable(*child);
    return child;
}

// The symbols are gone, and with them everything that the tree refers to.
void drop_symbol_references(varobj& object)
{
    // Only ever turned on here. It makes refloat replace the root even if its type reads the same
    // as before.
    object.root->lost_children |= varobj_delete(&object, true) > 0;
    object.num_children.reset();
    object.root->exp.reset();
    object.type = nullptr;
    object.value.reset();
    object.print_value.reset();
}

} // namespace

varobj* varobj_create(std::string_view obj_name, std::string_view text, varobj_frame_kind kind, core_addr frame_address)
{
    std::unique_ptr<varobj> root = make_root(text, kind, frame_address);
    return root ? install_root(std::move(root), obj_name) : nullptr;
}

std::string varobj_gen_name()
{
    static int names_made = 0;
    return string_printf("var%d", ++names_made);
}

varobj* varobj_get_handle(std::string_view obj_name)
{
    const auto found = objects_by_name.find(obj_name);
    if (found == objects_by_name.end())
        throw_formatted_error("Variable object not found");
    return found->second;
}

std::vector<varobj*> all_root_varobjs()
{
    std::vector<varobj*> listed;
    listed.reserve(roots.size());
    // The keys rise with age of creation, so walking backwards gives the order that the header
    // promises.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        listed.push_back(root->second.get());
    return listed;
}

int varobj_delete(varobj* object, bool only_children)
{
    check_host_stack();
    int deleted = 0;
    // The children are moved out first, so the recursive calls below find an empty map in their
    // parent and erase nothing from the one being walked. They are destroyed when this function
    // returns.
    const std::map<longest, std::unique_ptr<varobj>> children = std::exchange(object->children, {});
    object->child_slots = 0;
    for (const auto& [index, child] : children)
        deleted += varobj_delete(child.get(), false);
    // A root with two childless children gives 2 here and 3 when it is deleted itself.
    if (only_children)
        return deleted;

    // The name table holds a view into the object, so this must precede the erasures below, which
    // may destroy it.
    uninstall_variable(*object);
    if (object->parent)
        object->parent->children.erase(object->index);
    else if (const auto key = root_keys.find(object); key != root_keys.end()) {
        // Copied out because erasing the key invalidates the iterator. Erasing the place in
        // `roots` then destroys the object.
        const std::uint64_t place = key->second;
        root_keys.erase(key);
        roots.erase(place);
    }
    return deleted + 1;
}

void varobj_invalidate()
{
    std::vector<varobj*> on_globals;
    for (varobj* object : all_root_varobjs()) {
        // Tested before the references are dropped, since that resets the expression by which
        // is_valid judges. Roots bound to a frame are left out and stay invalid; floating ones are
        // parsed again at their next update.
        if (object->is_valid() && !object->root->floating && !object->root->valid_block)
            on_globals.push_back(object);
        drop_symbol_references(*object);
    }
    scoped_value_mark temporaries;
    // A second pass, so that no tree still refers to old symbols while text is parsed. A root
    // whose text no longer means anything stays in place and is reported as invalid.
    for (varobj* object : on_globals)
        if (std::unique_ptr<varobj> fresh = try_make_root(*object, varobj_frame_kind::current))
            replace_root(object, std::move(fresh));
}

longest varobj_get_num_children(varobj& object)
{
    if (!object.is_valid())
        return 0;
    // Counted once and kept until forget_children or drop_symbol_references resets it. The 0 for
    // an invalid object is not stored.
    if (!object.num_children)
        object.num_children = object.root->lang->number_of_children(object);
    return *object.num_children;
}

std::optional<std::string> varobj_get_type(const varobj& object)
{
    // A floating root without symbols still answers with the type that it had when it was made.
    if (!object.is_valid() && object.root->floating)
        return object.root->type_text;
    return object.type ? type_to_string(object.type) : std::nullopt;
}

std::optional<int> varobj_get_thread_id(const varobj& object)
{
    return object.root->thread_id > 0 ? std::optional(object.root->thread_id) : std::nullopt;
}

std::string varobj_get_expression(const varobj& object)
{
    return object.root->lang->name_of_variable(object);
}

int varobj_get_language(const varobj& object)
{
    return object.root->lang->row();
}

const std::string& varobj_get_path_expr(varobj& object)
{
    if (!object.path_expr) {
        check_host_stack();
        const auto path = object.root->lang->describe_child(*object.parent, object.index).path;
        // The language gives what goes before and after the parent's path: with "(" and ").x"
        // around s, the result is (s).x. The recursion ends at a root, whose path is its own text.
        // A child without a path gets an empty string, stored like any other result.
        object.path_expr = path ? path->first + varobj_get_path_expr(path_expr_parent(*object.parent)) + path->second : "";
    }
    return *object.path_expr;
}

bool varobj_editable_p(const varobj& object)
{
    // Without a value, or with one that has no place in the program to write to, there is nothing
    // to assign.
    if (!object.value || value_lval_const(object.value.get()) == not_lval)
        return false;
    const type* held = get_value_type(object);
    return !held->is_struct_or_union() && held->code() != TYPE_CODE_ARRAY && held->code() != TYPE_CODE_FUNC &&
           held->code() != TYPE_CODE_METHOD;
}

bool varobj_has_more(const varobj& object, longest to)
{
    // With 25 slots, a listing that ended at 10 has more and one that ended at 25 has not. A
    // negative bound stands for all children and so leaves none.
    return to >= 0 && to < object.child_slots;
}

std::string varobj_get_formatted_value(varobj& object, varobj_format format)
{
    return object.root->lang->value_of_variable(object, format);
}

std::string varobj_get_value(varobj& object)
{
    return varobj_get_formatted_value(object, object.format);
}

void varobj_set_display_format(varobj& object, varobj_format format)
{
    // The stored text is printed again in the new format; otherwise the next update would compare
    // "0xa" with "10" and report a change that did not happen. Without stored text there is
    // nothing to convert.
    if (object.print_value)
        object.print_value = value_get_print_value(object.value.get(), format);
    object.format = format;
}

bool varobj_set_value(varobj& object, std::string_view text)
{
    KIV_ASSERT(varobj_editable_p(object));
    // Makes "10" mean ten whatever input radix the user has set, which is restored on return.
    scoped_restore decimal_input(input_radix, 10);
    const expression_ptr source = parse_expression_at(text, 0, nullptr, false);
    value* assigned = value_or_none([&] {
        if (value_lazy(object.value.get()))
            value_fetch_lazy(object.value.get());
        return object.root->lang->assign(object.value.get(), coerce_array_or_function(evaluate_expression(*source)));
    });
    // Installing the value also stores its text, so the next update would see no difference. The
    // flag makes that update report the assignment, unless the value looks the same as before.
    if (assigned)
        object.updated = install_new_value(object, assigned, false);
    return assigned;
}

void varobj_list_children(varobj& object, longest& from, longest& to)
{
    // A listing can raise the number of slots but not lower it.
    object.child_slots = std::max(object.child_slots, varobj_get_num_children(object));
    const bool all = from < 0 || to < 0;
    // `to` is narrowed first because `from` is held to it: with 5 slots, 3 to 10 becomes 3 to 5,
    // and 8 to 10 becomes the empty range 5 to 5.
    to = all ? object.child_slots : std::min(to, object.child_slots);
    from = all ? 0 : std::min(from, to);

    // A listing that fails part of the way, for want of memory or at an interrupt, takes back the children that it
    // made: the front end hears of none of them, and the report of the failure has room again.
    std::vector<longest> made;
    scope_exit take_back([&] {
        for (const longest index : made)
            if (const auto child = object.children.find(index); child != object.children.end())
                varobj_delete(child->second.get(), false);
    });
    for (longest index = from; index < to; ++index) {
        check_quit();
        if (!object.children.contains(index)) {
            scoped_value_mark temporaries;
            // Noted before the child is made, so that running out of memory here cannot leave a
            // child that is not on the list. An index whose child was never made is skipped when
            // taking back.
            made.push_back(index);
            object.children.emplace(index, make_child(object, index));
        }
    }
    // Reached only if the whole range succeeded; from here the children stay.
    take_back.release();
}

std::vector<varobj_update_result> varobj_update(varobj* object, bool is_explicit)
{
    if (object->frozen && !is_explicit)
        return {};
    // A floating root gets past this without an expression, because refloat can parse its text
    // again.
    if (!object->is_valid() && !object->root->floating)
        return {{object, varobj_scope::invalid}};

    // The roots may select other threads and frames while they are read; the user's selection
    // comes back on return.
    scoped_restore_current_thread keep_selection;
    std::vector<varobj_update_result> changes;
    update_tree(object, changes);
    return changes;
}

void _initialize_varobj()
{
    add_setshow_zinteger_cmd(varobjdebug, {.name = "debugvarobj",
                                           .category = command_class::internals,
                                           .set_doc = "Set varobj debugging.",
                                           .show_doc = "Show varobj debugging.",
                                           .help_doc = "When non-zero, varobj debugging is enabled.",
                                           .show_format = "Varobj debugging is %s.\n"});
    // The symbols are all gone: what a variable object found of them must be looked up again.
    observer_attach_new_objfile([](objfile* file) {
        // A null objfile is the signal that the symbols were discarded; loading a further file
        // leaves the objects alone.
        if (!file)
            varobj_invalidate();
    });
}

} // namespace kiv
