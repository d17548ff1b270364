// Puts one file through the object-file library as a linker or an archiver would: every member of an archive and its
// index, and the library's own line lookup at every word of the code. The mutation driver feeds it damaged files;
// whatever they hold, it must end normally, and nothing but the library's messages may reach its output.
#include "ruk/archive.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/line_lookup.h"
#include "ruk/reloc.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "ruk/target.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kiv {
namespace {

constexpr int max_queries_per_section = 4096;
constexpr int max_members = 10000;
constexpr int max_symbol_queries = 2000;

int message_count = 0;
int lines_found = 0;
int members_read = 0;

void count_message(std::string_view message)
{
    if (++message_count <= 50)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

// Symbols as a listing prints them, relocations as a linker reads them, and the dynamic tables.
void probe_symbols(ruk_file* file, const ruk_symbol_table& symbols)
{
    int queries = 0;
    for (const ruk_symbol* symbol : symbols)
        if (++queries < max_symbol_queries)
            ruk_print_symbol(file, symbol, ruk_print_style::all);
    for (ruk_section* section : file->sections)
        ruk_canonicalize_reloc(file, section, symbols);
    if (const std::optional<ruk_symbol_table> dynamic = ruk_canonicalize_dynamic_symtab(file))
        ruk_canonicalize_dynamic_reloc(file, *dynamic);
}

void probe_lines(ruk_file* file)
{
    const ruk_symbol_table symbols = ruk_canonicalize_symtab(file).value_or(ruk_symbol_table{});
    probe_symbols(file, symbols);
    for (ruk_section* section : file->sections) {
        if (!section->has(ruk_section::CODE))
            continue;
        int queries = 0;
        for (ruk_vma offset = 0; offset < section->size && queries < max_queries_per_section; offset += 4, ++queries) {
            lines_found += ruk_find_nearest_line(file, section, symbols, offset).has_value();
            for (int depth = 0; depth < 64 && file->target->lines.find_inliner_info(file); ++depth)
                ;
        }
    }
    int queries = 0;
    for (const ruk_symbol* symbol : symbols)
        if (symbol->section && ++queries < max_symbol_queries)
            file->target->lines.find_line(file, symbols, symbol);
}

void read_member(ruk_file* member)
{
    std::vector<byte> block(1 << 16);
    if (!ruk_seek(member, 0))
        return;
    while (ruk_read(member, block) > 0)
        ;
    if (ruk_check_format(member, ruk_format::object))
        probe_lines(member);
}

void probe_archive(ruk_file* archive)
{
    int count = 0;
    for (ruk_file* member = ruk_openr_next_archived_file(archive, nullptr); member && count < max_members;
         member = ruk_openr_next_archived_file(archive, member), ++count) {
        read_member(member);
        ++members_read;
        archive->target->archive.stat_arch_elt(member);
    }
    const std::span<const ruk_archive_index_entry> index = ruk_archive_index(archive);
    for (uint32_t i = 0; i < index.size() && i < max_members; ++i)
        if (ruk_file* member = archive->target->archive.get_elt_at_index(archive, i))
            ruk_check_format(member, ruk_format::object);
}

} // namespace
} // namespace kiv

int main(int argc, char** argv)
{
    using namespace kiv;
    if (argc != 2) {
        std::fprintf(stderr, "usage: ruk_probe FILE\n");
        return 2;
    }
    ruk_set_error_handler(count_message);
    ruk_file_ptr file = ruk_openr(argv[1], "");
    if (!file)
        return 0;
    if (ruk_check_format(file.get(), ruk_format::archive))
        probe_archive(file.get());
    else if (ruk_check_format(file.get(), ruk_format::object))
        probe_lines(file.get());
    std::printf("%d members, %d lines, %d messages\n", members_read, lines_found, message_count);
    return 0;
}
