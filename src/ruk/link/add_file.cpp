// Adding the symbols of an object, or of the needed members of an archive, to a link.
#include "ruk/archive.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kiv {

namespace {

// In a member's archive_pass: it is in the link already, or no use to it.
constexpr int member_is_settled = -1;

bool is_common(const ruk_symbol* symbol)
{
    return symbol->section->has(ruk_section::IS_COMMON);
}

bool is_indirect(const ruk_symbol* symbol)
{
    return (symbol->flags & SYM_INDIRECT) || symbol->section == ruk_indirect_section();
}

// Plain local symbols fail every test here and are not added to the link.
bool concerns_link(const ruk_symbol* symbol)
{
    return (symbol->flags & (SYM_WARNING | SYM_GLOBAL | SYM_CONSTRUCTOR | SYM_WEAK)) || is_indirect(symbol) ||
           is_common(symbol) || symbol->section == ruk_undefined_section();
}

// A definition says more than a common symbol, and that more than a reference.
void offer_best_symbol(ruk_generic_link_hash_entry& entry, ruk_symbol* symbol)
{
    const ruk_symbol* best = entry.best_symbol;
    // Any symbol fills an empty place. After that a reference replaces nothing, a common symbol
    // replaces a reference, and a definition replaces whatever is there, an earlier definition
    // included.
    if (best &&
        (symbol->section == ruk_undefined_section() || (is_common(symbol) && best->section != ruk_undefined_section())))
        return;
    entry.best_symbol = symbol;
    if (is_common(symbol))
        symbol->flags |= SYM_OLD_COMMON;
}

bool add_object_symbols(ruk_file* file, ruk_link_info& link, bool collect)
{
    if (!ruk_generic_link_read_symbols(file))
        return false;
    const ruk_symbol_table& symbols = file->outsymbols;
    for (size_t i = 0; i < symbols.size(); ++i) {
        ruk_symbol* symbol = symbols[i];
        if (!concerns_link(symbol))
            continue;
        // Name and string start out alike, and a pair changes one of them. An alias a followed by
        // b gives name a and string b; a warning text followed by f gives name f and the text as
        // string. The second symbol is skipped, so it is not added by itself.
        ruk_link_symbol incoming = {.file = file,
                                    .name = symbol->name,
                                    .flags = symbol->flags,
                                    .section = symbol->section,
                                    .value = symbol->value,
                                    .string = symbol->name,
                                    .collect = collect};
        // These two kinds come in pairs: the second symbol names the target.
        if (i + 1 < symbols.size() && is_indirect(symbol))
            incoming.string = symbols[++i]->name;
        else if (i + 1 < symbols.size() && (symbol->flags & SYM_WARNING))
            incoming.name = symbols[++i]->name;

        ruk_link_hash_entry* entry = ruk_generic_link_add_one_symbol(link, incoming);
        if (!entry)
            return false;
        // A constructor symbol whose entry is still fresh was not taken up by the call above, so
        // it gets no entry to point to.
        const bool ignored = (symbol->flags & SYM_CONSTRUCTOR) && entry->type == ruk_link_hash_type::fresh;
        symbol->udata = ignored ? nullptr : entry;
        if (!ignored && link.output_file->target == file->target)
            offer_best_symbol(static_cast<ruk_generic_link_hash_entry&>(*entry), symbol);
    }
    return true;
}

// Looks for a name that the member offers and the link still wants. The first such definition
// settles it: the member's symbols are added as a whole, and the rest of its names need no look.
ruk_member_verdict check_member(ruk_file* member, ruk_link_info& link, bool collect)
{
    auto verdict = [](bool linked) { return linked ? ruk_member_verdict::needed : ruk_member_verdict::failed; };
    if (!ruk_generic_link_read_symbols(member))
        return ruk_member_verdict::failed;
    for (const ruk_symbol* symbol : member->outsymbols) {
        if (!is_common(symbol) && !(symbol->flags & (SYM_GLOBAL | SYM_INDIRECT | SYM_WEAK)))
            continue;
        ruk_link_hash_entry* entry = ruk_link_hash_lookup(*link.link_hash, symbol->name, ruk_hash_mode::find, true);
        if (!entry || !entry->wants_definition())
            continue;
        if (!is_common(symbol))
            return verdict(link.link_callbacks->add_archive_member(member, symbol->name) &&
                           add_object_symbols(member, link, collect));

        // A common symbol does not pull its member in, unless the driver itself asked for the name.
        const ruk_vma size = symbol->value + symbol->section->vma;
        // Between two common symbols the larger size wins: 8 in the table and 16 here leave 16. A
        // name that some file referred to becomes common on that file's behalf. In both cases the
        // walk goes on, as a later definition may still need the member.
        if (entry->type == ruk_link_hash_type::common)
            entry->value = std::max(entry->value, size);
        else if (!entry->referrer)
            return verdict(link.link_callbacks->add_archive_member(member, symbol->name));
        else if (!entry->make_common(entry->referrer, symbol->section, size))
            return ruk_member_verdict::failed;
    }
    return ruk_member_verdict::not_needed;
}

bool add_symbols(ruk_file* file, ruk_link_info& link, bool collect)
{
    if (file->format == ruk_format::object)
        return add_object_symbols(file, link, collect);
    if (file->format != ruk_format::archive)
        return ruk_fail(ruk_error_type::wrong_format);
    return ruk_generic_link_add_archive_symbols(file, link,
                                                [&](ruk_file* member) { return check_member(member, link, collect); });
}

// One walk over an archive, with its index turned into a map from names to the entries that define
// them. satisfy() offers the members behind those entries to the check, and the pass number left
// in a member tells whether it was asked since the last one was linked.
class archive_search {
public:
    archive_search(ruk_file* archive, function_ref<ruk_member_verdict(ruk_file*)> check)
        : archive(archive), check(check), pass(archive->archive_pass + 1)
    {
        // Counts the entry's place in the index, which is what get_elt_at_index is given. A name
        // defined more than once collects several. The keys are views, so the names must outlive
        // the search.
        uint32_t index = 0;
        for (const ruk_archive_index_entry& symbol : ruk_archive_index(archive))
            definitions[symbol.name].push_back(index++);
    }

    // Returns false for a failure alone; a name that the archive lacks is no error. With import
    // thunks, foo is also looked for as __imp_foo.
    bool satisfy(const ruk_link_hash_entry& entry, bool with_import_thunks)
    {
        auto found = definitions.find(entry.string);
        if (found == definitions.end() && with_import_thunks)
            found = definitions.find("__imp_" + std::string(entry.string));
        if (found == definitions.end())
            return true;
        // Wanting is tested again before each offer, since the member just linked may have
        // supplied the definition; the remaining ones are then left out.
        return std::ranges::all_of(found->second,
                                   [&](uint32_t index) { return !entry.wants_definition() || offer(index); });
    }

    // Saved so that the next walk starts above the marks left by this one; otherwise members
    // refused now could be skipped then.
    void finish() { archive->archive_pass = pass; }

private:
    // A member that was not needed is not asked again until another has been linked.
    bool offer(uint32_t index)
    {
        ruk_file* member = archive->target->archive.get_elt_at_index(archive, index);
        if (!member)
            return false;
        if (member->archive_pass == member_is_settled || member->archive_pass == pass)
            return true;
        if (!ruk_check_format(member, ruk_format::object)) {
            member->archive_pass = member_is_settled;
            return true;
        }
        const ruk_member_verdict verdict = check(member);
        // Say pass is 1 and member A is refused, which marks it 1. Linking member B settles B and
        // raises pass to 2, so A is asked again, as B may have brought references that A can meet.
        member->archive_pass = verdict == ruk_member_verdict::needed ? member_is_settled : pass;
        pass += verdict == ruk_member_verdict::needed;
        return verdict != ruk_member_verdict::failed;
    }

    ruk_file* archive;
    function_ref<ruk_member_verdict(ruk_file*)> check;
    int pass;
    std::unordered_map<std::string_view, std::vector<uint32_t>> definitions;
};

} // namespace

bool ruk_generic_link_read_symbols(ruk_file* file)
{
    // The table doubles as the mark that the symbols were read; a file without any is read again
    // each time.
    if (!file->outsymbols.empty())
        return true;
    std::optional<ruk_symbol_table> symbols = ruk_canonicalize_symtab(file);
    if (!symbols)
        return false;
    file->symcount = static_cast<uint32_t>(symbols->size());
    file->outsymbols = std::move(*symbols);
    return true;
}

bool ruk_generic_link_add_symbols(ruk_file* file, ruk_link_info& link)
{
    return add_symbols(file, link, false);
}

bool ruk_generic_link_add_archive_symbols(ruk_file* archive, ruk_link_info& link,
                                          function_ref<ruk_member_verdict(ruk_file*)> check)
{
    // An archive without an index is accepted if it has no first member either, that is, if it is
    // empty.
    if (!archive->has_armap)
        return !archive->target->archive.openr_next_archived_file(archive, nullptr) ||
               ruk_fail(ruk_error_type::no_armap);

    // The list grows behind the walk as members are linked, so one walk finds what they need in turn. An entry
    // that no longer wants a definition leaves the list but keeps its own link, which records that it was
    // referred to; the tail stays, since the list grows from it.
    ruk_link_hash_table& table = *link.link_hash;
    archive_search search(archive, check);
    for (ruk_link_hash_entry** slot = &table.undefined_head; ruk_link_hash_entry* entry = *slot;) {
        if (!entry->wants_definition() && entry != table.undefined_tail) {
            *slot = entry->next_undefined;
            continue;
        }
        if (entry->wants_definition() && !search.satisfy(*entry, link.import_thunk_search))
            return false;
        // Followed after satisfy() has run, so entries appended by it are seen even when this one
        // was the last.
        slot = &entry->next_undefined;
    }
    search.finish();
    return true;
}

// Keeps addresses as they are: with the output section absolute and the offset equal to vma, value
// 0x10 in a section at 0x4000 stays 0x4010.
void ruk_generic_link_just_syms(ruk_section* section, ruk_link_info&)
{
    section->sec_info_type = ruk_section_info_type::just_symbols;
    section->output_section = ruk_absolute_section();
    section->output_offset = section->vma;
}

bool ruk_verify_endian_match(const ruk_file* input, const ruk_file* output)
{
    const byte_order from = input->byteorder();
    const byte_order to = output->byteorder();
    // An unknown order on either side fits any other, so the messages below need both to be known.
    if (from == to || from == byte_order::unknown || to == byte_order::unknown)
        return true;
    if (from == byte_order::big)
        ruk_file_error(input, "compiled for a big endian system and target is little endian");
    else
        ruk_file_error(input, "compiled for a little endian system and target is big endian");
    return ruk_fail(ruk_error_type::wrong_format);
}

} // namespace kiv
