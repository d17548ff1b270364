// Reading and writing the objects that a target offers, the program's memory among them.
// These routines report failure in their result; those of target/memory.h raise errors.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"
#include "utility/function_ref.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct target_vector;

enum target_object : int {
    TARGET_OBJECT_QR = 0,
    TARGET_OBJECT_SPU = 1,
    TARGET_OBJECT_MEMORY = 2,
    TARGET_OBJECT_DIRECT_MEMORY = 3, // without breakpoint shadows, regions or caches; targets see it as MEMORY
    TARGET_OBJECT_STACK_AREA = 4,    // memory known to be stack, which may be cached
    TARGET_OBJECT_AUXV = 6,
    TARGET_OBJECT_WCOOKIE = 7,
    TARGET_OBJECT_MEMORY_MAP = 8,
    TARGET_OBJECT_FLASH = 9,
    TARGET_OBJECT_FEATURES = 10,
    TARGET_OBJECT_LIBRARIES = 11,
    TARGET_OBJECT_LIBRARIES_SVR4 = 12,
    TARGET_OBJECT_OSDATA = 13,
    TARGET_OBJECT_SIGINFO = 14,
    TARGET_OBJECT_THREADS = 15,
    TARGET_OBJECT_STATICTRACE = 16,
    TARGET_OBJECT_TRACEFRAME_INFO = 19,
    TARGET_OBJECT_FDPIC = 20,
    TARGET_OBJECT_UIB = 22,
};

// One read or write of part of an object. Exactly one of the two buffers is given.
struct transfer_request {
    target_object object = TARGET_OBJECT_MEMORY;
    std::string_view annex{}; // names one of several objects of the kind; empty for none
    ulongest offset = 0;      // for memory, the address
    std::span<byte> read_buffer{};
    std::span<const byte> write_buffer{};

    bool is_write() const { return write_buffer.data() != nullptr; }
    std::size_t length() const { return is_write() ? write_buffer.size() : read_buffer.size(); }

    // The same request cut to at most `limit` bytes.
    transfer_request first(ulongest limit) const
    {
        transfer_request part = *this;
        if (limit < length() && is_write())
            part.write_buffer = write_buffer.first(limit);
        else if (limit < length())
            part.read_buffer = read_buffer.first(limit);
        return part;
    }
};

// The status of a failed memory transfer: the target's EIO.
inline constexpr int target_io_error = 5;

// A target's answer for memory that it claims but cannot supply, such as the part of a core file's segment that the
// file no longer holds: a failure, after which no target beneath is asked for those bytes.
inline constexpr longest transfer_unavailable = -2;

// Moves some leading bytes: their number, 0 at the end of the object, -1 on failure.
longest target_xfer_partial(target_vector* target, const transfer_request& request);

// Move as much as the object holds: the number of bytes, or -1 on failure.
longest target_read(target_vector* target, target_object object, std::string_view annex, std::span<byte> buffer,
                    ulongest offset);
longest target_write(target_vector* target, target_object object, std::string_view annex, std::span<const byte> bytes,
                     ulongest offset);
// `progress` is called with 0 first and then with the size of each piece written.
longest target_write_with_progress(target_vector* target, target_object object, std::string_view annex,
                                   std::span<const byte> bytes, ulongest offset, function_ref<void(ulongest)> progress);

// Through the top of the stack: 0 when every byte was moved, else target_io_error.
int target_read_memory(core_addr address, std::span<byte> buffer);
int target_read_stack(core_addr address, std::span<byte> buffer);
int target_write_memory(core_addr address, std::span<const byte> bytes);
int target_write_raw_memory(core_addr address, std::span<const byte> bytes);
// What memory holds, breakpoint instructions included, past regions, caches and files.
int target_read_raw_memory(core_addr address, std::span<byte> buffer);

// A whole object; nothing on failure.
std::optional<std::vector<byte>> target_read_alloc(target_vector* target, target_object object,
                                                   std::string_view annex = {});
std::optional<std::string> target_read_stralloc(target_vector* target, target_object object,
                                                std::string_view annex = {});

struct target_string {
    std::string text;   // without the terminator
    int bytes_read = 0; // with the terminator, when one was found
    int error = 0;      // the status of the read that failed
};
target_string target_read_string(core_addr address, int limit);

// One readable piece of a range that may have holes.
struct memory_read_result {
    ulongest begin = 0;
    ulongest end = 0;
    std::vector<byte> data;
};
std::vector<memory_read_result> read_memory_robust(target_vector* target, ulongest offset, longest length);

struct memory_search_result {
    int status = 0; // 1 found, 0 not found, -1 error
    core_addr address = 0;
};
memory_search_result target_search_memory(core_addr start, ulongest length, std::span<const byte> pattern);
memory_search_result simple_search_memory(target_vector* target, core_addr start, ulongest length,
                                          std::span<const byte> pattern);

// 1 when the target's memory equals `data`, 0 when it differs, -1 on error.
int target_verify_memory(std::span<const byte> data, core_addr address);

// While set (use scoped_restore), reads show inserted breakpoint instructions instead of what they displaced.
extern bool show_memory_breakpoints;

void target_dcache_invalidate();

} // namespace kiv
