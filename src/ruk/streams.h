// The three kinds of stream that can stand behind an open file.
#pragma once

#include "ruk/io.h"
#include "utility/process.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// Opens a host file that child processes do not inherit.
file_ptr ruk_real_fopen(const std::string& name, const std::string& mode);

// Reads from a host stream that is already open, and that the file then owns. It is never cacheable: the cache does
// not close it to make room for others.
ruk_file_ptr ruk_open_stream(std::string_view filename, std::string_view target, file_ptr stream);

// Both put FILE into the cache of open host files; the second opens the host file too, by the file's name and
// direction. Null on failure.
std::unique_ptr<ruk_io_vector> ruk_cache_init(ruk_file* file, file_ptr stream);
std::unique_ptr<ruk_io_vector> ruk_open_file(ruk_file* file);
size_t ruk_cache_open_count();

std::unique_ptr<ruk_io_vector> ruk_make_memory_stream(const ruk_file* file, std::vector<byte> bytes);
std::unique_ptr<ruk_io_vector> ruk_make_callback_stream(std::unique_ptr<ruk_open_callbacks> callbacks);

} // namespace kiv
