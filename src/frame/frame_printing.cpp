#include "frame/frame_printing.h"

#include "arch/kivarch.h"
#include "cli/setting.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/options.h"
#include "frame/frame.h"
#include "frame/frame_variables.h"
#include "lang/cxx/names.h"
#include "lang/demangle_settings.h"
#include "symtab/block.h"
#include "symtab/disassembly.h"
#include "symtab/minimal_symbol.h"
#include "symtab/shared_library.h"
#include "symtab/source_listing.h"
#include "symtab/source_path.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/print_settings.h"

#include <algorithm>

namespace kiv {

namespace {

auto_boolean disassemble_next_line = auto_boolean::off;

// It is valid when it has a program space.
sal_record last_displayed;

bool wants_source_line(print_what what)
{
    return what == SRC_LINE || what == SRC_AND_LOC;
}

void print_level_field(frame_record* frame, ui_out& uiout)
{
    uiout.text("#");
    uiout.field_int_aligned(2, ui_align::left, "level", frame_relative_level(frame));
}

void print_address_field(frame_record* frame, ui_out& uiout)
{
    annotate_frame_address();
    if (std::optional<core_addr> pc = get_frame_pc_if_available(frame))
        uiout.field_address(get_frame_arch(frame), "addr", *pc);
    else
        uiout.field_string("addr", "<unavailable>");
    annotate_frame_address_end();
}

// A frame that is no function of the program.
void print_special_frame(frame_record* frame, bool print_level)
{
    ui_out& uiout = *current_uiout;
    ui_out_tuple tuple(uiout, "frame");
    annotate_frame_begin(print_level ? frame_relative_level(frame) : 0, get_frame_arch(frame), get_frame_pc(frame));
    if (print_level)
        print_level_field(frame, uiout);
    if (uiout.is_mi_like_p())
        print_address_field(frame, uiout);

    if (get_frame_type(frame) == DUMMY_FRAME) {
        annotate_function_call();
        uiout.field_string("func", "<function called from kiv>");
    } else if (get_frame_type(frame) == SIGTRAMP_FRAME) {
        annotate_signal_handler_caller();
        uiout.field_string("func", "<signal handler called>");
    } else
        uiout.field_string("func", "<cross-architecture call>");
    uiout.text("\n");
    annotate_frame_end();
}

void print_argument_list(frame_record* frame, symbol* function, ui_out& uiout)
{
    kivarch* arch = get_frame_arch(frame);
    int word_count = -1;
    if (kivarch_frame_num_args_p(arch)) {
        word_count = kivarch_frame_num_args(arch, frame);
        KIV_ASSERT(word_count >= 0);
    }

    ui_out_list list(uiout, "args");
    try {
        print_frame_args(function, frame, word_count, *std_out_stream);
    } catch (const error_exception&) {
        // The rest of the frame line is still worth having.
    }
    check_quit();
}

void print_source_place(const sal_record& position, ui_out& uiout)
{
    annotate_frame_source_begin();
    uiout.wrap_hint("   ");
    uiout.text(" at ");
    annotate_frame_source_file();
    uiout.field_string("file", position.symtab->filename);
    if (uiout.is_mi_like_p())
        if (const char* full_name = symtab_to_fullname(position.symtab))
            uiout.field_string("fullname", full_name);
    annotate_frame_source_file_end();
    uiout.text(":");
    annotate_frame_source_line();
    uiout.field_int("line", position.line);
    annotate_frame_source_end();
}

void print_library(frame_record* frame, core_addr pc, ui_out& uiout)
{
    const char* library = solib_name_from_address(get_frame_program_space(frame), pc);
    if (!library)
        return;
    annotate_frame_where();
    uiout.wrap_hint("  ");
    uiout.text(" from ");
    uiout.field_string("from", library);
}

void print_frame(frame_record* frame, bool print_level, print_what what, bool print_args, const sal_record& position)
{
    ui_out& uiout = *current_uiout;
    std::optional<core_addr> pc = get_frame_pc_if_available(frame);
    auto [name, language, function] = find_frame_function_name(frame);
    annotate_frame_begin(print_level ? frame_relative_level(frame) : 0, get_frame_arch(frame), pc.value_or(0));
    {
        ui_out_tuple tuple(uiout, "frame");
        if (print_level)
            print_level_field(frame, uiout);
        if (user_print_settings.addresses &&
            (!position.symtab || what == LOC_AND_ADDRESS || frame_show_address(frame, position))) {
            print_address_field(frame, uiout);
            uiout.text(" in ");
        }

        annotate_frame_function_name();
        mem_file shown_name;
        filtered_print_symbol_name(shown_name, name.empty() ? "??" : name, language, demangle_ansi);
        uiout.field_stream("func", shown_name);
        uiout.wrap_hint("   ");

        annotate_frame_args();
        uiout.text(" (");
        if (print_args)
            print_argument_list(frame, function, uiout);
        uiout.text(")");

        bool has_file = position.symtab && position.symtab->filename;
        if (has_file)
            print_source_place(position, uiout);
        if (pc && (name.empty() || !has_file))
            print_library(frame, *pc, uiout);
    }
    uiout.text("\n");
}

void do_frame_disassembly(kivarch* arch, int count, core_addr low, core_addr high)
{
    try {
        disassemble_address_range(arch, *current_uiout, DISASM_RAW_BYTES, count, low, high);
    } catch (const error_exception& error) {
        exception_print(*std_err_stream, error);
    }
}

void print_source_line(frame_record* frame, print_what what, const sal_record& position)
{
    kivarch* arch = get_frame_arch(frame);
    if (!position.symtab) {
        if (disassemble_next_line != auto_boolean::off)
            do_frame_disassembly(arch, 1, get_frame_pc(frame), get_frame_pc(frame) + 1);
        return;
    }

    bool mid_statement = what == SRC_LINE && frame_show_address(frame, position);
    if (!annotation_level ||
        !annotate_source_position(position.symtab, position.line, mid_statement, get_frame_pc(frame))) {
        if (user_print_settings.addresses && mid_statement) {
            current_uiout->field_address(arch, "addr", get_frame_pc(frame));
            current_uiout->text("\t");
        }
        print_source_lines(position.symtab, position.line, clamp_line(position.line + longest{1}));
    }
    if (disassemble_next_line == auto_boolean::on)
        do_frame_disassembly(arch, -1, position.pc, position.end);
}

void remember_displayed_position(frame_record* frame, const sal_record& position)
{
    last_displayed = {};
    if (std::optional<core_addr> pc = get_frame_pc_if_available(frame))
        last_displayed = {
            .pspace = get_frame_program_space(frame), .symtab = position.symtab, .line = position.line, .pc = *pc};
}

} // namespace

frame_function_name find_frame_function_name(frame_record* frame)
{
    std::optional<core_addr> address = get_frame_address_in_block_if_available(frame);
    symbol* function = get_frame_function(frame);
    bool is_inlined = function && block_is_inlined(function->function_block);
    const minimal_symbol* nearest = address && !is_inlined ? lookup_minimal_symbol_by_pc(*address) : nullptr;

    // A minimal symbol that is closer names a function that the debug information does not describe.
    if (nearest && (!function || nearest->address > function->function_block->start))
        return {nearest->print_name(), symbol_language(nearest)};
    if (!function)
        return {};

    std::string name = function->print_name();
    if (function->language == language_number::cplus)
        name = cp_name_without_own_params(name).value_or(name);
    return {name, function->language, function};
}

bool frame_show_address(frame_record* frame, const sal_record& position)
{
    // The call site of an inlined function has a line but no code.
    if (position.line != 0 && position.pc == 0 && position.end == 0)
        return false;
    return get_frame_pc(frame) != position.pc;
}

void print_frame_info(frame_record* frame, bool print_level, print_what what, bool print_args)
{
    frame_type type = get_frame_type(frame);
    if (type == DUMMY_FRAME || type == SIGTRAMP_FRAME || type == ARCH_FRAME) {
        print_special_frame(frame, print_level);
        return;
    }

    sal_record position = find_frame_sal(frame);
    if (what != SRC_LINE || !position.symtab)
        print_frame(frame, print_level, what, print_args, position);
    if (wants_source_line(what))
        print_source_line(frame, what, position);
    if (what != LOCATION)
        remember_displayed_position(frame, position);
    annotate_frame_end();
    std_out_stream->flush();
}

void print_stack_frame(frame_record* frame, bool print_level, print_what what)
{
    if (current_uiout->is_mi_like_p())
        what = LOC_AND_ADDRESS;
    try {
        print_frame_info(frame, print_level, what, true);
        set_current_source_from_frame(frame, wants_source_line(what));
    } catch (const error_exception& error) {
        // A stop or a change of frame has happened, whether or not it can be shown: what kept it from being shown is
        // told, and the caller goes on.
        exception_print(*std_err_stream, error);
    }
}

void set_current_source_from_frame(frame_record* frame, bool center)
{
    sal_record position = find_frame_sal(frame);
    if (!position.symtab)
        return;
    if (center)
        position.line = std::max(position.line - get_lines_to_list() / 2, 1);
    swap_current_source(position);
}

bool last_displayed_sal_is_valid()
{
    return last_displayed.pspace;
}

void clear_last_displayed_sal()
{
    last_displayed = {};
}

core_addr get_last_displayed_addr()
{
    return last_displayed.pc;
}

symtab* get_last_displayed_symtab()
{
    return last_displayed.symtab;
}

int get_last_displayed_line()
{
    return last_displayed.line;
}

sal_record get_last_displayed_sal()
{
    return last_displayed;
}

void add_frame_printing_settings()
{
    add_frame_argument_settings();
    add_setshow_auto_boolean_cmd(
        disassemble_next_line,
        {.name = "disassemble-next-line",
         .category = command_class::stack,
         .set_doc = "Set whether to disassemble next source line or insn when execution stops.",
         .show_doc = "Show whether to disassemble next source line or insn when execution stops.",
         .help_doc = "If ON, KIV will display disassembly of the next source line, in addition\n"
                     "to displaying the source line itself.  If the next source line cannot\n"
                     "be displayed (e.g., source is unavailable or there's no line info), KIV\n"
                     "will display disassembly of next instruction instead of showing the\n"
                     "source line.\n"
                     "If AUTO, display disassembly of next instruction only if the source line\n"
                     "cannot be displayed.\n"
                     "If OFF (which is the default), never display the disassembly of the next\n"
                     "source line.",
         .show_format = "Debugger's willingness to use disassemble-next-line is %s.\n"});
}

} // namespace kiv
