// Symbol versions: those that a dynamic object defines, and those that it needs from others.
#include "ruk/elf/file_data.h"
#include "ruk/elf/symbols.h"
#include "ruk/report.h"

#include <algorithm>
#include <ranges>

namespace kiv {

namespace {

// Both kinds of section hold a chain of records, each with a chain of auxiliary records; every link is an offset
// from the record that holds it.
class version_section {
public:
    version_section(ruk_file* file, uint32_t index) : file(file), header(elf_data(file).section_headers[index]) {}

    bool load()
    {
        std::optional<std::vector<byte>> block = ruk_read_block(file, header.sh_offset, header.sh_size);
        if (block)
            bytes = std::move(*block);
        // Records may be shared, but not so much that reading them takes for ever.
        budget = bytes.size();
        return block.has_value();
    }

    uint32_t count() const { return header.sh_info; }

    // Hands COUNT records to VISIT, each with its offset.
    template <typename Record>
    bool walk(uint64_t offset, uint32_t count, uint32_t Record::*next, auto visit)
    {
        for (; count > 0; --count) {
            byte_cursor in = elf_cursor(file, bytes);
            in.seek(offset);
            Record record = ruk_elf_swap_in<Record>(in);
            const uint32_t step = record.*next;
            if (!in.ok() || budget-- == 0 || !visit(record, offset))
                return ruk_fail(ruk_error_type::bad_value);
            offset += step;
        }
        return true;
    }

    bool find_name(const char*& name, uint32_t offset)
    {
        name = ruk_elf_string_from_elf_section(file, header.sh_link, offset);
        return name != nullptr;
    }

private:
    ruk_file* file;
    const ruk_elf_section_header& header;
    std::vector<byte> bytes;
    size_t budget = 0;
};

bool read_needs(version_section section, std::vector<ruk_elf_verneed>& needs)
{
    auto read_need = [&](const ruk_elf_verneed& record, uint64_t offset) {
        ruk_elf_verneed& need = needs.emplace_back(record);
        auto read_auxiliary = [&](const ruk_elf_vernaux& auxiliary, uint64_t) {
            return section.find_name(need.auxiliaries.emplace_back(auxiliary).vna_nodename, auxiliary.vna_name);
        };
        return section.find_name(need.vn_filename, need.vn_file) &&
               section.walk(offset + need.vn_aux, need.vn_cnt, &ruk_elf_vernaux::vna_next, read_auxiliary);
    };
    return section.load() && section.walk(0, section.count(), &ruk_elf_verneed::vn_next, read_need);
}

bool read_definitions(version_section section, std::vector<ruk_elf_verdef>& definitions)
{
    auto read_definition = [&](ruk_elf_verdef& record, uint64_t offset) {
        auto read_auxiliary = [&](const ruk_elf_verdaux& auxiliary, uint64_t) {
            return section.find_name(record.auxiliaries.emplace_back(auxiliary).vda_nodename, auxiliary.vda_name);
        };
        const size_t index = record.vd_ndx & VERSYM_VERSION;
        if (index == 0 ||
            !section.walk(offset + record.vd_aux, record.vd_cnt, &ruk_elf_verdaux::vda_next, read_auxiliary))
            return false;
        if (!record.auxiliaries.empty())
            record.vd_nodename = record.auxiliaries.front().vda_nodename;
        definitions.resize(std::max(definitions.size(), index));
        definitions[index - 1] = std::move(record);
        return true;
    };
    return section.load() && section.walk(0, section.count(), &ruk_elf_verdef::vd_next, read_definition);
}

// It gets the first index that is not in use.
bool add_default_version(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (!elf.dt_name)
        return false;
    size_t last_used = elf.verdef_index != 0 ? elf.verdefs.size() : 2;
    for (const ruk_elf_verneed& need : elf.verneeds)
        for (const ruk_elf_vernaux& auxiliary : need.auxiliaries)
            last_used = std::max<size_t>(last_used, auxiliary.vna_other);

    const char* name = ruk_copy_string(file, *elf.dt_name);
    elf.verdefs.resize(last_used);
    elf.verdefs.push_back({.vd_version = 1,
                           .vd_ndx = static_cast<uint16_t>(last_used + 1),
                           .vd_cnt = 1,
                           .vd_nodename = name,
                           .auxiliaries = {{.vda_nodename = name}}});
    return true;
}

} // namespace

bool ruk_elf_read_version_tables(ruk_file* file, bool make_default)
{
    ruk_elf_file_data& elf = elf_data(file);
    std::vector<ruk_elf_verneed> needs;
    std::vector<ruk_elf_verdef> definitions;
    if ((elf.verneed_index != 0 && !read_needs({file, elf.verneed_index}, needs)) ||
        (elf.verdef_index != 0 && !read_definitions({file, elf.verdef_index}, definitions)))
        return false;
    elf.verneeds = std::move(needs);
    elf.verdefs = std::move(definitions);
    elf.versions_read = true;
    return !make_default || add_default_version(file);
}

const char* ruk_elf_version_name(const ruk_file* file, uint16_t index)
{
    const ruk_elf_file_data& elf = elf_data(file);
    if (index <= 1)
        return index == 1 ? "Base" : "";
    if (index <= elf.verdefs.size())
        return elf.verdefs[index - 1].vd_nodename;
    for (const ruk_elf_verneed& need : std::views::reverse(elf.verneeds))
        for (const ruk_elf_vernaux& auxiliary : need.auxiliaries)
            if (auxiliary.vna_other == index)
                return auxiliary.vna_nodename;
    return "";
}

} // namespace kiv
