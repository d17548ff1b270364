// The libraries of a System V release 4 dynamic linker, read from its r_debug and link_map structures in the
// program's memory, or from the target's "library-list-svr4" document; the breakpoint on the linker's notification
// function; and the displacement of a position-independent main program.
#include "symtab/svr4_libraries.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "arch/xml.h"
#include "breakpoint/internal.h"
#include "common/catchers.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "frame/frame.h"
#include "ruk/elf/elf.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "symtab/lazy_symbols.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "target/auxv.h"
#include "target/memory.h"
#include "target/section_table.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/byte_order.h"
#include "value/builtin_types.h"
#include "value/type.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kiv {

namespace {

// The value of DT_DEBUG is the address of r_debug itself, that of DT_MIPS_RLD_MAP the address of a
// pointer to it, so find_r_debug reads memory once more for the latter.
constexpr core_addr DT_DEBUG = 21, DT_SYMBOLIC = 16, DT_MIPS_RLD_MAP = 0x70000016;
constexpr core_addr AT_PHDR = 3, AT_PHENT = 4, AT_PHNUM = 5, AT_BASE = 7, AT_ENTRY = 9;
constexpr std::uint32_t PT_LOAD_TYPE = 1, PT_INTERP_TYPE = 3, PT_DYNAMIC_TYPE = 2, PT_PHDR_TYPE = 6;

// `high` is exclusive. The default range is empty and contains no address, which is how a missing
// section is expressed.
struct address_range_pair {
    core_addr low = 0, high = 0;
    bool contains(core_addr pc) const { return pc >= low && pc < high; }
};

// What is known of the dynamic linker in one program space. The debug_loader members describe a
// linker that break_at_loader found before any list named it, and svr4_loader_only_list makes a
// library of them. The two ranges serve svr4_in_resolver_code and are set along with the
// breakpoint.
struct svr4_space_info {
    core_addr debug_base = 0; // of r_debug; 0 when not found
    // Needed beside the offset because 0 is a possible load offset.
    bool debug_loader_offset_p = false;
    core_addr debug_loader_offset = 0;
    std::string debug_loader_name;
    core_addr main_lm_addr = 0;
    address_range_pair interp_text, interp_plt;
};

const data_key<program_space, svr4_space_info> svr4_space_key;
// Holds the function that yields the layout, not the layout; svr4_select_for_arch enters it.
const data_key<kivarch, link_map_offsets_provider> link_map_offsets_key;

// Follows current_program_space, so the caller must have made the right space current. The record
// is created on first use.
svr4_space_info& space_info()
{
    return svr4_space_key.get_or_create(current_program_space);
}

// The cast is unchecked: it holds for libraries built by make_library, which takes nothing but an
// svr4_lm_info.
svr4_lm_info& info_of(so_list& library)
{
    return static_cast<svr4_lm_info&>(*library.lm_info);
}

// An absent provider and an empty one both count as none. Ask this before
// svr4_fetch_link_map_offsets, which treats either as an internal error.
bool has_link_map_offsets(kivarch* arch)
{
    const link_map_offsets_provider* provider = link_map_offsets_key.get(arch);
    return provider && *provider;
}

const link_map_offsets& svr4_fetch_link_map_offsets()
{
    const link_map_offsets_provider* provider = link_map_offsets_key.get(target_kivarch);
    if (!provider || !*provider)
        KIV_INTERNAL_ERROR("ops->fetch_link_map_offsets");
    return *(*provider)();
}

type* data_pointer_type()
{
    return arch_builtin_types(target_kivarch).builtin_data_pointer;
}

// `offset` must not be negative, since it is cast to an unsigned type; a layout marks a field that
// it lacks with a negative offset, so callers test for that first.
core_addr extract_pointer(std::span<const byte> bytes, int offset)
{
    type* pointer = data_pointer_type();
    return extract_typed_address(bytes.subspan(static_cast<std::size_t>(offset), pointer->length), pointer);
}

// Cuts an address to the width of the target's pointers.
core_addr truncate_to_pointer_width(core_addr address)
{
    // A 16-bit pointer gives the mask 0xffff. The wide ones skip the shift, which would be
    // undefined at the full width of core_addr.
    const int bits = kivarch_ptr_bit(target_kivarch);
    return bits >= 32 ? address : address & ((core_addr{1} << bits) - 1);
}

// ---- The dynamic section

std::uint32_t elf_class_bytes(ruk_file* file)
{
    // A file without an ELF header is taken for the 32-bit class.
    const ruk_elf_header* header = ruk_get_elf_header(file);
    return header && header->e_ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
}

// The value of the tag's first entry. Memory's copy wins over the file's, where it can be read.
std::optional<core_addr> scan_dynamic_tag(core_addr tag, ruk_file* file)
{
    if (!file || file->flavour() != ruk_flavour::elf)
        return std::nullopt;
    ruk_section* dynamic = ruk_get_section_by_name(file, ".dynamic");
    if (!dynamic)
        return std::nullopt;
    core_addr address = dynamic->vma;
    // The section's vma is its link-time address. If the file is mapped, the entry's address is
    // used instead, which follows a program that has been moved.
    for (const section_table_entry& entry : current_program_space->mapped_sections)
        if (entry.section == dynamic) {
            address = entry.addr;
            break;
        }
    const std::optional<std::vector<byte>> contents = ruk_malloc_and_get_section(file, dynamic);
    if (!contents)
        return std::nullopt;

    const std::uint32_t width = elf_class_bytes(file);
    const byte_order order = file->byteorder();
    // An entry is a tag and a value of `width` bytes each, so the step is 16 bytes for the 64-bit
    // class and 8 for the other. A cut-off entry at the end is not read.
    for (std::size_t at = 0; at + 2 * width <= contents->size(); at += 2 * width) {
        const core_addr found = static_cast<core_addr>(load_unsigned(contents->data() + at, width, order));
        // DT_NULL closes the table; what follows it is padding.
        if (found == 0)
            break;
        if (found != tag)
            continue;
        // The dynamic linker fills in DT_DEBUG at run time, so the file's copy does not hold the
        // address. The file's value serves when memory cannot be read, as before the program runs.
        std::vector<byte> live(width);
        if (target_read_memory(static_cast<core_addr>(address + at + width), live) == 0)
            return static_cast<core_addr>(load_unsigned(live.data(), width, order));
        return static_cast<core_addr>(load_unsigned(contents->data() + at + width, width, order));
    }
    return std::nullopt;
}

// Either the whole header table or the contents of one segment, as read_target_program_header was
// asked; class_bits tells how wide the fields are.
struct program_headers {
    std::vector<byte> bytes;
    std::uint32_t class_bits = 32;
};

// A value of 0 counts as missing here. Where 0 is meaningful, as for AT_BASE and AT_ENTRY,
// target_auxv_search is called directly.
std::optional<core_addr> auxv_value(core_addr type)
{
    const std::optional<core_addr> value = target_auxv_search(&current_target, type);
    return value && *value != 0 ? value : std::nullopt;
}

// The program headers in memory, or one segment of the type, through the auxiliary vector.
std::optional<program_headers> read_target_program_header(int type)
{
    const std::optional<core_addr> at_phdr = auxv_value(AT_PHDR), at_phent = auxv_value(AT_PHENT),
                                   at_phnum = auxv_value(AT_PHNUM);
    if (!at_phdr || !at_phent || !at_phnum)
        return std::nullopt;
    const std::uint32_t entry_size = static_cast<std::uint32_t>(*at_phent),
                        count = static_cast<std::uint32_t>(*at_phnum);
    // An ELF program header has 32 bytes in the 32-bit class and 56 in the 64-bit one, so the
    // entry size also tells the class.
    if (entry_size != 32 && entry_size != 56)
        return std::nullopt;
    const bool wide = entry_size == 56;
    const byte_order order = kivarch_byte_order(target_kivarch);
    // The count comes from the target's memory. The limit keeps the buffer below at or under 56 *
    // 65536 bytes.
    if (count > 0x10000)
        return std::nullopt;

    // A type of -1 asks for the table itself, which headers_match compares with the file's.
    if (type == -1) {
        program_headers whole{std::vector<byte>(std::size_t{entry_size} * count), wide ? 64u : 32u};
        if (target_read_memory(*at_phdr, whole.bytes) != 0)
            return std::nullopt;
        return whole;
    }

    // How far the program was moved, taken from the PT_PHDR entry: a table found at 0x56555034
    // whose entry says 0x34 gives 0x56555000. Without such an entry it stays 0 and the addresses
    // are used as they stand.
    core_addr relocation = 0;
    std::optional<std::pair<core_addr, core_addr>> wanted;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<byte> header(entry_size);
        if (target_read_memory(*at_phdr + i * entry_size, header) != 0)
            return std::nullopt;
        const std::uint32_t p_type = load_u32(header.data(), order);
        // Both layouts put the address after two words: the 64-bit one after p_type, p_flags and p_offset.
        const core_addr vaddr =
            static_cast<core_addr>(wide ? load_u64(header.data() + 16, order) : load_u32(header.data() + 8, order));
        const core_addr memsz =
            static_cast<core_addr>(wide ? load_u64(header.data() + 40, order) : load_u32(header.data() + 20, order));
        if (p_type == PT_PHDR_TYPE)
            relocation = *at_phdr - vaddr;
        // The first segment of the type wins, but the loop goes on, because a PT_PHDR entry
        // further down still sets the relocation.
        if (static_cast<int>(p_type) == type && !wanted)
            wanted = std::pair(vaddr, memsz);
    }
    // The size, too, was read from the target; a segment of more than 16 MiB is refused before
    // memory is set aside for it.
    if (!wanted || wanted->second > 0x1000000)
        return std::nullopt;
    program_headers segment{std::vector<byte>(wanted->second), wide ? 64u : 32u};
    if (target_read_memory(wanted->first + relocation, segment.bytes) != 0)
        return std::nullopt;
    return segment;
}

// Needs no executable file: the segment is found through the auxiliary vector, and its bytes are
// read in the target's byte order. It holds the same pairs as the file's section and ends at a
// zero tag in the same way.
std::optional<core_addr> scan_dynamic_tag_in_memory(core_addr tag)
{
    const std::optional<program_headers> dynamic = read_target_program_header(PT_DYNAMIC_TYPE);
    if (!dynamic)
        return std::nullopt;
    const std::uint32_t width = dynamic->class_bits / 8;
    const byte_order order = kivarch_byte_order(target_kivarch);
    for (std::size_t at = 0; at + 2 * width <= dynamic->bytes.size(); at += 2 * width) {
        const core_addr found = static_cast<core_addr>(load_unsigned(dynamic->bytes.data() + at, width, order));
        if (found == 0)
            break;
        if (found == tag)
            return static_cast<core_addr>(load_unsigned(dynamic->bytes.data() + at + width, width, order));
    }
    return std::nullopt;
}

// A tag that is present with the value 0 counts as found, so memory is searched only when the file
// has no such tag or cannot be scanned.
std::optional<core_addr> dynamic_tag(core_addr tag)
{
    if (std::optional<core_addr> value = scan_dynamic_tag(tag, current_program_space->exec_file))
        return value;
    return scan_dynamic_tag_in_memory(tag);
}

// ---- r_debug and link_map

core_addr find_r_debug()
{
    // This tag is tried first, and it decides: if the pointer that it leads to cannot be read, the
    // answer is 0 and the other ways are not tried.
    if (const std::optional<core_addr> map = dynamic_tag(DT_MIPS_RLD_MAP)) {
        std::vector<byte> pointer(data_pointer_type()->length);
        if (target_read_memory(*map, pointer) != 0)
            return 0;
        return extract_pointer(pointer, 0);
    }
    // Before the dynamic linker has filled it in, the value is 0, and that is returned without a
    // look at the symbol below.
    if (const std::optional<core_addr> debug = dynamic_tag(DT_DEBUG))
        return *debug;
    // Reached only when neither tag exists, as in a statically linked program that has its own
    // _r_debug.
    if (objfile* main = symfile_objfile())
        if (const minimal_symbol* sym = lookup_minimal_symbol("_r_debug", {}, main))
            return sym->address;
    return 0;
}

// Looks anew on each call instead of trusting the stored address, since a 0 found before the
// dynamic linker ran may have become an address by now.
core_addr locate_r_debug(svr4_space_info& info)
{
    if (has_link_map_offsets(target_kivarch))
        info.debug_base = find_r_debug();
    return info.debug_base;
}

// debug_base must not be 0. A failed read raises an error, which read_r_map catches and other
// callers let pass.
core_addr read_r_debug_pointer(const svr4_space_info& info, int offset)
{
    return read_memory_typed_address(info.debug_base + offset, data_pointer_type());
}

core_addr read_r_map(const svr4_space_info& info)
{
    // An unreadable r_debug is reported and then treated like an empty chain, so that the caller
    // can go on to its other sources.
    try {
        return read_r_debug_pointer(info, svr4_fetch_link_map_offsets().r_map_offset);
    } catch (const error_exception& failure) {
        exception_print(*std_err_stream, failure);
        return 0;
    }
}

// The head of a second chain that some dynamic linkers keep for themselves, or 0. An offset of -1
// says that the layout has no such field.
core_addr read_r_ldsomap(const svr4_space_info& info)
{
    const link_map_offsets& layout = svr4_fetch_link_map_offsets();
    if (layout.r_ldsomap_offset == -1)
        return 0;
    const ulongest version = read_memory_unsigned_integer(info.debug_base + layout.r_version_offset,
                                                          layout.r_version_size, kivarch_byte_order(target_kivarch));
    // The field came with version 2 of the structure; in an older one the bytes there belong to
    // something else.
    if (version < 2)
        return 0;
    return read_r_debug_pointer(info, layout.r_ldsomap_offset);
}

// Reads the structure in one piece and then takes it apart. Null after a warning when it cannot be
// read. Only l_addr_target is filled in, the value as the target has it; svr4_library_load_offset
// works out l_addr from it once the library's file is at hand.
std::unique_ptr<svr4_lm_info> read_link_map_entry(core_addr address)
{
    const link_map_offsets& layout = svr4_fetch_link_map_offsets();
    std::vector<byte> entry(static_cast<std::size_t>(layout.link_map_size));
    if (target_read_memory(address, entry) != 0) {
        report_warning("Error reading shared library list entry at %s", format_target_address(target_kivarch, address));
        return nullptr;
    }
    auto info = std::make_unique<svr4_lm_info>();
    info->lm = address;
    info->l_addr_target = extract_pointer(entry, layout.l_addr_offset);
    // A layout without l_ld has a negative offset here, and the load offset is then not checked
    // against the file.
    if (layout.l_ld_offset >= 0)
        info->l_ld = extract_pointer(entry, layout.l_ld_offset);
    info->l_next = extract_pointer(entry, layout.l_next_offset);
    info->l_prev = extract_pointer(entry, layout.l_prev_offset);
    info->l_name = extract_pointer(entry, layout.l_name_offset);
    return info;
}

// Takes over `info`. Both names start out the same and are cut to max_library_name_length.
std::unique_ptr<so_list> make_library(std::unique_ptr<svr4_lm_info> info, std::string name)
{
    auto library = std::make_unique<so_list>();
    library->reported_name = library->resolved_name = name.substr(0, max_library_name_length);
    library->lm_info = std::move(info);
    return library;
}

// Appends the libraries of the chain; with `skip_main` the entry without a predecessor is the program's.
void read_link_map_chain(svr4_space_info& space, core_addr first, library_list& libraries, bool skip_main)
{
    // The first entry must have 0 as its l_prev, and every later one the address of the entry
    // before it. This also ends a chain that runs in a circle: an entry reached a second time is
    // reached from another predecessor.
    core_addr prev = 0;
    for (core_addr address = first; address != 0;) {
        check_quit();
        std::unique_ptr<svr4_lm_info> info = read_link_map_entry(address);
        // What was appended before a broken entry stays in the list.
        if (!info)
            return;
        if (info->l_prev != prev) {
            report_warning("Corrupted shared library list: %s != %s", format_target_address(target_kivarch, prev),
                           format_target_address(target_kivarch, info->l_prev));
            return;
        }
        // Both are moved on before the tests below, so that `continue` goes to the next entry, and
        // before `info` is given away.
        prev = address;
        address = info->l_next;

        // The program's own entry is not a library, but its address is kept for
        // objfile_link_map_address.
        if (skip_main && info->l_prev == 0) {
            space.main_lm_addr = info->lm;
            continue;
        }
        // A name that cannot be read costs only this library, because the links of the entry were
        // good.
        const target_string name = target_read_string(info->l_name, max_library_name_length + 1);
        if (name.error != 0) {
            report_warning("Can't read pathname for load map: %s.", system_error_text(name.error));
            continue;
        }
        if (name.text.empty() || name.text == "main_$main")
            continue;
        libraries.push_back(make_library(std::move(info), name.text));
    }
}

// Stands in while the chain is missing or empty, so that the linker found by break_at_loader still
// counts as loaded. Its offset is marked as known because there is no l_ld to check it against.
// The list is empty when no linker was noted.
library_list svr4_loader_only_list(const svr4_space_info& space)
{
    library_list libraries;
    if (!space.debug_loader_offset_p)
        return libraries;
    auto info = std::make_unique<svr4_lm_info>();
    info->l_addr = space.debug_loader_offset;
    info->l_addr_known = true;
    libraries.push_back(make_library(std::move(info), space.debug_loader_name));
    return libraries;
}

// ---- The target's document

struct svr4_document {
    library_list libraries;
    // 0 when the document does not name it; the address known before is then kept.
    core_addr main_lm = 0;
};

void start_svr4_list(xml_parsing_context& parser, xml_attributes attributes)
{
    // Used without a null test because the attribute is not marked optional in
    // svr4_list_attributes; the two must be changed together. The same holds for the four
    // attributes of a library.
    const kiv_xml_value* version = xml_find_attribute(attributes, "version");
    if (version->text != "1.0")
        xml_parser_throw_error(parser, "SVR4 Library list has unsupported version \"%s\"", version->text);
    if (const kiv_xml_value* main_lm = xml_find_attribute(attributes, "main-lm"))
        parser.user_data<svr4_document>().main_lm = static_cast<core_addr>(main_lm->number);
}

// The document gives the same values as a link_map entry except the links and the name's address,
// which stay unset; the order of the elements becomes the order of the list.
void start_svr4_library(xml_parsing_context& parser, xml_attributes attributes)
{
    auto info = std::make_unique<svr4_lm_info>();
    info->lm = static_cast<core_addr>(xml_find_attribute(attributes, "lm")->number);
    info->l_addr_target = static_cast<core_addr>(xml_find_attribute(attributes, "l_addr")->number);
    info->l_ld = static_cast<core_addr>(xml_find_attribute(attributes, "l_ld")->number);
    parser.user_data<svr4_document>().libraries.push_back(
        make_library(std::move(info), std::string(xml_find_attribute(attributes, "name")->text)));
}

// Those with a handler are read from `number`, the others from `text`.
constexpr xml_attribute_desc svr4_library_attributes[] = {
    {.name = "name"},
    {.name = "lm", .handler = xml_parse_attr_ulongest},
    {.name = "l_addr", .handler = xml_parse_attr_ulongest},
    {.name = "l_ld", .handler = xml_parse_attr_ulongest},
};
constexpr xml_attribute_desc svr4_list_attributes[] = {
    {.name = "version"},
    {.name = "main-lm", .flags = XML_ATTRIBUTE_OPTIONAL, .handler = xml_parse_attr_ulongest},
};
constexpr xml_element_desc svr4_list_children[] = {{.name = "library",
                                                    .attributes = svr4_library_attributes,
                                                    .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
                                                    .start = start_svr4_library}};
constexpr xml_element_desc svr4_document_elements[] = {{.name = "library-list-svr4",
                                                        .attributes = svr4_list_attributes,
                                                        .children = svr4_list_children,
                                                        .start = start_svr4_list}};

// No document and one that does not parse both give nullopt, and the caller falls back to memory.
// A valid document with no libraries is an answer of its own.
std::optional<svr4_document> read_target_document()
{
    const std::optional<std::string> text = target_read_stralloc(&current_target, TARGET_OBJECT_LIBRARIES_SVR4);
    if (!text)
        return std::nullopt;
    svr4_document document;
    // The address of `document` is what the start functions get back as the parser's user data.
    if (!kiv_xml_parse_quick("target library list", "library-list-svr4.dtd", svr4_document_elements, *text, &document))
        return std::nullopt;
    return document;
}

// ---- The flavour's operations

library_list svr4_current_libraries()
{
    svr4_space_info& space = space_info();
    // The target's document is preferred; if there is one, r_debug is not looked at and debug_base
    // is not set.
    if (std::optional<svr4_document> document = read_target_document()) {
        if (document->main_lm != 0)
            space.main_lm_addr = document->main_lm;
        return document->libraries.empty() ? svr4_loader_only_list(space) : std::move(document->libraries);
    }

    if (locate_r_debug(space) == 0)
        return svr4_loader_only_list(space);

    // A static program that loaded the dynamic linker late has its own entry in the chain.
    ruk_file* exec = current_program_space->exec_file;
    // False only for an executable that has no .dynamic section. With no executable at all the
    // first entry is still taken for the program's.
    const bool skip_main = !(exec && !ruk_get_section_by_name(exec, ".dynamic"));

    library_list libraries;
    if (const core_addr map = read_r_map(space))
        read_link_map_chain(space, map, libraries, skip_main);
    // This chain starts with a library and not with the program, so its first entry is kept. It is
    // checked on its own, with 0 as the first predecessor.
    if (const core_addr ldsomap = read_r_ldsomap(space))
        read_link_map_chain(space, ldsomap, libraries, false);
    return libraries.empty() ? svr4_loader_only_list(space) : std::move(libraries);
}

// The first call settles the library's offset, and its other sections get the same one from the
// cache.
void svr4_relocate_section_addresses(so_list& library, section_table_entry& entry)
{
    const core_addr offset = svr4_library_load_offset(library, library.file.get());
    entry.addr = truncate_to_pointer_width(entry.addr + offset);
    entry.endaddr = truncate_to_pointer_width(entry.endaddr + offset);
}

// From here on svr4_loader_only_list gives nothing until break_at_loader notes a linker again.
void svr4_clear_private()
{
    svr4_space_info& space = space_info();
    space.debug_base = 0;
    space.debug_loader_offset_p = false;
    space.debug_loader_offset = 0;
    space.debug_loader_name.clear();
}

bool svr4_in_resolver_code(core_addr pc)
{
    // The linker's own .text and .plt come from the ranges that were stored with the breakpoint;
    // the PLTs of other files and indirect function stubs are recognised by their sections.
    const svr4_space_info& space = space_info();
    return space.interp_text.contains(pc) || space.interp_plt.contains(pc) || in_plt_section(pc) ||
           in_indirect_function_stub(pc);
}

// The paths of a pair name the same dynamic linker. The order of the arguments matters: the
// /usr/lib form is accepted only for `known`.
bool svr4_same_library(const so_list& known, const so_list& reported)
{
    const std::string_view first = known.reported_name, second = reported.reported_name;
    return first == second || (first == "/usr/lib/ld.so.1" && second == "/lib/ld.so.1") ||
           (first == "/usr/lib/sparcv9/ld.so.1" && second == "/lib/sparcv9/ld.so.1");
}

bool svr4_keep_in_core(core_addr address, core_addr size)
{
    svr4_space_info& space = space_info();
    if (locate_r_debug(space) == 0)
        return false;
    const core_addr ldsomap = read_r_ldsomap(space);
    if (ldsomap == 0)
        return false;
    const std::unique_ptr<svr4_lm_info> entry = read_link_map_entry(ldsomap);
    // One unsigned comparison covers both ends. With address 0x1000 and size 0x200, a name at
    // 0x1100 gives 0x100 and is inside, while one at 0xf00 wraps to a huge number and is not.
    return entry && entry->l_name - address < size;
}

// The program's name is taken from the first link_map entry, so this works for a process whose
// executable was not given. Returns false, with no symbols changed, when the user declines or a
// step on the way to the name yields nothing.
bool svr4_open_main_symbol_file(bool from_tty)
{
    if (symfile_objfile() && !query_user("Attempt to reload symbols from process? "))
        return false;
    svr4_space_info& space = space_info();
    if (locate_r_debug(space) == 0)
        return false;
    const core_addr map = read_r_map(space);
    if (map == 0)
        return false;
    const core_addr name_address =
        read_memory_typed_address(map + svr4_fetch_link_map_offsets().l_name_offset, data_pointer_type());
    if (name_address == 0)
        return false;
    const target_string name = target_read_string(name_address, max_library_name_length + 1);
    if (name.error != 0) {
        report_warning("failed to read exec filename from attached file: %s", system_error_text(name.error));
        return false;
    }
    symbol_file_add_main(name.text, from_tty);
    return true;
}

// ---- A position-independent main program

std::uint32_t plt_size_correction(const ruk_section* plt)
{
    return plt ? plt->size : 0;
}

// Whether the headers in memory are the file's, moved by `displacement` as a whole.
bool headers_match(ruk_file* exec, std::uint32_t min_page_size, core_addr displacement)
{
    // Segments are mapped by whole pages, so another remainder shows that the file is not the
    // program that runs.
    if (displacement % min_page_size != 0)
        return false;
    const std::optional<program_headers> live = read_target_program_header(-1);
    const std::span<const ruk_elf_program_header> file_headers = ruk_get_elf_phdrs(exec);
    const std::uint32_t width = elf_class_bytes(exec);
    const std::size_t entry_size = width == 8 ? 56 : 32;
    // The tables must agree in class and in size: 13 headers of the 64-bit class make 728 bytes on
    // both sides.
    if (!live || live->class_bits != width * 8 || live->bytes.size() != file_headers.size() * entry_size)
        return false;

    const byte_order order = exec->byteorder();
    // For fields as wide as the class. p_type and p_flags have four bytes in both classes and are
    // read with load_u32; p_flags also changes place, from offset 24 to offset 4 in the 64-bit
    // layout.
    auto field = [&](std::size_t index, std::size_t offset32, std::size_t offset64) {
        const byte* at = live->bytes.data() + index * entry_size + (width == 8 ? offset64 : offset32);
        return static_cast<core_addr>(load_unsigned(at, width, order));
    };
    auto type_of = [&](std::size_t index) { return load_u32(live->bytes.data() + index * entry_size, order); };

    // How far the headers in memory were themselves rewritten, as prelinking does, judged by the
    // first PT_LOAD entry. It counts only if the virtual and the physical address differ from the
    // file's by the same amount; otherwise it is 0.
    core_addr correction = 0;
    for (std::size_t i = 0; i < file_headers.size(); ++i)
        if (file_headers[i].p_type == PT_LOAD_TYPE) {
            const core_addr vaddr = field(i, 8, 16) - file_headers[i].p_vaddr;
            const core_addr paddr = field(i, 12, 24) - file_headers[i].p_paddr;
            correction = vaddr == paddr ? vaddr : 0;
            break;
        }
    const ruk_section* plt = ruk_get_section_by_name(exec, ".plt");
    for (std::size_t i = 0; i < file_headers.size(); ++i) {
        const ruk_elf_program_header& mine = file_headers[i];
        const bool same_rest =
            type_of(i) == mine.p_type && field(i, 4, 8) == mine.p_offset && field(i, 20, 40) == mine.p_memsz &&
            load_u32(live->bytes.data() + i * entry_size + (width == 8 ? 4 : 24), order) == mine.p_flags &&
            field(i, 28, 48) == mine.p_align;
        const core_addr vaddr = field(i, 8, 16), paddr = field(i, 12, 24), filesz = field(i, 16, 32);
        // An entry may keep the file's addresses or have both moved by the correction, but not
        // just one of them.
        const bool same_addresses = (vaddr == mine.p_vaddr && paddr == mine.p_paddr) ||
                                    (vaddr - correction == mine.p_vaddr && paddr - correction == mine.p_paddr);
        if (same_rest && same_addresses && filesz == mine.p_filesz)
            continue;
        // The dynamic linker may have laid out the PLT of a prelinked program anew.
        if (same_rest && same_addresses && plt) {
            // With a .plt of 0x100 bytes that has contents, 0xf00 in memory matches 0x1000 in the
            // file; without contents, 0x1100 does.
            const core_addr corrected = plt->has(ruk_section::HAS_CONTENTS) ? filesz + plt_size_correction(plt)
                                                                            : filesz - plt_size_correction(plt);
            if (corrected == mine.p_filesz)
                continue;
        }
        return false;
    }
    return true;
}

// Moves the main program from its link-time addresses to where it was loaded. A file whose headers
// do not match what runs is left where it is.
void relocate_main_executable()
{
    ruk_file* exec = current_program_space->exec_file;
    if (!exec || !(exec->flags & FILE_DYNAMIC))
        return;
    const std::optional<core_addr> entry = target_auxv_search(&current_target, AT_ENTRY);
    if (!entry)
        return;
    // AT_ENTRY is the entry point in the process: 0x56556000 there and 0x1000 in the file give
    // 0x56555000.
    const core_addr displacement = *entry - exec->start_address;
    // Only ELF files can be checked in this way; for another flavour the displacement is taken as
    // it is.
    if (exec->flavour() == ruk_flavour::elf &&
        !headers_match(exec, static_cast<std::uint32_t>(ruk_elf_min_page_size(exec)), displacement))
        return;
    if (displacement == 0)
        return;
    if (info_verbose)
        unfiltered_printf("Using PIE (Position Independent Executable) displacement %s for \"%s\".\n",
                          format_target_address(target_kivarch, displacement), exec->filename);

    // With symbols loaded, every section moves by the same amount through the object file. Without
    // them only the section table is there to be moved.
    if (objfile* main = symfile_objfile()) {
        const std::vector<core_addr> offsets(main->section_offsets.size(), displacement);
        objfile_relocate(main, offsets);
    } else {
        for (section_table_entry& each : current_program_space->mapped_sections)
            if (each.owner == exec)
                each.move_to(each.section->vma + displacement);
    }
}

// ---- The breakpoint on library events

constexpr std::string_view notification_functions[] = {"r_debug_state",           "_r_debug_state",
                                                       "_dl_debug_state",         "rtld_db_dlactivity",
                                                       "__dl_rtld_db_dlactivity", "_rtld_debug_state"};

// An undefined symbol lies in a section with neither flag and is passed over. Data is allowed
// because some ABIs let a function's symbol name a descriptor in a data section; code_address
// deals with those.
bool is_named_code_or_data_symbol(const ruk_symbol& sym, std::string_view name)
{
    return sym.name && name == sym.name && sym.section &&
           (sym.section->flags & (ruk_section::CODE | ruk_section::DATA));
}

address_range_pair section_range(ruk_file* file, std::string_view name, core_addr offset)
{
    const ruk_section* section = ruk_get_section_by_name(file, name);
    return section ? address_range_pair{section->vma + offset, section->vma + section->size + offset}
                   : address_range_pair{};
}

std::optional<std::string> interpreter_name()
{
    ruk_file* exec = current_program_space->exec_file;
    // The section or segment includes the closing zero byte, so the name ends before the first
    // one. Without a zero all the bytes are taken.
    if (exec && exec->flavour() == ruk_flavour::elf)
        if (ruk_section* interp = ruk_get_section_by_name(exec, ".interp"))
            if (const std::optional<std::vector<byte>> contents = ruk_malloc_and_get_section(exec, interp))
                return std::string(reinterpret_cast<const char*>(contents->data()),
                                   std::find(contents->begin(), contents->end(), byte{0}) - contents->begin());
    // Serves when there is no executable file or it has no readable .interp section.
    if (const std::optional<program_headers> segment = read_target_program_header(PT_INTERP_TYPE))
        return std::string(reinterpret_cast<const char*>(segment->bytes.data()),
                           std::find(segment->bytes.begin(), segment->bytes.end(), byte{0}) - segment->bytes.begin());
    return std::nullopt;
}

// Turns the address of a function descriptor into that of the code it points to, since a
// breakpoint must be placed on an instruction.
core_addr code_address(core_addr address)
{
    return kivarch_convert_from_func_ptr_addr(target_kivarch, address, &current_target);
}

// Finds the notification function in the linker's file rather than through r_debug, which is not
// filled in yet when a process has just started. Returns false after a warning when the file
// cannot be opened or has none of the functions.
bool break_at_loader(svr4_space_info& space, const std::string& name, bool from_tty)
{
    ruk_file_ref loader;
    // Failure to open the file ends in the same warning as a file that was not found and does not
    // stop the program from being debugged.
    try {
        loader = open_library_checked(name);
    } catch (const exception&) {
    }
    if (!loader) {
        report_warning("Unable to find dynamic linker breakpoint function.\nKIV will be unable to debug shared "
                       "library initializers\nand track explicitly loaded dynamic code.");
        return false;
    }

    // A linker that is already listed has a load offset of its own, which is better than a guess.
    bool in_list = false;
    core_addr load_address = 0;
    so_list wanted;
    wanted.reported_name = name;
    for (const auto& library : program_space_libraries(current_program_space).loaded) {
        if (svr4_same_library(*library, wanted)) {
            load_address = svr4_library_load_offset(*library, loader.get());
            in_list = true;
            break;
        }
    }
    if (!in_list) {
        // AT_BASE is where the linker was mapped. Without it the process is supposed to stand at
        // the linker's entry point, so that the pc less the file's start address gives the offset.
        if (const std::optional<core_addr> base = target_auxv_search(&current_target, AT_BASE))
            load_address = *base;
        else
            load_address = regcache_read_pc(get_current_regcache()) - loader->start_address;
        // Recorded before solib_add, because the list that it asks for is made from these members
        // while the chain is empty.
        space.debug_loader_name = name;
        space.debug_loader_offset_p = true;
        space.debug_loader_offset = load_address;
        solib_add({}, from_tty, auto_solib_add);
    }

    space.interp_text = section_range(loader.get(), ".text", load_address);
    space.interp_plt = section_range(loader.get(), ".plt", load_address);
    // The names are tried in the order of the array, and the first one found gets the only
    // breakpoint.
    for (std::string_view function : notification_functions)
        if (const core_addr found = ruk_symbol_lookup(
                loader.get(), [&](const ruk_symbol& sym) { return is_named_code_or_data_symbol(sym, function); })) {
            make_solib_event_breakpoint(target_kivarch, code_address(found) + load_address);
            return true;
        }
    report_warning("Unable to find dynamic linker breakpoint function.\nKIV will be unable to debug shared "
                   "library initializers\nand track explicitly loaded dynamic code.");
    return false;
}

// For a program that contains the linker's function itself, or for its entry names. No main symbol
// file, or a symbol at address 0, counts as not found.
bool break_at_main_symbol(std::span<const std::string_view> names)
{
    objfile* main = symfile_objfile();
    for (std::string_view name : names)
        if (const minimal_symbol* sym = main ? lookup_minimal_symbol(name, {}, main) : nullptr; sym && sym->address) {
            make_solib_event_breakpoint(target_kivarch, code_address(sym->address));
            return true;
        }
    return false;
}

// Tries the places for the breakpoint from the surest to the weakest: r_brk in the live r_debug,
// the interpreter's file, the same function names in the main program, and last the program's
// entry. The first success ends the search.
bool enable_break(svr4_space_info& space, bool from_tty)
{
    space.interp_text = space.interp_plt = {};
    // The libraries are listed first, since debug_base, tested next, is set while they are being
    // listed, and since find_pc_section can only name a section of a file that is known.
    solib_add({}, from_tty, auto_solib_add);

    if (space.debug_base != 0)
        if (const core_addr map = read_r_map(space); map != 0) {
            // r_brk is an address in the running process, so no load offset is added. Bits that
            // are not part of the address are removed before it is looked up.
            const core_addr brk = kivarch_addr_bits_remove(
                target_kivarch, code_address(read_r_debug_pointer(space, svr4_fetch_link_map_offsets().r_brk_offset)));
            // An address in no known section is not trusted, and the search goes on with the
            // interpreter.
            if (objfile_section* section = find_pc_section(brk)) {
                // An object file without a text section has nothing that moves it.
                objfile* holder = section->objfile;
                const core_addr offset = holder->text_offset();
                if (holder->oruk) {
                    space.interp_text = section_range(holder->oruk.get(), ".text", offset);
                    space.interp_plt = section_range(holder->oruk.get(), ".plt", offset);
                }
                make_solib_event_breakpoint(target_kivarch, brk);
                return true;
            }
        }

    const std::optional<std::string> interpreter = interpreter_name();
    if (interpreter && break_at_loader(space, *interpreter, from_tty))
        return true;
    if (break_at_main_symbol(notification_functions))
        return true;
    static constexpr std::string_view entry_names[] = {"_start", "__start", "main"};
    // An attached process has passed its entry point, so a breakpoint there would not be hit.
    // Without an interpreter there is no dynamic linker to wait for.
    if (interpreter && !current_inferior()->was_attached && break_at_main_symbol(entry_names))
        return true;
    return false;
}

void svr4_inferior_created(bool from_tty)
{
    // Must come first: enable_break uses the addresses of mapped sections and of the main
    // program's symbols, which are wrong until the program has been moved.
    relocate_main_executable();
    if (target_has_execution_current_thread() && has_link_map_offsets(target_kivarch))
        enable_break(space_info(), from_tty);
}

// Nothing to do for this flavour; it fills its place in svr4_ops.
void svr4_special_symbols() {}

// Only a library linked to prefer its own definitions is searched on its own.
block_symbol elf_lookup_lib_symbol(const objfile* file, std::string_view name, symbol_domain domain)
{
    KIV_ASSERT(file->separate_debug_objfile_backlink == nullptr);
    // The main program's file is held by the program space, a library's by its object file.
    ruk_file* open_file = file == symfile_objfile() ? current_program_space->exec_file : file->oruk.get();
    // Only the presence of the tag counts, not its value. Without it the empty result leaves the
    // name to the ordinary search.
    if (!scan_dynamic_tag(DT_SYMBOLIC, open_file))
        return {};
    objfile* parent = const_cast<objfile*>(file);
    for (objfile* each = parent; each; each = objfile_separate_debug_iterate(parent, each)) {
        if (block_symbol found = lookup_symbol_in_objfile_symtabs(each, GLOBAL_BLOCK, name, domain))
            return found;
        // The first lookup sees only symtabs that have been read. If the lazy symbols know the
        // name they read its symtab, so the same lookup is worth repeating.
        if (const lazy_symbol_ops* lazy = each->lazy_symbols();
            lazy && lazy->lookup_symbol(each, GLOBAL_BLOCK, name, domain))
            if (block_symbol found = lookup_symbol_in_objfile_symtabs(each, GLOBAL_BLOCK, name, domain))
                return found;
    }
    return {};
}

} // namespace

const link_map_offsets* svr4_ilp32_fetch_link_map_offsets()
{
    // Every member after r_version takes four bytes, so the five pointers of link_map make 20.
    // Static, because callers keep the pointer.
    static const link_map_offsets layout{.r_version_offset = 0,
                                         .r_version_size = 4,
                                         .r_map_offset = 4,
                                         .r_brk_offset = 8,
                                         .r_ldsomap_offset = 20,
                                         .link_map_size = 20,
                                         .l_addr_offset = 0,
                                         .l_ld_offset = 8,
                                         .l_next_offset = 12,
                                         .l_prev_offset = 16,
                                         .l_name_offset = 4};
    return &layout;
}

const link_map_offsets* svr4_lp64_fetch_link_map_offsets()
{
    // r_version still has four bytes but is padded to eight, which puts r_map at 8; the state that
    // follows r_brk is padded too, which puts r_ldsomap at 40.
    static const link_map_offsets layout{.r_version_offset = 0,
                                         .r_version_size = 4,
                                         .r_map_offset = 8,
                                         .r_brk_offset = 16,
                                         .r_ldsomap_offset = 40,
                                         .link_map_size = 40,
                                         .l_addr_offset = 0,
                                         .l_ld_offset = 16,
                                         .l_next_offset = 24,
                                         .l_prev_offset = 32,
                                         .l_name_offset = 8};
    return &layout;
}

// The functions named here have internal linkage, so other modules reach them through this table.
const shared_library_ops svr4_ops = {
    .relocate_section_addresses = svr4_relocate_section_addresses,
    .clear_private = svr4_clear_private,
    .inferior_created = svr4_inferior_created,
    .special_symbols = svr4_special_symbols,
    .current_libraries = svr4_current_libraries,
    .open_main_symbol_file = svr4_open_main_symbol_file,
    .in_resolver_code = svr4_in_resolver_code,
    .open_library_file = open_library_checked,
    .lookup_global_symbol = elf_lookup_lib_symbol,
    .same_library = svr4_same_library,
    .keep_in_core = svr4_keep_in_core,
};

// The two belong together: operations in svr4_ops ask for the layout, and without a provider that
// is an internal error.
void svr4_select_for_arch(kivarch* arch, link_map_offsets_provider provider)
{
    link_map_offsets_key.emplace(arch, provider);
    set_library_ops(arch, &svr4_ops);
}

// The first call settles the offset, with the file it was given, and later calls return the same
// one whatever file they pass. Without a file, or without its .dynamic section, the target's
// l_addr is taken unchecked.
core_addr svr4_library_load_offset(so_list& library, ruk_file* file)
{
    svr4_lm_info& info = info_of(library);
    if (info.l_addr_known)
        return info.l_addr;
    core_addr offset = info.l_addr_target;
    ruk_section* dynamic = file ? ruk_get_section_by_name(file, ".dynamic") : nullptr;
    // The file's .dynamic address plus the offset should be l_ld. If a prelinked library has
    // .dynamic at 0x3e00 in the file, l_addr 0 and l_ld 0x41003e00, the offset becomes 0x41000000.
    if (dynamic && svr4_fetch_link_map_offsets().l_ld_offset >= 0 && dynamic->vma + offset != info.l_ld) {
        offset = info.l_ld - dynamic->vma;
        const core_addr page = file->flavour() == ruk_flavour::elf ? ruk_elf_min_page_size(file) : 4096;
        // A library is moved by whole pages, so a remainder suggests that the file is not the one
        // loaded. The computed offset is used all the same.
        if (page != 0 && offset % page != 0)
            report_warning(".dynamic section for \"%s\" is not at the expected address (wrong library or version "
                           "mismatch?)",
                           library.reported_name);
        else if (info_verbose)
            unfiltered_printf("Using PIC (Position Independent Code) prelink displacement %s for \"%s\".\n",
                              format_target_address(target_kivarch, offset), library.reported_name);
    }
    info.l_addr = offset;
    info.l_addr_known = true;
    return offset;
}

core_addr objfile_link_map_address(objfile* file)
{
    svr4_space_info& space = space_info();
    // The address is noted while the libraries are being listed, so an unset one calls for a
    // listing first. It may still be 0 afterwards.
    if (space.main_lm_addr == 0)
        solib_add({}, false, auto_solib_add);
    if (file == symfile_objfile())
        return space.main_lm_addr;
    for (const auto& library : program_space_libraries(current_program_space).loaded)
        if (library->objfile == file)
            return info_of(*library).lm;
    // 0 for a file that is neither the main program nor a loaded library.
    return 0;
}

void _initialize_solib_svr4() {}

} // namespace kiv
