// Structure, union and class bodies of stabs: size, base classes, data members, methods and the holder of the
// virtual-table pointer. The type is filled in place, so that what referred to it before sees it complete.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/names.h"
#include "symread/stabs_reading.h"
#include "symtab/objfile.h"
#include "utility/demangle/demangle.h"
#include "value/type_builders.h"

#include <cstring>
#include <string>
#include <vector>

namespace kiv {

namespace {

// A method type with more arguments than this is refused by stabs_read_method_args as malformed,
// not cut short.
constexpr std::size_t max_method_arguments = 1024;

bool is_cplus_marker(char c)
{
    return c == '$' || c == '.';
}

// What a typedef stands for, without looking anything up: the body may still be on its way.
type* resolve_typedefs(type* t)
{
    // Typedefs could lead back to themselves, so the walk gives up after 100 steps and hands back
    // what it has reached. A typedef that has no target yet is returned as it is.
    for (int depth = 0; t && t->code() == TYPE_CODE_TYPEDEF && t->target_type() && depth < 100; ++depth)
        t = t->target_type();
    return t;
}

// A field as read, with the character that gives its visibility: '0' private, '1' protected, '2'
// public, and '9' for a field to be ignored. The characters become bits of the type in
// attach_fields.
struct pending_field {
    field member;
    char visibility = '2';
};

// The overloads that share one name. The vector lives only as long as the reader, so
// attach_methods copies it to the objfile's obstack.
struct pending_method_group {
    const char* name = nullptr;
    std::vector<fn_field> methods;
};

// Reads one body from left to right. The cursor text_ is the reader's own copy of the caller's
// position, so the caller has to fetch it back through position(). Fields and method groups gather
// in vectors first, because their number is known only once their part of the text has been read.
class body_reader {
public:
    body_reader(const char** text, type* t, objfile* file) : text_(*text), type_(t), file_(file) {}

    // False when the body is malformed.
    bool read();
    const char* position() const { return text_; }

private:
    char peek() const { return *text_; }
    // At the end of the string this gives '\0' and stays where it is, so the callers can ask for
    // one more character without running past the terminator.
    char next() { return *text_ ? *text_++ : '\0'; }
    type* read_type() { return stabs_read_type(&text_, file_); }
    const char* copy(const char* start, const char* end)
    {
        return file_->objfile_obstack.copy_string(std::string_view(start, end - start));
    }
    // Copies what runs up to `end`, and passes it; null when the string ends first.
    const char* copy_up_to(char end)
    {
        const char* stop = std::strchr(text_, end);
        if (!stop)
            return nullptr;
        const char* copied = copy(text_, stop);
        text_ = stop + 1;
        return copied;
    }

    bool read_base_classes();
    bool read_data_members();
    bool read_abbreviation();
    void read_one_member(const char* name_start, const char* colon);
    void attach_fields();
    bool read_member_functions();
    bool read_one_method(pending_method_group& group, type*& read_ahead);
    void name_group(pending_method_group& group);
    void attach_methods();
    bool read_vtable_holder();

    const char* text_;
    type* type_;
    objfile* file_;
    std::vector<pending_field> fields_;
    std::vector<pending_method_group> groups_;
    // Base classes take the first places in fields_, so this is also the index of the first data
    // member.
    int base_count_ = 0;
};

// The parts are read in the order they have in the text: size, bases, data members, methods,
// virtual-table holder. The fields must be attached before read_vtable_holder, which searches them
// in the type itself.
bool body_reader::read()
{
    int bits = 0;
    longest size = stabs_read_number(&text_, '\0', &bits, 0);
    if (bits != 0 || size < 0)
        return false;
    type_->length = static_cast<std::uint32_t>(size);
    // The type may already have variants made while it was incomplete, so the length is passed on
    // before the members are read.
    stabs_propagate_length(type_);

    if (!read_base_classes() || !read_data_members())
        return false;
    attach_fields();
    if (!read_member_functions())
        return false;
    attach_methods();
    return read_vtable_holder();
}

// The part is optional and starts with '!'. In "!1,020,19;" there is one base: '0' says it is not
// virtual, '2' that it is public, "0," is its offset, and 19 is its type.
bool body_reader::read_base_classes()
{
    if (peek() != '!')
        return true;
    ++text_;
    int bits = 0;
    longest count = stabs_read_number(&text_, ',', &bits, 0);
    // Each base needs some characters of its own, so a count above what is left of the string must
    // be wrong. Refusing it here keeps a damaged number from driving the loop.
    if (bits != 0 || count < 0 || count > static_cast<longest>(std::strlen(text_)))
        return false;

    cplus_struct& cplus = allocate_cplus_struct_type(type_);
    for (longest i = 0; i < count; ++i) {
        switch (char c = next()) {
        case '0': break;
        // The bit index is the base's place in the field list, which holds because bases are
        // pushed to fields_ before the data members.
        case '1': set_field_bit(type_, cplus.virtual_field_bits, static_cast<std::size_t>(i)); break;
        default: complaint("Unknown virtual character `%c' for baseclass", c); break;
        }
        char visibility = next();
        if (visibility != '0' && visibility != '1' && visibility != '2') {
            complaint("Unknown visibility `%c' for baseclass", visibility);
            visibility = '2';
        }
        longest offset = stabs_read_number(&text_, ',', &bits, 0);
        if (bits != 0)
            return false;
        pending_field base;
        base.visibility = visibility;
        base.member.set_bitpos(static_cast<int>(offset));
        base.member.type = read_type();
        // The name is null when the base type has neither a tag nor a name at this point;
        // define_typedef fills such names in later.
        base.member.name = type_tag_or_name(base.member.type);
        if (next() != ';')
            return false;
        fields_.push_back(base);
    }
    base_count_ = static_cast<int>(count);
    cplus.n_baseclasses = base_count_;
    return true;
}

bool body_reader::read_data_members()
{
    while (peek() && peek() != ';') {
        check_quit();
        stabs_continue(&text_);
        if (!peek())
            break;
        // A marker followed by '_' is not an abbreviation and goes on to be read as an ordinary
        // member name.
        if (is_cplus_marker(text_[0]) && text_[1] != '_') {
            if (!read_abbreviation())
                return false;
            continue;
        }
        const char* colon = std::strchr(text_, ':');
        if (!colon)
            return false;
        // A double colon ends the name of a method group, where a data member has a single one.
        // The cursor stays at the start of that name for read_member_functions.
        if (colon[1] == ':')
            break; // the member functions begin
        read_one_member(text_, colon);
    }
    return true;
}

// "$vf" names the pointer to the virtual table, "$vb" a pointer to a virtual base.
bool body_reader::read_abbreviation()
{
    const char* start = text_;
    if (text_[1] != 'v') {
        complaint("invalid C++ abbreviation `%s'", start);
        return false;
    }
    char kind = text_[2];
    // With nothing after the 'v' only two characters are passed, so that the cursor does not step
    // over the terminator.
    text_ += kind ? 3 : 2;
    type* context = read_type();
    const char* context_name = type_tag_or_name(context);

    pending_field member;
    member.visibility = '0';
    // "$vf14:17,0;" gives a field named "_vptr$" and the name of type 14, with type 17 at bit 0.
    // read_vtable_holder looks for this prefix and marker, so the two must stay in step.
    if (kind == 'f')
        member.member.name = file_->objfile_obstack.copy_string(std::string("_vptr$") + (context_name ? context_name : ""));
    else if (kind == 'b') {
        if (!context_name)
            complaint("C++ abbreviated type name unknown at symtab pos %d", stabs_state.symnum);
        member.member.name =
            file_->objfile_obstack.copy_string(std::string("_vb$") + (context_name ? context_name : "FOO"));
    } else {
        complaint("invalid C++ abbreviation `%s'", start);
        member.member.name = "INVALID_CPLUSPLUS_ABBREV";
    }
    if (next() != ':') {
        complaint("invalid C++ abbreviation `%s'", start);
        return false;
    }
    member.member.type = read_type();
    if (next() != ',')
        return false;
    int bits = 0;
    longest position = stabs_read_number(&text_, ';', &bits, 0);
    if (bits != 0)
        return false;
    member.member.set_bitpos(static_cast<int>(position));
    fields_.push_back(member);
    return true;
}

// Takes "name:type,position,size;", with an optional '/' and visibility character before the type.
// A static member has ':' and its linkage name after the type instead of a position.
void body_reader::read_one_member(const char* name_start, const char* colon)
{
    pending_field member;
    member.member.name = copy(name_start, colon);
    text_ = colon + 1;
    if (peek() == '/') {
        ++text_;
        member.visibility = next();
    }
    member.member.type = read_type();

    if (peek() == ':') {
        ++text_;
        const char* physname = copy_up_to(';');
        member.member.set_physname(physname ? physname : "");
        // With no closing ';' the rest of the string is given up, so the loop in read_data_members
        // ends here.
        if (!physname)
            text_ += std::strlen(text_);
        fields_.push_back(member);
        return;
    }

    int bits = 0;
    if (next() != ',') {
        complaint("bad structure-type format");
        fields_.push_back(member);
        return;
    }
    longest position = stabs_read_number(&text_, ',', &bits, 0);
    if (bits != 0) {
        complaint("bad structure-type format");
        return;
    }
    longest size = stabs_read_number(&text_, ';', &bits, 0);
    if (bits != 0) {
        complaint("bad structure-type format");
        return;
    }
    member.member.set_bitpos(static_cast<int>(position));
    member.member.bitsize = static_cast<unsigned>(size);

    if (position == 0 && size == 0)
        member.visibility = '9'; // optimised out, or an array of no elements
    else if (type* real = resolve_typedefs(member.member.type)) {
        const type_code code = real->code();
        if (code != TYPE_CODE_INT && code != TYPE_CODE_RANGE && code != TYPE_CODE_BOOL && code != TYPE_CODE_ENUM)
            member.member.bitsize = 0;
        else {
            // A bitsize of 0 marks a member that is no bit-field. An int of 4 bytes with size 32
            // at bit 64 fills its type and starts on a byte, so it gets 0; size 3 at bit 64 stays
            // 3. An enum is measured against the target's int, not against its own length.
            longest full = code == TYPE_CODE_ENUM ? kivarch_int_bit(objfile_arch(file_)) : 8 * longest{real->length};
            if (size == full && position % 8 == 0)
                member.member.bitsize = 0;
        }
    }
    fields_.push_back(member);
}

// Index i means the same field in fields_ and in the type, so the visibility bits can be set by
// it. Bases are included.
void body_reader::attach_fields()
{
    std::span<field> fields = allocate_type_fields(type_, fields_.size());
    bool all_public = true;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields[i] = fields_[i].member;
        if (fields_[i].visibility != '2')
            all_public = false;
    }
    // Public is the state without a bit, so a type with only public fields needs no bits set.
    if (all_public)
        return;
    cplus_struct& cplus = allocate_cplus_struct_type(type_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        switch (char visibility = fields_[i].visibility) {
        case '0': set_field_bit(type_, cplus.private_field_bits, i); break;
        case '1': set_field_bit(type_, cplus.protected_field_bits, i); break;
        case '9': set_field_bit(type_, cplus.ignore_field_bits, i); break;
        case '2': break;
        default: complaint("Unknown visibility `%c' for field", visibility); break;
        }
    }
}

// Each group is a name, "::", its methods, and a ';' that closes it. A text without "::" ends the
// loop without an error, and what follows is left to read_vtable_holder.
bool body_reader::read_member_functions()
{
    while (peek() && peek() != ';') {
        check_quit();
        stabs_continue(&text_);
        const char* colon = std::strchr(text_, ':');
        if (!colon || colon[1] != ':')
            break;

        pending_method_group group;
        if (text_[0] == 'o' && text_[1] == 'p' && is_cplus_marker(text_[2])) {
            // An operator of the old form: "op$::" and the operator up to a '.'.
            text_ = colon + 2;
            const char* dot = std::strchr(text_, '.');
            // An operator is short, so a '.' more than 28 characters away belongs to something
            // else. For "op$::+=." the group is named "op$+=".
            if (!dot || dot - text_ > 28)
                return false;
            group.name = file_->objfile_obstack.copy_string("op$" + std::string(text_, dot - text_));
            text_ = dot + 1;
        } else {
            group.name = copy(text_, colon);
            text_ = colon + 2;
        }

        // Carries a type from one overload to the next when read_one_method has read one too far.
        // It belongs to this group alone.
        type* read_ahead = nullptr;
        do {
            check_quit();
            if (!read_one_method(group, read_ahead))
                return false;
            stabs_continue(&text_);
        } while (peek() && peek() != ';');
        if (peek() == ';')
            ++text_;

        // These groups are dropped only after their methods have been read, since the cursor has
        // to be past them for the next group. Blanks in the name are ignored for the comparison.
        std::string bare;
        for (const char* c = group.name; *c; ++c)
            if (*c != ' ')
                bare += *c;
        if (bare == "__base_ctor" || bare == "__base_dtor" || bare == "__deleting_dtor")
            continue;
        name_group(group);
    }
    return true;
}

// In "20:_ZN1A1fEi;2A.;" type 20 is followed by the linkage name, '2' for public, 'A' for neither
// const nor volatile, and '.' for an ordinary method. The last ';' closes the group and is left to
// the caller.
bool body_reader::read_one_method(pending_method_group& group, type*& read_ahead)
{
    fn_field method;
    method.type = read_ahead ? read_ahead : read_type();
    read_ahead = nullptr;
    if (next() != ':')
        return false;
    method.physname = copy_up_to(';');
    if (!method.physname)
        return false;
    if (method.type->code() == TYPE_CODE_METHOD && method.type->is_stub()) {
        // A stub method type that does not know its class yet gets the one being read.
        if (!method.type->domain_type())
            method.type->main_type->vptr_basetype = type_;
        method.is_stub = true;
    }

    switch (next()) {
    case '0': method.is_private = true; break;
    case '1': method.is_protected = true; break;
    default: method.is_public = true; break;
    }
    switch (char qualifier = peek()) {
    case 'A': ++text_; break;
    case 'B': ++text_; method.is_const = true; break;
    case 'C': ++text_; method.is_volatile = true; break;
    case 'D': ++text_; method.is_const = method.is_volatile = true; break;
    // These already tell the kind of method, so the qualifier was left out. The character is not
    // consumed, because the next switch reads it.
    case '*':
    case '?':
    case '.': break;
    default: complaint("const/volatile indicator missing, got '%c'", qualifier); break;
    }

    switch (char kind = next()) {
    case '*': {
        int bits = 0;
        longest slot = stabs_read_number(&text_, ';', &bits, 0);
        if (bits != 0)
            return false;
        // The slot is kept raised by two, so slot 3 is stored as 5 and a virtual method does not
        // get 0 or 1 here. The mask drops the top bit of a 32-bit value first.
        method.voffset = static_cast<unsigned>((slot & 0x7fffffff) + 2);
        if (peek() == ';' || !peek())
            break;
        type* context = read_type();
        if (peek() == ':') {
            // The cursor is left on the ':', which keeps the caller's loop going and is the first
            // thing the next call expects after its type.
            read_ahead = context; // an old compiler's overloads: the next method's type
            break;
        }
        method.fcontext = context;
        if (next() != ';')
            return false;
        break;
    }
    case '?':
        method.voffset = fn_field::voffset_static;
        // A static method is written out as a plain function: only a mangled name that is whole, the group's
        // name and "__" followed by the class and the arguments, tells its signature without completion.
        if (!std::string_view(method.physname).starts_with(std::string(group.name) + "__"))
            method.is_stub = true;
        break;
    case '.': break;
    default:
        complaint("member function type missing, got '%c'", kind);
        // The unknown character may start the next item, so it is given back. At the end of the
        // string next() did not move, and there is nothing to give back.
        if (kind)
            --text_;
        break;
    }
    group.methods.push_back(method);
    return true;
}

// Settles the name a group is shown under and moves the group to groups_; the caller must not use
// it afterwards. The group has at least one method, as the caller reads one before it tests for
// the end.
void body_reader::name_group(pending_method_group& group)
{
    int destructors = 0, others = 0;
    bool new_style = false, any_stub = false;
    for (const fn_field& method : group.methods) {
        any_stub |= method.is_stub;
        new_style |= std::string_view(method.physname).starts_with("_Z");
        if (is_destructor_name(method.physname.get()))
            ++destructors;
        else
            ++others;
    }

    // Constructors and destructors can arrive under one name. They are split, with the destructors
    // under '~' and the name, so that a lookup of either finds only its own kind.
    if (destructors > 0 && others > 0) {
        pending_method_group destructor_group;
        destructor_group.name = file_->objfile_obstack.copy_string("~" + std::string(group.name));
        std::vector<fn_field> kept;
        for (fn_field& method : group.methods)
            (is_destructor_name(method.physname.get()) ? destructor_group.methods : kept).push_back(method);
        group.methods = std::move(kept);
        groups_.push_back(std::move(destructor_group));
    } else if (new_style) {
        // Overloads share a name, so the first linkage name is enough to get it.
        std::optional<std::string> name = method_name_from_physname(group.methods.front().physname.get());
        if (!name)
            complaint("Method has bad physname %s\n", group.methods.front().physname.get());
        else if (*name != group.name)
            group.name = file_->objfile_obstack.copy_string(*name);
    } else if (destructors > 0) {
        if (group.name[0] != '~')
            group.name = file_->objfile_obstack.copy_string("~" + std::string(group.name));
    } else if (!any_stub) {
        // An operator of the old style, "__pl" say, is shown as what it is.
        std::optional<std::string> spelled = demangle_operator_name(group.name, demangle_ansi);
        if (!spelled)
            spelled = demangle_operator_name(group.name, 0);
        if (spelled)
            group.name = file_->objfile_obstack.copy_string(*spelled);
    }
    groups_.push_back(std::move(group));
}

void body_reader::attach_methods()
{
    if (groups_.empty())
        return;
    // The reader and its vectors end with the body, so lists and overloads move to the obstack,
    // which lasts as long as the objfile.
    cplus_struct& cplus = allocate_cplus_struct_type(type_);
    std::span<fn_fieldlist> lists = file_->objfile_obstack.make_array<fn_fieldlist>(groups_.size());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        lists[i].name = groups_[i].name;
        lists[i].overloads = file_->objfile_obstack.copy_array(groups_[i].methods);
    }
    cplus.fn_fieldlists = lists;
}

// The part looks like "~%19;", where type 19 holds the pointer; a sign after '~' is passed over.
// Without '~' or '%' the class has no holder to record, which is no error.
bool body_reader::read_vtable_holder()
{
    if (peek() == ';')
        ++text_;
    if (peek() != '~')
        return true;
    ++text_;
    if (peek() == '=' || peek() == '+' || peek() == '-')
        ++text_;
    if (peek() != '%')
        return true;
    ++text_;
    type* holder = read_type();
    while (peek() != ';') {
        if (!peek())
            return false;
        ++text_;
    }
    ++text_;

    type_->main_type->vptr_basetype = holder;
    if (holder != type_) {
        // The pointer sits in another class, so its field number is taken from there, as far as
        // that class is known now.
        type_->main_type->vptr_fieldno = holder->main_type->vptr_fieldno;
        return true;
    }
    std::span<field> fields = type_->fields();
    // Runs from the last field down and stops before the bases, so only the class's own members
    // can match. The length test makes sure that name[5] exists.
    for (int i = static_cast<int>(fields.size()) - 1; i >= base_count_; --i) {
        std::string_view name = fields[i].name_or_empty();
        if (name.size() > 5 && name.starts_with("_vptr") && is_cplus_marker(name[5])) {
            type_->main_type->vptr_fieldno = i;
            return true;
        }
    }
    complaint("virtual function table pointer not found when defining class `%s'",
              type_->name() ? type_->name() : type_->tagname() ? type_->tagname() : "");
    return false;
}

} // namespace

type* stabs_read_struct_body(const char** text, type* t, type_code code, objfile* file)
{
    // Only a type that is still undefined or a stub is filled in. One with a body is handed back
    // without reading a second one over it.
    if (t->code() != TYPE_CODE_UNDEF && !t->is_stub()) {
        stabs_complain_redefinition(t);
        return t;
    }
    allocate_cplus_struct_type(t);
    // Code and flags are set before the body is read, since a member may refer to the type that is
    // being defined.
    t->main_type->code = code;
    t->main_type->specific_kind = TYPE_SPECIFIC_CPLUS_STUFF;
    t->clear_flags(TYPE_FLAG_STUB);

    body_reader reader(text, t, file);
    bool read = reader.read();
    *text = reader.position();
    return read ? t : stabs_error_type(text, file);
}

// Reads ",type,type;" up to and including the ';'. The result is empty only for malformed text,
// such as a string that ends early, and then varargs is left alone.
std::optional<std::vector<type*>> stabs_read_method_args(const char** text, objfile* file, bool* varargs)
{
    std::vector<type*> types;
    while (**text != ';') {
        if (**text != ',')
            return std::nullopt;
        ++*text;
        stabs_continue(text);
        if (types.size() >= max_method_arguments)
            return std::nullopt;
        types.push_back(stabs_read_type(text, file));
    }
    ++*text;

    *varargs = false;
    if (types.empty()) {
        complaint("Invalid (empty) method arguments");
        return types;
    }
    // A closing void marks a fixed list and is not an argument itself. If type 11 is void,
    // ",1,11;" gives one argument and no varargs, while ",1;" gives one argument and varargs.
    if (types.back()->code() != TYPE_CODE_VOID)
        *varargs = true;
    else
        types.pop_back();
    return types;
}

} // namespace kiv
