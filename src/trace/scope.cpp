// "info scope", which tells where each variable of a scope lives, and the static tracepoint markers of the target.
#include "trace/scope.h"
#include "arch/kivarch.h"
#include "arch/user_registers.h"
#include "breakpoint/tracepoints.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/function_lookup.h"
#include "symtab/block.h"
#include "symtab/location.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/source_path.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "target/target.h"
#include "trace/definitions.h"
#include "trace/module.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {

namespace {

// Reports where the variables of a scope live, lists the static tracepoint markers, and parses a
// marker's textual form. For a scope, the argument is resolved to a pc, the blocks around it are
// walked outwards as far as the enclosing function, and each symbol must pass describable before
// describe_symbol finishes its sentence. For markers, the target fills a list, and each entry
// becomes one table row, matched by address with the static tracepoints set there. The parser
// stands apart from both commands and prints nothing.
std::string register_name_of(const symbol* sym, kivarch* arch)
{
    const int regnum = sym->register_ops->register_number(sym, arch);
    return std::string(user_reg_map_regnum_to_name(arch, regnum));
}

// Says where the symbol lives. False when nothing more is to be said of it, length included.
bool describe_symbol(const symbol* sym, const block* b)
{
    // A symbol without a symtab or objfile has no architecture of its own, so the current one
    // formats its addresses.
    kivarch* arch = sym->symtab && sym->symtab->objfile ? objfile_arch(sym->symtab->objfile) : get_current_arch();
    // Each case completes the caller's "Symbol X is ". Cases that return false end the line
    // themselves; the others leave it open for the length.
    switch (sym->aclass) {
    case LOC_CONST:
        // The conversion to unsigned wraps, so a constant of -1 is shown in hex as the largest
        // ulongest beside its signed decimal form.
        filtered_printf("a constant with value %s (%s)", std::to_string(sym->constant),
                        hex_string_64(static_cast<ulongest>(sym->constant)));
        break;
    case LOC_STATIC:
        filtered_printf("in static storage at address %s", format_target_address(arch, sym->address));
        break;
    case LOC_REGISTER:
        if (sym->is_argument)
            filtered_printf("an argument in register $%s", register_name_of(sym, arch));
        else
            filtered_printf("a local variable in register $%s", register_name_of(sym, arch));
        break;
    case LOC_ARG: filtered_printf("an argument at stack/frame offset %s", std::to_string(sym->constant)); break;
    case LOC_REF_ARG: filtered_printf("a reference argument at offset %s", std::to_string(sym->constant)); break;
    case LOC_LOCAL: filtered_printf("a local variable at frame offset %s", std::to_string(sym->constant)); break;
    case LOC_REGPARM_ADDR:
        filtered_printf("the address of an argument, in register $%s", register_name_of(sym, arch));
        break;
    case LOC_TYPEDEF: filtered_printf("a typedef.\n"); return false;
    case LOC_LABEL: filtered_printf("a label at address %s", format_target_address(arch, sym->address)); break;
    case LOC_BLOCK:
        // A function's address is taken from the start of its block, not from the symbol's address
        // field.
        filtered_printf("a function at address %s", format_target_address(arch, sym->function_block->start));
        break;
    case LOC_CONST_BYTES: {
        filtered_printf("constant bytes: ");
        // The length is read from the type behind any typedefs, as it bounds the bytes read from
        // the constant.
        const type* t = check_typedef(sym->type);
        for (std::uint32_t i = 0; i < t->length; ++i)
            filtered_printf(" %02x", sym->constant_bytes[i]);
        filtered_printf(", length %d.\n", t->length);
        return false;
    }
    case LOC_UNRESOLVED:
        // The symbol itself carries no address here, so the minimal symbol of the same name
        // supplies it.
        if (const minimal_symbol* found = lookup_minimal_symbol(sym->name))
            filtered_printf("static storage at address %s", format_target_address(arch, found->address));
        else
            filtered_printf("Unresolved Static");
        break;
    case LOC_OPTIMIZED_OUT: filtered_printf("optimized out.\n"); return false;
    // The symbol's own ops write the location, as it holds at the start of the block rather than
    // at the pc that was asked for. The ops pointer is used unchecked because describable has
    // already ruled out null.
    case LOC_COMPUTED: sym->ops->describe_location(sym, b->start, *std_out_stream); break;
    default: KIV_ASSERT(false);
    }
    return true;
}

// Relies on LOC_COMPUTED being the highest class that describe_symbol handles: a class added after
// it is reported as bogus until this bound and the switch both change. Call it first, since
// describe_symbol asserts on other classes and dereferences ops.
bool describable(const symbol* sym)
{
    return sym->aclass <= LOC_COMPUTED && (sym->aclass != LOC_COMPUTED || sym->ops);
}

void info_scope_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("requires an argument (function, line or *addr) to define a scope");
    // Decoding is given a separate view, so args keeps the full text for the messages below.
    std::string_view text = args;
    const std::vector<sal_record> places =
        decode_line_1(text, DECODE_LINE_FIRST_LINE | DECODE_LINE_OUT_OF_LINE, nullptr, 0);
    if (places.empty())
        return;
    // Only the first place counts when the argument resolves to several. If no block covers its
    // pc, the loop is skipped and the closing message is printed.
    const block* b = block_for_pc(places.front().pc);
    int count = 0;
    for (; b; b = b->superblock) {
        for (const symbol* sym : block_symbols(b)) {
            check_quit();
            // The heading waits for a first symbol, so a scope without symbols prints the closing
            // message alone.
            if (count == 0)
                filtered_printf("Scope for %s:\n", args);
            if (!describable(sym)) {
                filtered_printf("Symbol %s is a bogus symbol, class %d.\n", sym->print_name(),
                                static_cast<int>(sym->aclass));
                continue;
            }
            ++count;
            const char* name = symbol_display_name(sym);
            if (!name || !*name)
                continue;
            filtered_printf("Symbol %s is ", name);
            // The order matters: describe_symbol prints first, and the length follows only if it
            // left the sentence open.
            if (describe_symbol(sym, b) && sym->type)
                filtered_printf(", length %d.\n", check_typedef(sym->type)->length);
        }
        // The test comes after the symbols, so the function's own block is still listed, while the
        // blocks outside it are not.
        if (b->function)
            break;
    }
    if (count <= 0)
        filtered_printf("Scope for %s contains no locals or arguments.\n", args);
}

void print_marker(int count, const static_tracepoint_marker& marker)
{
    ui_out& out = *current_uiout;
    // One lookup serves both the "enabled" column and the list at the end. Here "y" means that
    // some static tracepoint has a location at the marker's address.
    const std::vector<breakpoint*> tracepoints = static_tracepoints_at(marker.address);
    const ui_out_tuple row(out, "marker");
    out.field_int("count", count);
    out.field_string("marker-id", marker.marker_id);
    out.field_string("enabled", tracepoints.empty() ? "n" : "y");
    out.spaces(2);
    out.field_address(marker.arch, "addr", marker.address);

    // One more than the address column's width in the table header, 10 or 18. A wrapped line is
    // thus indented by 35 + 11 = 46 or 35 + 19 = 54 spaces.
    const int wide = kivarch_addr_bit(marker.arch) <= 32 ? 11 : 19;
    if (const symbol* function = find_pc_function(marker.address)) {
        out.text("in ");
        out.field_string("func", function->print_name());
        out.wrap_hint(spaces_string(35 + wide));
        out.text(" at ");
    } else {
        out.field_skip("func");
    }
    const sal_record place = find_pc_line(marker.address, false);
    if (place.symtab) {
        out.field_string("file", place.symtab->filename);
        out.text(":");
        // The full path is worked out for MI-like output only; on the console the pointer stays
        // null and the field is skipped.
        const char* fullname = out.is_mi_like_p() ? symtab_to_fullname(place.symtab) : nullptr;
        if (fullname)
            out.field_string("fullname", fullname);
        else
            out.field_skip("fullname");
        out.field_int("line", place.line);
    } else {
        out.field_skip("fullname");
        out.field_skip("line");
    }
    out.text("\n");
    out.text(spaces_string(9));
    out.text("Data: \"");
    out.field_string("extra-data", marker.extra_data);
    out.text("\"\n");

    if (!tracepoints.empty()) {
        {
            // The inner braces close this tuple before the count is written, which makes
            // number-of-tracepoints a neighbour of tracepoints-at and not a member of it.
            const ui_out_tuple probed(out, "tracepoints-at");
            out.text(spaces_string(9));
            out.text("Probed by static tracepoints: ");
            for (std::size_t i = 0; i < tracepoints.size(); ++i) {
                if (i > 0)
                    out.text(", ");
                out.text("#");
                out.field_int("tracepoint-id", tracepoints[i]->number);
            }
        }
        if (out.is_mi_like_p())
            out.field_int("number-of-tracepoints", static_cast<int>(tracepoints.size()));
        else
            out.text("\n");
    }
}

void info_static_tracepoint_markers_command(std::string_view, bool)
{
    ui_out& out = *current_uiout;
    std::vector<static_tracepoint_marker> markers;
    // The target is asked before the table is opened, so an error thrown there leaves no half-made
    // table.
    current_target.to_static_markers_by_id({}, markers);

    const ui_out_table table(out, 5, -1, "StaticTracepointMarkersTable");
    out.table_header(7, ui_align::left, "counter", "Cnt");
    out.table_header(40, ui_align::left, "marker-id", "ID");
    out.table_header(3, ui_align::left, "enabled", "Enb");
    // An address of 32 bits needs 8 hex digits and one of 64 bits needs 16; with the "0x" prefix
    // that makes 10 or 18 characters.
    out.table_header(kivarch_addr_bit(get_current_arch()) <= 32 ? 10 : 18, ui_align::left, "addr", "Address");
    out.table_header(40, ui_align::none, "what", "What");
    out.table_body();
    int count = 0;
    for (const static_tracepoint_marker& marker : markers)
        print_marker(++count, marker);
}

} // namespace

std::vector<breakpoint*> static_tracepoints_at(core_addr address)
{
    // The search goes on after a match, so a tracepoint with two locations at the address is
    // returned twice, and print_marker's count rises by two. The pointers are borrowed from the
    // breakpoint chain.
    std::vector<breakpoint*> found;
    for (breakpoint* b : breakpoint_chain())
        if (b->type == bp_static_tracepoint)
            for (const bp_location_ref& location : b->locations)
                if (location->address == address)
                    found.push_back(b);
    return found;
}

// For "4005d0:6162:6364" the colons are at 6 and 11, so the address is 0x4005d0, the id is the
// four characters from 7, decoded to "ab", the extra data is "cd", and extra_data_start becomes
// 12.
static_tracepoint_marker parse_marker_definition(std::string_view text, std::size_t* extra_data_start)
{
    static_tracepoint_marker marker{.arch = target_kivarch};
    std::string_view rest = text;
    marker.address = static_cast<core_addr>(unpack_hex_number(rest));
    const std::size_t first = text.find(':');
    // With no first colon the second is npos as well, so the single test below catches either one
    // missing.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        throw_formatted_error("bad marker definition: %s", text);
    marker.marker_id = hex_decode_text(text.substr(first + 1, second - first - 1));
    marker.extra_data = hex_decode_text(text.substr(second + 1));
    if (extra_data_start)
        *extra_data_start = second + 1;
    return marker;
}

void register_scope_commands()
{
    add_info_command("scope", info_scope_command, "List the variables local to a scope");
    add_info_command("static-tracepoint-markers", info_static_tracepoint_markers_command,
                     "List target static tracepoints markers.\n");
}

} // namespace kiv
