// A write-through cache of lines of the program's memory.
#pragma once

#include "common/ptid.h"
#include "target/transfer.h"

#include <deque>
#include <map>
#include <span>
#include <vector>

namespace kiv {

class dcache {
public:
    struct line {
        std::vector<byte> data;
        int hits = 0;
    };

    // Forgets every line, and takes up the present line-size setting.
    void clear();

    // Reads or writes through the cache: the bytes moved, or the target's answer to a write that failed.
    longest transfer(target_vector* target, const transfer_request& request);

    // Brings the lines up to date after a write that went past the cache.
    void refresh(core_addr address, std::span<const byte> bytes);

    // By address.
    const std::map<core_addr, line>& lines() const { return lines_; }
    unsigned line_size() const { return line_size_; }
    // Whose memory the lines hold.
    ptid thread() const { return thread_; }

    static constexpr unsigned default_size = 4096;
    static constexpr unsigned default_line_size = 64;

private:
    std::size_t read(target_vector* target, core_addr address, std::span<byte> buffer);
    line* load_line(target_vector* target, core_addr line_address);

    std::map<core_addr, line> lines_;
    std::deque<core_addr> oldest_first_;
    unsigned line_size_ = default_line_size;
    ptid thread_ = null_ptid;
};

extern dcache target_dcache;

} // namespace kiv
