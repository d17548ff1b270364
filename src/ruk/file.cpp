// Opening and closing files.
#include "ruk/file.h"

#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/streams.h"
#include "ruk/target.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

uint32_t next_file_id = 0;

// The direction is set last by each opener, so that dropping a half-opened file writes nothing.
ruk_file_ptr new_named_file(std::string_view filename, std::string_view target)
{
    ruk_file_ptr file = ruk_new_file();
    file->filename = filename;
    return ruk_find_target(target, file.get()) ? std::move(file) : nullptr;
}

ruk_file_ptr attach(ruk_file_ptr file, std::unique_ptr<ruk_io_vector> io, ruk_direction direction)
{
    if (!io)
        return nullptr;
    file->io = std::move(io);
    file->direction = direction;
    return file;
}

ruk_file_ptr attach_host_file(ruk_file_ptr file, file_ptr stream, ruk_direction direction)
{
    std::unique_ptr<ruk_io_vector> io = ruk_cache_init(file.get(), std::move(stream));
    return attach(std::move(file), std::move(io), direction);
}

ruk_direction direction_of_mode(std::string_view mode)
{
    if (mode.find('+') != mode.npos)
        return ruk_direction::both;
    return mode.starts_with('r') ? ruk_direction::read : ruk_direction::write;
}

// Adds the execute permissions that the creation mask allows.
void make_executable(const std::string& name)
{
    struct stat status;
    if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(name.c_str(), 0777 & (status.st_mode | (0111 & ~mask)));
}

// Only a file that was closed takes its name; one that was dropped leaves the name as it was, mode and all.
bool close_stream(ruk_file& file, bool finished)
{
    if (file.io && !(finished ? file.io->commit() : file.io->close()))
        return false;
    const bool runnable = file.flags & (FILE_EXEC_P | FILE_DYNAMIC);
    if (finished && file.direction == ruk_direction::write && runnable && !(file.flags & FILE_IN_MEMORY))
        make_executable(file.filename);
    return true;
}

// A file that was opened for update but never recognised has nothing to write.
bool needs_writing(const ruk_file& file)
{
    return file.writable() && (file.format != ruk_format::unknown || !file.readable());
}

// A file that is dropped rather than closed was not finished: what it would have written is never put in place.
bool finish_file(ruk_file& file, bool finished)
{
    const bool written = !needs_writing(file) || !finished || file.target->write_contents(file.format, &file);
    const ruk_error_type write_error = ruk_get_error();
    file.nested_archives.clear();
    const bool cleaned = !file.target || file.target->close_and_cleanup(&file);
    if (written && cleaned)
        return close_stream(file, finished);

    const ruk_error_type error = written ? ruk_get_error() : write_error;
    if (file.io)
        file.io->close();
    return ruk_get_error() == error ? false : ruk_fail(error);
}

} // namespace

const char* ruk_file::target_name() const
{
    return target->name;
}

ruk_flavour ruk_file::flavour() const
{
    return target->flavour;
}

byte_order ruk_file::byteorder() const
{
    return target->byteorder;
}

char ruk_file::symbol_leading_char() const
{
    return target->symbol_leading_char;
}

ruk_file_ptr ruk_new_file()
{
    ruk_file_ptr file(new ruk_file);
    file->id = next_file_id++;
    file->arch_info = &ruk_unknown_arch;
    return file;
}

ruk_file_ptr ruk_new_contained_file(ruk_file* archive)
{
    ruk_file_ptr member = ruk_new_file();
    member->target = archive->target;
    member->target_defaulted = archive->target_defaulted;
    member->my_archive = archive;
    member->direction = ruk_direction::read;
    return member;
}

ruk_file_ptr ruk_fopen(std::string_view filename, std::string_view target, std::string_view mode, int fd)
{
    const bool by_name = fd == -1;
    const std::string host_mode(mode);
    ruk_file_ptr file = new_named_file(filename, target);
    file_ptr stream;
    if (file) {
        stream = by_name ? ruk_real_fopen(file->filename, host_mode) : file_ptr(::fdopen(fd, host_mode.c_str()));
        if (!stream)
            ruk_set_error(ruk_error_type::system_call);
    }
    if (!stream) {
        if (!by_name)
            ::close(fd);
        return nullptr;
    }
    file->opened_once = true;
    file->cacheable = by_name;
    return attach_host_file(std::move(file), std::move(stream), direction_of_mode(mode));
}

ruk_file_ptr ruk_openr(std::string_view filename, std::string_view target)
{
    return ruk_fopen(filename, target, "r", -1);
}

ruk_file_ptr ruk_fdopenr(std::string_view filename, std::string_view target, int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) {
        ruk_set_error(ruk_error_type::system_call);
        ::close(fd);
        return nullptr;
    }
    return ruk_fopen(filename, target, (flags & O_ACCMODE) == O_RDONLY ? "r" : "r+", fd);
}

ruk_file_ptr ruk_open_stream(std::string_view filename, std::string_view target, file_ptr stream)
{
    ruk_file_ptr file = stream ? new_named_file(filename, target) : nullptr;
    return file ? attach_host_file(std::move(file), std::move(stream), ruk_direction::read) : nullptr;
}

ruk_file_ptr ruk_openr_iovec(std::string_view filename, std::string_view target,
                             std::unique_ptr<ruk_open_callbacks> callbacks)
{
    if (!callbacks)
        return nullptr;
    ruk_file_ptr file = new_named_file(filename, target);
    if (!file) {
        callbacks->close();
        return nullptr;
    }
    return attach(std::move(file), ruk_make_callback_stream(std::move(callbacks)), ruk_direction::read);
}

ruk_file_ptr ruk_open_memory(std::string_view filename, const ruk_target* target, std::vector<byte> bytes)
{
    ruk_file_ptr file = ruk_new_file();
    file->filename = filename;
    file->target = target ? target : ruk_default_target();
    file->target_defaulted = !target;
    file->flags = FILE_IN_MEMORY;
    std::unique_ptr<ruk_io_vector> io = ruk_make_memory_stream(file.get(), std::move(bytes));
    return attach(std::move(file), std::move(io), ruk_direction::read);
}

ruk_file_ptr ruk_openw(std::string_view filename, std::string_view target)
{
    ruk_file_ptr file = new_named_file(filename, target);
    if (!file)
        return nullptr;
    file->direction = ruk_direction::write;
    file->io = ruk_open_file(file.get());
    if (file->io)
        return file;
    ruk_close_without_writing(std::move(file));
    return nullptr;
}

ruk_file_ptr ruk_create(std::string_view filename, const ruk_file* model)
{
    ruk_file_ptr file = ruk_new_file();
    file->filename = filename;
    file->target = model ? model->target : ruk_default_target();
    ruk_set_format(file.get(), ruk_format::object);
    return file;
}

void ruk_file_closer::operator()(ruk_file* file) const
{
    // Whoever drops a file on the way out of a failure still wants to read that failure's code.
    const ruk_error_type error = ruk_get_error();
    finish_file(*std::unique_ptr<ruk_file>(file), false);
    if (ruk_get_error() != error)
        ruk_set_error(error);
}

bool ruk_close(ruk_file_ptr file)
{
    return finish_file(*std::unique_ptr<ruk_file>(file.release()), true);
}

bool ruk_close_without_writing(ruk_file_ptr file)
{
    return close_stream(*std::unique_ptr<ruk_file>(file.release()), true);
}

bool ruk_free_cached_info(ruk_file* file)
{
    file->sections = {};
    file->outsymbols.clear();
    file->format_data.reset();
    file->usrdata.reset();
    file->memory = object_pool();
    return true;
}

bool ruk_make_writable(ruk_file* file)
{
    if (file->direction != ruk_direction::none)
        return ruk_fail(ruk_error_type::invalid_operation);
    file->io = ruk_make_memory_stream(file, {});
    file->flags |= FILE_IN_MEMORY;
    file->origin = file->where = 0;
    file->direction = ruk_direction::write;
    return true;
}

bool ruk_make_readable(ruk_file* file)
{
    if (file->direction != ruk_direction::write || !(file->flags & FILE_IN_MEMORY))
        return ruk_fail(ruk_error_type::invalid_operation);
    if (!file->target->write_contents(file->format, file) || !file->target->close_and_cleanup(file))
        return false;

    file->direction = ruk_direction::read;
    file->format = ruk_format::unknown;
    file->target_defaulted = true;
    file->arch_info = &ruk_unknown_arch;
    file->my_archive = nullptr;
    file->origin = file->where = 0;
    file->opened_once = file->output_has_begun = file->cacheable = file->mtime_set = false;
    file->symcount = 0;
    file->outsymbols.clear();
    file->format_data.reset();
    file->usrdata.reset();
    ruk_section_list_clear(file);
    ruk_check_format(file, ruk_format::object);
    return true;
}

bool ruk_set_file_flags(ruk_file* file, uint32_t flags)
{
    if (file->format != ruk_format::object)
        return ruk_fail(ruk_error_type::wrong_format);
    if (file->readable())
        return ruk_fail(ruk_error_type::invalid_operation);
    file->flags = flags | (file->flags & FILE_IN_MEMORY);
    return (flags & ~file->target->object_flags) == 0 || ruk_fail(ruk_error_type::invalid_operation);
}

void ruk_set_start_address(ruk_file* file, ruk_vma address)
{
    file->start_address = address;
}

const char* ruk_copy_string(ruk_file* file, std::string_view text)
{
    return file->memory.copy_string(text);
}

void* ruk_alloc(ruk_file* file, uint32_t size)
{
    // The pool makes blocks of multiples of 8 bytes, and of 8 for a request of none.
    void* block = file->memory.alloc(size);
    return block ? block : ruk_fail_null(ruk_error_type::no_memory);
}

void* ruk_alloc_array(ruk_file* file, uint32_t count, uint32_t size)
{
    const uint64_t total = uint64_t{count} * size;
    if (total > UINT32_MAX)
        return ruk_fail_null(ruk_error_type::no_memory);
    return ruk_alloc(file, static_cast<uint32_t>(total));
}

void* ruk_zalloc(ruk_file* file, uint32_t size)
{
    void* block = ruk_alloc(file, size);
    return block ? std::memset(block, 0, size) : nullptr;
}

void* ruk_zalloc_array(ruk_file* file, uint32_t count, uint32_t size)
{
    void* block = ruk_alloc_array(file, count, size);
    return block ? std::memset(block, 0, size_t{count} * size) : nullptr;
}

void ruk_release(ruk_file* file, const void* block)
{
    file->memory.free_block(block);
}

bool ruk_preserve_save(ruk_file* file, ruk_preserve& saved)
{
    constexpr uint32_t kept_flags = FILE_IN_MEMORY | FILE_COMPRESS | FILE_DECOMPRESS | FILE_PLUGIN;
    saved.format_data = std::move(file->format_data);
    saved.arch_info = std::exchange(file->arch_info, &ruk_unknown_arch);
    saved.flags = file->flags;
    saved.sections = std::exchange(file->sections, {});
    saved.marker = nullptr;
    file->flags &= kept_flags;
    return true;
}

void ruk_preserve_restore(ruk_file* file, ruk_preserve& saved)
{
    file->format_data = std::move(saved.format_data);
    file->sections = std::move(saved.sections);
    file->arch_info = saved.arch_info;
    file->flags = saved.flags;
    if (saved.marker)
        ruk_release(file, std::exchange(saved.marker, nullptr));
}

void ruk_preserve_finish(ruk_file*, ruk_preserve& saved)
{
    saved.sections = {};
}

} // namespace kiv
