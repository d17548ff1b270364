// A file is scanned for its lines once; after that a line is a seek and a short scan away.
#include "symtab/source_reader.h"

#include "common/errors.h"
#include "common/files.h"
#include "ruk/io.h"
#include "run/program_space.h"
#include "symtab/objfile.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

constexpr std::size_t window_size = 64 * 1024;

} // namespace

source_reader::source_reader(symtab* table, found_file file) : table_(table), file_(std::move(file))
{
    struct stat status;
    if (fstat(file_.descriptor(), &status) != 0)
        raise_error_with_errno(table->filename);
    file_size_ = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    if (table->lines.count != 0)
        return;

    ruk_file_time built = table->objfile->mtime != 0 ? table->objfile->mtime : current_program_space->exec_mtime;
    if (built != 0 && built < ruk_mtime_of(status))
        report_warning("Source file is more recent than executable.");
    find_source_lines();
}

// At most a window of the file from `offset` on, and at least `least` bytes where the file has them, but nothing past
// the size that it had when it was opened.
std::string_view source_reader::bytes_from(std::uint64_t offset, std::size_t least)
{
    if (offset >= file_size_)
        return {};
    least = static_cast<std::size_t>(std::min<std::uint64_t>(least, file_size_ - offset));
    if (offset < window_start_ || offset + least > window_start_ + window_.size()) {
        window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(window_size, file_size_ - offset)));
        std::ptrdiff_t count = -1;
        if (lseek(file_.descriptor(), static_cast<off_t>(offset), SEEK_SET) >= 0)
            count = read_fully(file_.descriptor(), {reinterpret_cast<byte*>(window_.data()), window_.size()});
        if (count < 0)
            raise_error_with_errno(table_->filename);
        window_.resize(static_cast<std::size_t>(count));
        window_start_ = offset;
    }
    return std::string_view(window_).substr(static_cast<std::size_t>(offset - window_start_));
}

void source_reader::find_source_lines()
{
    source_line_table& lines = table_->lines;
    lines = {.starts = {0}, .count = 1};
    std::string_view bytes;
    for (std::uint64_t offset = 0; !(bytes = bytes_from(offset)).empty(); offset += bytes.size()) {
        check_quit();
        for (std::size_t end = bytes.find('\n'); end != bytes.npos; end = bytes.find('\n', end + 1)) {
            const std::uint64_t start = offset + end + 1;
            // A line end at the end of the file starts no line, and line numbers are ints.
            if (start >= file_size_ || lines.count == std::numeric_limits<int>::max())
                break;
            if (lines.count % source_line_table::stride == 0)
                lines.starts.push_back(start);
            ++lines.count;
        }
    }
}

int source_reader::line_count() const
{
    return table_->lines.count;
}

std::uint64_t source_reader::line_start(int number)
{
    const int stride = source_line_table::stride;
    int line = (number - 1) / stride * stride + 1;
    std::uint64_t offset = table_->lines.starts[(number - 1) / stride];
    if (next_line_ > line && next_line_ <= number) {
        line = next_line_;
        offset = next_start_;
    }
    while (line < number) {
        const std::string_view bytes = bytes_from(offset);
        if (bytes.empty()) // the file has shrunk
            return file_size_;
        const std::size_t end = bytes.find('\n');
        offset += end == bytes.npos ? bytes.size() : end + 1;
        line += end != bytes.npos;
    }
    return offset;
}

bool source_reader::read_line(int number, function_ref<void(std::string_view)> take)
{
    if (number < 1 || number > line_count())
        return false;
    std::uint64_t offset = line_start(number);
    const std::uint64_t start = offset;
    for (bool ended = false; !ended;) {
        check_quit();
        // Two bytes at least, so that a carriage return meets what follows it.
        std::string_view piece = bytes_from(offset, 2);
        if (piece.empty())
            break;
        const std::size_t end = piece.find('\n');
        ended = end != piece.npos;
        piece = piece.substr(0, ended ? end + 1 : piece.npos);
        // It may be the first half of a line end that the next piece completes.
        if (!ended && piece.size() > 1 && piece.ends_with('\r'))
            piece.remove_suffix(1);
        offset += piece.size();
        take(piece);
    }
    next_line_ = number + 1;
    next_start_ = offset;
    return offset != start;
}

std::string source_reader::line(int number)
{
    std::string whole;
    read_line(number, [&](std::string_view piece) { whole += piece; });
    return whole;
}

} // namespace kiv
