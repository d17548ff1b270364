// A file is scanned for its line starts once; after that any line is one seek away.
#include "symtab/source_reader.h"

#include "ruk/io.h"
#include "run/program_space.h"
#include "symtab/objfile.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

constexpr std::size_t usual_window_size = 4096;

} // namespace

source_reader::source_reader(symtab* table, found_file file) : table_(table), file_(std::move(file))
{
    struct stat status;
    if (fstat(file_.descriptor(), &status) != 0)
        raise_error_with_errno(table->filename);
    file_size_ = std::min<std::size_t>(status.st_size, std::numeric_limits<int>::max());
    if (!table->line_starts.empty())
        return;

    ruk_file_time built = table->objfile->mtime != 0 ? table->objfile->mtime : current_program_space->exec_mtime;
    if (built != 0 && built < ruk_mtime_of(status))
        report_warning("Source file is more recent than executable.");
    find_source_lines();
}

void source_reader::fill_window(std::size_t start, std::size_t least_size)
{
    window_.resize(std::max(least_size, usual_window_size));
    std::ptrdiff_t count = -1;
    if (lseek(file_.descriptor(), static_cast<off_t>(start), SEEK_SET) >= 0)
        count = read_fully(file_.descriptor(), {reinterpret_cast<byte*>(window_.data()), window_.size()});
    if (count < 0)
        raise_error_with_errno(table_->filename);
    window_.resize(count);
    window_start_ = start;
}

void source_reader::find_source_lines()
{
    fill_window(0, file_size_);
    table_->line_starts = {0};
    for (std::size_t end = window_.find('\n'); end != window_.npos && end + 1 < window_.size();
         end = window_.find('\n', end + 1))
        table_->line_starts.push_back(static_cast<int>(end + 1));
}

int source_reader::line_count() const
{
    return static_cast<int>(table_->line_starts.size());
}

std::string_view source_reader::line(int number)
{
    if (number < 1 || number > line_count())
        return {};
    // The file may have shrunk since its lines were found.
    std::size_t start = table_->line_starts[number - 1];
    std::size_t end =
        std::min<std::size_t>(number < line_count() ? table_->line_starts[number] : file_size_, file_size_);
    if (end <= start)
        return {};
    if (start < window_start_ || end > window_start_ + window_.size())
        fill_window(start, end - start);
    return std::string_view(window_).substr(start - window_start_, end - start);
}

} // namespace kiv
