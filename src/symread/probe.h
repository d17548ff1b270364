// Static probes: places that a program marks for debuggers and tracers, named by provider and name. Each kind of
// probe has a table of operations; a symbol reader offers an object file's probes through its probe hooks.
#pragma once

#include "common/basic_types.h"
#include "symtab/probe_hooks.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct frame_record;
struct kivarch;
struct linespec_result;
struct objfile;
struct probe;
struct probe_deleter;
struct value;

// An extra column of "info probes".
struct info_probe_column {
    std::string_view field_name;
    std::string_view heading;
};

// The operations of one kind of probe. The last two are both set or both null.
struct probe_ops {
    // Whether the location begins with one of the kind's keywords; if so, the text is moved past it and one blank.
    bool (*is_linespec)(std::string_view& text) = nullptr;
    void (*get_probes)(std::vector<std::unique_ptr<probe, probe_deleter>>& probes, objfile* file) = nullptr;
    void (*relocate)(probe* p, core_addr delta) = nullptr;
    unsigned (*get_probe_argument_count)(probe* p, objfile* file) = nullptr;
    value* (*evaluate_probe_argument)(probe* p, objfile* file, unsigned n) = nullptr;
    probe_argument_expression (*argument_expression)(probe* p, objfile* file, unsigned n) = nullptr;
    void (*set_semaphore)(probe* p, kivarch* arch) = nullptr;
    void (*clear_semaphore)(probe* p, kivarch* arch) = nullptr;
    // Frees the probe and what it owns.
    void (*destroy)(probe* p) = nullptr;
    void (*gen_info_probes_table_header)(std::vector<info_probe_column>& columns) = nullptr;
    // One text for each extra column; none leaves the cell empty.
    void (*gen_info_probes_table_values)(probe* p, objfile* file,
                                         std::vector<std::optional<std::string>>& values) = nullptr;
};

// A kind embeds this at the start of its own record.
struct probe {
    const probe_ops* pops = nullptr;
    std::string_view name; // these point into the object file's data
    std::string_view provider;
    core_addr address = 0; // where the object file is loaded

    void set_semaphore(kivarch* arch) { pops->set_semaphore(this, arch); }
    void clear_semaphore(kivarch* arch) { pops->clear_semaphore(this, arch); }
};

struct probe_deleter {
    void operator()(probe* p) const { p->pops->destroy(p); }
};

extern const probe_reader_ops elf_probe_hooks;

// Null when the object file has no probe hooks.
const probe_reader_ops* objfile_probe_hooks(const objfile* file);

// The kinds, in the order in which a location's keyword is offered to them. The last is `any_probe_ops`.
std::span<const probe_ops* const> registered_probe_ops();
void register_probe_ops(const probe_ops* ops);
// As the kind of a parsed location it stands for probes of every kind.
extern const probe_ops any_probe_ops;

// Moves the text past the first keyword of the list that is followed by white space.
bool location_has_probe_keyword(std::string_view& text, std::span<const std::string_view> keywords);
// The first kind that accepts the location's keyword, or null; the text is left as it was.
const probe_ops* probe_ops_for_location(std::string_view text);
inline bool probe_location_p(std::string_view text)
{
    return probe_ops_for_location(text) != nullptr;
}

// Consumes a probe location, and gives one group that holds the position of each probe that it names.
linespec_result parse_probes(std::string_view& text);

// The object file's probes of that provider and name, borrowed from it.
std::vector<probe*> matching_probes_of_objfile(objfile* file, std::string_view provider, std::string_view name);

// The first probe of the current program space at that address, with its object file.
probe* probe_at_pc(core_addr pc, objfile** file = nullptr);

// An argument of the probe at the frame's pc; null when there is no such probe or argument.
value* probe_safe_evaluate_at_pc(frame_record* frame, unsigned index);

// Lists the probes of one kind, or of every kind, that the provider, name and object patterns select.
void info_probes_of_kind(std::string_view args, bool from_tty, const probe_ops* kind);
// Adds a sub-command of "info probes" (of the status class), which kinds use for their own listings.
void add_info_probes_subcommand(std::string_view name, void (*handler)(std::string_view args, bool from_tty),
                                std::string_view doc);

} // namespace kiv
