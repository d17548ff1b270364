// The framework of static probes, whatever their kind: their locations, their listing, and their arguments at a stop.
#include "symread/probe.h"

#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/pattern_match.h"
#include "frame/frame.h"
#include "run/program_space.h"
#include "symread/stap_probe.h"
#include "symtab/location.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/symbol_file.h"
#include "ui/ui_out.h"
#include "utility/ascii.h"
#include "utility/file_name.h"
#include "utility/regex/regex.h"
#include "utility/text.h"

#include <algorithm>
#include <tuple>

namespace kiv {

namespace {

// The kinds, in registration order.
std::vector<const probe_ops*> probe_kinds;

bool any_probe_keyword(std::string_view& text)
{
    static constexpr std::string_view keywords[] = {"-p", "-probe"};
    return location_has_probe_keyword(text, keywords);
}

void no_probes(probe_vector&, objfile*) {}

std::string_view first_word(std::string_view text)
{
    return text.substr(0, text.size() - skip_to_space(text).size());
}

struct probe_specification {
    std::optional<std::string_view> objfile_name, provider;
    std::string_view name;
};

// OBJFILE:PROVIDER:NAME, PROVIDER:NAME or NAME; a third colon belongs to the name.
probe_specification split_specification(std::string_view word)
{
    std::vector<std::string_view> parts;
    while (parts.size() < 2) {
        std::size_t colon = word.find(':');
        if (colon == std::string_view::npos)
            break;
        parts.push_back(word.substr(0, colon));
        word.remove_prefix(colon + 1);
    }
    parts.push_back(word);

    probe_specification spec{.name = parts.back()};
    if (parts.size() == 3)
        spec.objfile_name = parts[0];
    if (parts.size() >= 2)
        spec.provider = parts[parts.size() - 2];

    if (spec.name.empty())
        throw_formatted_error("no probe name specified");
    if (spec.provider && spec.provider->empty())
        throw_formatted_error("invalid provider name");
    if (spec.objfile_name && spec.objfile_name->empty())
        throw_formatted_error("invalid objfile name");
    return spec;
}

bool objfile_is_named(const objfile* file, std::string_view name)
{
    return file_name_equal(file->name, name) || file_name_equal(file_base_name(file->name), name);
}

void add_matches(const probe_specification& spec, const probe_ops* kind, program_space* pspace, objfile* file,
                 std::vector<sal_record>& found)
{
    const probe_reader_ops* hooks = objfile_probe_hooks(file);
    if (!hooks || (spec.objfile_name && !objfile_is_named(file, *spec.objfile_name)))
        return;
    for (const probe_ref& each : hooks->get_probes(file)) {
        if (kind != &any_probe_ops && each->pops != kind)
            continue;
        if ((spec.provider && each->provider != *spec.provider) || each->name != spec.name)
            continue;
        found.push_back({.pspace = pspace,
                         .section = find_pc_overlay(each->address),
                         .pc = each->address,
                         .explicit_pc = true,
                         .probe = each.get()});
    }
}

// ---- "info probes"

struct probe_row {
    probe* p;
    objfile* file;
};

// A basic pattern; none matches everything.
class probe_filter {
public:
    probe_filter(std::optional<std::string_view> text, std::string_view what)
    {
        if (!text)
            return;
        if (regex_error problem = regcomp(pattern_.emplace(), *text, reg_nosub); problem != regex_error::none)
            throw_formatted_error("%s: %s", what, regerror(problem));
    }

    bool accepts(std::string_view subject) const { return !pattern_ || pattern_matches(*pattern_, subject); }

private:
    std::optional<regex_pattern> pattern_;
};

std::vector<std::string_view> leading_words(std::string_view args, std::size_t most)
{
    std::vector<std::string_view> words;
    for (args = skip_spaces(args); !args.empty() && words.size() < most; args = skip_spaces(args)) {
        words.push_back(first_word(args));
        args.remove_prefix(words.back().size());
    }
    return words;
}

// The extra columns of one kind, each as wide as its widest text among that kind's rows.
struct kind_columns {
    const probe_ops* kind;
    std::vector<info_probe_column> headings;
    std::vector<int> widths;
};

kind_columns columns_of_kind(const probe_ops* kind, std::span<const probe_row> rows)
{
    KIV_ASSERT(kind);
    KIV_ASSERT((kind->gen_info_probes_table_header != nullptr) == (kind->gen_info_probes_table_values != nullptr));
    kind_columns columns{.kind = kind};
    if (!kind->gen_info_probes_table_header)
        return columns;
    kind->gen_info_probes_table_header(columns.headings);
    for (const info_probe_column& heading : columns.headings)
        columns.widths.push_back(static_cast<int>(heading.heading.size()));
    for (const probe_row& row : rows) {
        if (row.p->pops != kind)
            continue;
        std::vector<std::optional<std::string>> values;
        kind->gen_info_probes_table_values(row.p, row.file, values);
        KIV_ASSERT(values.size() == columns.headings.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i])
                columns.widths[i] = std::max(columns.widths[i], static_cast<int>(values[i]->size()));
    }
    return columns;
}

int longest_of(std::span<const probe_row> rows, int least, std::string_view (*text_of)(const probe_row&))
{
    int width = least;
    for (const probe_row& row : rows)
        width = std::max(width, static_cast<int>(text_of(row).size()));
    return width;
}

void print_probe_row(ui_out& out, const probe_row& row, std::span<const kind_columns> extra)
{
    ui_out_tuple tuple(out, "probe");
    out.field_string("provider", row.p->provider);
    out.field_string("name", row.p->name);
    out.field_address(objfile_arch(row.file), "addr", row.p->address);
    for (const kind_columns& columns : extra) {
        if (columns.kind != row.p->pops || columns.headings.empty())
            continue;
        std::vector<std::optional<std::string>> values;
        columns.kind->gen_info_probes_table_values(row.p, row.file, values);
        KIV_ASSERT(values.size() == columns.headings.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i])
                out.field_string(columns.headings[i].field_name, *values[i]);
            else
                out.field_skip(columns.headings[i].field_name);
        }
    }
    out.field_string("object", row.file->name);
    out.text("\n");
}

void info_probes_command(std::string_view args, bool from_tty)
{
    info_probes_of_kind(args, from_tty, nullptr);
}

command_list& info_probes_list()
{
    static command_list list;
    return list;
}

} // namespace

const probe_ops any_probe_ops = {.is_linespec = any_probe_keyword, .get_probes = no_probes};

const probe_reader_ops* objfile_probe_hooks(const objfile* file)
{
    return file && file->sf ? file->sf->sym_probe_fns : nullptr;
}

std::span<const probe_ops* const> registered_probe_ops()
{
    return probe_kinds;
}

void register_probe_ops(const probe_ops* ops)
{
    probe_kinds.push_back(ops);
}

bool location_has_probe_keyword(std::string_view& text, std::span<const std::string_view> keywords)
{
    for (std::string_view keyword : keywords)
        if (text.size() > keyword.size() && text.starts_with(keyword) && is_space(text[keyword.size()])) {
            text.remove_prefix(keyword.size() + 1);
            return true;
        }
    return false;
}

const probe_ops* probe_ops_for_location(std::string_view text)
{
    for (const probe_ops* kind : probe_kinds)
        if (std::string_view rest = text; kind->is_linespec && kind->is_linespec(rest))
            return kind;
    return nullptr;
}

linespec_result parse_probes(std::string_view& text)
{
    const std::string_view whole = text;
    const probe_ops* kind = nullptr;
    std::string_view rest = text;
    for (const probe_ops* candidate : probe_kinds)
        if (rest = text; candidate->is_linespec && candidate->is_linespec(rest)) {
            kind = candidate;
            break;
        }
    KIV_ASSERT(kind != nullptr);

    rest = skip_spaces(rest);
    if (rest.empty())
        throw_formatted_error("argument to `%s' missing", whole);
    const std::string_view word = first_word(rest);
    const probe_specification spec = split_specification(word);

    std::vector<sal_record> found;
    for (program_space& pspace : program_spaces)
        for (objfile* file : program_space_objfiles(&pspace))
            add_matches(spec, kind, &pspace, file, found);
    if (found.empty())
        throw_error(error_code::not_found, "No probe matching objfile=`%s', provider=`%s', name=`%s'",
                    spec.objfile_name.value_or("<any>"), spec.provider.value_or("<any>"), spec.name);

    const std::size_t consumed = static_cast<std::size_t>(word.data() + word.size() - whole.data());
    linespec_result result{
        .shows_label = true, .pre_expanded = true, .addr_string = std::string(whole.substr(0, consumed))};
    result.sal_groups.push_back({.sals = std::move(found)});
    text.remove_prefix(consumed);
    return result;
}

std::vector<probe*> matching_probes_of_objfile(objfile* file, std::string_view provider, std::string_view name)
{
    std::vector<probe*> found;
    if (const probe_reader_ops* hooks = objfile_probe_hooks(file))
        for (const probe_ref& each : hooks->get_probes(file))
            if (each->provider == provider && each->name == name)
                found.push_back(each.get());
    return found;
}

probe* probe_at_pc(core_addr pc, objfile** file_out)
{
    for (objfile* file : current_objfiles())
        if (const probe_reader_ops* hooks = objfile_probe_hooks(file))
            for (const probe_ref& each : hooks->get_probes(file))
                if (each->address == pc) {
                    if (file_out)
                        *file_out = file;
                    return each.get();
                }
    return nullptr;
}

value* probe_safe_evaluate_at_pc(frame_record* frame, unsigned index)
{
    objfile* file = nullptr;
    probe* found = probe_at_pc(get_frame_pc(frame), &file);
    if (!found)
        return nullptr;
    const probe_reader_ops* hooks = objfile_probe_hooks(file);
    KIV_ASSERT(hooks != nullptr);
    if (index >= hooks->get_probe_argument_count(file, found))
        return nullptr;
    return hooks->evaluate_probe_argument(file, found, index);
}

void info_probes_of_kind(std::string_view args, bool, const probe_ops* kind)
{
    const std::vector<std::string_view> words = leading_words(args, 3);
    auto word = [&](std::size_t i) { return i < words.size() ? std::optional(words[i]) : std::nullopt; };
    const probe_filter provider(word(0), "Invalid provider regexp");
    const probe_filter name(word(1), "Invalid probe regexp");
    const probe_filter object(word(2), "Invalid object file regexp");

    std::vector<probe_row> rows;
    for (objfile* file : current_objfiles()) {
        const probe_reader_ops* hooks = objfile_probe_hooks(file);
        if (!hooks || !object.accepts(file->name))
            continue;
        for (const probe_ref& each : hooks->get_probes(file))
            if ((!kind || each->pops == kind) && provider.accepts(each->provider) && name.accepts(each->name))
                rows.push_back({each.get(), file});
    }
    std::ranges::sort(rows, {}, [](const probe_row& row) {
        return std::tuple(row.p->provider, row.p->name, row.p->address, std::string_view(row.file->name));
    });

    std::vector<kind_columns> extra;
    if (kind)
        extra.push_back(columns_of_kind(kind, rows));
    else
        for (const probe_ops* each : probe_kinds)
            extra.push_back(columns_of_kind(each, rows));
    std::size_t extra_count = 0;
    for (const kind_columns& columns : extra)
        extra_count += columns.headings.size();

    ui_out& out = *current_uiout;
    {
        ui_out_table table(out, static_cast<int>(4 + extra_count), static_cast<int>(rows.size()), "StaticProbes");
        out.table_header(longest_of(rows, 8, [](const probe_row& row) { return row.p->provider; }), ui_align::left,
                         "provider", "Provider");
        out.table_header(longest_of(rows, 4, [](const probe_row& row) { return row.p->name; }), ui_align::left, "name",
                         "Name");
        out.table_header(kivarch_addr_bit(get_current_arch()) == 64 ? 18 : 10, ui_align::left, "addr", "Where");
        for (const kind_columns& columns : extra)
            for (std::size_t i = 0; i < columns.headings.size(); ++i)
                out.table_header(columns.widths[i], ui_align::left, columns.headings[i].field_name,
                                 columns.headings[i].heading);
        out.table_header(longest_of(rows, 6, [](const probe_row& row) { return std::string_view(row.file->name); }),
                         ui_align::left, "object", "Object");
        out.table_body();
        for (const probe_row& row : rows)
            print_probe_row(out, row, extra);
    }
    if (rows.empty())
        out.message("No probes matched.\n");
}

void add_info_probes_subcommand(std::string_view name, void (*handler)(std::string_view args, bool from_tty),
                                std::string_view doc)
{
    add_cmd(name, command_class::status, handler, doc, info_probes_list());
}

void _initialize_probe()
{
    register_probe_ops(&stap_probe_ops);
    register_probe_ops(&any_probe_ops);

    add_prefix_cmd("probes", command_class::status, info_probes_command,
                   "Show available static probes.\n"
                   "Usage: info probes [all|TYPE [ARGS]]\n"
                   "TYPE specifies the type of the probe, and can be one of the following:\n"
                   "  - stap\n"
                   "If you specify TYPE, there may be additional arguments needed by the\n"
                   "subcommand.\n"
                   "If you do not specify any argument, or specify `all', then the command\n"
                   "will show information about all types of probes.",
                   info_probes_list(), "info probes ", true, infolist);
    add_info_probes_subcommand(
        "all", [](std::string_view args, bool from_tty) { info_probes_of_kind(args, from_tty, nullptr); },
        "Show information about all type of probes.");
}

} // namespace kiv
