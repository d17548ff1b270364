// Searching directories for a file, and the source path with the commands that change it.
#include "symtab/source_path.h"

#include "common/files.h"

#include "cli/completer.h"
#include "cli/setting.h"
#include "common/options.h"
#include "common/paths.h"
#include "symtab/objfile.h"
#include "symtab/source_listing.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/argument_vector.h"
#include "utility/file_name.h"
#include "utility/process.h"
#include "utility/text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <list>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kiv {

namespace {

// Opens files by trying a name in one directory after another, and keeps a process-wide source
// path that user commands edit. Command text becomes absolute directory names without duplicates,
// which go to the front of that path; a search for a source splits the path's text into entries
// again. Opening a symtab's source puts its compilation directory in the place of $cdir and stores
// the name found in the symtab. Stored names outlive a change of the path, so the commands that
// change it forget them afterwards. Failures come back as an empty found_file with the reason in
// errno, which the search loop reads after each attempt.
constexpr std::string_view default_source_path = "$cdir:$cwd";

// The transparent tag, together with std::equal_to<>, lets a container keyed by strings be
// searched with a string_view without building a string. The standard guarantees that equal text
// hashes alike in both types.
struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The root directory "/" becomes an empty text, which suits callers that put a slash after the
// result: "/" and "a.c" then join to "/a.c", not "//a.c".
std::string_view without_trailing_slashes(std::string_view path)
{
    while (path.ends_with('/'))
        path.remove_suffix(1);
    return path;
}

std::string made_absolute(std::string_view path)
{
    if (is_absolute_path(path))
        return std::string(path);
    return string_printf("%s/%s", without_trailing_slashes(working_directory), path);
}

// stat follows symbolic links, so a link to a FIFO counts as one. A name that cannot be examined
// counts as no pipe and goes on to the ordinary opening.
bool is_pipe(const std::string& name)
{
    struct stat status;
    return ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Why a name that was found was not opened.
bool is_refusal(int error_number)
{
    return error_number == EISDIR || error_number == EINVAL || error_number == fifo_not_read_error;
}

// Opening a directory succeeds, and opening a FIFO may never return.
found_file open_plain_file(const std::string& name, unsigned flags, int open_mode)
{
    // Pipes are taken only when the caller asks for them and opens for reading alone; with other
    // access modes the name goes through the ordinary check below.
    if (flags & OPEN_ACCEPT_PIPES && (open_mode & O_ACCMODE) == O_RDONLY && is_pipe(name)) {
        file_descriptor file = open_pipe_for_reading(name);
        if (!file)
            return {};
        return {std::move(file), real_path_keep_file_name(made_absolute(name))};
    }
    if (!may_open_as_file(name))
        return {};
    // O_CLOEXEC keeps the descriptor from leaking into programs that the debugger starts by exec.
    file_descriptor file(open(name.c_str(), open_mode | O_CLOEXEC));
    if (!file)
        return {};
    return {std::move(file), real_path_keep_file_name(made_absolute(name))};
}

found_file open_in_directories(std::span<const std::string> directories, unsigned flags, std::string_view name,
                               int open_mode)
{
    // Files are opened here without a permission argument, which open(2) requires when it may
    // create one.
    KIV_ASSERT(!(open_mode & O_CREAT));
    // An empty name, or a list whose entries are all skipped, makes no attempt at opening, so
    // errno is set beforehand lest the caller read one left by an earlier call.
    errno = ENOENT;
    if (name.empty())
        return {};

    // A name found as something other than a file is worth more to the user than not finding it further on.
    int refusal = 0;
    // Absolute names are tried as they stand even without the flag. When that fails and
    // OPEN_SEARCH_IN_PATH is set, the search goes on below the directories: "/usr/a.c" with the
    // entry "/src" is then tried as "/src/usr/a.c".
    if (flags & OPEN_TRY_CWD_FIRST || is_absolute_path(name)) {
        found_file found = open_plain_file(std::string(name), flags, open_mode);
        // A FIFO that has been waited for is not looked for again.
        if (found || errno == fifo_without_writer_error || (!(flags & OPEN_SEARCH_IN_PATH) && name.find('/') != name.npos))
            return found;
        if (is_refusal(errno))
            refusal = errno;
        take_while(name, [](char c) { return c == '/'; });
    }
    while (consume_prefix(name, "./")) {
    }

    for (const std::string& entry : directories) {
        // A caller that knows the compilation directory has replaced this entry already; one still
        // here has nothing to stand for.
        if (entry == "$cdir")
            continue;
        // $cwd is resolved at each search, so the path follows later changes of the working
        // directory.
        std::string directory = entry == "$cwd" ? working_directory : expand_tilde(entry);
        if (found_file found =
                open_plain_file(string_printf("%s/%s", without_trailing_slashes(directory), name), flags, open_mode))
            return found;
        if (errno == fifo_without_writer_error)
            return {};
        // The first refusal is kept, since later attempts overwrite errno. If "a" is a directory
        // in the first entry and missing in the second, the caller gets EISDIR rather than ENOENT.
        if (refusal == 0 && is_refusal(errno))
            refusal = errno;
    }
    if (refusal != 0)
        errno = refusal;
    return {};
}

std::string substituted(std::string_view path)
{
    return apply_substitute_path(path).value_or(std::string(path));
}

// Makes different spellings of a directory compare equal, as duplicates are found by text.
// "src/./" loses its end a character at a time, through "src/." and "src/", to "src", and is then
// made absolute. The size check keeps "/" from becoming empty. Names that start with $ stay as
// they are, to be resolved when searching.
std::string normalized_directory(std::string_view name)
{
    while (name.size() > 1 && (name.ends_with('/') || name.ends_with("/.")))
        name.remove_suffix(1);
    if (name == ".")
        return working_directory;
    if (name.starts_with('$'))
        return std::string(name);
    return name.starts_with('~') ? expand_tilde(name) : made_absolute(name);
}

// It is added all the same: it may be made later.
void warn_unless_directory(const std::string& name)
{
    if (struct stat status; stat(name.c_str(), &status) != 0) {
        int error_number = errno;
        unfiltered_fputs("Warning: ", *std_err_stream);
        report_errno_message(name, error_number);
    } else if (!S_ISDIR(status.st_mode)) {
        report_warning("%s is not a directory.", name);
    }
}

// The directories that `text` names, as they go into a path: made absolute, checked, each once, first first.
std::vector<std::string> directories_to_add(std::string_view text, bool split)
{
    std::vector<std::string> named;
    // Without splitting, the text is one directory even if it holds spaces or colons.
    if (!split)
        named.emplace_back(text);
    else
        for (const std::string& word : argv_build(text))
            append_directory_list(named, word);
    std::erase(named, "");

    std::vector<std::string> added;
    std::unordered_set<std::string, text_hash, std::equal_to<>> is_added;
    for (const std::string& name : named) {
        std::string directory = normalized_directory(name);
        if (!directory.starts_with('$'))
            warn_unless_directory(directory);
        // The move is sound because the set holds its own copy of the name.
        if (is_added.insert(directory).second)
            added.push_back(std::move(directory));
    }
    return added;
}

// The source path grows by a directory at a time and may grow long, so it is kept as entries with an index by name,
// and its text is made again only when it is read after a change.
class source_path_entries {
public:
    source_path_entries() { reset(); }

    void reset()
    {
        entries.clear();
        places.clear();
        for (std::string_view entry : split_text(default_source_path, ':'))
            place(entries.end(), std::string(entry));
        stale = true;
    }

    // A directory that was in the path already moves to the front. One whose name holds a colon is several entries
    // from then on, and takes none away.
    void add_to_front(std::span<const std::string> added)
    {
        if (added.empty())
            return;
        for (const std::string& directory : added)
            if (directory.find(':') == directory.npos)
                if (auto found = places.find(directory); found != places.end()) {
                    // The list iterators must be used before the index entry that holds them goes,
                    // and that entry must go too, or it would keep iterators to erased nodes.
                    for (entry_list::iterator entry : found->second)
                        entries.erase(entry);
                    places.erase(found);
                }
        // Taken after the erasures, which may have removed the old first entry. Inserting before
        // this fixed place keeps the order given: adding "/a" and "/x" to "/x:$cdir:$cwd" gives
        // "/a:/x:$cdir:$cwd".
        const entry_list::iterator front = entries.begin();
        for (const std::string& directory : added)
            for (std::string_view piece : split_text(directory, ':'))
                place(front, std::string(piece));
        stale = true;
    }

    // The reference stays valid, but its text is rewritten by the first read after a change; a
    // caller that needs the old path must copy it.
    const std::string& text() const
    {
        if (stale) {
            joined.clear();
            bool first = true;
            for (const std::string& entry : entries)
                joined.append(std::exchange(first, false) ? "" : ":").append(entry);
            stale = false;
        }
        return joined;
    }

private:
    using entry_list = std::list<std::string>;

    void place(entry_list::iterator before, std::string entry)
    {
        const entry_list::iterator placed = entries.insert(before, std::move(entry));
        // The key is read from the list node, as the parameter has been moved from.
        places[*placed].push_back(placed);
    }

    // A list, because the index keeps iterators into it, and those must survive insertions and
    // erasures elsewhere.
    entry_list entries;
    // Every entry of each name: a colon in a directory that was added whole can make two alike.
    std::unordered_map<std::string, std::vector<entry_list::iterator>, text_hash, std::equal_to<>> places;
    mutable std::string joined;
    mutable bool stale = true;
};

// Built at first use, so it does not depend on the order in which static objects of different
// source files are initialized.
source_path_entries& source_path()
{
    static source_path_entries path;
    return path;
}

void show_directories_command(std::string_view, bool)
{
    filtered_printf("Source directories searched: %s\n", source_path().text());
}

// Setting the path replaces it, and it still ends in the default.
class directories_setting final : public setting {
public:
    void assign(std::string_view args) override
    {
        // Worked out before the reset, so an exception while the text is read leaves the old path
        // in place. Cached file names are forgotten by the setting's after_set hook, not here.
        const std::vector<std::string> added = directories_to_add(args, true);
        source_path().reset();
        source_path().add_to_front(added);
    }
    std::string value_text() const override { return source_path().text(); }
    bool is_shown_quoted() const override { return true; }
};

} // namespace

const std::string& source_path_text()
{
    return source_path().text();
}

// Leaves cached file names alone; directory_command forgets them after this call.
void add_to_source_path(std::string_view text, bool split)
{
    source_path().add_to_front(directories_to_add(text, split));
}

found_file openp(std::string_view path, unsigned flags, std::string_view name, int open_mode)
{
    return open_in_directories(split_directory_list(path.empty() ? "." : path), flags, name, open_mode);
}

void add_directories_to_path(std::string_view text, std::string& path, bool split)
{
    const std::vector<std::string> added = directories_to_add(text, split);
    // The set holds views into the strings of the vector above, which must therefore stay
    // unchanged while the set is in use.
    std::unordered_set<std::string_view, text_hash, std::equal_to<>> is_added(added.begin(), added.end());

    // A directory that was in the path already moves to the front.
    std::string result = join_texts(added, ":");
    result.reserve(result.size() + 1 + path.size());
    // With directories added, the first entry kept needs a colon before it; with none it starts
    // the text. Adding "/b" to "/a:/b" gives "/b:/a".
    bool first = added.empty();
    if (!path.empty())
        for (std::string_view entry : split_text(path, ':'))
            if (!is_added.contains(entry))
                result.append(std::exchange(first, false) ? "" : ":").append(entry);
    // Assigned last, because the entries read in the loop are taken from the old text.
    path = std::move(result);
}

void add_path_list(std::string_view text, std::string& path)
{
    add_directories_to_path(text, path, true);
}

void reset_source_path()
{
    source_path().reset();
    forget_cached_source_info();
}

void directory_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    if (!args.empty()) {
        add_to_source_path(args, true);
        forget_cached_source_info();
    } else if (!from_tty || query_user("Reinitialize source path to empty? ")) {
        reset_source_path();
    }
    if (from_tty)
        show_directories_command({}, from_tty);
}

std::optional<std::string> find_in_source_path(std::string_view name)
{
    // No compilation directory is known here, so a $cdir entry is passed over. The file opened to
    // prove the name is closed again on return.
    found_file found = openp(source_path_text(), OPEN_TRY_CWD_FIRST | OPEN_SEARCH_IN_PATH, name, O_RDONLY);
    return found ? std::optional(std::move(found.full_name)) : std::nullopt;
}

found_file open_source_by_name(std::string_view filename, const char* dirname, std::string& fullname)
{
    // The cached name has been through the substitution rules, and is forgotten whenever they change.
    if (!fullname.empty())
        if (found_file found = open_plain_file(fullname, 0, O_RDONLY))
            return found;

    // The compilation directory goes in as one entry, whatever colons it holds.
    std::vector<std::string> directories = split_directory_list(source_path_text());
    // A null dirname leaves the placeholder in the list, where the search skips it. Only the first
    // $cdir is replaced.
    if (auto placeholder = std::ranges::find(directories, "$cdir"); dirname && placeholder != directories.end())
        *placeholder = substituted(dirname);
    // Relative names are not rewritten themselves; the rules reach them through the compilation
    // directory.
    std::string name = is_absolute_path(filename) ? substituted(filename) : std::string(filename);

    found_file found = open_in_directories(directories, OPEN_SEARCH_IN_PATH, name, O_RDONLY);
    // The whole list is searched with the directory part before the bare name gets a turn. For
    // "lib/a.c" and the entries "/x" and "/y" the order is "/x/lib/a.c", "/y/lib/a.c", "/x/a.c",
    // "/y/a.c".
    if (!found && file_base_name(name) != name)
        found = open_in_directories(directories, OPEN_SEARCH_IN_PATH, file_base_name(name), O_RDONLY);
    fullname = found.full_name;
    return found;
}

found_file open_symtab_source(symtab* table)
{
    return table ? open_source_by_name(table->filename, table->dirname, table->fullname) : found_file();
}

const char* symtab_to_fullname(symtab* table)
{
    // A cached name is returned without checking that the file still exists. Otherwise the file is
    // opened just to fill the cache, and closed at once. The pointer belongs to the symtab and
    // lasts until its fullname is changed or cleared.
    if (!table || (table->fullname.empty() && !open_symtab_source(table)))
        return nullptr;
    return table->fullname.c_str();
}

void forget_objfile_source_info(objfile* file)
{
    for (symtab* table : file->all_symtabs()) {
        table->fullname.clear();
        table->lines = {};
    }
    if (const lazy_symbol_ops* lazy = file->lazy_symbols())
        lazy->forget_cache(file);
}

void forget_cached_source_info()
{
    // Covers the object files of every program space, as they all share the one source path.
    std::ranges::for_each(objfiles_of_all_spaces(), forget_objfile_source_info);
    forget_last_source_visited();
}

void _initialize_source()
{
    set_cmd_completer(add_top_command("directory", command_class::files, directory_command,
                                      "Add directory DIR to beginning of search path for source files.\n"
                                      "Forget cached info on source file locations and line positions.\n"
                                      "DIR can also be $cwd for the current working directory, or $cdir for the\n"
                                      "directory in which the source file was compiled into object code.\n"
                                      "With no argument, reset the search path to $cdir:$cwd, the default."),
                      filename_completer);
    if (dbx_compat)
        add_top_alias("use", "directory", command_class::files, false);
    if (xdb_compat) {
        add_top_alias("D", "directory", command_class::files, false);
        add_top_command("ld", command_class::none, show_directories_command,
                        "Current search path for finding source files.\n"
                        "$cwd in the path means the current working directory.\n"
                        "$cdir in the path means the compilation directory of the source file.");
    }

    const setting_commands directories = add_setshow_cmd_full(
        std::make_shared<directories_setting>(), {.name = "directories",
                      .category = command_class::files,
                      .set_doc = "Set the search path for finding source files.",
                      .show_doc = "Show the search path for finding source files.",
                      .help_doc = "$cwd in the path means the current working directory.\n"
                                  "$cdir in the path means the compilation directory of the source file.\n"
                                  "KIV ensures the search path always ends with $cdir:$cwd by\n"
                                  "appending these directories if necessary.\n"
                                  "Setting the value to an empty string sets it to $cdir:$cwd, the default.",
                      .show_format = "Source directories searched: %s\n",
                      .after_set = [](bool) { forget_cached_source_info(); }});
    directories.set->completer = filename_completer;
    register_substitute_path_commands();
}

} // namespace kiv
