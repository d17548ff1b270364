// SystemTap probes as a kind of static probe: reading their notes, their arguments, their semaphores, their column of
// "info probes", and the convenience variables that show the arguments of the probe where the program stopped.
#include "symread/stap_probe.h"

#include "arch/kivarch.h"
#include "cli/complaints.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "ruk/elf/elf.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/objfile.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "utility/byte_order.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/scalars.h"
#include "value/type.h"

#include <algorithm>

namespace kiv {

namespace {

// Turns the SystemTap notes of an ELF object file into probes and serves them through one table of
// functions. Reading fixes the names and addresses at once but keeps the argument text unparsed;
// each function that deals in arguments goes through parsed(), which does that work on first use.
// Semaphores are counters in the target's memory, raised and lowered by one. The convenience
// variables start from the selected frame's pc, find the probe there and ask it through the hooks
// of its own kind. The address of the table also marks a probe as belonging here, and is checked
// before each downcast.
stap_probe* as_stap(probe* p)
{
    // The cast below is unchecked, so a probe of another kind has to be stopped here.
    KIV_ASSERT(p->pops == &stap_probe_ops);
    return static_cast<stap_probe*>(p);
}

bool stap_location_keyword(std::string_view& text)
{
    static constexpr std::string_view keywords[] = {"-pstap", "-probe-stap"};
    return location_has_probe_keyword(text, keywords);
}

// Runs once; an argument that does not parse leaves those before it.
void stap_parse_probe_arguments(stap_probe* p, objfile* file)
{
    KIV_ASSERT(!p->args_parsed);
    const std::string_view text = std::exchange(p->args_text, {});
    // Set before the parse, which can throw. The caller that meets the error sees it once; later
    // callers find the flag set and work with the arguments that came before the bad one, and
    // nothing is appended twice.
    p->args_parsed = true;
    stap_parse_argument_text(text, objfile_arch(file), p->name, p->args);
}

stap_probe* parsed(probe* generic, objfile* file)
{
    // Functions that need only the address or the semaphore use as_stap directly, so a malformed
    // argument cannot make them fail.
    stap_probe* p = as_stap(generic);
    if (!p->args_parsed)
        stap_parse_probe_arguments(p, file);
    KIV_ASSERT(p->args_parsed);
    return p;
}

void stap_relocate(probe* generic, core_addr delta)
{
    stap_probe* p = as_stap(generic);
    p->address += delta;
    // Zero means that there is no semaphore. Adding the delta to it would give an address that
    // stap_adjust_semaphore takes for a real counter and writes to.
    if (p->semaphore != 0)
        p->semaphore += delta;
}

unsigned stap_get_probe_argument_count(probe* p, objfile* file)
{
    return static_cast<unsigned>(parsed(p, file)->args.size());
}

value* stap_evaluate_probe_argument(probe* generic, objfile* file, unsigned n)
{
    stap_probe* p = parsed(generic, file);
    // The range is the caller's duty: compute_probe_arg compares its selector with the count
    // before it comes here.
    KIV_ASSERT(n < p->args.size());
    stap_probe_arg& arg = p->args[n];
    int position = 0;
    return evaluate_subexp(arg.expected_type, *arg.exp, position, eval_normal);
}

probe_argument_expression stap_argument_expression(probe* generic, objfile* file, unsigned n)
{
    stap_probe* p = parsed(generic, file);
    KIV_ASSERT(n < p->args.size());
    const stap_probe_arg& arg = p->args[n];
    // The pointer is borrowed. The expression belongs to the probe's argument list and goes when
    // the probe is destroyed.
    return {arg.exp.get(), arg.expected_type};
}

void stap_set_semaphore(probe* p, kivarch* arch)
{
    stap_adjust_semaphore(as_stap(p)->semaphore, true, arch);
}

void stap_clear_semaphore(probe* p, kivarch* arch)
{
    stap_adjust_semaphore(as_stap(p)->semaphore, false, arch);
}

void stap_probe_destroy(probe* p)
{
    // Deleting through the derived type also destroys the argument list and the expressions in it.
    delete as_stap(p);
}

void stap_table_header(std::vector<info_probe_column>& columns)
{
    columns.push_back({"semaphore", "Semaphore"});
}

void stap_gen_info_probes_table_values(probe* p, objfile* file, std::vector<std::optional<std::string>>& values)
{
    const core_addr semaphore = as_stap(p)->semaphore;
    // A value is pushed even without a semaphore, so that the row keeps step with the one column
    // that stap_table_header adds.
    values.push_back(semaphore ? std::optional(format_target_address_padded(objfile_arch(file), semaphore))
                               : std::nullopt);
}

// ---- Reading the notes

const ruk_section* stapsdt_base_section(ruk_file* file)
{
    for (const ruk_section* section : file->sections)
        if (section->flags & (ruk_section::ALLOC | ruk_section::DATA | ruk_section::HAS_CONTENTS) &&
            std::string_view(section->name) == ".stapsdt.base")
            return section;
    return nullptr;
}

// The text from `from` up to its terminator, which must lie before `end`; none without one.
std::optional<std::string_view> text_before(std::span<const byte> desc, std::size_t from, std::size_t end)
{
    // An offset equal to `end` passes this test but finds no terminator in the empty range, so it
    // gives none as well. An empty string with its terminator in place is a valid, empty view.
    if (from > end)
        return std::nullopt;
    auto begin = desc.begin() + static_cast<std::ptrdiff_t>(from);
    auto terminator = std::find(begin, desc.begin() + static_cast<std::ptrdiff_t>(end), byte{0});
    if (terminator == desc.begin() + static_cast<std::ptrdiff_t>(end))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(&*begin), static_cast<std::size_t>(terminator - begin));
}

// Decodes one note: three addresses of the file's word width, then provider, name and arguments,
// each ending in a zero byte. The reader holds what is common to all notes of a file, so one
// serves the whole loop.
class note_reader {
public:
    note_reader(objfile* file, core_addr runtime_base) : file_(file), runtime_base_(runtime_base)
    {
        const ruk_elf_header* header = ruk_get_elf_header(file->oruk.get());
        width_ = header && header->e_ident[EI_CLASS] == ELFCLASS64 ? 8 : 4;
        order_ = kivarch_byte_order(objfile_arch(file));
    }

    probe_ref read(std::span<const byte> desc) const
    {
        const std::string_view file_name = file_->name;
        // The strings start after the three addresses, so a note needs at least one byte more:
        // over 24 bytes in a 64-bit file, over 12 otherwise.
        if (desc.size() <= 3 * width_) {
            complaint("corrupt probe name when reading `%s'", file_name);
            return nullptr;
        }
        const core_addr address = field(desc, 0), link_base = field(desc, 1), semaphore = field(desc, 2);
        const std::optional<std::string_view> provider = text_before(desc, 3 * width_, desc.size());
        if (!provider) {
            complaint("corrupt probe name when reading `%s'", file_name);
            return nullptr;
        }
        const std::size_t name_start = 3 * width_ + provider->size() + 1;
        const std::optional<std::string_view> name = text_before(desc, name_start, desc.size());
        // Without a name this starts at the end of the note, where text_before finds nothing, so a
        // single test below covers both failures.
        const std::size_t args_start = name ? name_start + name->size() + 1 : desc.size();
        const std::optional<std::string_view> args = text_before(desc, args_start, desc.size());
        // The last terminator must be the note's last byte. With 8-byte fields, provider "abc" and
        // name "de", the name starts at 28 and the arguments at 31; if those are empty, the note
        // must be 32 bytes long.
        if (!name || !args || args_start + args->size() + 1 != desc.size()) {
            complaint("corrupt probe argument when reading `%s'", file_name);
            return nullptr;
        }

        // The linker may have moved the notes' section as a whole from where the assembler put them.
        const core_addr moved = runtime_base_ - link_base;
        auto p = std::make_unique<stap_probe>();
        p->pops = &stap_probe_ops;
        p->provider = *provider;
        p->name = *name;
        // With a link-time base of 0x1000 and a section now at 0x3000, `moved` is 0x2000. The code
        // address also takes the text offset and the semaphore the data section's offset, since
        // the two can be loaded at different displacements.
        p->address = address + file_->text_offset() + moved;
        if (semaphore != 0)
            p->semaphore = semaphore + file_->section_offset(file_->sect_index_data) + moved;
        // This is a view into the note's bytes, not a copy, so they must stay in place until the
        // arguments are parsed.
        p->args_text = *args;
        return probe_ref(p.release());
    }

private:
    core_addr field(std::span<const byte> desc, std::size_t index) const
    {
        return static_cast<core_addr>(load_unsigned(desc.data() + index * width_, width_, order_));
    }

    objfile* file_;
    core_addr runtime_base_;
    std::size_t width_ = 4;
    byte_order order_;
};

// ---- Convenience variables

value* compute_probe_arg(kivarch*, internalvar*, int selector)
{
    frame_record* frame = get_selected_frame("No frame selected");
    KIV_ASSERT(selector >= -1);
    const core_addr pc = get_frame_pc(frame);
    objfile* file = nullptr;
    probe* found = probe_at_pc(pc, &file);
    if (!found)
        throw_formatted_error("No SystemTap probe at PC %s", hex_string_custom(pc, 8));
    const probe_reader_ops* hooks = objfile_probe_hooks(file);
    const unsigned count = hooks->get_probe_argument_count(file, found);
    // The count has to be handled before the cast below, which would turn -1 into a huge index.
    // For a probe with three arguments, selector -1 gives 3, selector 2 evaluates the last
    // argument and selector 3 is an error.
    if (selector == -1)
        return value_from_longest(arch_builtin_types(get_frame_arch(frame)).builtin_int, count);
    if (static_cast<unsigned>(selector) < count)
        return hooks->evaluate_probe_argument(file, found, static_cast<unsigned>(selector));
    throw_formatted_error("Invalid probe argument %d -- probe has %u arguments available", selector, count);
}

void compile_probe_arg(internalvar*, agent_expr& code, agent_value& result, int selector)
{
    // The pointer is null until the trace module sets it. Selectors mean the same here as in
    // compute_probe_arg.
    KIV_ASSERT(compile_probe_argument);
    compile_probe_argument(code, result, selector);
}

constexpr lazy_internalvar_ops probe_arg_ops = {.make_value = compute_probe_arg, .compile_to_agent = compile_probe_arg};

void info_probes_stap_command(std::string_view args, bool from_tty)
{
    info_probes_of_kind(args, from_tty, &stap_probe_ops);
}

} // namespace

const probe_ops stap_probe_ops = {
    .is_linespec = stap_location_keyword,
    .get_probes = stap_read_probe_notes,
    .relocate = stap_relocate,
    .get_probe_argument_count = stap_get_probe_argument_count,
    .evaluate_probe_argument = stap_evaluate_probe_argument,
    .argument_expression = stap_argument_expression,
    .set_semaphore = stap_set_semaphore,
    .clear_semaphore = stap_clear_semaphore,
    .destroy = stap_probe_destroy,
    .gen_info_probes_table_header = stap_table_header,
    .gen_info_probes_table_values = stap_gen_info_probes_table_values,
};

void stap_read_probe_notes(probe_vector& probes, objfile* file)
{
    // A separate debug file points back to the file it belongs to and is passed over, as is an
    // object file with nothing open behind it.
    if (file->separate_debug_objfile_backlink || !file->oruk)
        return;
    const std::vector<std::span<const byte>> notes = elf_stapsdt_notes(file->oruk.get());
    if (notes.empty())
        return;
    const ruk_section* base = stapsdt_base_section(file->oruk.get());
    if (!base) {
        complaint("could not obtain base address for SystemTap section on objfile `%s'.", std::string_view(file->name));
        return;
    }

    const note_reader reader(file, base->vma);
    // The vector may already hold other probes, so success is judged by growth. One bad note is
    // skipped with its own complaint; the last complaint comes only when no note gave a probe.
    const std::size_t before = probes.size();
    for (std::span<const byte> desc : notes)
        if (probe_ref p = reader.read(desc))
            probes.push_back(std::move(p));
    if (probes.size() == before)
        complaint("could not parse SystemTap probe(s) from inferior");
}

void stap_adjust_semaphore(core_addr address, bool set, kivarch* arch)
{
    if (address == 0)
        return;
    const std::size_t size = arch_builtin_types(arch).builtin_unsigned_short->length;
    std::vector<byte> bytes(size);
    if (target_read_memory(address, bytes) != 0) {
        report_warning("Could not read the value of a SystemTap semaphore.");
        return;
    }
    const byte_order order = kivarch_byte_order(arch);
    // The -1 wraps to the largest unsigned value, so adding it takes one away: 2 becomes 1. The
    // counter is changed by one and not set to 0 or 1, so that other listeners keep their share.
    const std::uint64_t count = load_unsigned(bytes.data(), size, order) + (set ? 1 : -1);
    store_unsigned(bytes.data(), size, order, count);
    if (target_write_memory(address, bytes) != 0)
        report_warning("Could not write the value of a SystemTap semaphore.");
}

void _initialize_stap_probe()
{
    add_setshow_zinteger_cmd(
        stap_expression_debug,
        {.name = "stap-expression",
         .category = command_class::internals,
         .lists = debug_settings,
         .set_doc = "Set SystemTap expression debugging.",
         .show_doc = "Show SystemTap expression debugging.",
         .help_doc = "When non-zero, the internal representation of SystemTap expressions will be printed.",
         .show_format = "SystemTap Probe expression debugging is %s.\n"});

    add_info_probes_subcommand("stap", info_probes_stap_command,
                               "Show information about SystemTap static probes.\n"
                               "Usage: info probes stap [PROVIDER [NAME [OBJECT]]]\n"
                               "Each argument is a regular expression, used to select probes.\n"
                               "PROVIDER matches probe provider names.\n"
                               "NAME matches the probe names.\n"
                               "OBJECT matches the executable or shared library name.");

    // Selector -1 stands for the count. The loop makes $_probe_arg0 to $_probe_arg11, while the
    // count covers further arguments too.
    create_lazy_internalvar("_probe_argc", probe_arg_ops, -1);
    for (int i = 0; i <= 11; ++i)
        create_lazy_internalvar(string_printf("_probe_arg%d", i), probe_arg_ops, i);
}

} // namespace kiv
