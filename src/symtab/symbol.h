// What the debugger knows about one name of the program, and the rules by which a symbol is named.
// Symbols live in their object file's pool and disappear with it.
#pragma once

#include "common/basic_types.h"
#include "lang/language_number.h"
#include "utility/byte_order.h"

#include <string>
#include <string_view>

namespace kiv {

struct agent_expr;
struct agent_value;
struct block;
struct frame_record;
struct kivarch;
class name_cache;
struct objfile;
struct objfile_section;
struct symbol;
struct symtab;
struct type;
struct ui_file;
struct value;

enum symbol_domain : unsigned char {
    UNDEF_DOMAIN,
    VAR_DOMAIN,    // variables, functions, typedef names, enumerators
    STRUCT_DOMAIN, // structure, union and enumeration tags
    LABEL_DOMAIN,
};

// Where a symbol's value is, and so which member of the symbol says more.
enum address_class : unsigned char {
    LOC_UNDEF,
    LOC_CONST,        // `constant` is the value
    LOC_STATIC,       // at `address`
    LOC_REGISTER,     // in the register that `register_ops` derives from `constant`
    LOC_ARG,          // at offset `constant` in the argument list
    LOC_REF_ARG,      // its address is at offset `constant` in the argument list
    LOC_REGPARM_ADDR, // its address is in a register
    LOC_LOCAL,        // at offset `constant` in the frame
    LOC_TYPEDEF,      // names a type
    LOC_LABEL,        // code at `address`
    LOC_BLOCK,        // a function: `function_block`, or `address` in a partial symbol
    LOC_CONST_BYTES,  // `constant_bytes`, as many as the type is long
    LOC_UNRESOLVED,   // wherever the minimal symbol of that name is
    LOC_OPTIMIZED_OUT,
    LOC_COMPUTED, // `ops` knows
};

// Whether symbols of the class lie in a section.
constexpr bool is_addressed_class(address_class aclass)
{
    return aclass == LOC_STATIC || aclass == LOC_LABEL || aclass == LOC_BLOCK;
}

// The kinds of symbol that a search can ask for.
enum search_domain { VARIABLES_DOMAIN, FUNCTIONS_DOMAIN, TYPES_DOMAIN, ALL_DOMAIN };

// The head shared by full, partial and minimal symbols.
struct symbol_common {
    const char* name = nullptr; // the linkage name
    union {
        // Set with the name, or on first display for Ada. Only some languages show it: see symbol_demangled_name.
        mutable const char* demangled = nullptr;
        name_cache* names_from; // while `names_deferred`
    };
    objfile_section* obj_section = nullptr; // null until fixup_symbol_section
    core_addr address = 0;
    int section_index = 0; // into the object file's section offsets; negative when the address never moves
    // For a symbol of the automatic language, the language whose demangler knew the name (symbol_language).
    mutable language_number language = language_number::unknown;
    // A minimal symbol's name is demangled, and so its language found, only when something first asks for them.
    mutable bool names_deferred = false;

    // The display name while "print demangle" is on, else the linkage name.
    const char* print_name() const;
};

// The operations of a symbol whose location is worked out at run time.
struct symbol_location_ops {
    value* (*read_variable)(const symbol* sym, frame_record* frame);
    value* (*read_variable_at_entry)(const symbol* sym, frame_record* frame);
    bool (*read_needs_frame)(const symbol* sym);
    void (*describe_location)(const symbol* sym, core_addr address, ui_file& stream);
    void (*tracepoint_ref)(const symbol* sym, kivarch* arch, agent_expr& expr, agent_value& result);
};

struct symbol_register_ops {
    int (*register_number)(const symbol* sym, kivarch* arch);
};

// What a reader keeps of a symbol's location. Its `ops` know the record of the reader's own that derives from this.
struct symbol_location_data {};

struct symbol : symbol_common {
    symbol_domain domain = UNDEF_DOMAIN;
    address_class aclass = LOC_UNDEF;
    bool is_argument : 1 = false;
    bool is_inlined : 1 = false;
    bool is_template_function : 1 = false; // the record is really a template_symbol
    bool has_search_hash : 1 = false;      // search_hash is set
    int line = 0;                          // of the definition; of the call site for an inlined function
    kiv::type* type = nullptr;
    kiv::symtab* symtab = nullptr; // null only while a reader is building the symbol
    union {
        longest constant = 0;
        block* function_block;
        const byte* constant_bytes;
    };
    union {
        const symbol_location_ops* ops = nullptr; // LOC_COMPUTED, and a function with a frame base
        const symbol_register_ops* register_ops;  // LOC_REGISTER and LOC_REGPARM_ADDR
    };
    const symbol_location_data* location_data = nullptr; // the reader's, for `ops`
    symbol* hash_next = nullptr;                         // in a hashed dictionary
    unsigned sequence = ++made; // orders symbols as they were read, whatever their host addresses
    // What dict_hash makes of the search name, which long C++ names make dear: kept by the first hashed dictionary
    // that files the symbol, for any other table of names that files it by the same hash (symbol_search_hash).
    unsigned search_hash = 0;

private:
    static inline unsigned made = 0;
};

// A C++ function that is an instance of a template.
struct template_symbol : symbol {
    template_symbol() { is_template_function = true; }

    symbol** template_arguments = nullptr;
    int template_argument_count = 0;
};

// Names

void symbol_set_language(symbol_common* sym, language_number language);

// Interns the name in the object file and demangles it by the symbol's language, which must have been set; a symbol of
// the automatic language takes the language whose demangler knows the name. Without `copy` the name must be followed
// by a NUL and outlive the object file's symbols.
void symbol_set_names(symbol_common* sym, std::string_view linkage_name, bool copy, objfile* file);

// The text is not copied.
inline void symbol_set_demangled_name(symbol_common* sym, const char* name)
{
    sym->demangled = name;
}

// Demangles a name that was left for later. Every reader of `demangled` or `language` that may meet a minimal symbol
// calls this, or one of the functions below, first.
inline void complete_symbol_names(const symbol_common* sym);

// The language, which for a minimal symbol is that of the demangler that knew its name.
inline language_number symbol_language(const symbol_common* sym);

// Null when the name has no demangled form in the symbol's language.
const char* symbol_demangled_name(const symbol_common* sym);

// The demangled name where there is one, else the linkage name.
const char* symbol_display_name(const symbol_common* sym);

// The name by which lookups find the symbol.
const char* symbol_search_name(const symbol_common* sym);

// Whether the search name answers to `name`, white space and an unmentioned parameter list aside.
bool symbol_has_name(const symbol_common* sym, std::string_view name);
bool search_name_answers_to(const char* search_name, std::string_view name);

// In some languages a tag also serves as a type name.
bool symbol_matches_domain(language_number language, symbol_domain domain, symbol_domain wanted);

// The old-style mangled name of one overload of a method.
std::string mangle_method_name(type* class_type, int method_index, int overload_index);

bool producer_is_realview(const char* producer);

void complete_deferred_names(const symbol_common* sym);

inline void complete_symbol_names(const symbol_common* sym)
{
    if (sym->names_deferred)
        complete_deferred_names(sym);
}

inline language_number symbol_language(const symbol_common* sym)
{
    complete_symbol_names(sym);
    return sym->language;
}

// Sections

// Fills in the section of a static, label or function symbol. Either argument may be null. Returns the symbol.
symbol* fixup_symbol_section(symbol* sym, objfile* file);
void fixup_section(symbol_common* sym, core_addr address, objfile* file);
// For a reader whose symbol still has the address that the file gave it: finds its section and moves it with that.
void place_symbol_in_section(symbol_common* sym, objfile* file);

// Whether two sections are the same, or twins in a program and its separate debug file.
bool matching_obj_sections(const objfile_section* first, const objfile_section* second);

// The program's main function

extern language_number language_of_main;

// An empty name forgets the old one. Also resets language_of_main.
void set_main_name(std::string_view name);
const char* main_name();

// The file that defines the main function, or null.
const char* main_source_file_name();

// True when some object file's unexpanded units say that the global name is a namespace's, which no unit is read for.
bool is_known_namespace(std::string_view name);

} // namespace kiv
