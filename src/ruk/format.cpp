// The list of formats, finding one by name, and recognition.
#include "ruk/format.h"

#include "ruk/architecture.h"
#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/patterns.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kiv {

namespace {

// The order matters: searches by name or by predicate return the first hit, and recognition tries
// the vectors from the top. The binary vector is listed so that it can be found by name, though
// the recogniser's search passes over it.
constexpr const ruk_target* listed_vectors[] = {
    &ruk_elf32_amiga_vector, &ruk_xcoff_rs6000_vector,  &ruk_elf32_powerpc_vector, &ruk_elf32_powerpcle_vector,
    &ruk_ppcboot_vector,     &ruk_elf32_little_vector,  &ruk_elf32_big_vector,
    &ruk_srec_vector,        &ruk_symbolsrec_vector,    &ruk_verilog_vector,
    &ruk_tekhex_vector,      &ruk_binary_vector,        &ruk_ihex_vector,
};

// Found by name, but never tried when a file is recognised.
constexpr const ruk_target* named_only_vectors[] = {&ruk_xcoff_powermac_vector};

// ruk_set_default_target can change this, even to a vector that is found only by name. Recognition
// also favours it when several formats accept a file.
const ruk_target* default_vector = &ruk_elf32_amiga_vector;

struct triplet_row {
    const char* pattern;
    const char* vector_name;
};

// The first row that matches wins, so a narrow pattern must stand above a wider one that covers
// it. The second column has to be a vector's exact name, because it is looked up again by
// vector_named: powerpc-ibm-aix5 matches the first row and leads to aixcoff-rs6000.
constexpr triplet_row triplets[] = {
    {"powerpc-*-aix*", "aixcoff-rs6000"},
    {"powerpc-*-beos*", "aixcoff-rs6000"},
    {"rs6000-*-*", "aixcoff-rs6000"},
    {"powerpc-*-amiga*", "elf32-amiga"},
    {"powerpc-*-*bsd*", "elf32-powerpc"},
    {"powerpc-*-elf*", "elf32-powerpc"},
    {"powerpc-*-sysv4*", "elf32-powerpc"},
    {"powerpc-*-eabi*", "elf32-powerpc"},
    {"powerpc-*-solaris2*", "elf32-powerpc"},
    {"powerpc-*-linux-*", "elf32-powerpc"},
    {"powerpc-*-rtems*", "elf32-powerpc"},
    {"powerpc-*-chorus*", "elf32-powerpc"},
    {"powerpc-*-kaos*", "elf32-powerpc"},
    {"powerpc-*-lynxos*", "elf32-powerpc"},
    {"powerpc-*-netware*", "elf32-powerpc"},
    {"powerpc-*-nto*", "elf32-powerpc"},
    {"powerpcle-*-nto*", "elf32-powerpcle"},
    {"powerpcle-*-elf*", "elf32-powerpcle"},
    {"powerpcle-*-sysv4*", "elf32-powerpcle"},
    {"powerpcle-*-eabi*", "elf32-powerpcle"},
    {"powerpcle-*-solaris2*", "elf32-powerpcle"},
    {"powerpcle-*-linux-*", "elf32-powerpcle"},
    {"powerpcle-*-vxworks*", "elf32-powerpcle"},
};

const ruk_target* vector_named(std::string_view name)
{
    if (const ruk_target* listed = ruk_search_for_target([&](const ruk_target* vector) { return name == vector->name; }))
        return listed;
    const auto named = std::ranges::find_if(named_only_vectors, [&](const ruk_target* vector) { return name == vector->name; });
    return named == std::end(named_only_vectors) ? nullptr : *named;
}

// Everything that a format's check builds on a file. Each check starts from a clean slate, and only the winner's
// work is kept.
class format_state {
public:
    // Flags and architecture are copied from the file, while sections, symbols and format data
    // start empty. That is the state a check finds after the first swap.
    explicit format_state(const ruk_file& file) : flags(file.flags), arch_info(file.arch_info) {}

    // Swapping twice undoes itself. The first call gives the file the blank state and keeps the
    // file's own here; the second puts the file's own back and leaves here what the check built. A
    // new field that checks fill in must be added to this list, or one attempt leaks into the
    // next.
    void swap_with(ruk_file& file)
    {
        std::swap(flags, file.flags);
        std::swap(arch_info, file.arch_info);
        std::swap(format_data, file.format_data);
        std::swap(sections, file.sections);
        std::swap(start_address, file.start_address);
        std::swap(symcount, file.symcount);
        std::swap(has_armap, file.has_armap);
    }

private:
    uint32_t flags;
    const ruk_arch_info* arch_info;
    std::unique_ptr<ruk_private_data> format_data;
    ruk_section_list sections;
    ruk_vma start_address = 0;
    uint32_t symcount = 0;
    bool has_armap = false;
};

// Tries the vector the user named, then the listed ones, keeping each promising result with the
// state its check built. Nothing stays on the file until adopt installs a winner.
class recognizer {
public:
    // A defaulted target does not count as named, so it gets no first try of its own and waits for
    // its turn in the list.
    recognizer(ruk_file* file, ruk_format kind)
        : file(file), kind(kind), named(file->target_defaulted ? nullptr : file->target)
    {}

    bool run();

    std::vector<const char*> candidates;

private:
    struct attempt {
        const ruk_target* vector;
        bool accepted;
        bool complete; // an archive without an index might be anybody's
        format_state state;
    };

    attempt try_vector(const ruk_target* vector);
    bool search();
    bool choose();
    bool adopt(attempt& winner);

    ruk_file* file;
    ruk_format kind;
    const ruk_target* named;
    std::vector<attempt> matches;
    std::vector<attempt> partial_matches;
    // Lower numbers are better. A complete match stores its priority here, and vectors with a
    // larger number are then skipped.
    unsigned best_priority = 256;
};

recognizer::attempt recognizer::try_vector(const ruk_target* vector)
{
    format_state state(*file);
    state.swap_with(*file);
    file->target = vector;
    const ruk_target* result = nullptr;
    if (ruk_seek(file, 0)) {
        // Set before the check so that one returning null without an error of its own counts as a
        // plain mismatch, and so that no error from an earlier vector is read as this one's. If
        // the seek fails, its own error stays for the search to see.
        ruk_set_error(ruk_error_type::wrong_format);
        result = vector->check_format(kind, file);
    }
    // The index flag must be read before the swap below takes the check's results off the file.
    const bool complete = result && (kind != ruk_format::archive || file->has_armap);
    // The target is not part of the swapped state, so the file still points at the vector just
    // tried. adopt sets the final one, and ruk_check_format_matches restores the old one on
    // failure.
    state.swap_with(*file);
    return {result ? result : vector, result != nullptr, complete, std::move(state)};
}

bool recognizer::run()
{
    if (named) {
        // Being accepted is enough for a named vector, so an archive without an index is taken
        // here, although the search would hold it back as a partial match. If the named vector
        // refuses the file, the others still get their chance.
        if (attempt first = try_vector(named); first.accepted)
            return adopt(first);
        if (kind == ruk_format::archive && named == &ruk_binary_vector)
            return ruk_fail(ruk_error_type::file_not_recognized);
    }
    return search();
}

bool recognizer::search()
{
    for (const ruk_target* vector : listed_vectors) {
        // Equal priority is still tried: after a match of priority 1, a vector of 2 is skipped but
        // another of 1 is checked, as it may make the file ambiguous.
        if (vector == &ruk_binary_vector || vector == named || vector->match_priority > best_priority)
            continue;
        attempt result = try_vector(vector);
        const ruk_error_type error = ruk_get_error();
        if (result.complete) {
            // Other vectors accept the very same files as the default one, which must not make them ambiguous.
            if (result.vector == default_vector)
                return adopt(result);
            best_priority = result.vector->match_priority;
            matches.push_back(std::move(result));
        } else if (result.accepted || error == ruk_error_type::wrong_object_format ||
                   error == ruk_error_type::file_ambiguously_recognized) {
            // Weaker evidence is set aside for choose, which turns to it only if there is no
            // complete match.
            partial_matches.push_back(std::move(result));
        } else if (error != ruk_error_type::wrong_format) {
            // Errors other than a mismatch, such as a failed read, end the whole search and stay
            // set for the caller.
            return false;
        }
    }
    return choose();
}

bool recognizer::choose()
{
    auto is_best = [&](const attempt& match) { return match.vector->match_priority == best_priority; };
    // The last match added is the one that set best_priority, so if just one match has that value,
    // it is the last. With priorities 2 and then 1, the second is adopted; with 1 and 1 the count
    // is 2 and the file is ambiguous.
    if (std::ranges::count_if(matches, is_best) == 1)
        return adopt(matches.back());

    if (matches.empty()) {
        if (partial_matches.empty())
            return ruk_fail(ruk_error_type::file_not_recognized);
        // Among partial matches the default vector wins, and otherwise a match must be alone to be
        // taken.
        for (attempt& match : partial_matches)
            if (match.vector == default_vector || partial_matches.size() == 1)
                return adopt(match);
    }
    for (const attempt& match : matches.empty() ? partial_matches : matches)
        candidates.push_back(match.vector->name);
    return ruk_fail(ruk_error_type::file_ambiguously_recognized);
}

bool recognizer::adopt(attempt& winner)
{
    // The file receives what the winning check built, and its earlier state goes into the attempt
    // to be dropped with it.
    winner.state.swap_with(*file);
    file->target = winner.vector;
    if (file->direction == ruk_direction::both)
        file->output_has_begun = true; // the layout stays as it was found
    return true;
}

} // namespace

const ruk_target* ruk_search_for_target(function_ref<bool(const ruk_target*)> accept)
{
    for (const ruk_target* vector : listed_vectors)
        if (accept(vector))
            return vector;
    return nullptr;
}

const ruk_target* ruk_lookup_target_name(std::string_view name)
{
    const ruk_target* vector = vector_named(name);
    if (!vector) {
        // Triplets are consulted only after the exact names, so a vector's own name takes
        // precedence over any pattern.
        auto row = std::ranges::find_if(triplets, [&](auto& row) { return wildcard_match(row.pattern, name); });
        if (row != std::end(triplets))
            vector = vector_named(row->vector_name);
    }
    return vector ? vector : ruk_fail_null(ruk_error_type::invalid_target);
}

const ruk_target* ruk_default_target()
{
    return default_vector;
}

bool ruk_set_default_target(std::string_view name)
{
    if (name == default_vector->name)
        return true;
    const ruk_target* vector = ruk_lookup_target_name(name);
    // On failure the old default stays, with invalid_target set by the lookup.
    if (!vector)
        return false;
    default_vector = vector;
    return true;
}

ruk_target_info ruk_get_target_info(std::string_view name, ruk_file* file)
{
    ruk_target_info info;
    info.vector = ruk_find_target(name, file);
    if (!info.vector)
        return info;
    info.big_endian = info.vector->byteorder == byte_order::big;
    // The cast keeps a character above 127 from turning negative, so that -1 remains free to mean
    // that no vector was found.
    info.leading_char = static_cast<unsigned char>(info.vector->symbol_leading_char);
    info.default_arch = ruk_arch_named_by_target(info.vector->name);
    return info;
}

std::vector<const char*> ruk_target_list()
{
    std::vector<const char*> names;
    for (const ruk_target* vector : listed_vectors)
        if (names.empty() || vector != listed_vectors[0])
            names.push_back(vector->name);
    return names;
}

const char* ruk_format_string(ruk_format kind)
{
    switch (kind) {
    case ruk_format::unknown: return "unknown";
    case ruk_format::object: return "object";
    case ruk_format::archive: return "archive";
    case ruk_format::core: return "core";
    }
    return "invalid";
}

const ruk_target* ruk_find_target(std::string_view name, ruk_file* file)
{
    // The environment is asked only for an empty name, so passing "default" explicitly bypasses
    // it.
    if (name.empty())
        if (const char* from_environment = std::getenv("ZELKTARGET"))
            name = from_environment;
    const bool defaulted = name.empty() || name == "default";
    const ruk_target* vector = defaulted ? default_vector : ruk_lookup_target_name(name);
    if (file) {
        // Recorded even when the lookup fails, in which case the file keeps its old target. The
        // recogniser reads this flag to decide whether the target was named.
        file->target_defaulted = defaulted;
        if (vector)
            file->target = vector;
    }
    return vector;
}

ruk_format_match ruk_check_format_matches(ruk_file* file, ruk_format kind)
{
    if (!file->readable())
        return {.recognized = ruk_fail(ruk_error_type::invalid_operation), .candidates = {}};
    // A format that is already settled is only compared; no check runs again.
    if (file->format != ruk_format::unknown)
        return {.recognized = file->format == kind, .candidates = {}};

    const ruk_target* original = file->target;
    const ruk_reports_once reports;
    recognizer recognition(file, kind);
    // Set before the run so that the checks see the format being tried, and reset together with
    // the target if none is adopted.
    file->format = kind;
    const bool recognized = recognition.run();
    if (!recognized) {
        file->target = original;
        file->format = ruk_format::unknown;
    }
    return {.recognized = recognized, .candidates = std::move(recognition.candidates)};
}

bool ruk_check_format(ruk_file* file, ruk_format kind)
{
    return ruk_check_format_matches(file, kind).recognized;
}

bool ruk_set_format(ruk_file* file, ruk_format kind)
{
    if (file->readable())
        return ruk_fail(ruk_error_type::invalid_operation);
    if (file->format != ruk_format::unknown)
        return file->format == kind;
    // The target's hook runs with the new format already in place, and a refusal puts it back to
    // unknown so that another kind can be set.
    file->format = kind;
    if (file->target->set_format(kind, file))
        return true;
    file->format = ruk_format::unknown;
    return false;
}

// A check function for vectors that recognise nothing: wrong_format makes the search move on to
// the next vector.
const ruk_target* ruk_wrong_format_check(ruk_file*)
{
    return ruk_fail_null(ruk_error_type::wrong_format);
}

} // namespace kiv
