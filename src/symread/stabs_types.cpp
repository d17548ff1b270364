// The type part of a stabs definition: type numbers and their vectors, the built-in types, numbers, and the grammar.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/stack_guard.h"
#include "lang/cxx/names.h"
#include "symread/stabs_reading.h"
#include "symtab/builder.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"
#include "value/type_ring.h"

#include <cstring>
#include <utility>

namespace kiv {

// Turns the type text of stabs definitions into type objects, with this shared state linking one
// definition to the next. stabs_read_type runs a new type_reader for each nested type, and the
// reader finds or fills the slot that the type's number pair names. A number used before its
// definition gets a placeholder, which is listed in this state until stabs_resolve_forward_types
// replaces it, so that call has to follow the definitions it should see. Text that can't be parsed
// is skipped to its end and yields the error type.
stabs_reader_state stabs_state;

namespace {

constexpr int builtin_type_count = 34;
constexpr std::int32_t long_max = 0x7fffffff; // of the target

// One table per objfile, indexed by the negated type number: -1 is found at index 1, and the extra
// element leaves index 0 unused.
const data_key<objfile, std::array<type*, builtin_type_count + 1>> builtin_types_key;

// A digit or '(' opens ordinary type numbers and '-' a built-in one. type_reader::read also uses
// this test to tell the two meanings of '@' apart.
bool starts_type_number(char c)
{
    return (c >= '0' && c <= '9') || c == '(' || c == '-';
}

// The negative type numbers, made on first use.
type* make_builtin_type(int number, objfile* file)
{
    auto make = [file](type_code code, std::uint32_t length, bool is_unsigned, std::string_view name) {
        return init_type(code, length, is_unsigned ? unsigned{TYPE_FLAG_UNSIGNED} : 0u, name, file);
    };
    switch (-number) {
    case 1: return make(TYPE_CODE_INT, 4, false, "int");
    case 2: return make(TYPE_CODE_INT, 1, false, "char");
    case 3: return make(TYPE_CODE_INT, 2, false, "short");
    case 4: return make(TYPE_CODE_INT, 4, false, "long");
    case 5: return make(TYPE_CODE_INT, 1, true, "unsigned char");
    case 6: return make(TYPE_CODE_INT, 1, false, "signed char");
    case 7: return make(TYPE_CODE_INT, 2, true, "unsigned short");
    case 8: return make(TYPE_CODE_INT, 4, true, "unsigned int");
    case 9: return make(TYPE_CODE_INT, 4, true, "unsigned");
    case 10: return make(TYPE_CODE_INT, 4, true, "unsigned long");
    case 11: return make(TYPE_CODE_VOID, 1, false, "void");
    case 12: return make(TYPE_CODE_FLT, 4, false, "float");
    case 13: return make(TYPE_CODE_FLT, 8, false, "double");
    case 14: return make(TYPE_CODE_FLT, 8, false, "long double");
    case 15: return make(TYPE_CODE_INT, 4, false, "integer");
    case 16: return make(TYPE_CODE_BOOL, 4, true, "boolean");
    case 17: return make(TYPE_CODE_FLT, 4, false, "short real");
    case 18: return make(TYPE_CODE_FLT, 8, false, "real");
    case 19: return make(TYPE_CODE_ERROR, 0, false, "stringptr");
    case 20: return make(TYPE_CODE_CHAR, 1, true, "character");
    case 21: return make(TYPE_CODE_BOOL, 1, true, "logical*1");
    case 22: return make(TYPE_CODE_BOOL, 2, true, "logical*2");
    case 23: return make(TYPE_CODE_BOOL, 4, true, "logical*4");
    case 24: return make(TYPE_CODE_BOOL, 4, true, "logical");
    // The target type describes one of the two parts, so it has half the length of the whole: 4 of
    // the 8 bytes here, 8 of 16 in the next case.
    case 25: {
        type* t = make(TYPE_CODE_COMPLEX, 8, false, "complex");
        t->main_type->target_type = make(TYPE_CODE_FLT, 4, false, "float");
        return t;
    }
    case 26: {
        type* t = make(TYPE_CODE_COMPLEX, 16, false, "double complex");
        t->main_type->target_type = make(TYPE_CODE_FLT, 8, false, "double");
        return t;
    }
    case 27: return make(TYPE_CODE_INT, 1, false, "integer*1");
    case 28: return make(TYPE_CODE_INT, 2, false, "integer*2");
    case 29: return make(TYPE_CODE_INT, 4, false, "integer*4");
    case 30: return make(TYPE_CODE_CHAR, 2, false, "wchar");
    case 31: return make(TYPE_CODE_INT, 8, false, "long long");
    case 32: return make(TYPE_CODE_INT, 8, true, "unsigned long long");
    case 33: return make(TYPE_CODE_INT, 8, true, "logical*8");
    case 34: return make(TYPE_CODE_INT, 8, false, "integer*8");
    }
    return nullptr;
}

// Taken from the objfile's own built-in types rather than made here, so callers check for
// TYPE_CODE_ERROR before they change a result that may be this type.
type* error_type_of(objfile* file)
{
    return objfile_builtin_types(file).objfile_unknown_type;
}

// A slot to hand out where the numbers name none; it always holds the error type.
type** error_slot(objfile* file)
{
    // The slot is static and each call overwrites it, so a pointer from an earlier call then leads
    // to the newer error type. Use the result before asking for another slot.
    static type* slot;
    slot = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", file); // a fresh one, which a definition may rebuild
    return &slot;
}

// The number must be negative, since it is negated to form the index. int_type passes -1, and
// stabs_type_slot comes here after testing for a negative number.
type** builtin_slot(int number, objfile* file)
{
    // Testing before the negation keeps the index within the table: -34 is the last number
    // accepted, and -35 gets a complaint and an error slot.
    if (number < -builtin_type_count) {
        complaint("Unknown builtin type %d", number);
        return error_slot(file);
    }
    auto& vector = builtin_types_key.get_or_create(file);
    type*& slot = vector[-number];
    if (!slot)
        slot = make_builtin_type(number, file);
    return &slot;
}

// Grows by doubling from `initial` until the index fits.
type** vector_slot(std::vector<type*>& vector, std::size_t index, std::size_t initial)
{
    if (index >= vector.size()) {
        std::size_t size = std::max(vector.size(), initial);
        while (size <= index)
            size *= 2;
        // Growing may move the elements, which makes slot pointers handed out earlier invalid.
        // That is why the reader parses nested types first and looks up its own slot afterwards.
        // With an initial size of 160, index 400 grows the vector to 640.
        vector.resize(size);
    }
    return &vector[index];
}

type* int_type(objfile* file)
{
    return *builtin_slot(-1, file);
}

int int_length(objfile* file)
{
    return kivarch_int_bit(objfile_arch(file)) / 8;
}

// Changes the type in place and returns it, so other holders of the same object see a void type
// too.
type* void_of_length_one(type* t)
{
    t->main_type->code = TYPE_CODE_VOID;
    t->length = 1;
    return t;
}

// No number of the target is wider than this; a damaged bound may ask for any width.
constexpr longest widest_scalar = 16;

bool is_scalar_code(type_code code)
{
    return code == TYPE_CODE_INT || code == TYPE_CODE_FLT || code == TYPE_CODE_BOOL || code == TYPE_CODE_CHAR ||
           code == TYPE_CODE_COMPLEX || code == TYPE_CODE_RANGE || code == TYPE_CODE_ENUM;
}

// For scalar codes the length must lie between 0 and 32 bytes, twice the widest scalar so that a
// complex number of two such parts still fits. Outside that range the result is the error type, so
// callers that go on to fill in the type must check its code first.
type* new_type(type_code code, longest length, unsigned flags, objfile* file)
{
    if (is_scalar_code(code) && (length < 0 || length > 2 * widest_scalar))
        return error_type_of(file);
    return init_type(code, static_cast<std::uint32_t>(length), flags, "", file);
}

// Keeping the numbers beside the type lets stabs_resolve_forward_types look the slot up again
// later, when it may hold a definition.
void add_undefined_type(type* t, const int numbers[2])
{
    if (t->tagname() && (t->code() == TYPE_CODE_STRUCT || t->code() == TYPE_CODE_UNION || t->code() == TYPE_CODE_ENUM))
        stabs_state.tag_stubs.push_back(t);
    else
        stabs_state.undefined_types.push_back({numbers[0], numbers[1], t});
}

// Stores a type that was made anew in the slot of its numbers.
type* store_in_slot(const int numbers[2], type* t, objfile* file)
{
    // The slot is looked up here, after the caller has parsed the type, as parsing can grow the
    // vector. The pointer in the slot is replaced, not the object it led to. A placeholder handed
    // out earlier under these numbers therefore stays as it was until stabs_resolve_forward_types
    // swaps it. A type without numbers has no slot and is just returned.
    if (type** slot = stabs_type_slot(numbers[0], numbers[1], file))
        *slot = t;
    return t;
}

// The current subfile's language, or unknown outside a unit.
language_number current_language_of_unit()
{
    symtab_builder* builder = symtab_builder::active();
    return builder && builder->current_subfile ? builder->current_subfile->language : language_number::unknown;
}

// Whether the chain of derived types from `from` reaches `to`: a type defined by way of itself, with no aggregate
// between, would have no end.
bool leads_to(type* from, const type* to)
{
    for (int steps = 0; from; ++steps) {
        // Comparing main_type rather than the type pointers makes qualified variants of one type
        // count as the same. The step limit ends a walk through a chain that is already circular,
        // and reports it as reaching the target.
        if (from->main_type == to->main_type || steps > 10000)
            return true;
        switch (from->code()) {
        case TYPE_CODE_PTR:
        case TYPE_CODE_REF:
        case TYPE_CODE_FUNC:
        case TYPE_CODE_METHOD:
        case TYPE_CODE_TYPEDEF:
        case TYPE_CODE_ARRAY:
        case TYPE_CODE_STRING:
        case TYPE_CODE_MEMBERPTR:
        case TYPE_CODE_COMPLEX: from = from->target_type(); break;
        // A set keeps its element type in its first field instead of in target_type.
        case TYPE_CODE_SET: from = from->nfields() > 0 ? from->fields()[0].type : nullptr; break;
        // A struct, union or other code ends the walk, so a struct that holds a pointer to itself
        // is not taken for an endless type.
        default: return false;
        }
    }
    return false;
}

// Reads one type. Nested types go through stabs_read_type and get readers of their own, so the
// numbers and '@' attributes held here apply to this level alone.
class type_reader {
public:
    // Works on a copy of the caller's position, which stabs_read_type writes back once read has
    // returned.
    type_reader(const char** text, objfile* file) : text_(*text), file_(file) {}

    type* read();

private:
    char peek() const { return *text_; }
    char next() { return *text_ ? *text_++ : '\0'; }
    type* fail() { return stabs_error_type(&text_, file_); }
    type* read_nested() { return stabs_read_type(&text_, file_); }
    // A type to derive the one being defined from; the error type where that would make it its own part.
    type* read_target()
    {
        // The order matters: reading the nested type may move the slots, so this type's slot is
        // looked up after it. A target that is the type itself also counts as a loop, which is why
        // read_alias, where that case has a meaning, calls read_nested instead.
        type* target = read_nested();
        type** slot = stabs_type_slot(numbers_[0], numbers_[1], file_);
        if (slot && *slot && leads_to(target, *slot)) {
            complaint("couldn't parse type; debugger out of date?");
            return error_type_of(file_);
        }
        return target;
    }
    // Passes the "@s" size as the two's-complement width, so octal bounds can come out negative.
    // Without the attribute the size is -1, which turns that reading off.
    longest number(char end, int* bits) { return stabs_read_number(&text_, end, bits, type_size_); }

    // For a type without numbers each call allocates another object, so a method should call this
    // once and keep the result.
    type* in_slot() { return stabs_alloc_type(numbers_[0], numbers_[1], file_); }
    // Gives the make_* builders an address to work with in both cases. Without a numbered slot it
    // is a member of this reader, which lasts no longer than the reader does.
    type** cell()
    {
        type** slot = stabs_type_slot(numbers_[0], numbers_[1], file_);
        return slot ? slot : &anonymous_;
    }

    type* dispatch(char descriptor);
    type* read_alias();
    type* read_cross_reference();
    type* read_qualified(bool is_const);
    type* read_prototyped_function();
    type* read_attribute_or_member_pointer();
    type* read_method();
    type* read_range();
    type* range_of_large_bounds(longest low, int low_bits, longest high, int high_bits);
    type* read_array();
    type* read_enum(type* t);
    type* read_sun_integer();
    type* read_sun_float();

    friend type* kiv::stabs_read_type(const char** text, objfile* file);

    const char* text_;
    const char* start_ = nullptr;
    objfile* file_;
    // The pair -1,-1 marks a type written without numbers; stabs_type_slot answers file number -1
    // with null.
    int numbers_[2] = {-1, -1};
    int type_size_ = -1; // in bits, from an "@s" attribute
    bool is_string_ = false;
    bool is_vector_ = false;
    type* anonymous_ = nullptr;
};

type* type_reader::read()
{
    start_ = text_;
    // With "(0,5)=*(0,1)" the pair before '=' names the type being defined. Text that starts with
    // a descriptor leaves numbers_ at -1,-1.
    if (starts_type_number(peek())) {
        if (!stabs_read_type_number(&text_, numbers_))
            return fail();
        // Without '=' this is a reference. An empty slot is filled with an undefined placeholder,
        // so users of the type have an object to point at, and the placeholder is listed for later
        // resolution.
        if (peek() != '=') {
            type* t = in_slot();
            if (t->code() == TYPE_CODE_UNDEF)
                add_undefined_type(t, numbers_);
            return t;
        }
        ++text_;
    }

    type* result = nullptr;
    for (;;) {
        char descriptor = next();
        // '@' followed by a type number is a member pointer and goes to dispatch; otherwise it
        // opens an attribute that ends at ';'. Several attributes may come in a row, so the loop
        // goes round until a real descriptor appears.
        if (descriptor == '@' && !starts_type_number(peek())) {
            // An attribute, then the type it qualifies.
            const char* attribute = text_;
            while (peek() != ';') {
                if (!peek())
                    return fail();
                ++text_;
            }
            ++text_;
            // Other attribute letters have been stepped over and have no effect.
            if (*attribute == 's') {
                const char* digits = attribute + 1;
                int bits = 0;
                type_size_ = static_cast<int>(stabs_read_number(&digits, ';', &bits, 0));
                // A size that is malformed, zero or negative counts as not given.
                if (bits != 0 || type_size_ <= 0)
                    type_size_ = -1;
            } else if (*attribute == 'S')
                is_string_ = true;
            else if (*attribute == 'V')
                is_vector_ = true;
            continue;
        }
        result = dispatch(descriptor);
        break;
    }

    if (!result) {
        report_warning("KIV internal error, type is NULL in stabsread.");
        return error_type_of(file_);
    }
    // The "@s" size overrides the length the type was built with, rounded up to whole bytes: 20
    // bits give 3. A scalar wider than 128 bits is refused, as such a size points to damaged text.
    if (type_size_ != -1) {
        if (is_scalar_code(result->code()) && type_size_ > 8 * widest_scalar)
            return stabs_error_type(&text_, file_);
        result->length = static_cast<std::uint32_t>((type_size_ + 7) / 8);
    }
    return result;
}

type* type_reader::dispatch(char descriptor)
{
    switch (descriptor) {
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': case '(':
    case '-':
        // The character belongs to the type number, so it is put back for read_alias to read
        // whole.
        --text_;
        return read_alias();
    case 'x': return read_cross_reference();
    case '*': {
        type* target = read_target();
        return make_pointer_type(target, cell());
    }
    case '&': {
        type* target = read_target();
        return make_reference_type(target, cell());
    }
    case 'f': {
        type* result = read_target();
        return make_function_type(result, cell());
    }
    case 'g': return read_prototyped_function();
    case 'k': return read_qualified(true);
    case 'B': return read_qualified(false);
    case '@': return read_attribute_or_member_pointer();
    case '#': return read_method();
    // Ranges and the two Sun forms are built as new objects, so their slot is set afterwards,
    // whereas enums and structs are filled in place in the object that in_slot returns.
    case 'r': return store_in_slot(numbers_, read_range(), file_);
    case 'b': return store_in_slot(numbers_, read_sun_integer(), file_);
    case 'R': return store_in_slot(numbers_, read_sun_float(), file_);
    case 'e': return read_enum(in_slot());
    case 's': return stabs_read_struct_body(&text_, in_slot(), TYPE_CODE_STRUCT, file_);
    case 'u': return stabs_read_struct_body(&text_, in_slot(), TYPE_CODE_UNION, file_);
    case 'a': {
        if (next() != 'r')
            return fail();
        type* array = read_array();
        // The error type must be returned before the attributes are applied, or the next lines
        // would turn it into a string or vector type.
        if (array->code() == TYPE_CODE_ERROR)
            return array;
        if (is_string_)
            array->main_type->code = TYPE_CODE_STRING;
        if (is_vector_)
            make_vector_type(array);
        return array;
    }
    case 'S': {
        type* domain = read_target();
        type* set = create_set_type(in_slot(), domain);
        if (is_string_)
            set->main_type->code = TYPE_CODE_BITSTRING;
        return set;
    }
    default:
        // Stepping back puts the descriptor in front of the text that fail skips. If it was a
        // backslash at the end of the string, stabs_error_type then still sees it and carries on
        // into the continuation.
        if (text_ > start_)
            --text_;
        return fail();
    }
}

type* type_reader::read_alias()
{
    // Reads the target without the loop check of read_target, because an alias of itself is a
    // valid form here. A target that reaches this slot through other types is still replaced by
    // the error type.
    type* target = read_nested();
    if (type** slot = stabs_type_slot(numbers_[0], numbers_[1], file_);
        slot && *slot && target != *slot && leads_to(target, *slot))
        target = error_type_of(file_);
    type* t = in_slot();
    // A type defined as itself, such as "(0,20)=(0,20)", stands for void. The nested read has
    // already put an object in the slot, so both lookups return the same one.
    if (t == target)
        return void_of_length_one(t);
    // Copying the contents leaves the target untouched when this type gets another length or
    // becomes a string. The names are cleared so that the copy doesn't pass for the original.
    if (type_size_ != -1 || is_string_) {
        // A variant of another size is a type of its own.
        *t->main_type = target->contents();
        t->main_type->name = nullptr;
        t->main_type->tagname = nullptr;
        t->length = target->length;
        return t;
    }
    t->main_type->code = TYPE_CODE_TYPEDEF;
    t->main_type->target_type = target;
    t->set_flags(TYPE_FLAG_TARGET_STUB);
    return t;
}

type* type_reader::read_cross_reference()
{
    type_code code = TYPE_CODE_STRUCT;
    switch (char kind = next()) {
    case 's': break;
    case 'u': code = TYPE_CODE_UNION; break;
    case 'e': code = TYPE_CODE_ENUM; break;
    // An unknown kind letter is reported and then treated as a struct.
    default: complaint("Unrecognized cross-reference type `%c'", kind); break;
    }

    const char* colon = std::strchr(text_, ':');
    if (!colon)
        return fail();
    // The colon that ends the name must not be confused with "::" inside template arguments. For
    // "List<A::B>:" the first colon lies within the brackets, so the scan counts '<' and '>' and
    // stops at the first colon at depth 0.
    if (colon[1] == ':' && std::memchr(text_, '<', colon - text_)) {
        int depth = 0;
        colon = nullptr;
        for (const char* p = text_; *p; ++p) {
            if (*p == '<')
                ++depth;
            else if (*p == '>')
                --depth;
            else if (*p == ':' && depth == 0) {
                colon = p;
                break;
            }
        }
        if (!colon)
            return fail();
    }

    std::string_view written(text_, colon - text_);
    text_ = colon + 1;
    const char* name;
    // C++ names are brought to canonical form, so different spellings of one name compare equal in
    // the search below and in the later one by tag. If that gives no result, the name is used as
    // written.
    if (current_language_of_unit() == language_number::cplus) {
        std::optional<std::string> canonical = cp_canonicalize_string(written);
        name = file_->objfile_obstack.copy_string(canonical ? *canonical : written);
    } else
        name = file_->objfile_obstack.copy_string(written);

    // If the unit already has a type with this tag and code, the slot takes that type directly and
    // no stub is needed.
    if (symtab_builder* builder = symtab_builder::active())
        for (symbol* sym : builder->file_symbols)
            if (sym->aclass == LOC_TYPEDEF && sym->domain == STRUCT_DOMAIN && sym->type &&
                sym->type->code() == code && std::string_view(sym->name) == name)
                return store_in_slot(numbers_, sym->type, file_);

    // Otherwise the slot's object becomes a stub with the tag name. It goes on the tag_stubs list,
    // and stabs_resolve_forward_types searches for its definition by tag.
    type* t = in_slot();
    t->main_type->code = code;
    t->main_type->tagname = name;
    t->set_flags(TYPE_FLAG_STUB);
    if (code != TYPE_CODE_ENUM)
        t->main_type->specific_kind = TYPE_SPECIFIC_CPLUS_STUFF;
    stabs_state.tag_stubs.push_back(t);
    return t;
}

type* type_reader::read_qualified(bool is_const)
{
    // The qualifier that isn't being added is carried over from the target, so 'k' applied to a
    // volatile type gives one that is const and volatile.
    type* target = read_target();
    return is_const ? make_cv_type(true, target->is_volatile(), target, cell())
                    : make_cv_type(target->is_const(), true, target, cell());
}

type* type_reader::read_prototyped_function()
{
    type* result = read_target();
    std::vector<type*> parameters;
    // Parameters have no count or separator; they run until '#'. Stopping at ';' or the end of the
    // text as well keeps a missing '#' from swallowing what follows, and the function is then
    // still built from what was read.
    while (peek() && peek() != '#' && peek() != ';')
        parameters.push_back(read_nested());
    if (peek() == '#')
        ++text_;
    else
        complaint("Prototyped function type didn't end arguments with `#':\n%s", start_);

    type* function = make_function_type(result, cell());
    // A lone void parameter means an empty list, so the function gets no fields but is still
    // marked as prototyped.
    if (parameters.size() == 1 && parameters[0]->code() == TYPE_CODE_VOID)
        parameters.clear();
    std::span<field> fields = allocate_type_fields(function, parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
        fields[i].type = parameters[i];
    function->set_flags(TYPE_FLAG_PROTOTYPED);
    return function;
}

type* type_reader::read_attribute_or_member_pointer()
{
    // The form is the class type, a comma, then the member's type. read has already dealt with '@'
    // used for attributes.
    type* domain = read_nested();
    if (next() != ',')
        return fail();
    type* member = read_target();
    type* t = in_slot();
    smash_to_memberptr_type(t, domain, member);
    return t;
}

type* type_reader::read_method()
{
    // A second '#' marks the short form, which gives just the result type. The method is then a
    // stub without domain or arguments. The full form gives the domain, a comma, the result and
    // the argument list.
    if (peek() == '#') {
        ++text_;
        type* result = read_target();
        if (next() != ';')
            complaint("invalid (minimal) member type data format at symtab pos %d.", stabs_state.symnum);
        return store_in_slot(numbers_, make_stub_method_type(result), file_);
    }
    type* domain = read_nested();
    if (next() != ',')
        return fail();
    type* result = read_target();
    bool varargs = false;
    std::optional<std::vector<type*>> arguments = stabs_read_method_args(&text_, file_, &varargs);
    if (!arguments)
        return fail();
    type* t = in_slot();
    // The fields are allocated on the objfile's obstack because the method type keeps referring to
    // them after the local argument vector is gone.
    std::span<field> fields = file_->objfile_obstack.make_array<field>(arguments->size());
    for (std::size_t i = 0; i < arguments->size(); ++i)
        fields[i].type = (*arguments)[i];
    smash_to_method_type(t, domain, result, fields, varargs);
    return t;
}

type* type_reader::read_range()
{
    const char* index_start = text_;
    int index_numbers[2];
    // The index type's numbers are read first without looking at their slot, since a range may
    // name itself as its index. If '=' follows, the index type is defined on the spot, so the text
    // is wound back and read again as a complete type.
    if (!stabs_read_type_number(&text_, index_numbers))
        return fail();
    const bool over_itself = index_numbers[0] == numbers_[0] && index_numbers[1] == numbers_[1];

    type* index_type = nullptr;
    if (peek() == '=') {
        text_ = index_start;
        index_type = read_nested();
    }
    if (peek() == ';')
        ++text_;

    int low_bits = 0, high_bits = 0;
    longest low = number(';', &low_bits);
    longest high = number(';', &high_bits);
    if (low_bits == -1 || high_bits == -1)
        return fail();

    auto integer = [this](longest length, bool is_unsigned) {
        return new_type(TYPE_CODE_INT, length, is_unsigned ? unsigned{TYPE_FLAG_UNSIGNED} : 0u, file_);
    };
    // When the index type isn't defined in place, the bounds may describe a basic type instead of
    // a real range. The tests below run from special to general, and their order matters because
    // several of them overlap.
    if (!index_type) {
        // A nonzero width means the bound didn't fit a 32-bit value and was returned as 0. It has
        // to be caught here, before that 0 is mistaken for a real bound.
        if (low_bits != 0 || high_bits != 0)
            return range_of_large_bounds(low, low_bits, high, high_bits);
        if (over_itself && low == 0 && high == 0)
            return void_of_length_one(new_type(TYPE_CODE_VOID, 1, 0, file_));
        // A positive low bound with a high bound of 0 gives a size in bytes, so "8;0;" is an
        // 8-byte floating type.
        if (high == 0 && low > 0) {
            type* floating = new_type(TYPE_CODE_FLT, low, 0, file_);
            if (!over_itself || floating->code() == TYPE_CODE_ERROR)
                return floating;
            type* complex = new_type(TYPE_CODE_COMPLEX, 2 * low, 0, file_);
            complex->main_type->target_type = floating;
            return complex;
        }
        // Bounds 0 and -1 mean an unsigned integer of the "@s" size or, without one, of the
        // target's int size. The test must precede the negative-high case below, which would read
        // -1 as a length of one byte.
        if (low == 0 && high == -1)
            return integer((type_size_ > 0 ? type_size_ : kivarch_int_bit(objfile_arch(file_))) / 8, true);
        if (over_itself && low == 0 && high == 127)
            return new_type(TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, file_);
        if (low == 0) {
            // A negative high bound is a length in bytes: "0;-4;" gives a 4-byte unsigned integer.
            if (high < 0)
                return integer(-high, true);
            // An upper bound with all bits set gives the width: 255 means one byte and 65535 two.
            for (int bytes = 1; bytes < 8; bytes *= 2)
                if (high == (longest{1} << (8 * bytes)) - 1)
                    return integer(bytes, true);
        }
        // A negative low bound with high 0 is a signed length in bytes. When the index is another
        // type, this is accepted only for the target's long long size, since such bounds could
        // otherwise be a genuine range.
        if (high == 0 && low < 0 &&
            (over_itself || -low == kivarch_long_long_bit(objfile_arch(file_)) / 8))
            return integer(-low, false);
        // Symmetric two's-complement limits mark a signed integer: -128 and 127 give one byte,
        // -32768 and 32767 two.
        if (low == -high - 1 && (high == 0x7f || high == 0x7fff || high == 0x7fffffff))
            return integer(high == 0x7f ? 1 : high == 0x7fff ? 2 : 4, false);

        // What remains is a true range. One that names itself can't serve as its own index, so int
        // takes that place, as it does when the named index type has no definition.
        if (over_itself)
            index_type = int_type(file_);
        else {
            type** slot = stabs_type_slot(index_numbers[0], index_numbers[1], file_);
            index_type = slot ? *slot : nullptr;
            if (!index_type) {
                complaint("base type %d of range type is not defined", index_numbers[1]);
                index_type = int_type(file_);
            }
        }
    }
    return create_range_type(nullptr, index_type, low, high);
}

// Works from the widths of bounds that are too large to hold. Octal bounds of 64 and 63 bits give
// a signed 8-byte integer, since the low limit has one bit more. A low of 0 with a 64-bit high
// gives an unsigned one.
type* type_reader::range_of_large_bounds(longest low, int low_bits, longest high, int high_bits)
{
    int bits = 0;
    bool is_unsigned = true;
    // A size from "@s" that covers both bounds settles the width. The type is then signed only if
    // the low bound fills that width and the high bound is narrower.
    if (type_size_ > 0 && type_size_ >= low_bits && type_size_ >= high_bits) {
        bits = type_size_;
        is_unsigned = !(low_bits == type_size_ && low_bits > high_bits);
    } else if (low_bits == 0 && low == 0)
        bits = high_bits;
    else if (low_bits == high_bits + 1 || (low_bits == 32 && high_bits == 0 && high == long_max)) {
        // A 4-byte signed type may also arrive here with just one oversized bound: octal
        // 020000000000 takes 32 bits, while 017777777777 still fits and equals long_max.
        bits = low_bits;
        is_unsigned = false;
    }
    if (bits <= 0)
        return error_type_of(file_);
    return new_type(TYPE_CODE_INT, bits / 8, is_unsigned ? unsigned{TYPE_FLAG_UNSIGNED} : 0u, file_);
}

type* type_reader::read_array()
{
    type* index_type = read_nested();
    if (next() != ';')
        return fail();

    bool adjustable = false;
    auto bound = [&](longest& value) {
        // A bound that starts with something other than a digit or '-' isn't constant. Its leading
        // letter is skipped and the number after it is still read, to keep the position right.
        if (!(peek() >= '0' && peek() <= '9') && peek() != '-') {
            if (peek())
                ++text_;
            adjustable = true;
        }
        int bits = 0;
        value = stabs_read_number(&text_, ';', &bits, 0);
        return bits == 0;
    };
    longest low = 0, high = 0;
    if (!bound(low) || !bound(high))
        return fail();
    type* element = read_target();
    // With a bound that isn't constant, the array gets the range 0 to -1, which holds no elements,
    // whatever numbers were read.
    if (adjustable) {
        low = 0;
        high = -1;
    }
    type* range = create_range_type(nullptr, index_type, low, high);
    return create_array_type(in_slot(), element, range);
}

type* type_reader::read_enum(type* t)
{
    // A leading '-' introduces a part that ends at ':' and is skipped, since nothing below uses
    // it.
    if (peek() == '-') {
        while (peek() && peek() != ':')
            ++text_;
        if (peek())
            ++text_;
    }

    // Throws when there is no current source file, as the constants need its language and its
    // symbol list.
    symtab_builder& builder = stabs_builder();
    std::vector<symbol*> constants;
    while (peek() && peek() != ';' && peek() != ',') {
        check_quit();
        // A long enum may be split over several strings. The split is looked for here, between
        // constants, before the next name is searched for.
        stabs_continue(&text_);
        const char* colon = std::strchr(text_, ':');
        if (!colon)
            return fail();
        const char* name = text_;
        text_ = colon + 1;
        int bits = 0;
        longest value = stabs_read_number(&text_, ',', &bits, 0);
        if (bits != 0)
            return fail();
        symbol* sym = file_->objfile_obstack.make<symbol>();
        symbol_set_language(sym, builder.current_subfile->language);
        symbol_set_names(sym, std::string_view(name, colon - name), true, file_);
        sym->aclass = LOC_CONST;
        sym->domain = VAR_DOMAIN;
        sym->type = t; // already, since an error further on leaves the constants made so far
        sym->constant = value;
        add_symbol_to_list(sym, builder.file_symbols);
        constants.push_back(sym);
    }
    if (peek() == ';')
        ++text_;

    // Enums get the size of the target's int, whatever their values. Variants made while the type
    // was still a placeholder need the length copied to them as well.
    t->length = static_cast<std::uint32_t>(int_length(file_));
    stabs_propagate_length(t);
    t->main_type->code = TYPE_CODE_ENUM;
    t->clear_flags(TYPE_FLAG_STUB);
    set_enum_constants(t, constants);
    return t;
}

type* type_reader::read_sun_integer()
{
    bool is_unsigned;
    switch (next()) {
    case 's': is_unsigned = false; break;
    case 'u': is_unsigned = true; break;
    default: return fail();
    }
    if (peek() == 'c')
        ++text_;
    bool is_boolean = false;
    if (peek() == 'b') {
        is_boolean = true;
        ++text_;
    }
    int bits = 0;
    // Both this number and the offset must still be read, to check them and to move past them to
    // the width.
    stabs_read_number(&text_, ';', &bits, 0); // the size in bytes, which the width repeats
    if (bits != 0)
        return fail();
    stabs_read_number(&text_, ';', &bits, 0); // the offset
    if (bits != 0)
        return fail();
    // The width is in bits, so 32 gives a 4-byte type, and a width of 0 stands for void. Reading
    // without an end character leaves a following ';' in place, which makes it optional.
    longest width = stabs_read_number(&text_, '\0', &bits, 0);
    if (bits != 0)
        return fail();
    if (peek() == ';')
        ++text_;
    if (width == 0)
        return new_type(TYPE_CODE_VOID, 1, 0, file_);
    return new_type(is_boolean ? TYPE_CODE_BOOL : TYPE_CODE_INT, width / 8,
                    is_unsigned ? unsigned{TYPE_FLAG_UNSIGNED} : 0u, file_);
}

type* type_reader::read_sun_float()
{
    int bits = 0;
    longest kind = stabs_read_number(&text_, ';', &bits, 0);
    if (bits != 0)
        return fail();
    longest bytes = stabs_read_number(&text_, ';', &bits, 0);
    if (bits != 0 || bytes < 0)
        return fail();
    // For these kinds the byte count covers both parts, so 8 bytes become a complex type of two
    // 4-byte floats. The code is checked first because new_type may have returned the error type,
    // which must not be given a target.
    if (kind == 3 || kind == 4 || kind == 5) {
        type* complex = new_type(TYPE_CODE_COMPLEX, bytes, 0, file_);
        if (complex->code() == TYPE_CODE_COMPLEX)
            complex->main_type->target_type = new_type(TYPE_CODE_FLT, bytes / 2, 0, file_);
        return complex;
    }
    return new_type(TYPE_CODE_FLT, bytes, 0, file_);
}

} // namespace

symtab_builder& stabs_builder()
{
    symtab_builder* builder = symtab_builder::active();
    if (!builder || !builder->current_subfile)
        throw_formatted_error("Stabs definition outside of a source file");
    return *builder;
}

// A backslash, or a '?' that is the last character, marks text that goes on in the next string.
// Without a next_string callback the position stays where it is.
void stabs_continue(const char** text)
{
    const char* p = *text;
    if ((p[0] == '\\' || (p[0] == '?' && p[1] == '\0')) && stabs_state.next_string)
        *text = stabs_state.next_string();
}

type* stabs_read_type(const char** text, objfile* file)
{
    // Nested types recurse through this function, so deeply nested text is checked against the
    // host stack at each level.
    check_host_stack();
    type_reader reader(text, file);
    type* result = reader.read();
    *text = reader.text_;
    return result;
}

// Returns null only for file number -1, a type without numbers. Numbers out of range get an error
// slot, so writing through the result can't harm the tables. A valid slot may still hold null, and
// the pointer is good only until its vector grows.
type** stabs_type_slot(int file_number, int type_number, objfile* file)
{
    if (file_number == -1)
        return nullptr;
    std::vector<int>& index = stabs_state.header_index;
    // Taking at least 1 as the size lets file number 0, which isn't looked up in the index, work
    // while the index is empty.
    if (file_number < 0 || static_cast<std::size_t>(file_number) >= std::max<std::size_t>(index.size(), 1)) {
        complaint("Invalid symbol data: type number (%d,%d) out of range at symtab pos %d.", file_number, type_number,
                  stabs_state.symnum);
        return error_slot(file);
    }
    // File number 0 uses the reader's own vector, and its negative type numbers are the built-in
    // types. Other file numbers go through header_index to the types of a header, which are kept
    // with the objfile.
    if (file_number == 0) {
        if (type_number < 0)
            return builtin_slot(type_number, file);
        if (type_number > 1 << 20) // more than any table defines
            return error_slot(file);
        return vector_slot(stabs_state.file_types, static_cast<std::size_t>(type_number), 160);
    }

    dbx_reader_info* info = dbx_reader_of(file);
    int real = index[file_number];
    if (!info || real < 0 || static_cast<std::size_t>(real) >= info->header_files.size()) {
        report_warning("KIV internal error: bad real_filenum");
        return error_slot(file);
    }
    // The same upper limit as above keeps a damaged number from growing the vector to an enormous
    // size.
    if (type_number < 0 || type_number > 1 << 20)
        return error_slot(file);
    return vector_slot(info->header_files[real].types, static_cast<std::size_t>(type_number), 10);
}

type* stabs_alloc_type(int file_number, int type_number, objfile* file)
{
    type** slot = stabs_type_slot(file_number, type_number, file);
    if (!slot)
        return alloc_type(file);
    if (!*slot)
        *slot = alloc_type(file);
    return *slot;
}

// Returns the value with *bits at 0, or 0 with *bits at the width needed when it doesn't fit, or 0
// with *bits at -1 when the text is malformed or the number is out of bounds. In two of the
// failing cases, a wrong end character and an octal number too wide for the given size, *text
// isn't moved.
longest stabs_read_number(const char** text, char end, int* bits, int twos_complement_bits)
{
    const char* p = *text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    int radix = 10;
    // A leading 0 selects octal. All leading zeros are skipped so that the digit and bit counts
    // below start at the first significant digit; a plain "0" is left with no digits and gives 0.
    if (*p == '0') {
        radix = 8;
        while (*p == '0')
            ++p;
    }

    const char* digits = p;
    while (*p >= '0' && *p < '0' + radix)
        ++p;
    const std::size_t length = p - digits;

    // An octal number as wide as the two's-complement width, its top bit set, is negative.
    bool twos_complement = false;
    if (radix == 8 && !negative && twos_complement_bits > 0 && length > 0) {
        const std::size_t w = static_cast<std::size_t>(twos_complement_bits);
        // The number has to be long enough for its first digit to hold the sign bit. For a width
        // of 16, octal 0177777 has 6 digits, more than 16/3, and its sign bit is the lowest bit of
        // the first digit.
        if (length > w / 3 || (w % 3 == 0 && length == w / 3)) {
            int sign_bit = (twos_complement_bits % 3 + 2) % 3;
            if ((digits[0] - '0') & (1 << sign_bit))
                twos_complement = true;
        }
    }

    // The largest value that can still take another digit without overflowing 32 unsigned bits.
    // Beyond it n stops changing and the number counts as overflowing.
    const std::uint32_t limit = static_cast<std::uint32_t>(long_max) / static_cast<std::uint32_t>(radix);
    std::uint32_t n = 0;
    std::uint64_t whole = 0; // for a two's-complement value, its bits
    bool overflow = false;
    int bit_count = 0;
    for (const char* d = digits; d < p; ++d) {
        const unsigned digit = static_cast<unsigned>(*d - '0');
        if (n <= limit)
            n = n * static_cast<std::uint32_t>(radix) + digit;
        else
            overflow = true;
        if (whole < (std::uint64_t{1} << 60))
            whole = whole * 8 + digit;
        // The first digit counts for the bits it needs and later ones for three each: octal 0400
        // takes 3 + 3 + 3 = 9 bits.
        if (radix == 8)
            bit_count = bit_count == 0 ? (digit == 0 ? 0 : digit == 1 ? 1 : digit < 4 ? 2 : 3) : bit_count + 3;
    }

    if (end) {
        // The end of the string is accepted in place of the end character; another character makes
        // the number malformed.
        if (*p && *p != end) {
            if (bits)
                *bits = -1;
            return 0;
        }
        if (*p)
            ++p;
    }
    if (radix == 8 && twos_complement_bits > 0 && bit_count > twos_complement_bits) {
        if (bits)
            *bits = -1;
        return 0;
    }
    *text = p;

    if (twos_complement) {
        // The magnitude of the negative value decides whether it fits.
        const std::uint64_t magnitude =
            twos_complement_bits < 64 ? (std::uint64_t{1} << twos_complement_bits) - whole : ~whole + 1;
        // For a width of 16, octal 0177777 has the magnitude 65536 - 65535 = 1 and gives -1. A
        // magnitude above long_max is reported by its width instead.
        if (magnitude <= static_cast<std::uint64_t>(long_max)) {
            if (bits)
                *bits = 0;
            return -static_cast<longest>(magnitude);
        }
        if (bits)
            *bits = bit_count;
        return 0;
    }
    if (overflow) {
        // The decimal 4294967295 no longer fits the signed result but does fit 32 unsigned bits,
        // so it is reported as 32 bits wide. Larger or negative numbers that overflow give -1.
        if (radix == 10) {
            // A large decimal bound is read as an unsigned 4-byte number when it is one.
            std::uint64_t exact = 0;
            for (const char* d = digits; d < p && *d >= '0' && *d <= '9' && exact <= 0xffffffff; ++d)
                exact = exact * 10 + static_cast<unsigned>(*d - '0');
            if (bits)
                *bits = !negative && exact <= 0xffffffff ? 32 : -1;
            return 0;
        }
        if (bits)
            *bits = bit_count + (negative ? 1 : 0);
        return 0;
    }
    if (bits)
        *bits = 0;
    // Negating as unsigned keeps the lowest value defined: for -2147483648, n is 0x80000000 and
    // stays so, and the conversion gives the right negative number.
    const std::uint32_t wrapped = negative ? 0u - n : n;
    return static_cast<std::int32_t>(wrapped);
}

// Accepts "(1,5)" as file 1, type 5, and a bare "5" as file 0, type 5. A bare number is read
// without an end character, so the '=' or ';' after it is left for the caller.
bool stabs_read_type_number(const char** text, int numbers[2])
{
    int bits = 0;
    if (**text == '(') {
        ++*text;
        numbers[0] = static_cast<int>(stabs_read_number(text, ',', &bits, 0));
        if (bits != 0)
            return false;
        numbers[1] = static_cast<int>(stabs_read_number(text, ')', &bits, 0));
        return bits == 0;
    }
    numbers[0] = 0;
    numbers[1] = static_cast<int>(stabs_read_number(text, '\0', &bits, 0));
    return bits == 0;
}

// Skips the rest of the definition, continued strings included, so that callers further up find
// the end of the text instead of resuming in the middle of a broken type.
type* stabs_error_type(const char** text, objfile* file)
{
    complaint("couldn't parse type; debugger out of date?");
    for (;;) {
        const char* start = *text;
        while (**text)
            ++*text;
        // A continued string ends in a backslash.
        if (*text == start || (*text)[-1] != '\\' || !stabs_state.next_string)
            break;
        // Moves back onto the backslash, which is where stabs_continue looks for the mark.
        --*text;
        stabs_continue(text);
    }
    return error_type_of(file);
}

void stabs_resolve_forward_types(objfile* file)
{
    symtab_builder* builder = symtab_builder::active();
    // The list is emptied before the work starts, so a later call doesn't go through the same
    // stubs again.
    for (type* stub : std::exchange(stabs_state.tag_stubs, {})) {
        if (stub->code() != TYPE_CODE_STRUCT && stub->code() != TYPE_CODE_UNION && stub->code() != TYPE_CODE_ENUM) {
            complaint("forward-referenced types left unresolved, type code %d.", static_cast<int>(stub->code()));
            continue;
        }
        // The definition has since been read into this same object, so there is nothing left to
        // replace.
        if (!stub->is_stub())
            continue;
        if (!stub->tagname()) {
            complaint("need a type name");
            continue;
        }
        if (!builder)
            continue;
        std::string_view tag = stub->tagname();
        // Beyond tag and code, the instance flags must match too, so that a plain stub isn't
        // replaced by a qualified variant of the type.
        for (symbol* sym : builder->file_symbols)
            if (sym->aclass == LOC_TYPEDEF && sym->domain == STRUCT_DOMAIN && sym->type && sym->type != stub &&
                sym->type->code() == stub->code() && sym->type->instance_flags == stub->instance_flags &&
                tag == sym->name && !sym->type->has(TYPE_ADDRESS_CLASS_ALL))
                replace_type(stub, sym->type);
    }

    for (const pending_type_fix& fix : std::exchange(stabs_state.undefined_types, {})) {
        type** slot = stabs_type_slot(fix.file_number, fix.type_number, file);
        // Skipped are placeholders whose numbers were never defined and those that were filled in
        // place, where the slot still holds the same object. The others had their slot pointed at
        // a new object.
        if (!slot || !*slot || *slot == fix.t || (*slot)->code() == TYPE_CODE_UNDEF ||
            (*slot)->has(TYPE_ADDRESS_CLASS_ALL) || fix.t->has(TYPE_ADDRESS_CLASS_ALL))
            continue;
        // Replacing the placeholder with a type derived from it would close a loop without end.
        if (leads_to(*slot, fix.t))
            continue;
        // The flags are made equal before replace_type, a condition the tag pass above gets by
        // comparing them.
        fix.t->instance_flags = (*slot)->instance_flags;
        replace_type(fix.t, *slot);
    }
}

void stabs_complain_redefinition(type* t)
{
    const char* kind = t->code() == TYPE_CODE_STRUCT ? "struct "
                       : t->code() == TYPE_CODE_UNION ? "union "
                       : t->code() == TYPE_CODE_ENUM  ? "enum "
                                                      : "";
    const char* name = t->tagname() ? t->tagname() : t->name() ? t->name() : "<unknown>";
    complaint("struct/union type gets multiply defined: %s%s", kind, name);
}

// Each type object holds its own length, so variants of one type don't pick up a length set on
// another. The chain may close on itself, so the walk ends at t or at null. A variant that already
// has a length is taken as a sign of a second definition and is left unchanged.
void stabs_propagate_length(type* t)
{
    for (type* variant = t->type_chain; variant && variant != t; variant = variant->type_chain) {
        if (variant->length == 0)
            variant->length = t->length;
        else
            stabs_complain_redefinition(variant);
    }
}

} // namespace kiv
