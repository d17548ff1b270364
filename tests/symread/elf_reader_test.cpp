// The ELF reader's operations that loading a file calls around the reading itself.
#include "support/debugger.h"
#include "symread/stabs_reading.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "symtab/symbol_file.h"

namespace kiv {
namespace {

class elf_reader : public debugger_test {};

// What the stabs reader kept from the file read before must not reach a new main symbol file: its chains of global
// symbols and its common block point into the old file's storage.
TEST_F(elf_reader, forgets_the_stabs_state_before_a_main_symbol_file)
{
    objfile* file = allocate_objfile(symfile_ruk_open(KIV_TEST_PROGRAMS "/indirect.clang-O0"), objfile_reordered);
    const sym_fns* reader = find_sym_fns(file->oruk.get());
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->sym_forget_state, nullptr);

    symbol left_over;
    stabs_state.global_chain[5].push_back(&left_over);
    stabs_state.common_members[&left_over].push_back(&left_over);
    stabs_state.common_block_name = "blank";
    reader->sym_forget_state(file);

    for (const std::vector<symbol*>& chain : stabs_state.global_chain)
        EXPECT_TRUE(chain.empty());
    EXPECT_TRUE(stabs_state.common_members.empty());
    EXPECT_EQ(stabs_state.common_block_name, nullptr);
}

} // namespace
} // namespace kiv
