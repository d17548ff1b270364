// ECOFF type descriptions: a type information record in a file's auxiliary entries, with its qualifiers and its
// references to the symbols that define aggregates and typedefs, possibly in other files.
#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "common/data_key.h"
#include "symread/mdebug_reading.h"
#include "symtab/objfile.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_builders.h"

#include <array>
#include <cstring>

namespace kiv {

namespace {

// One cache belongs to each objfile, indexed by the bt code. A null slot means the type has not
// been built yet, or that mdebug_basic_type has no type for that code.
struct basic_type_cache {
    std::array<type*, bt_count> slots{};
};

const data_key<objfile, basic_type_cache> basic_type_key;

// References followed through other files end here, so that a damaged table cannot make them circular.
constexpr int type_depth_limit = 64;

// Scoped count of nested reads. The counter lives in mdebug_state, so read_mdebug_type and
// resolve_type_reference, which call each other, share one limit, and the destructor gives the
// level back on every early return. Level 64 still works; level 65 is too deep.
struct depth_guard {
    depth_guard() { ++mdebug_state.type_depth; }
    ~depth_guard() { --mdebug_state.type_depth; }
    bool too_deep() const { return mdebug_state.type_depth > type_depth_limit; }
};

// Fallback for type information that cannot be read, so that read_mdebug_type can hand back a
// usable type after a complaint.
type* int_type()
{
    return mdebug_basic_type(btInt, mdebug_state.file);
}

// Makes an unnamed placeholder. Its length of 0 marks it as not laid out yet; apply_type_qualifier
// tests for that when it builds an array of it.
type* new_type(type_code code, objfile* file)
{
    type* t = alloc_type(file);
    t->main_type->code = code;
    t->length = 0;
    return t;
}

// Copies the string onto the objfile's obstack, so that a name stored in a type lasts as long as
// the type's file does.
const char* copy_name(const char* name)
{
    return mdebug_state.file->objfile_obstack.copy_string(name);
}

// The file that relative file index `rfd` of file `file_index` names; -1 when there is none.
int file_index_for(int file_index, std::int64_t rfd)
{
    const ecoff_fdr* fdr = mdebug_fdr(file_index);
    if (!fdr)
        return -1;
    // With a base of 0 the relative index is already the file index. Otherwise it selects an entry
    // of the relative file table: base 10 and rfd 2 read entry 12.
    const std::int64_t index = fdr->rfd_base == 0 ? rfd : mdebug_relative_file(std::int64_t{fdr->rfd_base} + rfd);
    return mdebug_fdr(index) ? static_cast<int>(index) : -1;
}

// Result of following a reference. A null `t` means no type was found and the caller must supply
// one; `name` may still be set then, as with "<illegal>". `consumed` counts the auxiliary entries
// the reference took in the record that held it, 1 or 2, and is valid on failure too.
struct reference {
    type* t = nullptr;
    const char* name = nullptr;
    int consumed = 1;
};

reference resolve_type_reference(int file_index, std::int64_t at, type_code code, bool big_endian,
                                 const char* symbol_name);

// A reference read at `at`: its file index, by the escape when there is one, and the symbol index.
struct relative_reference {
    std::int64_t file = 0;
    unsigned index = 0;
    bool escaped = false;
    int consumed = 1;
};

relative_reference read_relative(std::int64_t at, bool big_endian)
{
    const ecoff_rndx rndx = mdebug_aux_rndx(at, big_endian);
    relative_reference ref{.file = rndx.rfd, .index = rndx.index};
    // The escape value in rfd means that the file index did not fit and fills the following entry,
    // so the reference takes two entries instead of one. The cast keeps the sign: a word of
    // 0xffffffff becomes -1, which callers treat as no file.
    if (rndx.rfd == rfd_escape) {
        ref.file = static_cast<std::int32_t>(mdebug_aux_word(at + 1, big_endian));
        ref.escaped = true;
        ref.consumed = 2;
    }
    return ref;
}

// Tells whether a symbol can define a type. In class scInfo these are blocks, typedefs, indirects
// and the three aggregate kinds; in the common classes only a block qualifies.
bool is_reference_target(const ecoff_symr& sym)
{
    if (sym.sc == scInfo)
        return sym.st == stBlock || sym.st == stTypedef || sym.st == stIndirect || sym.st == stStruct ||
               sym.st == stUnion || sym.st == stEnum;
    return sym.st == stBlock && is_common_class(sym.sc);
}

// Turns a reference into the type object of the symbol it names. An object already pending for
// that symbol is reused, so that every reference to one definition shares a single type. Otherwise
// typedefs are read through and aggregates get an empty placeholder of kind `code`. `big_endian`
// applies to the entry at `at`; anything read in the target file uses that file's own order.
reference resolve_type_reference(int file_index, std::int64_t at, type_code code, bool big_endian,
                                 const char* symbol_name)
{
    depth_guard depth;
    reference result;
    const relative_reference ref = read_relative(at, big_endian);
    result.consumed = ref.consumed;
    // File -1 says that the type is not defined in any known file. The caller gets a fresh stub,
    // which is not entered in the pending table because there is no symbol record to key it by.
    if (ref.file == -1) {
        result.name = "<undefined>";
        result.t = new_type(code, mdebug_state.file);
        result.t->set_flags(TYPE_FLAG_STUB);
        return result;
    }
    // An escaped reference with symbol index 0 names nothing. `t` stays null and the caller
    // creates the placeholder or falls back.
    if (ref.escaped && ref.index == 0) {
        result.name = "<undefined>";
        return result;
    }
    // Too much nesting is treated like a missing file, so a circular chain ends in the illegal
    // case below.
    const int target_file = depth.too_deep() ? -1 : file_index_for(file_index, ref.file);
    const ecoff_fdr* fdr = mdebug_fdr(target_file);
    auto illegal = [&] {
        result.name = "<illegal>";
        complaint("bad rfd entry for %s: file %d, index %d", symbol_name, static_cast<int>(ref.file),
                  static_cast<int>(ref.index));
        return result;
    };
    if (!fdr || static_cast<std::int64_t>(ref.index) >= fdr->csym)
        return illegal();
    // The index in the reference is relative to the file, while the symbol table is shared, so the
    // file's base is added: base 500 and index 7 read symbol 507.
    const std::int64_t symbol_at = std::int64_t{fdr->isym_base} + ref.index;
    const ecoff_symr sym = mdebug_local_symbol(symbol_at);
    if (!is_reference_target(sym))
        return illegal();
    const byte* record = mdebug_symbol_record(symbol_at);
    result.name = mdebug_file_string(*fdr, sym.iss);
    // This lookup comes before anything is created or followed; without it a second reference to
    // the same symbol would produce a separate type.
    if (type* pending = find_pending_type(target_file, record)) {
        result.t = pending;
        return result;
    }

    objfile* file = mdebug_state.file;
    // An unnamed typedef or an stIndirect symbol is a forward reference: its index leads to
    // another type record in the target file, whose basic type decides how to go on.
    if ((sym.st == stTypedef && sym.iss == 0) || sym.st == stIndirect) {
        const std::int64_t tir_at = std::int64_t{fdr->iaux_base} + sym.index;
        const ecoff_tir tir = mdebug_aux_tir(tir_at, fdr->big_endian);
        if (tir.tq0 != tqNil)
            complaint("illegal tq0 in forward typedef for %s", symbol_name);
        switch (tir.bt) {
        case btVoid:
            result.t = new_type(code, file);
            result.name = "<undefined>";
            break;
        case btStruct:
        case btUnion:
        case btEnum: {
            // The nested reference takes its entries from the target file. The count for the
            // caller's own record has to be put back, or the caller would continue at the wrong
            // entry.
            const int consumed = result.consumed;
            // The reference follows its type record directly, hence the + 1. The nested call also
            // replaces the name, so the tag comes from the final definition.
            result = resolve_type_reference(target_file, tir_at + 1, code, fdr->big_endian, symbol_name);
            result.consumed = consumed;
            break;
        }
        case btTypedef:
            result.t = read_mdebug_type(target_file, fdr->iaux_base, sym.index, nullptr, fdr->big_endian,
                                        result.name);
            add_pending_type(target_file, record, result.t);
            break;
        default:
            complaint("illegal bt %d in forward typedef for %s", static_cast<int>(tir.bt), symbol_name);
            result.t = new_type(code, file);
            break;
        }
        return result;
    }
    // A named typedef is read in full through the target file's auxiliary entries, then registered
    // so that later references get the same type.
    if (sym.st == stTypedef) {
        result.t = read_mdebug_type(target_file, fdr->iaux_base, sym.index, nullptr, fdr->big_endian, result.name);
        add_pending_type(target_file, record, result.t);
        return result;
    }
    // What remains are blocks and aggregates. The empty type is registered at once, so later
    // lookups of this record find this same object.
    result.t = new_type(code, file);
    add_pending_type(target_file, record, result.t);
    return result;
}

// The qualifier applied to `t`; the number of entries after `at` that it used.
int apply_type_qualifier(int file_index, type*& t, unsigned tq, std::int64_t at, bool big_endian,
                         const char* symbol_name)
{
    switch (tq) {
    case tqPtr: t = lookup_pointer_type(t); return 0;
    case tqProc: t = lookup_function_type(t); return 0;
    // After the qualifier come the reference to the index type, the low bound, the high bound and
    // one more entry that is not read. A plain reference puts the bounds at at + 1 and at + 2 and
    // uses 4 entries; an escaped one puts them at at + 2 and at + 3 and uses 5.
    case tqArray: {
        const relative_reference ref = read_relative(at, big_endian);
        const int extra = ref.consumed - 1;
        type* index_type = nullptr;
        const int target_file = file_index_for(file_index, ref.file);
        // The depth is tested before the call, so at the limit the index type falls back to int
        // below.
        if (const ecoff_fdr* fdr = mdebug_fdr(target_file); fdr && mdebug_state.type_depth < type_depth_limit)
            index_type = read_mdebug_type(target_file, fdr->iaux_base, ref.index, nullptr, big_endian, symbol_name);
        if (!index_type || index_type->code() != TYPE_CODE_INT) {
            complaint("illegal array index type for %s, assuming int", symbol_name);
            index_type = objfile_builtin_types(mdebug_state.file).objfile_int;
        }
        const longest low = static_cast<std::int32_t>(mdebug_aux_word(at + 1 + extra, big_endian));
        const longest high = static_cast<std::int32_t>(mdebug_aux_word(at + 2 + extra, big_endian));
        type* range = create_range_type(nullptr, index_type, low, high);
        type* element = t;
        t = create_array_type(nullptr, element, range);
        // An element of length 0 is still a placeholder, so the array's own size cannot be relied
        // on yet; the flag records that.
        if (element->length == 0)
            t->set_flags(TYPE_FLAG_TARGET_STUB);
        return 4 + extra;
    }
    // Volatile and const leave the type unchanged and have no entries of their own.
    case tqVol:
    case tqConst: return 0;
    default: complaint("unknown type qualifier 0x%x", tq); return 0;
    }
}

} // namespace

// Returns the type for a basic type code, building it on first use and then returning the same
// object for that objfile. Null means that the code is out of range or has no basic type, such as
// btStruct or btTypedef; read_mdebug_type depends on that null to pick a type code instead.
type* mdebug_basic_type(unsigned bt, objfile* file)
{
    if (bt >= bt_count)
        return nullptr;
    basic_type_cache& cache = basic_type_key.get_or_create(file);
    type*& slot = cache.slots[bt];
    if (slot)
        return slot;
    kivarch* arch = objfile_arch(file);
    auto make = [file](type_code code, std::uint32_t length, bool is_unsigned, const char* name) {
        return init_type(code, length, is_unsigned ? unsigned{TYPE_FLAG_UNSIGNED} : 0u, name, file);
    };
    // Floating sizes follow the architecture, converted from bits to bytes: a 32-bit float gives
    // length 4, and so a complex of length 8. Most integer sizes are fixed by the ECOFF code
    // instead.
    const std::uint32_t float_size = static_cast<std::uint32_t>(kivarch_float_bit(arch) / 8);
    const std::uint32_t double_size = static_cast<std::uint32_t>(kivarch_double_bit(arch) / 8);
    type* made = nullptr;
    switch (bt) {
    case btNil:
    case btVoid: made = objfile_builtin_types(file).objfile_void; break;
    case btAdr:
        made = make(TYPE_CODE_PTR, 4, true, "adr_32");
        made->main_type->target_type = objfile_builtin_types(file).objfile_void;
        break;
    case btChar: made = make(TYPE_CODE_INT, 1, false, "char"); break;
    case btUChar: made = make(TYPE_CODE_INT, 1, true, "unsigned char"); break;
    case btShort: made = make(TYPE_CODE_INT, 2, false, "short"); break;
    case btUShort: made = make(TYPE_CODE_INT, 2, true, "unsigned short"); break;
    case btInt: made = make(TYPE_CODE_INT, 4, false, "int"); break;
    case btUInt: made = make(TYPE_CODE_INT, 4, true, "unsigned int"); break;
    case btLong: made = make(TYPE_CODE_INT, 4, false, "long"); break;
    case btULong: made = make(TYPE_CODE_INT, 4, true, "unsigned long"); break;
    case btFloat: made = make(TYPE_CODE_FLT, float_size, false, "float"); break;
    case btDouble: made = make(TYPE_CODE_FLT, double_size, false, "double"); break;
    case btComplex:
        made = make(TYPE_CODE_COMPLEX, 2 * float_size, false, "complex");
        // The recursive call fills the btFloat slot, so the component type is the same object that
        // a plain float gets.
        made->main_type->target_type = mdebug_basic_type(btFloat, file);
        break;
    case btDComplex:
        made = make(TYPE_CODE_COMPLEX, 2 * double_size, false, "double complex");
        made->main_type->target_type = mdebug_basic_type(btDouble, file);
        break;
    case btFixedDec:
        made = make(TYPE_CODE_INT, static_cast<std::uint32_t>(kivarch_int_bit(arch) / 8), false, "fixed decimal");
        break;
    case btFloatDec: made = make(TYPE_CODE_ERROR, double_size, false, "floating decimal"); break;
    case btString: made = make(TYPE_CODE_STRING, 1, false, "string"); break;
    case btLong64: made = make(TYPE_CODE_INT, 8, false, "long"); break;
    case btULong64: made = make(TYPE_CODE_INT, 8, true, "unsigned long"); break;
    case btLongLong64: made = make(TYPE_CODE_INT, 8, false, "long long"); break;
    case btULongLong64: made = make(TYPE_CODE_INT, 8, true, "unsigned long long"); break;
    case btAdr64:
        made = make(TYPE_CODE_PTR, 8, true, "adr_64");
        made->main_type->target_type = objfile_builtin_types(file).objfile_void;
        break;
    case btInt64: made = make(TYPE_CODE_INT, 8, false, "int"); break;
    case btUInt64: made = make(TYPE_CODE_INT, 8, true, "unsigned int"); break;
    default: return nullptr;
    }
    slot = made;
    return made;
}

// Reads the type record at `index`, relative to `aux_base`, and returns its type, with int in
// place of anything unusable. `at` walks the entries behind the record in a fixed order: bit
// width, reference, range bounds, then array data for the qualifiers. Each step must advance it by
// exactly what it used. `bit_size` may be null and is written only for a bit field, so the caller
// has to initialise it.
type* read_mdebug_type(int file_index, std::int64_t aux_base, std::int64_t index, int* bit_size, bool big_endian,
                       const char* name)
{
    depth_guard depth;
    const ecoff_fdr* fdr = mdebug_fdr(file_index);
    if (index == ecoff_index_nil)
        return int_type();
    if (!fdr || index >= fdr->caux || depth.too_deep()) {
        complaint("bad aux index at symbol %s", name);
        return int_type();
    }
    objfile* file = mdebug_state.file;
    std::int64_t at = aux_base + index;
    const ecoff_tir tir = mdebug_aux_tir(at, big_endian);
    type* t = mdebug_basic_type(tir.bt, file);
    type_code code = TYPE_CODE_UNDEF;
    // No basic type exists, so the record needs a reference to be complete; `code` is the kind of
    // placeholder to create for it.
    if (!t) {
        switch (tir.bt) {
        case btStruct: code = TYPE_CODE_STRUCT; break;
        case btUnion: code = TYPE_CODE_UNION; break;
        case btEnum: code = TYPE_CODE_ENUM; break;
        case btRange: code = TYPE_CODE_RANGE; break;
        case btSet: code = TYPE_CODE_SET; break;
        case btTypedef:
        case btIndirect: code = TYPE_CODE_ERROR; break;
        default:
            complaint("cannot map ECOFF basic type 0x%x for %s", tir.bt, name);
            return int_type();
        }
    }
    ++at;

    // The width takes an entry even when nobody wants it, so `at` moves on in every case. Without
    // `bit_size`, a short of width 8 is taken as a char, and an enum's width is ignored without a
    // complaint.
    if (tir.bitfield) {
        const int width = static_cast<std::int32_t>(mdebug_aux_word(at, big_endian));
        if (bit_size)
            *bit_size = width;
        else if (tir.bt == btShort && width == 8)
            t = mdebug_basic_type(btChar, file);
        else if (tir.bt == btUShort && width == 8)
            t = mdebug_basic_type(btUChar, file);
        else if (tir.bt != btEnum)
            complaint("can't handle TIR fBitfield for %s", name);
        ++at;
    }

    // Here the reference's index selects an auxiliary entry of the target file, not a symbol, so
    // that record is read directly. The qualifiers of this record are still applied to the result.
    if (tir.bt == btIndirect) {
        const relative_reference ref = read_relative(at, big_endian);
        at += ref.consumed;
        const int target_file = ref.file == -1 ? -1 : file_index_for(file_index, ref.file);
        const ecoff_fdr* target = mdebug_fdr(target_file);
        if (!target) {
            complaint("unable to cross ref btIndirect for %s", name);
            return int_type();
        }
        t = read_mdebug_type(target_file, target->iaux_base, ref.index, nullptr, target->big_endian, name);
    }

    if (tir.bt == btStruct || tir.bt == btUnion || tir.bt == btEnum || tir.bt == btSet) {
        reference ref = resolve_type_reference(file_index, at, code, big_endian, name);
        at += ref.consumed;
        t = ref.t ? ref.t : new_type(code, file);
        // A typedef behind the reference may have added pointers or arrays. They are peeled off to
        // reach the aggregate itself, in at most 64 steps so that a looping chain ends.
        for (int i = 0; i < 64 && (t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_ARRAY) && t->target_type(); ++i)
            t = t->target_type();
        if (t->code() != TYPE_CODE_STRUCT && t->code() != TYPE_CODE_UNION && t->code() != TYPE_CODE_ENUM &&
            !(tir.bt == btSet && t->code() == TYPE_CODE_SET))
            complaint("unexpected type code for %s", name);
        else {
            if ((t->code() == TYPE_CODE_ENUM) != (code == TYPE_CODE_ENUM))
                complaint("guessed tag type of %s incorrectly", name);
            // The referring record knows the kind, while the placeholder was only a guess.
            // Changing the shared object in place corrects it for everyone who already holds it.
            t->main_type->code = code;
            const char* tag = ref.name ? ref.name : "";
            // An empty tag, or one starting with a dot, marks an unnamed aggregate.
            if (tag[0] == '.' || tag[0] == '\0')
                t->main_type->tagname = nullptr;
            else if (!t->tagname() || std::strcmp(t->tagname(), tag) != 0)
                t->main_type->tagname = copy_name(tag);
        }
    }

    if (tir.bt == btRange) {
        reference ref = resolve_type_reference(file_index, at, TYPE_CODE_RANGE, big_endian, name);
        at += ref.consumed;
        t = ref.t ? ref.t : new_type(TYPE_CODE_RANGE, file);
        if (t->code() != TYPE_CODE_RANGE)
            complaint("unexpected type code for %s", name);
        else {
            if (ref.name && (!t->name() || std::strcmp(t->name(), ref.name) != 0))
                t->main_type->name = copy_name(ref.name);
            t->main_type->bounds = file->objfile_obstack.make<range_bounds>();
            t->main_type->bounds->low = mdebug_aux_word(at, big_endian);
            t->main_type->bounds->high = mdebug_aux_word(at + 1, big_endian);
            // Low and high take one entry each; stepping over both leaves `at` at the data of the
            // qualifiers.
            at += 2;
            t->main_type->fields = {};
        }
    }

    if (tir.bt == btTypedef) {
        reference ref = resolve_type_reference(file_index, at, TYPE_CODE_ERROR, big_endian, name);
        at += ref.consumed;
        t = ref.t;
        if (!t) {
            complaint("unable to cross ref btTypedef for %s", name);
            t = int_type();
        }
    }

    // Six qualifiers to a record; a record marked continued goes on in the next entry.
    ecoff_tir current = tir;
    // Qualifiers apply in order, the first one innermost: tqPtr then tqProc gives a function
    // returning a pointer, the reverse a pointer to a function. The limit of 64 records ends a
    // damaged chain.
    for (int records = 0; records < 64; ++records) {
        const unsigned qualifiers[] = {current.tq0, current.tq1, current.tq2, current.tq3, current.tq4, current.tq5};
        bool ended = false;
        for (unsigned tq : qualifiers) {
            if (tq == tqNil) {
                ended = true;
                break;
            }
            // Array qualifiers move `at` past their data. A continuation record comes after the
            // data of all six qualifiers, so the sum must be right for it to be found.
            at += apply_type_qualifier(file_index, t, tq, at, big_endian, name);
        }
        if (ended) {
            if (current.continued)
                complaint("illegal TIR continued for %s", name);
            break;
        }
        if (!current.continued)
            break;
        current = mdebug_aux_tir(at, big_endian);
        ++at;
    }
    return t;
}

// Registers the type for a symbol record under its file. The first registration wins and a second
// one is ignored, so a type already handed out is not replaced. A null record or a file index
// outside the table is silently skipped.
void add_pending_type(int file_index, const byte* record, type* t)
{
    if (!record || file_index < 0 || static_cast<std::size_t>(file_index) >= mdebug_state.pending.size())
        return;
    if (find_pending_type(file_index, record))
        return;
    pending_type_entry*& head = mdebug_state.pending[static_cast<std::size_t>(file_index)];
    // The new entry takes the old head as its next link before the head is overwritten, which puts
    // it at the front of the list.
    head = mdebug_state.file->objfile_obstack.make<pending_type_entry>(pending_type_entry{head, record, t});
}

// Looks for the symbol record by address, not by content, so callers must pass the same pointer
// that was registered. Returns null when nothing is registered or the arguments are out of range.
type* find_pending_type(int file_index, const byte* record)
{
    if (!record || file_index < 0 || static_cast<std::size_t>(file_index) >= mdebug_state.pending.size())
        return nullptr;
    for (pending_type_entry* entry = mdebug_state.pending[static_cast<std::size_t>(file_index)]; entry;
         entry = entry->next)
        if (entry->record == record)
            return entry->t;
    return nullptr;
}

} // namespace kiv
