// Reader plug-ins for generated code that is in no object-file format: a reader turns an announced image into
// symbol tables through callbacks, and can unwind the frames of that code. A plug-in is a shared object with the
// function "kiv_init_reader", which returns its table; this interface is what it sees.
#pragma once

#include "common/basic_types.h"

#include <cstdint>

namespace kiv {

struct jit_code_entry;
struct kivarch;

enum jit_reader_status { JIT_READER_FAILURE = 0, JIT_READER_SUCCESS = 1 };

// Addresses of the target, cut to its width on use.
using jit_reader_address = std::uint64_t;

struct jit_object;
struct jit_symtab;
struct jit_block;

struct jit_line_mapping {
    int line;
    jit_reader_address pc;
};

// A register's contents. `free` releases the record, whoever made it.
struct jit_reg_value {
    int size;
    int defined; // 0 when the value is not known
    void (*free)(jit_reg_value* value);
    byte* value; // `size` bytes
};

struct jit_frame_id {
    jit_reader_address code_address;
    jit_reader_address stack_address;
};

struct jit_symbol_callbacks {
    jit_object* (*object_open)(jit_symbol_callbacks* self);
    jit_symtab* (*symtab_open)(jit_symbol_callbacks* self, jit_object* object, const char* file_name);
    jit_block* (*block_open)(jit_symbol_callbacks* self, jit_symtab* table, jit_block* parent, jit_reader_address begin,
                             jit_reader_address end, const char* name);
    void (*symtab_close)(jit_symbol_callbacks* self, jit_symtab* table);
    void (*object_close)(jit_symbol_callbacks* self, jit_object* object);
    void (*line_mapping_add)(jit_symbol_callbacks* self, jit_symtab* table, int count, jit_line_mapping* mappings);
    int (*target_read)(jit_reader_address address, void* buffer, int length);
    void* priv_data;
};

struct jit_unwind_callbacks {
    jit_reg_value* (*reg_get)(jit_unwind_callbacks* self, int dwarf_regnum);
    void (*reg_set)(jit_unwind_callbacks* self, int dwarf_regnum, jit_reg_value* value);
    int (*target_read)(jit_reader_address address, void* buffer, int length);
    void* priv_data;
};

struct jit_reader_funcs {
    int reader_version; // 1
    void* priv_data;
    int (*read)(jit_reader_funcs* self, jit_symbol_callbacks* callbacks, void* memory, long memory_size);
    int (*unwind)(jit_reader_funcs* self, jit_unwind_callbacks* callbacks);
    jit_frame_id (*get_frame_id)(jit_reader_funcs* self, jit_unwind_callbacks* callbacks);
    void (*destroy)(jit_reader_funcs* self);
};

inline constexpr int jit_reader_interface_version = 1;

// The loaded reader, of which there is at most one. A plug-in's table comes from the dynamic loader; a reader that
// is part of the program using this library is installed as it stands, without a handle.
void install_jit_reader(jit_reader_funcs* functions, void* handle = nullptr);
// Destroys the reader and closes its handle.
void uninstall_jit_reader();

// True when the loaded reader built the symbols of the image.
bool jit_read_with_reader(const jit_code_entry& entry, core_addr entry_address);

void frame_unwind_prepend_jit_unwinder(kivarch* arch);

// "jit-reader-load" and "jit-reader-unload", where the platform can load shared objects.
void register_jit_reader_commands();

} // namespace kiv
