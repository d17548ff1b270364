// A small link driver over the object-file library, for the tests: it links PowerPC ELF objects, archives and shared
// objects into an executable or a shared object, the way a linker script of the usual shape would place their
// sections. With --xcoff it links XCOFF objects into an XCOFF executable or shared object that imports and exports
// what it is told.
//
//   ruk_link_driver [--gc-sections] [--eh-frame-hdr] [--entry NAME] [--shared] [-r] [--emit-relocs] [--bss-plt]
//                   [--soname NAME] [--version-script FILE] [--hash-style sysv|gnu|both] -o OUTPUT
//                   [--as-needed|--no-as-needed] INPUT...
//   ruk_link_driver --xcoff [--shared] [--gc-sections] [--entry NAME] [--import NAME=PATH/FILE(MEMBER)]...
//                   [--export NAME]... [--absolute NAME=VALUE]... [--file-align N] [--init NAME] [--strip-all]
//                   [--retain-symbol NAME]... [--discard-all] [--reloc 32|16:NAME+ADDEND]... -o OUTPUT INPUT...
//
// --retain-symbol keeps only the symbols named in the output's symbol table; --discard-all drops its local ones.
//
// A --reloc word or half-word, relocated against NAME, is put at the end of ".data" by the link itself.
//
// A version script holds nodes of the form  NAME { global: a; b*; local: *; } PARENT;  and an anonymous node
// { ... }; on its own.
#include "ruk/coff/xcoff_link.h"
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/output.h"
#include "ruk/elf/writer.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/link/already_linked.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/link/version.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kiv {
namespace {

constexpr ruk_vma image_base = 0x10000000;

struct options {
    std::string output;
    std::vector<std::string> inputs;
    std::vector<std::string> as_needed; // the shared objects that only a reference keeps in the link
    std::string entry = "_start";
    bool gc_sections = false;
    bool eh_frame_hdr = false;
    bool shared = false;
    bool relocatable = false;
    bool emit_relocs = false;
    int plt_layout = 0; // the linker's choice, unless it is asked for the old or the new PLT
    bool entry_given = false;
    std::string soname;
    std::string version_script;
    bool sysv_hash = true;
    bool gnu_hash = false;
    bool xcoff = false;
    std::vector<std::string> imports; // NAME=PATH/FILE(MEMBER)
    std::vector<std::string> exports;
    std::vector<std::string> absolutes; // NAME=VALUE
    uint32_t file_alignment = 0;
    std::string init;        // the initialisation function that "__rtinit" names
    bool strip_all = false;
    std::vector<std::string> retained; // the only symbols to keep, when there are any
    bool discard_all = false;
    std::vector<std::string> relocs; // 32|16:NAME+ADDEND
};

// The nodes of a version script, kept in one pool for the length of the link.
class version_script {
public:
    bool read(const std::string& path, ruk_version_node*& nodes);

private:
    template <typename T>
    T* make()
    {
        owned.push_back(std::make_shared<T>());
        return static_cast<T*>(std::static_pointer_cast<T>(owned.back()).get());
    }
    const char* keep(const std::string& text)
    {
        texts.push_back(std::make_unique<std::string>(text));
        return texts.back()->c_str();
    }

    std::vector<std::shared_ptr<void>> owned;
    std::vector<std::unique_ptr<std::string>> texts;
};

bool version_script::read(const std::string& path, ruk_version_node*& nodes)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::stringstream whole;
    whole << in.rdbuf();
    // Words and the punctuation { } ; : stand apart once they are spaced.
    std::string text;
    for (char c : whole.str())
        text += (c == '{' || c == '}' || c == ';' || c == ':') ? std::string(" ") + c + " " : std::string(1, c);
    std::istringstream words(text);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;)
        tokens.push_back(word);

    ruk_version_node** tail = &nodes;
    uint32_t number = 0;
    for (size_t at = 0; at < tokens.size();) {
        auto* node = make<ruk_version_node>();
        node->match = ruk_version_pattern_match;
        if (tokens[at] != "{") {
            node->name = keep(tokens[at++]);
            node->version_number = ++number;
        }
        if (at >= tokens.size() || tokens[at++] != "{")
            return false;
        ruk_version_pattern** patterns = &node->globals.first;
        while (at < tokens.size() && tokens[at] != "}") {
            const std::string& word = tokens[at++];
            if (word == ";")
                continue;
            if ((word == "global" || word == "local") && at < tokens.size() && tokens[at] == ":") {
                ++at;
                patterns = word == "global" ? &node->globals.first : &node->locals.first;
                while (*patterns)
                    patterns = &(*patterns)->next;
                continue;
            }
            auto* pattern = make<ruk_version_pattern>();
            pattern->text = keep(word);
            pattern->literal = word.find_first_of("*?[") == std::string::npos;
            *patterns = pattern;
            patterns = &pattern->next;
        }
        if (at >= tokens.size())
            return false;
        ++at; // "}"
        while (at < tokens.size() && tokens[at] != ";") {
            for (ruk_version_node* parent = nodes; parent; parent = parent->next)
                if (tokens[at] == parent->name) {
                    auto* dependency = make<ruk_version_dependency>();
                    dependency->version = parent;
                    dependency->next = node->dependencies;
                    node->dependencies = dependency;
                }
            ++at;
        }
        if (at < tokens.size())
            ++at; // ";"
        *tail = node;
        tail = &node->next;
    }
    return true;
}

class reporter final : public ruk_link_callbacks {
public:
    bool report_undefined_symbol(std::string_view name, const ruk_link_place& place, bool) override
    {
        std::fprintf(stderr, "%s: undefined reference to `%.*s'\n", place.file ? ruk_display_name(place.file).c_str() : "",
                     int(name.size()), name.data());
        failed = true;
        return true;
    }
    bool report_multiple_definition(ruk_link_hash_entry& entry, const ruk_link_place& place) override
    {
        std::fprintf(stderr, "%s: multiple definition of `%.*s'\n",
                     place.file ? ruk_display_name(place.file).c_str() : "", int(entry.string.size()),
                     entry.string.data());
        failed = true;
        return true;
    }
    bool report_reloc_overflow(ruk_link_hash_entry*, std::string_view symbol, std::string_view kind, ruk_vma,
                               const ruk_link_place& place) override
    {
        std::fprintf(stderr, "%s: relocation %.*s against `%.*s' does not fit\n",
                     place.file ? ruk_display_name(place.file).c_str() : "", int(kind.size()), kind.data(),
                     int(symbol.size()), symbol.data());
        failed = true;
        return true;
    }
    void report_error(std::string_view message, bool) override
    {
        std::fprintf(stderr, "%.*s", int(message.size()), message.data());
    }
    bool add_archive_member(ruk_file*& member, std::string_view) override
    {
        members.push_back(member);
        return true;
    }
    void report_message(std::string_view message, bool is_error) override
    {
        std::fprintf(stderr, "%.*s", int(message.size()), message.data());
        failed |= is_error;
    }

    bool failed = false;
    std::vector<ruk_file*> members; // in the order in which archives gave them
};

// Where an input section goes: its output section's name, or nothing for one that is not linked.
std::optional<std::string> output_name(const ruk_section* section)
{
    const std::string_view name = section->name;
    if (section->has(ruk_section::LINKER_CREATED) && name.starts_with(".rel") && section->has(ruk_section::ALLOC)) {
        if (name == ".rela.plt" || name == ".rel.plt")
            return std::string(name);
        return std::string(name.starts_with(".rela") ? ".rela.dyn" : ".rel.dyn");
    }
    const ruk_elf_section_header* header = ruk_get_elf_section_header(section);
    const uint32_t type = header ? header->sh_type : 0;
    if (type == SHT_GROUP || type == SHT_REL || type == SHT_RELA || type == SHT_SYMTAB || name == ".strtab" ||
        name == ".shstrtab" ||
        type == 0x6fff4c03 /* address-significance table */ || name == ".note.GNU-stack" || name == ".comment")
        return std::nullopt;
    if (section->has(ruk_section::EXCLUDE) && !section->has(ruk_section::KEEP))
        return std::nullopt;
    // The small-data sections stay apart, for the registers that point into them.
    for (std::string_view stem : {".text", ".rodata", ".data", ".bss", ".sdata", ".sbss", ".sdata2", ".sbss2", ".tdata",
                                  ".tbss", ".init_array", ".fini_array", ".gcc_except_table"}) {
        if (name == stem || (name.starts_with(stem) && name[stem.size()] == '.'))
            return std::string(stem);
    }
    if (name.starts_with(".gnu.linkonce.t."))
        return ".text";
    if (name.starts_with(".gnu.linkonce.r."))
        return ".rodata";
    if (name.starts_with(".gnu.linkonce.d."))
        return ".data";
    if (name == "COMMON")
        return ".bss";
    return std::string(name);
}

// A member of a section group: it has the SHF_GROUP flag and a group lists it.
bool in_group(const ruk_section* section)
{
    const ruk_elf_section_data* data = elf_section_data(section);
    return data && data->sec_group && (data->this_hdr.sh_flags & SHF_GROUP);
}

// The dynamic symbol table and what goes with it are sized only once the layout knows its output sections.
bool sized_later(const ruk_section* section)
{
    for (const char* name : {".dynsym", ".dynstr", ".hash", ".gnu.hash", ".gnu.version", ".dynamic"})
        if (std::string_view(section->name) == name)
            return true;
    return false;
}

class driver {
public:
    explicit driver(options given) : given(std::move(given)) {}
    int run();

private:
    bool open_inputs();
    bool add_symbols();
    void place_sections();
    void lay_out();
    void place_addresses(uint32_t headers);
    bool relax();
    bool map_segments();
    bool define_linker_symbols();
    void mark_outputs_with_input();
    bool size_dynamic();
    bool holds_referenced_symbol(const ruk_section* section);
    // A relocatable output keeps the input's groups, once the duplicates are gone; a final link drops them.
    bool kept_group(const ruk_section* section) const
    {
        const ruk_elf_section_header* header = ruk_get_elf_section_header(section);
        return given.relocatable && header && header->sh_type == SHT_GROUP &&
               !section->has(ruk_section::LINKER_CREATED);
    }
    bool fail(const char* what)
    {
        std::fprintf(stderr, "ruk_link_driver: %s: %s\n", what, ruk_error_message().c_str());
        return false;
    }

    options given;
    reporter callbacks;
    ruk_file_ptr output;
    ruk_link_hash_table_ptr table;
    ruk_link_info link;
    std::vector<ruk_file_ptr> files;
    std::vector<ruk_file*> objects; // in the order of the link, archive members included
    std::map<std::string, ruk_section*> outputs;
    std::vector<ruk_section*> output_order;
    version_script versions;
};

bool driver::open_inputs()
{
    for (const std::string& name : given.inputs) {
        ruk_file_ptr file = ruk_openr(name, "elf32-amiga");
        if (!file)
            return fail(name.c_str());
        // Compressed debugging sections are linked inflated, under their plain names.
        file->flags |= FILE_DECOMPRESS;
        if (!ruk_check_format(file.get(), ruk_format::object) && !ruk_check_format(file.get(), ruk_format::archive))
            return fail(name.c_str());
        files.push_back(std::move(file));
    }
    return true;
}

bool driver::add_symbols()
{
    ruk_file** tail = &link.input_files;
    auto append = [&](ruk_file* file) {
        *tail = file;
        tail = &file->link_next;
        objects.push_back(file);
    };
    // The sections that the dynamic linker reads belong to a regular object, whose sections are linked: to the
    // first one, when a shared library comes before it on the command line and would be the first to need them.
    const auto first = std::ranges::find_if(files, [](const ruk_file_ptr& file) {
        return file->format == ruk_format::object && !(file->flags & FILE_DYNAMIC);
    });
    if (ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
        table && !table->dynamic_owner && first != files.end() && (*first)->target == output->target &&
        std::any_of(files.begin(), first, [](const ruk_file_ptr& file) { return file->flags & FILE_DYNAMIC; }))
        table->dynamic_owner = first->get();
    for (const ruk_file_ptr& file : files) {
        if (file->format == ruk_format::object)
            append(file.get());
        if ((file->flags & FILE_DYNAMIC) &&
            std::find(given.as_needed.begin(), given.as_needed.end(), file->filename) != given.as_needed.end())
            ruk_elf_hash_table(link)->of(file.get()).library_class |= 1;
        const size_t before = callbacks.members.size();
        if (!file->target->link.link_add_symbols(file.get(), link))
            return fail(file->filename.c_str());
        for (size_t at = before; at < callbacks.members.size(); ++at)
            append(callbacks.members[at]);
    }
    return true;
}

void driver::place_sections()
{
    // The output sections are made in their final order, since a file keeps its sections in that of their making.
    struct wanted {
        std::string name;
        uint32_t flags = 0;
        bool writable = false;
        std::string key; // the name, unless the section is one of a group's, which keeps an output of its own
        // Mergeable entries stay so, as a linker keeps them, where everything put into the section is alike.
        std::optional<uint32_t> merge_kinds;
        uint32_t entsize = 0;
    };
    std::vector<wanted> wants;
    std::map<std::string, size_t> by_name;
    auto want = [&](const std::string& name, uint32_t flags, const std::string& key, uint32_t entsize = 0) {
        auto [place, fresh] = by_name.try_emplace(key, wants.size());
        if (fresh && (name == ".interp" || name == ".hash" || name == ".gnu.hash" || name == ".dynsym" ||
                      name == ".dynstr" || name.starts_with(".gnu.version") || name == ".rela.dyn" ||
                      name == ".rela.plt")) {
            // What the dynamic linker reads first comes first, in its usual order.
            static const char* const front[] = {".interp", ".hash", ".gnu.hash", ".dynsym", ".dynstr",
                                                ".gnu.version", ".gnu.version_d", ".gnu.version_r", ".rela.dyn",
                                                ".rela.plt"};
            const auto rank = [](const std::string& n) {
                for (size_t i = 0; i < std::size(front); ++i)
                    if (n == front[i])
                        return i;
                return std::size(front);
            };
            size_t at = 0;
            while (at < wants.size() && rank(wants[at].name) < rank(name))
                ++at;
            wants.insert(wants.begin() + static_cast<std::ptrdiff_t>(at),
                         wanted{name, flags & (ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS),
                                false, key});
            for (auto& [key, index] : by_name)
                if (index >= at)
                    ++index;
            place->second = at;
            return;
        }
        // A group of a relocatable output stays a group, and one of the same kind.
        constexpr uint32_t kept = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE | ruk_section::DATA |
                                  ruk_section::HAS_CONTENTS | ruk_section::THREAD_LOCAL | ruk_section::DEBUGGING |
                                  ruk_section::GROUP | ruk_section::LINK_ONCE;
        if (fresh)
            wants.push_back({name, flags & kept, false, key});
        wanted& entry = wants[place->second];
        entry.flags |= flags & kept;
        entry.writable |= !(flags & ruk_section::READONLY);
        const uint32_t kinds = flags & (ruk_section::MERGE | ruk_section::STRINGS);
        if (!entry.merge_kinds) {
            entry.merge_kinds = kinds;
            entry.entsize = entsize;
        } else if (*entry.merge_kinds != kinds || entry.entsize != entsize) {
            entry.merge_kinds = 0;
        }
    };
    std::vector<std::pair<ruk_section*, std::string>> placed;
    for (ruk_file* object : objects) {
        if (object->flags & FILE_DYNAMIC)
            continue; // a shared library gives symbols, not sections
        for (ruk_section* section : object->sections) {
            if (section->output_section == ruk_absolute_section())
                continue;
            if (object->target->link.section_already_linked(section, link))
                continue;
            std::optional<std::string> name =
                kept_group(section) ? std::optional<std::string>(section->name) : output_name(section);
            if (!name)
                continue;
            // As ld.lld does, each group and each of its members has an output section of its own in a
            // relocatable link, which is then just what the group lists.
            std::string key = *name;
            if (given.relocatable && (kept_group(section) || in_group(section))) {
                name = section->name;
                key = *name + '\0' + std::to_string(placed.size());
            }
            if (*name == ".eh_frame" && given.eh_frame_hdr)
                want(".eh_frame_hdr", ruk_section::ALLOC | ruk_section::LOAD | ruk_section::READONLY |
                                          ruk_section::HAS_CONTENTS, ".eh_frame_hdr");
            want(*name, section->flags, key, section->has(ruk_section::MERGE) ? section->entsize : 0);
            placed.emplace_back(section, key);
            if (*name == ".init_array" || *name == ".fini_array")
                section->flags |= ruk_section::KEEP; // as a linker script keeps them
        }
    }
    bool commons = false;
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& entry) {
        commons |= entry.type == ruk_link_hash_type::common;
        return !commons;
    });
    if (commons)
        want(".bss", ruk_section::ALLOC, ".bss");

    std::stable_sort(wants.begin(), wants.end(), [](const wanted& a, const wanted& b) {
        const auto rank_of = [](const wanted& w) {
            if (!(w.flags & ruk_section::ALLOC))
                return 4;
            if (!w.writable)
                return w.flags & ruk_section::CODE ? 1 : 0;
            if (w.flags & ruk_section::THREAD_LOCAL)
                return 2;
            return w.flags & ruk_section::HAS_CONTENTS ? 2 : 3;
        };
        return rank_of(a) < rank_of(b);
    });
    for (const wanted& each : wants) {
        ruk_section* out = ruk_make_section_anyway_with_flags(
            output.get(), each.name,
            each.flags | each.merge_kinds.value_or(0) | (each.writable ? 0u : uint32_t{ruk_section::READONLY}));
        if (out->has(ruk_section::MERGE))
            out->entsize = each.entsize;
        out->output_section = out;
        outputs[each.key] = out;
        output_order.push_back(out);
    }
    for (auto& [section, key] : placed) {
        section->output_section = outputs[key];
        // The output section takes its type from what is put into it, as ".dynsym" and the like need.
        output->target->private_data.init_private_section_data(section, section->output_section, &link);
        ruk_elf_section_data* out = elf_section_data(section->output_section);
        const ruk_elf_section_data* in = elf_section_data(section);
        if (section->has(ruk_section::LINKER_CREATED) && out && in && out->this_hdr.sh_type == SHT_NULL)
            out->this_hdr.sh_type = in->this_hdr.sh_type;
    }
}

bool driver::define_linker_symbols()
{
    // A symbol that the linker defined in a section of its own that stayed empty, and that nothing refers to, goes.
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (entry.is_defined() && entry.section && entry.section->has(ruk_section::LINKER_CREATED) &&
            !entry.section->output_section && !entry.regular_ref && entry.dynsym_index == -1)
            entry.type = ruk_link_hash_type::fresh;
        return true;
    });

    // "__start_X" and "__stop_X" bound an output section X whose name could be a C identifier.
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& base) {
        auto& entry = static_cast<ruk_elf_link_hash_entry&>(base);
        if (entry.type != ruk_link_hash_type::undefined && entry.type != ruk_link_hash_type::weak_undefined)
            return true;
        const std::string_view name = entry.string;
        for (std::string_view prefix : {"__start_", "__stop_"}) {
            if (!name.starts_with(prefix) || !outputs.contains(std::string(name.substr(prefix.size()))))
                continue;
            ruk_section* out = outputs[std::string(name.substr(prefix.size()))];
            entry.type = ruk_link_hash_type::defined;
            entry.section = out;
            entry.value = prefix == "__stop_" ? out->size : 0;
            entry.regular_def = true;
        }
        return true;
    });

    // The small-data areas' base registers point 32 KB into them, so that signed offsets reach all 64 KB.
    for (const auto& [name, areas] : {std::pair{"_SDA_BASE_", std::pair{".sdata", ".sbss"}},
                                      std::pair{"_SDA2_BASE_", std::pair{".sdata2", ".sbss2"}}}) {
        // A reference makes the symbol undefined; the PowerPC back end makes it fresh for the areas it uses.
        ruk_link_hash_entry* entry = ruk_link_hash_lookup(*table, name, ruk_hash_mode::find, false);
        if (!entry || (entry->type != ruk_link_hash_type::undefined && entry->type != ruk_link_hash_type::fresh))
            continue;
        ruk_section* out = outputs.contains(areas.first) ? outputs[areas.first] : nullptr;
        if (!out && outputs.contains(areas.second))
            out = outputs[areas.second];
        if (!out)
            out = outputs[".text"];
        auto* elf = static_cast<ruk_elf_link_hash_entry*>(entry);
        elf->type = ruk_link_hash_type::defined;
        elf->section = out;
        elf->value = 0x8000;
        elf->regular_def = true;
        elf->made_local = true;
    }

    for (const char* name : {"__init_array_start", "__init_array_end", "__fini_array_start", "__fini_array_end"}) {
        ruk_link_hash_entry* entry = ruk_link_hash_lookup(*table, name, ruk_hash_mode::find, false);
        if (!entry || entry->type != ruk_link_hash_type::undefined)
            continue;
        const bool init = std::string_view(name).find("init") != std::string_view::npos;
        ruk_section* out = outputs[init ? ".init_array" : ".fini_array"];
        if (!out)
            out = outputs[".text"];
        auto* elf = static_cast<ruk_elf_link_hash_entry*>(entry);
        elf->type = ruk_link_hash_type::defined;
        elf->section = out;
        elf->value = std::string_view(name).ends_with("end") && out->has(ruk_section::ALLOC) &&
                             std::string_view(out->name).ends_with("_array")
                         ? out->size
                         : 0;
        elf->regular_def = true;
        elf->made_local = true;
    }
    return true;
}

void driver::lay_out()
{
    // Sizes settle only once merging and editing are done.
    for (ruk_section* out : output_order) {
        out->size = 0;
        out->map_head = out->map_tail = nullptr;
    }
    for (ruk_file* object : objects) {
        for (ruk_section* section : object->sections) {
            ruk_section* out = section->output_section;
            // A merged section all of whose entities are kept elsewhere still has its input size, but no place.
            if (!out || out == ruk_absolute_section() || out->owner != output.get() ||
                (section->has(ruk_section::EXCLUDE) && section->sec_info_type != ruk_section_info_type::none &&
                 (section->size == 0 || section->sec_info_type == ruk_section_info_type::merged)))
                continue;
            if ((section->has(ruk_section::EXCLUDE) && section->sec_info_type == ruk_section_info_type::none &&
                 !kept_group(section)) ||
                (section->has(ruk_section::LINKER_CREATED) && section->size == 0 && !sized_later(section) &&
                 !holds_referenced_symbol(section) &&
                 section != ruk_elf_hash_table(link)->eh_frame_data.hdr_section)) {
                section->output_section = nullptr;
                continue;
            }
            const uint32_t alignment = 1u << section->alignment_power;
            out->alignment_power = std::max(out->alignment_power, section->alignment_power);
            out->size = (out->size + alignment - 1) & ~(alignment - 1);
            section->output_offset = out->size;
            ruk_link_order* order = ruk_new_link_order(output.get(), out);
            order->type = ruk_link_order::kind::indirect;
            order->section = section;
            order->offset = out->size;
            order->size = section->size;
            out->size += section->size;
        }
    }

    for (ruk_section* out : output_order)
        if (out->size == 0 && !out->map_head) {
            ruk_section_list_remove(output.get(), out);
            out->flags |= ruk_section::EXCLUDE;
        }
    place_addresses(ruk_elf_sizeof_headers(output.get(), &link));
}

// Code that cannot reach its branches' targets grows trampolines, which moves what follows: lay out again until
// nothing changes.
bool driver::relax()
{
    for (bool again = true; again;) {
        again = false;
        for (ruk_file* object : objects)
            for (ruk_section* section : object->sections) {
                if (!section->output_section || section->output_section->owner != output.get())
                    continue;
                bool grew = false;
                if (!object->target->link.relax_section(section, link, grew))
                    return false;
                again = again || grew;
            }
        if (again)
            lay_out();
    }
    return true;
}

void driver::place_addresses(uint32_t headers)
{
    if (given.relocatable) {
        for (ruk_section* out : output_order)
            ruk_set_section_vma(out, 0);
        return;
    }
    ruk_vma address = (given.shared ? 0 : image_base) + headers;
    bool writable = false;
    for (ruk_section* out : output_order) {
        if (out->removed)
            continue;
        if (!out->has(ruk_section::ALLOC)) {
            ruk_set_section_vma(out, 0);
            continue;
        }
        if (!writable && !out->has(ruk_section::READONLY)) {
            writable = true;
            address = (address + 0xffff) & ~ruk_vma{0xffff};
        }
        const ruk_vma alignment = ruk_vma{1} << out->alignment_power;
        address = (address + alignment - 1) & ~(alignment - 1);
        ruk_set_section_vma(out, address);
        if (!out->has(ruk_section::THREAD_LOCAL) || out->has(ruk_section::HAS_CONTENTS))
            address += out->size;
    }
}

// The program headers come first in the image, so their number decides where the sections can start.
bool driver::map_segments()
{
    for (int round = 0; round < 3; ++round) {
        const uint32_t estimate = ruk_elf_sizeof_headers(output.get(), &link);
        ruk_elf_file_data& elf = elf_data(output.get());
        elf.segment_map.clear();
        elf.program_header_size.reset();
        if (!ruk_elf_map_sections_to_segments(output.get(), &link))
            return false;
        const uint32_t needed = ruk_elf_size_info::ehdr_size + *elf.program_header_size;
        if (needed <= estimate)
            return true;
        elf.segment_map.clear();
        elf.program_header_size = needed - ruk_elf_size_info::ehdr_size;
        place_addresses(needed);
    }
    return ruk_fail(ruk_error_type::bad_value);
}

bool driver::holds_referenced_symbol(const ruk_section* section)
{
    bool found = false;
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& base) {
        const auto& entry = static_cast<const ruk_elf_link_hash_entry&>(base);
        found = entry.is_defined() && entry.section == section && entry.regular_ref;
        return !found;
    });
    return found;
}

// An output section that an input section still goes to has input: the sizing of the dynamic sections asks that
// before the layout has made the link orders.
void driver::mark_outputs_with_input()
{
    for (ruk_file* object : objects)
        for (const ruk_section* section : object->sections)
            if (section->output_section && section->output_section->owner == output.get())
                section->output_section->linker_has_input = true;
}

// The dynamic sections take their sizes once the dynamic symbols are known, which needs the output sections that
// survive, and then the layout follows them.
bool driver::size_dynamic()
{
    ruk_elf_dynamic_names names;
    names.soname = given.soname.empty() ? nullptr : given.soname.c_str();
    ruk_section* interp = nullptr;
    if (!ruk_elf_size_dynamic_sections(output.get(), names, link, &interp))
        return fail("sizing");
    if (interp && interp->contents.empty()) {
        const char* name = elf_backend(output.get()).interpreter;
        const std::string_view text = name ? name : "";
        interp->contents.assign(text.begin(), text.end());
        interp->contents.push_back(0);
        interp->size = static_cast<uint32_t>(interp->contents.size());
    }
    return true;
}

int driver::run()
{
    output = ruk_openw(given.output, "elf32-amiga");
    if (!output || !ruk_set_format(output.get(), ruk_format::object) ||
        !ruk_set_arch_mach(output.get(), ruk_architecture::powerpc, 0))
        return fail(given.output.c_str()), 1;
    if (!given.relocatable)
        output->flags |= (given.shared ? FILE_DYNAMIC : FILE_EXEC_P) | FILE_D_PAGED;
    table = output->target->link.link_hash_table_create(output.get());
    if (!table)
        return fail("link table"), 1;
    link.link_callbacks = &callbacks;
    link.link_hash = table.get();
    link.output_file = output.get();
    link.make_executable = !given.shared && !given.relocatable;
    link.relocatable_output = given.relocatable;
    link.emit_relocations = given.emit_relocs;
    link.make_shared = given.shared;
    link.gc_sections = given.gc_sections;
    link.make_eh_frame_hdr = given.eh_frame_hdr;
    link.keep_symbols = {given.entry};
    link.emit_hash_section = given.sysv_hash;
    link.emit_bloom_hash = given.gnu_hash;
    link.combine_dynamic_relocs = true;
    link.unresolved_in_shared = given.shared ? ruk_unresolved_policy::ignore : ruk_unresolved_policy::error;
    link.unresolved_in_objects = given.shared ? ruk_unresolved_policy::ignore : ruk_unresolved_policy::error;
    if (!given.version_script.empty() && !versions.read(given.version_script, link.version_script))
        return fail(given.version_script.c_str()), 1;
    ruk_section_already_linked_table_init();

    if (!open_inputs())
        return 1;
    const bool wants_entry = (!given.shared && !given.relocatable) || given.entry_given;
    if (wants_entry) {
        ruk_link_hash_lookup(*table, given.entry, ruk_hash_mode::create_copy, false)->type =
            ruk_link_hash_type::undefined;
        table->add_undefined(ruk_link_hash_lookup(*table, given.entry, ruk_hash_mode::find, false));
    }
    if (!add_symbols())
        return 1;
    // The flags and attributes of the inputs are merged into the output's, as a linker checks that they agree.
    for (ruk_file* object : objects)
        if (!(object->flags & FILE_DYNAMIC) && !output->target->private_data.merge_private_file_data(object, output.get()))
            return fail(object->filename.c_str()), 1;
    // The PLT's layout decides the flags of the sections that the link makes, before they are placed.
    if (ppc_elf_select_plt_layout(output.get(), link, given.plt_layout, false) < 0)
        return fail("PLT layout"), 1;

    place_sections();
    if (given.gc_sections && !output->target->link.gc_sections(output.get(), link))
        return fail("garbage collection"), 1;
    for (ruk_file* object : objects)
        for (ruk_section* section : object->sections)
            if (section->has(ruk_section::EXCLUDE) && section->output_section &&
                section->output_section != ruk_absolute_section() &&
                section->sec_info_type == ruk_section_info_type::none && !section->has(ruk_section::KEEP) &&
                (!kept_group(section) || (given.gc_sections && !section->gc_mark)))
                section->output_section = ruk_absolute_section(); // collected: discarded like a duplicate

    // Common symbols go where the other uninitialised data goes.
    bool common_ok = true;
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& entry) {
        if (entry.type != ruk_link_hash_type::common || given.relocatable)
            return true;
        ruk_section* home = entry.section;
        common_ok = output->target->link.define_common_symbol(output.get(), link, entry);
        if (common_ok && home && !home->output_section)
            home->output_section = outputs[".bss"];
        return common_ok;
    });
    if (!common_ok)
        return fail("common symbols"), 1;

    if (outputs.contains(".eh_frame_hdr") && !objects.empty()) {
        ruk_section* out = outputs[".eh_frame_hdr"];
        ruk_section* hdr = ruk_make_section_anyway_with_flags(objects.front(), ".eh_frame_hdr",
                                                              out->flags | ruk_section::LINKER_CREATED);
        hdr->alignment_power = 2;
        hdr->output_section = out;
        ruk_elf_hash_table(link)->eh_frame_data.hdr_section = hdr;
    }

    // The thread-local accesses that take cheaper forms, once the inputs have their places.
    ppc_elf_tls_setup(output.get(), link, false);
    if (!ppc_elf_tls_optimize(output.get(), link))
        return fail("thread-local optimisation"), 1;

    if (!output->target->link.merge_sections(output.get(), link))
        return fail("merged sections"), 1;
    mark_outputs_with_input();
    if (!size_dynamic())
        return 1;
    ruk_elf_discard_info(output.get(), link);
    lay_out();
    if (!ruk_elf_size_dynsym_hash_dynstr(output.get(), link))
        return fail("dynamic symbols"), 1;
    lay_out();
    if (!given.relocatable && !relax()) // as linkers do not relax a relocatable link unless asked
        return fail("relaxation"), 1;
    ruk_elf_tls_setup(output.get(), link);
    define_linker_symbols();
    if (!given.relocatable && !map_segments())
        return fail("segments"), 1;

    ruk_link_hash_entry* entry =
        wants_entry ? ruk_link_hash_lookup(*table, given.entry, ruk_hash_mode::find, true) : nullptr;
    if (entry && (entry->type == ruk_link_hash_type::defined || entry->type == ruk_link_hash_type::weak_defined) &&
        entry->section && entry->section->output_section)
        ruk_set_start_address(output.get(), entry->value + entry->section->output_offset +
                                                entry->section->output_section->vma);
    if (!output->target->link.final_link(output.get(), link))
        return fail("final link"), 1;
    if (callbacks.failed)
        return 1;
    if (!ruk_close(std::move(output)))
        return fail("writing"), 1;
    return 0;
}


// XCOFF: the csects of each input go to ".text", ".data" or ".bss" by their storage-mapping class, the linker's own
// sections beside them; text is placed at 0x10000000 and data at 0x20000000, as the system's loader expects.
class xcoff_driver {
public:
    explicit xcoff_driver(options given) : given(std::move(given)) {}
    int run();

private:
    bool open_inputs();
    bool add_symbols();
    bool import_and_export();
    bool count_relocs();
    void place_sections();
    void lay_out();
    int fail(const char* what)
    {
        std::fprintf(stderr, "ruk_link_driver: %s: %s\n", what, ruk_error_message().c_str());
        return 1;
    }

    options given;
    reporter callbacks;
    ruk_file_ptr output;
    ruk_link_hash_table_ptr table;
    ruk_link_info link;
    std::vector<ruk_file_ptr> files;
    std::vector<ruk_file*> objects;
    std::vector<ruk_section*> output_order;
    std::map<ruk_section*, std::vector<ruk_section*>> placed; // output section, its inputs in order
    std::deque<ruk_link_reloc_request> relocs;                  // the link's own, at the end of ".data"
    ruk_hash_table<> retained;
};

bool xcoff_driver::open_inputs()
{
    for (const std::string& name : given.inputs) {
        ruk_file_ptr file = ruk_openr(name, "aixcoff-rs6000");
        if (!file || (!ruk_check_format(file.get(), ruk_format::object) &&
                      !ruk_check_format(file.get(), ruk_format::archive))) {
            fail(name.c_str());
            return false;
        }
        files.push_back(std::move(file));
    }
    if (!given.init.empty()) {
        // The object that tells the run-time linker of the initialisation function is made in memory.
        ruk_file_ptr file = ruk_create("rtinit.o", output.get());
        if (!file || !xcoff_build_rtinit_file(file.get(), given.init.c_str(), nullptr, false)) {
            fail("rtinit.o");
            return false;
        }
        files.push_back(std::move(file));
    }
    return true;
}

bool xcoff_driver::add_symbols()
{
    ruk_file** tail = &link.input_files;
    auto append = [&](ruk_file* file) {
        *tail = file;
        tail = &file->link_next;
        objects.push_back(file);
    };
    for (const ruk_file_ptr& file : files) {
        if (file->format == ruk_format::object)
            append(file.get());
        const size_t before = callbacks.members.size();
        if (!file->target->link.link_add_symbols(file.get(), link)) {
            fail(file->filename.c_str());
            return false;
        }
        for (size_t at = before; at < callbacks.members.size(); ++at)
            append(callbacks.members[at]);
    }
    return true;
}

bool xcoff_driver::import_and_export()
{
    for (const std::string& each : given.imports) {
        const size_t equals = each.find('=');
        const std::string name = each.substr(0, equals);
        std::string where = equals == std::string::npos ? "" : each.substr(equals + 1), member;
        if (const size_t open = where.find('('); open != std::string::npos && where.ends_with(')')) {
            member = where.substr(open + 1, where.size() - open - 2);
            where.resize(open);
        }
        std::string path, file;
        xcoff_split_import_path(where, path, file);
        ruk_link_hash_entry* entry = ruk_link_hash_lookup(*table, name, ruk_hash_mode::create_copy, false);
        if (entry->type == ruk_link_hash_type::fresh) {
            entry->type = ruk_link_hash_type::undefined;
            table->add_undefined(entry);
        }
        if (!xcoff_import_entry(output.get(), link, entry, xcoff_no_value, path.c_str(), file.c_str(),
                                member.c_str(), 0))
            return fail(name.c_str()), false;
    }
    for (const std::string& each : given.absolutes) {
        const size_t equals = each.find('=');
        ruk_link_hash_entry* entry =
            ruk_link_hash_lookup(*table, each.substr(0, equals), ruk_hash_mode::create_copy, false);
        const ruk_vma value =
            equals == std::string::npos ? 0 : static_cast<ruk_vma>(std::strtoul(each.c_str() + equals + 1, nullptr, 0));
        if (!xcoff_import_entry(output.get(), link, entry, value, nullptr, nullptr, nullptr, 0))
            return fail(each.c_str()), false;
    }
    for (const std::string& name : given.exports) {
        ruk_link_hash_entry* entry = ruk_link_hash_lookup(*table, name, ruk_hash_mode::find, false);
        if (!entry || !xcoff_export_entry(output.get(), link, entry)) {
            std::fprintf(stderr, "ruk_link_driver: cannot export %s\n", name.c_str());
            return false;
        }
    }
    return true;
}

bool xcoff_driver::count_relocs()
{
    for (const std::string& each : given.relocs) {
        const size_t colon = each.find(':'), plus = each.find('+', colon + 1);
        ruk_link_reloc_request& request = relocs.emplace_back();
        request.code = each.substr(0, colon) == "16" ? RUK_RELOC_PPC_BA16 : RUK_RELOC_32;
        request.name = output->memory.copy_string(each.substr(colon + 1, plus - colon - 1));
        request.addend = plus == std::string::npos ? 0 : static_cast<ruk_vma>(std::strtoul(each.c_str() + plus + 1,
                                                                                             nullptr, 0));
        if (!xcoff_count_loader_reloc(output.get(), link, request.name))
            return fail(each.c_str()), false;
    }
    return true;
}

void xcoff_driver::place_sections()
{
    auto make = [&](const char* name, uint32_t flags) {
        ruk_section* out = ruk_make_section_anyway_with_flags(output.get(), name, flags);
        out->output_section = out;
        output_order.push_back(out);
        return out;
    };
    constexpr uint32_t loaded = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS;
    ruk_section* text = make(".text", loaded | ruk_section::CODE | ruk_section::READONLY);
    ruk_section* data = make(".data", loaded | ruk_section::DATA);
    ruk_section* bss = make(".bss", ruk_section::ALLOC);
    ruk_section* loader = make(".loader", ruk_section::HAS_CONTENTS);
    ruk_section* debug = make(".debug", ruk_section::HAS_CONTENTS);
    const xcoff_link_table& xcoff = *xcoff_link_table_of(link);
    std::vector<ruk_section*> toc; // kept together at the end of ".data", where the TOC anchor can reach them
    std::map<std::string, ruk_section*> debugging;
    for (ruk_file* object : objects) {
        if (object->flags & FILE_DYNAMIC)
            continue;
        for (ruk_section* section : object->sections) {
            const std::string_view name = section->name;
            ruk_section* out = nullptr;
            if (section == xcoff.loader_section)
                out = loader;
            else if (section == xcoff.debug_section)
                out = debug;
            else if (section == xcoff.toc_section)
                toc.push_back(section);
            else if (section == xcoff.linkage_section)
                out = text;
            else if (section == xcoff.descriptor_section)
                out = data;
            else if (!xcoff_csect_of(section) && section->has(ruk_section::DEBUGGING | ruk_section::HAS_CONTENTS)) {
                // Debugging information keeps its own sections, one of each name.
                auto& named = debugging[section->name];
                if (!named)
                    named = make(section->name, ruk_section::HAS_CONTENTS | ruk_section::DEBUGGING);
                out = named;
            } else if (!xcoff_csect_of(section))
                continue; // a real section, whose contents its csects carry
            else if (name == ".tc" || name == ".tc0")
                toc.push_back(section);
            else if (name == ".bss" || name == ".bs" || !(section->flags & ruk_section::HAS_CONTENTS))
                out = bss;
            else if (name == ".rw" || name == ".ds" || name == ".ua" || name == ".uc" || name == ".td")
                out = data;
            else
                out = text;
            if (out) {
                section->output_section = out;
                placed[out].push_back(section);
            }
        }
    }
    for (ruk_section* section : toc) {
        section->output_section = data;
        placed[data].push_back(section);
    }
}

void xcoff_driver::lay_out()
{
    for (ruk_section* out : output_order) {
        out->size = 0;
        for (ruk_section* section : placed[out]) {
            const uint32_t alignment = 1u << section->alignment_power;
            out->alignment_power = std::max(out->alignment_power, section->alignment_power);
            out->size = (out->size + alignment - 1) & ~(alignment - 1);
            section->output_offset = out->size;
            ruk_link_order* order = ruk_new_link_order(output.get(), out);
            order->type = ruk_link_order::kind::indirect;
            order->section = section;
            order->offset = out->size;
            order->size = section->size;
            out->size += section->size;
        }
        if (std::string_view(out->name) != ".data")
            continue;
        for (ruk_link_reloc_request& request : relocs) {
            const uint32_t size = request.code == RUK_RELOC_32 ? 4 : 2;
            out->size = (out->size + size - 1) & ~(size - 1);
            ruk_link_order* order = ruk_new_link_order(output.get(), out);
            order->type = ruk_link_order::kind::symbol_reloc;
            order->reloc = &request;
            order->offset = out->size;
            order->size = size;
            out->size += size;
        }
    }
    for (ruk_section* out : output_order)
        if (out->size == 0)
            ruk_section_list_remove(output.get(), out);
    const uint32_t headers = xcoff_sizeof_headers(output.get(), &link);
    ruk_vma text_end = 0x10000000 + headers;
    for (ruk_section* out : output_order) {
        if (out->removed || !out->has(ruk_section::ALLOC))
            continue;
        const std::string_view name = out->name;
        ruk_vma address = name == ".text" ? 0x10000000 + headers : name == ".data" ? 0x20000000 : text_end;
        const ruk_vma alignment = ruk_vma{1} << out->alignment_power;
        address = (address + alignment - 1) & ~(alignment - 1);
        ruk_set_section_vma(out, address);
        text_end = address + out->size;
    }
}

int xcoff_driver::run()
{
    output = ruk_openw(given.output, "aixcoff-rs6000");
    if (!output || !ruk_set_format(output.get(), ruk_format::object) ||
        !ruk_set_arch_mach(output.get(), ruk_architecture::powerpc, 0))
        return fail(given.output.c_str());
    output->flags |= FILE_EXEC_P | FILE_D_PAGED;
    table = output->target->link.link_hash_table_create(output.get());
    if (!table)
        return fail("link table");
    link.link_callbacks = &callbacks;
    link.link_hash = table.get();
    link.output_file = output.get();
    link.make_executable = !given.shared;
    link.make_shared = given.shared;
    link.unresolved_in_objects = ruk_unresolved_policy::error;
    if (given.strip_all)
        link.strip = ruk_strip_mode::all;
    if (!given.retained.empty()) {
        link.strip = ruk_strip_mode::some;
        for (const std::string& name : given.retained)
            retained.lookup(name, ruk_hash_mode::create_copy);
        link.keep_names = &retained;
    }
    if (given.discard_all)
        link.discard = ruk_discard_mode::all;
    if (!open_inputs() || !add_symbols() || !import_and_export() || !count_relocs())
        return 1;
    place_sections();
    xcoff_sizing_request request;
    request.library_path = "/usr/lib:/lib";
    request.entry = given.entry.c_str();
    request.garbage_collect = given.gc_sections;
    request.file_alignment = given.file_alignment;
    if (!given.init.empty())
        request.init = given.init.c_str();
    std::array<ruk_section*, 6> special{};
    if (!xcoff_size_dynamic_sections(output.get(), link, request, special))
        return fail("sizing");
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& entry) {
        if (entry.type == ruk_link_hash_type::common && entry.section && !entry.section->output_section) {
            entry.section->output_section = output_order[2];
            placed[output_order[2]].push_back(entry.section);
        }
        return true;
    });
    lay_out();
    ruk_link_hash_entry* entry = ruk_link_hash_lookup(*table, given.entry, ruk_hash_mode::find, true);
    if (entry && (entry->type == ruk_link_hash_type::defined || entry->type == ruk_link_hash_type::weak_defined) &&
        entry->section && entry->section->output_section)
        ruk_set_start_address(output.get(), entry->value + entry->section->output_offset +
                                                entry->section->output_section->vma);
    if (!output->target->link.final_link(output.get(), link))
        return fail("final link");
    if (callbacks.failed)
        return 1;
    if (!ruk_close(std::move(output)))
        return fail("writing");
    return 0;
}

} // namespace
} // namespace kiv

int main(int argc, char** argv)
{
    // An output that outgrows the limit to the size of files is a write that fails, as it is for the debugger, which
    // the link reports and cleans up after: the signal's default would end the process with the new file left beside
    // the output.
    std::signal(SIGXFSZ, SIG_IGN);
    kiv::options given;
    bool as_needed = false;
    for (int at = 1; at < argc; ++at) {
        const std::string_view word = argv[at];
        if (word == "--as-needed" || word == "--no-as-needed")
            as_needed = word == "--as-needed";
        else if (word == "--gc-sections")
            given.gc_sections = true;
        else if (word == "--eh-frame-hdr")
            given.eh_frame_hdr = true;
        else if (word == "--shared")
            given.shared = true;
        else if (word == "-r")
            given.relocatable = true;
        else if (word == "--emit-relocs")
            given.emit_relocs = true;
        else if (word == "--bss-plt" || word == "--secure-plt")
            given.plt_layout = word == "--bss-plt" ? 1 : 2;
        else if (word == "--entry" && at + 1 < argc)
            given.entry = argv[++at], given.entry_given = true;
        else if (word == "--xcoff")
            given.xcoff = true;
        else if (word == "--import" && at + 1 < argc)
            given.imports.emplace_back(argv[++at]);
        else if (word == "--export" && at + 1 < argc)
            given.exports.emplace_back(argv[++at]);
        else if (word == "--absolute" && at + 1 < argc)
            given.absolutes.emplace_back(argv[++at]);
        else if (word == "--init" && at + 1 < argc)
            given.init = argv[++at];
        else if (word == "--reloc" && at + 1 < argc)
            given.relocs.emplace_back(argv[++at]);
        else if (word == "--strip-all")
            given.strip_all = true;
        else if (word == "--retain-symbol" && at + 1 < argc)
            given.retained.emplace_back(argv[++at]);
        else if (word == "--discard-all")
            given.discard_all = true;
        else if (word == "--file-align" && at + 1 < argc)
            given.file_alignment = static_cast<uint32_t>(std::strtoul(argv[++at], nullptr, 0));
        else if (word == "--soname" && at + 1 < argc)
            given.soname = argv[++at];
        else if (word == "--version-script" && at + 1 < argc)
            given.version_script = argv[++at];
        else if (word == "--hash-style" && at + 1 < argc) {
            const std::string_view style = argv[++at];
            given.sysv_hash = style == "sysv" || style == "both";
            given.gnu_hash = style == "gnu" || style == "both";
        }
        else if (word == "-o" && at + 1 < argc)
            given.output = argv[++at];
        else if (word.starts_with("-")) {
            std::fprintf(stderr, "ruk_link_driver: unknown option %s\n", argv[at]);
            return 2;
        } else {
            given.inputs.emplace_back(word);
            if (as_needed)
                given.as_needed.emplace_back(word);
        }
    }
    if (given.output.empty() || given.inputs.empty()) {
        std::fprintf(stderr, "usage: ruk_link_driver [--gc-sections] [--eh-frame-hdr] [--entry NAME] [--shared] "
                             "[-r] [--emit-relocs] [--bss-plt|--secure-plt] [--soname NAME] [--version-script FILE] "
                             "[--hash-style sysv|gnu|both] -o OUTPUT "
                             "INPUT...\n");
        return 2;
    }
    // A signal that would end the link waits until the output is complete or given up, so that its name holds the old
    // file or the whole new one; then it ends the driver as it would have.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal_number : {SIGHUP, SIGINT, SIGTERM})
        sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int status = given.xcoff ? kiv::xcoff_driver(std::move(given)).run() : kiv::driver(std::move(given)).run();
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    return status;
}
