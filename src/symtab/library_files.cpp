// Finding and opening the file of a shared library, on a host whose directories need not be the target's.
#include "symtab/shared_library.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/options.h"
#include "ruk/architecture.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "run/inferior.h"
#include "symtab/open_file.h"
#include "target/file_system_kind.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace kiv {

namespace {

class library_file_search {
public:
    // The steps build on each other: the extension is replaced first, then the slashes are made
    // alike, and only then is the drive looked for.
    explicit library_file_search(std::string_view reported_name) : name_(reported_name)
    {
        const char* extension = kivarch_solib_symbols_extension(target_kivarch);
        // All that follows the last dot goes, so with an extension of "sym" the name "libm.so.6"
        // becomes "libm.so.sym"; a name without a dot stays as it is.
        if (std::size_t dot = name_.rfind('.'); extension && dot != name_.npos)
            name_.replace(dot + 1, name_.npos, extension);
        // The rest of the class knows only '/' as a separator, so "C:\lib\a.dll" must become
        // "C:/lib/a.dll" here.
        if (effective_target_file_system_kind() == file_system_kind::dos_based) {
            std::ranges::replace(name_, '\\', '/');
            has_drive_ = is_alpha(char_at(name_)) && char_at(name_, 1) == ':';
        }
        // The candidates put their own slash after the root. A root of "/" becomes empty, which is
        // why direct_candidates asks system_root, not root_, whether one is set.
        while (root_.ends_with('/'))
            root_.remove_suffix(1);
    }

    // A remote file has a name but no descriptor.
    found_file find()
    {
        // The list is never empty, so front() is valid. All its entries begin with the same root,
        // so the first tells whether they are remote.
        std::vector<std::string> direct = direct_candidates();
        if (remote_filename_p(direct.front()))
            return {{}, direct.front()};
        for (const std::string& path : direct)
            if (file_descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)})
                return {std::move(file), path};
        return search_paths();
    }

private:
    bool is_absolute() const { return has_drive_ || name_.starts_with('/'); }

    std::vector<std::string> direct_candidates() const
    {
        // Without a system root, or for a relative name, the name is tried just as it was
        // reported.
        if (system_root.empty() || !is_absolute())
            return {name_};
        if (!has_drive_)
            return {string_printf("%s%s", root_, name_)};
        // The drive may be a directory with or without its colon, or be left out.
        std::string_view rest = std::string_view(name_).substr(2);
        // The formats below add this slash themselves. "C:/lib/a.dll" under "/r" gives
        // "/r/C:/lib/a.dll", "/r/C/lib/a.dll" and "/r/lib/a.dll", tried in that order.
        consume_prefix(rest, "/");
        return {string_printf("%s/%s", root_, name_), string_printf("%s/%c/%s", root_, name_[0], rest),
                string_printf("%s/%s", root_, rest)};
    }

    // "/usr/lib/a.so" gives "usr/lib/a.so", and "C:/lib/a.dll" gives "lib/a.dll". The result is a
    // view into name_.
    std::string_view relative_name() const
    {
        std::string_view name = name_;
        if (is_absolute()) {
            take_while(name, [](char c) { return c != '/'; });
            take_while(name, [](char c) { return c == '/'; });
        }
        return name;
    }

    found_file search_paths() const
    {
        found_file found;
        // Once something is found, further calls do nothing, so the order of the calls below is
        // the order of preference.
        auto search = [&](std::string_view path, std::string_view name) {
            if (!found && !path.empty())
                found = openp(path, OPEN_TRY_CWD_FIRST | OPEN_SEARCH_IN_PATH, name, O_RDONLY);
        };
        std::string_view relative = relative_name();
        // From the most exact to the loosest: the whole name, the name without its root, then the
        // bare file name.
        search(solib_search_path, name_);
        search(solib_search_path, relative);
        search(solib_search_path, target_file_basename(effective_target_file_system_kind(), relative));
        if (auto ask_flavour = current_library_ops().find_library_file; !found && ask_flavour)
            found = ask_flavour(relative, O_RDONLY);
        // The program's environment names directories of the target, which with a system root are not the host's.
        if (system_root.empty())
            for (std::string_view variable : {"PATH", "LD_LIBRARY_PATH"})
                search(get_in_environ(current_inferior()->environment, variable).value_or(""), relative);
        return found;
    }

    std::string name_;
    // Only this view is shortened by the constructor; the setting itself keeps its slashes.
    std::string_view root_ = system_root;
    bool has_drive_ = false;
};

// A mismatch only warns, and the library is still used.
void warn_unless_compatible(const ruk_file* library)
{
    const ruk_arch_info* target = kivarch_ruk_arch_info(target_kivarch);
    if (!target->compatible(target, library->arch_info))
        report_warning("`%s': Shared library architecture %s is not compatible with target architecture %s.",
                       library->filename, library->arch_info->printable_name, target->printable_name);
}

// Symbol values are relative to their section: 0x40 in a section at 0x1000 gives 0x1040. 0 stands
// for no match and for no table.
core_addr find_symbol_address(const std::optional<ruk_symbol_table>& symbols,
                              function_ref<bool(const ruk_symbol&)> accept)
{
    if (symbols)
        for (const ruk_symbol* sym : *symbols)
            if (accept(*sym))
                return sym->value + sym->section->vma;
    return 0;
}

} // namespace

ruk_file_ref open_library_checked(std::string_view path)
{
    // errno is read right after the search, before another call can change it. A file that does
    // not exist gives null; any other reason is raised as an error.
    found_file found = library_file_search(path).find();
    if (found.full_name.empty()) {
        if (errno != ENOENT)
            raise_error_with_errno(path);
        return nullptr;
    }

    ruk_file_ref file = ruk_open_found_file(found);
    if (!file)
        throw_formatted_error("Could not open `%s' as an executable file: %s", found.full_name, ruk_error_message());
    if (!ruk_check_format(file.get(), ruk_format::object))
        throw_formatted_error("`%s': not in executable format: %s", found.full_name, ruk_error_message());
    warn_unless_compatible(file.get());
    return file;
}

core_addr ruk_symtab_lookup(ruk_file* file, function_ref<bool(const ruk_symbol&)> accept)
{
    return find_symbol_address(ruk_canonicalize_symtab(file), accept);
}

// The dynamic symbols are read only when the ordinary table yields 0.
core_addr ruk_symbol_lookup(ruk_file* file, function_ref<bool(const ruk_symbol&)> accept)
{
    core_addr address = ruk_symtab_lookup(file, accept);
    return address != 0 ? address : find_symbol_address(ruk_canonicalize_dynamic_symtab(file), accept);
}

} // namespace kiv
