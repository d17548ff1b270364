// Symbols from stabs definition strings: "name:descriptor type". Also the globals whose addresses come from the
// minimal symbols, common blocks, and reference numbers.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "lang/cxx/lookup.h"
#include "lang/cxx/names.h"
#include "symread/stabs_reading.h"
#include "symtab/builder.h"
#include "symtab/objfile.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"

#include <charconv>
#include <cstring>
#include <string>

namespace kiv {

namespace {

// Register symbols keep the number from the stab in their constant, and it is turned into a
// register of the target through this table when it is needed.
const symbol_register_ops stabs_register_ops = {.register_number = stabs_register_number};

bool is_cplus_marker(char c)
{
    return c == '$' || c == '.';
}

// The leading decimal integer of the text, in the target's 32 bits.
longest leading_integer(const char* text)
{
    // The sum is unsigned, so too many digits wrap round instead of overflowing. "4294967295"
    // comes out as -1 and "-5" as -5; text without digits gives 0.
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    std::uint32_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        n = n * 10 + static_cast<std::uint32_t>(*text - '0');
    return static_cast<std::int32_t>(negative ? 0u - n : n);
}

// Where the name ends: the colon that introduces the descriptor.
const char* find_name_end(const char* string)
{
    // Objective-C method names contain colons themselves. In "-[Box put:at:]:F1" the search has to
    // start at the ']' to find the colon before the 'F'.
    if ((string[0] == '-' || string[0] == '+') ) {
        const char* bracket = string[1] == '[' ? std::strchr(string, ']') : nullptr;
        if (!bracket)
            throw_formatted_error("invalid symbol name \"%s\"", string);
        return std::strchr(bracket, ':');
    }
    return std::strchr(string, ':');
}

// Handles one definition string and is used once. p_ walks through the text after the name, and
// read_type() moves it on past each type. The symbol is made on the objfile's obstack and outlives
// this object; the pending lists of the builder hold pointers to it.
class symbol_definer {
public:
    symbol_definer(core_addr value, const char* string, int desc, int stab_type, objfile* file)
        : value_(value), string_(string), desc_(desc), stab_type_(stab_type), file_(file), arch_(objfile_arch(file)),
          builder_(stabs_builder())
    {}

    symbol* define();

private:
    type* read_type() { return stabs_read_type(&p_, file_); }
    void set_name(std::string_view name);
    void add(pending_list& list) { add_symbol_to_list(sym_, list); }
    pending_list& locals() { return builder_.local_symbols; }

    symbol* define_constant();
    void read_prototypes(type* function);
    type* promoted_argument(type* t);
    symbol* define_register_variable();
    void apply_static_transformation();
    symbol* define_typedef();
    symbol* define_tag();

    core_addr value_;
    const char* string_;
    int desc_;
    int stab_type_;
    objfile* file_;
    kivarch* arch_;
    symtab_builder& builder_;
    const char* p_ = nullptr;
    symbol* sym_ = nullptr;
    bool nameless_ = false;
};

// Null means that no symbol came of the string: it was empty, had no descriptor, or defined a type
// without a name. Most descriptors are handled in the switch and share the address check at the
// end, while constants, typedefs and tags return on their own.
symbol* symbol_definer::define()
{
    if (!*string_)
        return nullptr;
    const char* colon = find_name_end(string_);
    if (!colon)
        return nullptr;
    // A double colon is part of a C++ name. In "A::b:G1" the search goes on behind the first pair
    // and stops at the colon before 'G'.
    while (colon[1] == ':') {
        colon = std::strchr(colon + 2, ':');
        if (!colon) {
            complaint("Bad stabs string '%s'", string_);
            return nullptr;
        }
    }
    // An empty name and a single blank both count as none. Only typedefs and tags ask for this,
    // since their types matter even without a name.
    nameless_ = colon == string_ || (colon - string_ == 1 && string_[0] == ' ');

    sym_ = file_->objfile_obstack.make<symbol>();
    stabs_state.current_symbol = sym_;
    switch (stab_type_ & N_TYPE) {
    case N_TEXT: sym_->section_index = file_->sect_index_text; break;
    case N_DATA: sym_->section_index = file_->sect_index_data; break;
    case N_BSS: sym_->section_index = file_->sect_index_bss; break;
    default: break;
    }
    // The desc field is taken as a line number only when the compiler is one the reader has
    // recognised; otherwise the line is 0.
    sym_->line = stabs_state.processing_compiler ? desc_ : 0;
    set_name(std::string_view(string_, colon - string_));

    p_ = colon + 1;
    char descriptor = *p_;
    // A digit, '(' or '-' already starts the type, so there is no descriptor and the symbol is a
    // local. p_ stays put in that case: "i:1" reads type 1 from the same character, while "i:G1"
    // first steps over the 'G'.
    if ((descriptor >= '0' && descriptor <= '9') || descriptor == '(' || descriptor == '-')
        descriptor = 'l';
    else if (descriptor)
        ++p_;
    sym_->domain = VAR_DOMAIN;

    switch (descriptor) {
    case 'c': return define_constant();
    case 'C':
        sym_->type = read_type();
        sym_->aclass = LOC_LABEL;
        sym_->address = value_;
        add(locals());
        break;
    case 'f':
    case 'F': {
        type* result = read_type();
        type* function = make_function_type(result, nullptr);
        function->set_flags(TYPE_FLAG_PROTOTYPED);
        sym_->type = function;
        sym_->aclass = LOC_BLOCK;
        sym_->address = value_;
        // 'F' is a function seen by the whole program, 'f' one of this file only.
        add(descriptor == 'F' ? builder_.global_symbols : builder_.file_symbols);
        read_prototypes(function);
        break;
    }
    case 'G':
        sym_->type = read_type();
        sym_->aclass = LOC_STATIC;
        // The address is not taken from the stab. The symbol waits in the chain, under the hash of
        // its name, until stabs_bind_file_globals finds a minimal symbol of the same name.
        sym_->address = 0;
        if (sym_->name[0] != '#')
            stabs_state.global_chain[name_hash_127(sym_->name)].push_back(sym_);
        add(builder_.global_symbols);
        break;
    case 's':
    case 'l':
    case 'X':
        sym_->type = read_type();
        sym_->aclass = LOC_LOCAL;
        // The value is an offset in the frame and may be negative. As signed 32 bits, 0xfffffff8
        // becomes -8.
        sym_->constant = static_cast<std::int32_t>(value_);
        add(locals());
        break;
    case 'p': {
        type* t;
        // "pF" and a type stands for a pointer to a function that returns this type.
        if (*p_ == 'F') {
            ++p_;
            t = lookup_pointer_type(lookup_function_type(read_type()));
        } else
            t = read_type();
        sym_->type = promoted_argument(t);
        sym_->aclass = LOC_ARG;
        sym_->constant = static_cast<std::int32_t>(value_);
        sym_->is_argument = true;
        add(locals());
        break;
    }
    case 'P':
        // On an N_FUN stab this is a function prototype, not a parameter. Its types are read, but
        // the symbol goes into no list.
        if (stab_type_ == N_FUN) {
            sym_->type = read_type();
            if (sym_->type->code() == TYPE_CODE_FUNC)
                read_prototypes(sym_->type);
            return sym_;
        }
        [[fallthrough]];
    case 'R':
        sym_->type = read_type();
        sym_->aclass = LOC_REGISTER;
        sym_->register_ops = &stabs_register_ops;
        sym_->constant = static_cast<std::int32_t>(value_);
        sym_->is_argument = true;
        add(locals());
        break;
    case 'r':
        // The variable may have been merged into the parameter before it. From here on sym_ is
        // that parameter, so the address check below works on it and it is what the caller gets.
        if (symbol* taken = define_register_variable(); taken != sym_)
            sym_ = taken;
        break;
    case 'S':
        sym_->type = read_type();
        sym_->aclass = LOC_STATIC;
        sym_->address = value_;
        apply_static_transformation();
        add(builder_.file_symbols);
        break;
    case 't': return define_typedef();
    case 'T': return define_tag();
    case 'V':
        sym_->type = read_type();
        sym_->aclass = LOC_STATIC;
        sym_->address = value_;
        // This comes after the address is set, because it may replace it.
        apply_static_transformation();
        add(locals());
        break;
    case 'v':
        sym_->type = read_type();
        sym_->aclass = LOC_REF_ARG;
        sym_->constant = static_cast<std::int32_t>(value_);
        sym_->is_argument = true;
        add(locals());
        break;
    case 'a':
        sym_->type = read_type();
        sym_->aclass = LOC_REGPARM_ADDR;
        sym_->register_ops = &stabs_register_ops;
        sym_->constant = static_cast<std::int32_t>(value_);
        sym_->is_argument = true;
        add(locals());
        break;
    default:
        // An unknown descriptor still yields a symbol, so that the name can be found, but with an
        // unknown type and the value 0.
        sym_->type = objfile_builtin_types(file_).objfile_unknown_type;
        sym_->aclass = LOC_CONST;
        sym_->constant = 0;
        add(builder_.file_symbols);
        break;
    }

    // Where the target passes arguments of this type by address, the register or stack slot holds
    // a pointer to the value. The class is changed so that readers follow it.
    if (sym_->is_argument && sym_->type && kivarch_stabs_argument_has_addr(arch_, sym_->type)) {
        if (sym_->aclass == LOC_REGISTER)
            sym_->aclass = LOC_REGPARM_ADDR;
        else if (sym_->aclass == LOC_ARG)
            sym_->aclass = LOC_REF_ARG;
    }
    return sym_;
}

void symbol_definer::set_name(std::string_view name)
{
    if (name.size() >= 3 && is_cplus_marker(name[1])) {
        switch (name[2]) {
        case 't': symbol_set_language(sym_, language_number::cplus); sym_->name = "this"; return;
        case 'e': symbol_set_language(sym_, language_number::cplus); sym_->name = "eh_throw"; return;
        case 'v':
        case '_': break;
        case 'X':
            if (kivarch_static_transform_name_p(arch_))
                break;
            [[fallthrough]];
        default: complaint("Unknown C++ symbol name `%s'", string_); break;
        }
    }
    const language_number language = builder_.current_subfile->language;
    symbol_set_language(sym_, language);
    // C++ allows several spellings of one name, so it is stored in canonical form when there is
    // one. A name that cannot be put into that form is kept as written.
    if (language == language_number::cplus) {
        std::optional<std::string> canonical = cp_canonicalize_string(name);
        symbol_set_names(sym_, canonical ? std::string_view(*canonical) : name, true, file_);
        cp_scan_for_anonymous_namespaces(sym_, file_);
    } else
        symbol_set_names(sym_, name, true, file_);
}

// The text after the descriptor is '=', a kind letter and the value, as in "=i5". Text that does
// not fit gives a constant of unknown type, and the symbol is added to the file's list in either
// case.
symbol* symbol_definer::define_constant()
{
    sym_->aclass = LOC_CONST;
    const objfile_type_set& types = objfile_builtin_types(file_);
    auto unknown = [&] {
        sym_->type = types.objfile_unknown_type;
        sym_->aclass = LOC_CONST;
        sym_->constant = 0;
    };

    if (*p_ != '=')
        unknown();
    else {
        ++p_;
        // The letter is passed only if there is one, so p_ does not leave the string.
        switch (char kind = *p_ ? *p_++ : '\0') {
        case 'r': {
            // The C library's decimal conversion in the "C" locale.
            double number = 0;
            const char* end = p_ + std::strlen(p_);
            std::from_chars(p_, end, number, std::chars_format::general);
            sym_->type = types.objfile_double;
            std::span<byte> bytes = file_->objfile_obstack.make_array<byte>(8);
            std::uint64_t bits;
            std::memcpy(&bits, &number, 8);
            const bool big = kivarch_byte_order(arch_) == byte_order::big;
            // The bytes are laid out in the target's order, whatever the host's is. For 1.0 the
            // top byte 0x3f goes to bytes[0] on a big-endian target and to bytes[7] on a
            // little-endian one.
            for (int i = 0; i < 8; ++i)
                bytes[big ? i : 7 - i] = static_cast<byte>(bits >> (56 - 8 * i));
            sym_->constant_bytes = bytes.data();
            sym_->aclass = LOC_CONST_BYTES;
            break;
        }
        case 'i':
            sym_->type = types.objfile_long;
            sym_->constant = leading_integer(p_);
            break;
        case 'c':
            sym_->type = types.objfile_char;
            sym_->constant = leading_integer(p_);
            break;
        case 's': {
            char quote = *p_;
            if (quote != '\'' && quote != '"') {
                unknown();
                break;
            }
            std::string text;
            const char* c = p_ + 1;
            for (; *c && *c != quote; ++c) {
                // A backslash is dropped only in front of the quote that encloses the string;
                // before other characters it stays in the text.
                if (*c == '\\' && c[1] == quote)
                    ++c;
                text += *c;
            }
            if (*c != quote) {
                unknown();
                break;
            }
            p_ = c + 1;
            // The upper bound is inclusive, so the array has one element more than the text. "abc"
            // gets the range 0 to 3 and four bytes.
            type* range = create_range_type(nullptr, types.objfile_int, 0, static_cast<longest>(text.size()));
            sym_->type = create_array_type(nullptr, types.objfile_char, range);
            std::span<byte> bytes = file_->objfile_obstack.make_array<byte>(text.size() + 1);
            std::memcpy(bytes.data(), text.data(), text.size());
            sym_->constant_bytes = bytes.data();
            sym_->aclass = LOC_CONST_BYTES;
            break;
        }
        case 'e': {
            // The value of an enumeration constant follows its type after a comma: "=e3,7" is the
            // value 7 of type 3.
            type* t = read_type();
            if (*p_ != ',') {
                unknown();
                break;
            }
            ++p_;
            sym_->type = t;
            sym_->constant = leading_integer(p_);
            break;
        }
        default: (void)kind; unknown(); break;
        }
    }
    sym_->domain = VAR_DOMAIN;
    add(builder_.file_symbols);
    return sym_;
}

// Parameters follow the return type, each after a ';'. For ";1;2" the function gets two fields, of
// types 1 and 2. Without a ';' the function type is left as it was.
void symbol_definer::read_prototypes(type* function)
{
    if (*p_ != ';')
        return;
    // Each parameter uses up one ';', so there cannot be more of them than this count, and the
    // loop below has a fixed limit.
    std::size_t bound = 0;
    for (const char* c = p_; *c; ++c)
        bound += *c == ';';

    std::vector<type*> parameters;
    bool varargs = false;
    while (*p_ == ';' && parameters.size() < bound) {
        check_quit();
        ++p_;
        // A last entry of "0" is no type but the mark of a variable argument list.
        if (p_[0] == '0' && p_[1] == '\0') {
            varargs = true;
            break;
        }
        type* t = read_type();
        // A parameter cannot be void, so a type that comes out as void is taken for int.
        if (t->code() == TYPE_CODE_VOID)
            t = objfile_builtin_types(file_).objfile_int;
        parameters.push_back(t);
    }
    std::span<field> fields = allocate_type_fields(function, parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
        fields[i].type = parameters[i];
    if (varargs)
        function->set_flags(TYPE_FLAG_VARARGS);
    function->set_flags(TYPE_FLAG_PROTOTYPED);
}

// An old compiler passed small integers as int, on big-endian machines in the low end of the word.
type* symbol_definer::promoted_argument(type* t)
{
    if (kivarch_byte_order(arch_) != byte_order::big || stabs_state.processing_compiler != 0 ||
        kivarch_believe_pcc_promotion(arch_))
        return t;
    const objfile_type_set& types = objfile_builtin_types(file_);
    // A short of 2 bytes passed in a word of 4 has its value in the last two bytes on such a
    // machine. Read as int from the start of the word, it comes out right; read as short, it would
    // give the upper half.
    if (t->code() == TYPE_CODE_INT && t->length < types.objfile_int->length)
        return t->is_unsigned() ? types.objfile_unsigned_int : types.objfile_int;
    return t;
}

symbol* symbol_definer::define_register_variable()
{
    sym_->type = read_type();
    sym_->aclass = LOC_REGISTER;
    sym_->register_ops = &stabs_register_ops;
    sym_->constant = static_cast<std::int32_t>(value_);
    if (builder_.within_function) {
        // A parameter that is copied to a register shows up twice in a row, first as an argument
        // and then as a register variable. Only the last local is compared, and only for types
        // passed by address.
        symbol* previous = locals().empty() ? nullptr : locals().back();
        if (previous && (previous->aclass == LOC_ARG || previous->aclass == LOC_REF_ARG) && previous->name &&
            std::string_view(previous->name) == sym_->name && kivarch_stabs_argument_has_addr(arch_, sym_->type)) {
            // The parameter takes over the register and the type, and the new symbol is left out
            // of the lists. As the parameter is still marked as an argument, define() then turns
            // its class into LOC_REGPARM_ADDR.
            previous->aclass = LOC_REGISTER;
            previous->type = sym_->type;
            previous->constant = sym_->constant;
            previous->register_ops = &stabs_register_ops;
            return previous;
        }
        add(locals());
    } else
        add(builder_.file_symbols);
    return sym_;
}

// Some systems give file-level statics other names than the linker's.
void symbol_definer::apply_static_transformation()
{
    if (!kivarch_static_transform_name_p(arch_))
        return;
    std::string_view transformed = arch_->components.static_transform_name(sym_->name);
    if (transformed == sym_->name)
        return;
    // The minimal symbol is looked up under the name as written in the stab. If there is none,
    // both the name and the address stay as they were.
    if (minimal_symbol* msym = lookup_minimal_symbol(sym_->name, {}, file_)) {
        sym_->address = msym->address;
        symbol_set_names(sym_, transformed, true, file_);
    }
}

// The type is read before the test for a name, because a string without one can still define a
// type that others refer to by number.
symbol* symbol_definer::define_typedef()
{
    type* t = read_type();
    if (nameless_)
        return nullptr;
    sym_->type = t;
    sym_->aclass = LOC_TYPEDEF;
    sym_->domain = VAR_DOMAIN;

    // A base that had no name when the class body was read left its field nameless. By now it may
    // have one, so the gap is filled here.
    if (t->is_struct_or_union())
        for (int i = 0; i < t->n_baseclasses() && i < t->nfields(); ++i)
            if (!t->fields()[i].name && t->fields()[i].type)
                t->fields()[i].name = type_tag_or_name(t->fields()[i].type);

    const bool pascal = builder_.current_subfile->language == language_number::pascal;
    if (!t->name()) {
        // A pointer or function type can be shared by unrelated declarations. If "typedef char
        // *text" named it, plain char pointers would be shown as text too. Pascal types are named
        // in any case.
        const bool stays_unnamed = t->code() == TYPE_CODE_FUNC ||
                                   (t->code() == TYPE_CODE_PTR && std::string_view(sym_->name) != "__vtbl_ptr_type");
        if (!stays_unnamed || pascal)
            t->main_type->name = sym_->name;
    }
    add(builder_.file_symbols);

    if (sym_->language == language_number::ada) {
        // An Ada type has a single name for both uses, so a copy in the tag domain lets a lookup
        // there find it as well.
        symbol* twin = file_->objfile_obstack.make<symbol>(*sym_);
        twin->domain = STRUCT_DOMAIN;
        if (!t->name())
            t->main_type->name = sym_->name;
        add_symbol_to_list(twin, builder_.file_symbols);
    }
    return sym_;
}

symbol* symbol_definer::define_tag()
{
    // "Tt" defines a tag and a typedef of the same name at once, as C++ classes need.
    const bool with_typedef = *p_ == 't';
    if (with_typedef)
        ++p_;
    type* t = read_type();
    if (nameless_)
        return nullptr;
    sym_->type = t;
    sym_->aclass = LOC_TYPEDEF;
    sym_->domain = STRUCT_DOMAIN;
    // A tag that the type already has is kept, so a second name for it does not rename it.
    if (!t->tagname())
        t->main_type->tagname = sym_->name;
    add(builder_.file_symbols);

    if (with_typedef) {
        // The copy is made when the symbol is filled in, and then differs only in its domain.
        symbol* twin = file_->objfile_obstack.make<symbol>(*sym_);
        twin->domain = VAR_DOMAIN;
        if (!t->name())
            t->main_type->name = sym_->name;
        add_symbol_to_list(twin, builder_.file_symbols);
    }
    return sym_;
}

} // namespace

symbol* stabs_define_symbol(core_addr value, const char* definition, int desc, int stab_type, objfile* file)
{
    return symbol_definer(value, definition, desc, stab_type, file).define();
}

// Called through stabs_register_ops with a symbol whose constant is still the number from the
// stab. Numbers from 0 up to one below the limit are accepted; for others the stack pointer's
// register is returned after a complaint, so the caller gets a register that exists.
int stabs_register_number(const symbol* sym, kivarch* arch)
{
    int number = kivarch_stab_reg_to_regnum(arch, static_cast<int>(sym->constant));
    const int limit = kivarch_num_cooked_regs(arch);
    if (number < 0 || number >= limit) {
        complaint("register number %d too large (max %d) in symbol %s", number, limit, sym->print_name());
        return kivarch_sp_regnum(arch);
    }
    return number;
}

void stabs_begin_common_block(const char* name, objfile* file)
{
    // Blocks do not nest. A second start is ignored and the first block stays open.
    if (stabs_state.common_block_name) {
        complaint("Invalid symbol data: common block within common block");
        return;
    }
    // The members are not marked themselves: they are the locals added from this index on. With 5
    // locals at the start and 8 at the end, the block has those at 5, 6 and 7.
    stabs_state.common_block_start = stabs_builder().local_symbols.size();
    stabs_state.common_block_name = file->objfile_obstack.copy_string(name);
}

void stabs_end_common_block(objfile* file)
{
    if (!stabs_state.common_block_name) {
        complaint("ECOMM symbol unmatched by BCOMM");
        return;
    }
    symtab_builder& builder = stabs_builder();
    // The block's own symbol stands for its name in the global chain, so that the address can be
    // found like that of a global. The members stay in the list of locals too.
    symbol* block = file->objfile_obstack.make<symbol>();
    symbol_set_language(block, builder.current_subfile->language);
    symbol_set_names(block, stabs_state.common_block_name, false, file);
    block->aclass = LOC_BLOCK;
    block->domain = VAR_DOMAIN;
    std::vector<symbol*>& members = stabs_state.common_members[block];
    for (std::size_t i = stabs_state.common_block_start; i < builder.local_symbols.size(); ++i)
        members.push_back(builder.local_symbols[i]);
    stabs_state.global_chain[name_hash_127(block->name)].push_back(block);
    // The name doubles as the sign that a block is open.
    stabs_state.common_block_name = nullptr;
}

// Gives addresses to the globals and common blocks that were put in the chain while the file was
// read, then empties the chain. It has to run after the file's minimal symbols are in place, since
// they are the only source of addresses here.
void stabs_bind_file_globals(objfile* file)
{
    auto& chain = stabs_state.global_chain;
    auto chain_is_empty = [&] {
        return std::ranges::all_of(chain, [](const std::vector<symbol*>& bucket) { return bucket.empty(); });
    };
    if (chain_is_empty())
        return;

    auto bind_from = [&](objfile* source) {
        for (minimal_symbol& msym : source->msymbols) {
            check_quit();
            // A file-local symbol may share its name with a global elsewhere and must not lend it
            // its address.
            if (msym.is_file_local() || !msym.name)
                continue;
            std::vector<symbol*>& bucket = chain[name_hash_127(msym.name)];
            for (std::size_t i = 0; i < bucket.size();) {
                symbol* sym = bucket[i];
                if (std::strcmp(sym->name, msym.name) != 0) {
                    ++i;
                    continue;
                }
                // The next entry moves into place i, so the index is not advanced. An entry that
                // is bound leaves the chain, which keeps a later minimal symbol of the same name
                // from binding it again.
                bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
                if (auto members = stabs_state.common_members.find(sym); members != stabs_state.common_members.end())
                    for (symbol* member : members->second) {
                        // Members hold their offset within the block until now. One at 8 in a
                        // block at 0x4000 ends up at 0x4008.
                        member->address += msym.address;
                        member->section_index = msym.section_index;
                    }
                else {
                    sym->address = msym.address;
                    sym->section_index = msym.section_index;
                }
            }
        }
    };
    objfile* main_file = symfile_objfile();
    // The main program goes first because its definition of a name takes precedence over one in a
    // shared library. If both are the same file, it is searched only once.
    if (main_file && main_file != file)
        bind_from(main_file);
    bind_from(file);

    for (std::vector<symbol*>& bucket : chain) {
        for (symbol* sym : bucket) {
            sym->address = 0;
            // What is left had no minimal symbol. A variable is marked unresolved, so that its
            // address 0 is not taken for a real one; a common block can only be reported.
            if (sym->aclass == LOC_STATIC)
                sym->aclass = LOC_UNRESOLVED;
            else
                complaint("%s: common block `%s' from global_sym_chain unresolved", file->name, sym->print_name());
        }
        bucket.clear();
    }
    // The map is keyed by block symbols that have just left the chain, so its entries are of no
    // more use.
    stabs_state.common_members.clear();
}

void stabs_start_file()
{
    // Type numbers count from the start of each source file, so the tables begin anew. The single
    // entry stands for the source file itself, ahead of the headers it includes.
    stabs_state.header_index.assign(1, 0);
    stabs_state.file_types.clear();
    stabs_state.common_block_name = nullptr;
}

void stabs_end_file()
{
    stabs_state.file_types = {};
    stabs_state.previous_stab_code = 0;
}

// Drops what is still waiting from an earlier reading. The chain and the map hold pointers to
// symbols on an objfile's obstack and must not be used after that objfile is gone.
void stabs_reset_reader()
{
    for (std::vector<symbol*>& bucket : stabs_state.global_chain)
        bucket.clear();
    stabs_state.common_members.clear();
    stabs_state.common_block_name = nullptr;
}

void stabs_clear_references()
{
    stabs_state.references.clear();
}

void stabs_add_reference(int number, const char* text, symbol* sym, core_addr value)
{
    // The number comes from the text and sets the size of the table, so anything above 1048576 is
    // ignored.
    if (number < 0 || number > 1 << 20)
        return;
    std::vector<symbol_reference>& references = stabs_state.references;
    // The table grows in steps of 100: number 250 makes it 300 long, number 300 makes it 400. It
    // does not shrink here, because it is resized only when the number lies outside it.
    if (static_cast<std::size_t>(number) >= references.size())
        references.resize((static_cast<std::size_t>(number) / 100 + 1) * 100);
    references[number] = {text, sym, value};
}

symbol* stabs_find_reference(int number)
{
    const std::vector<symbol_reference>& references = stabs_state.references;
    return number >= 0 && static_cast<std::size_t>(number) < references.size() ? references[number].sym : nullptr;
}

// Reads "#12=" as 12 and moves the text behind the '='. In the other cases it returns -1 and
// leaves the text where it was, so the caller can read it as something else.
int stabs_reference_number(const char** text)
{
    const char* p = *text;
    if (*p != '#')
        return -1;
    ++p;
    if (*p < '0' || *p > '9')
        return -1;
    int number = 0;
    // Once the number has reached 1 << 24, further digits are passed over without being added, so
    // it cannot overflow. The result is then still above the limit in stabs_add_reference and is
    // ignored there.
    for (; *p >= '0' && *p <= '9'; ++p)
        number = number < 1 << 24 ? number * 10 + (*p - '0') : number;
    if (*p != '=')
        return -1;
    *text = p + 1;
    return number;
}

} // namespace kiv
