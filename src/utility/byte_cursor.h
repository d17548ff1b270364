// The one way to read a file format: a position in a block of bytes that cannot leave the block.
#pragma once

#include "utility/byte_order.h"

#include <span>
#include <string_view>

namespace kiv {

// A read that does not fit gives zero (or nothing), moves the cursor to the end and marks it as failed for good. So a
// reader may take a whole record and ask `ok()` once, and a loop on `!at_end()` always ends.
class byte_cursor {
public:
    byte_cursor() = default;
    byte_cursor(std::span<const byte> bytes, byte_order order)
        : start_(bytes.data()), next_(start_), end_(start_ + bytes.size()), order_(order)
    {}

    bool ok() const { return !failed_; }
    bool at_end() const { return next_ == end_; }
    byte_order order() const { return order_; }
    std::size_t offset() const { return static_cast<std::size_t>(next_ - start_); }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - next_); }
    const byte* position() const { return next_; }
    std::span<const byte> rest() const { return {next_, end_}; }

    // Whether `count` records of `size` bytes remain. Ask before allocating for a count that a file gave.
    bool has(std::uint64_t count, std::size_t size = 1) const { return size == 0 || count <= remaining() / size; }

    void fail()
    {
        failed_ = true;
        next_ = end_;
    }

    void seek(std::uint64_t offset)
    {
        if (offset <= static_cast<std::size_t>(end_ - start_))
            next_ = start_ + offset;
        else
            fail();
    }

    void skip(std::uint64_t count) { advance(count); }
    byte peek() const { return at_end() ? 0 : *next_; }

    std::uint8_t u8() { return advance(1) ? next_[-1] : 0; }
    std::uint16_t u16() { return advance(2) ? load_u16(next_ - 2, order_) : 0; }
    std::uint32_t u32() { return advance(4) ? load_u32(next_ - 4, order_) : 0; }
    std::uint64_t u64() { return advance(8) ? load_u64(next_ - 8, order_) : 0; }
    std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t s64() { return static_cast<std::int64_t>(u64()); }

    // Of more than eight bytes, the low eight count.
    std::uint64_t unsigned_of_size(std::size_t size)
    {
        return advance(size) ? load_unsigned(next_ - size, size, order_) : 0;
    }

    std::int64_t signed_of_size(std::size_t size)
    {
        const std::uint64_t number = unsigned_of_size(size);
        return sign_extend(number, size == 0 || size > 8 ? 64 : static_cast<unsigned>(size) * 8);
    }

    // Bits beyond the 64th are dropped.
    // Numbers of one or two bytes, as most are, are read in line.
    std::uint64_t uleb128()
    {
        if (remaining() >= 2) [[likely]] {
            if (next_[0] < 0x80)
                return *next_++;
            if (next_[1] < 0x80) {
                const std::uint64_t number = (next_[0] & 0x7fu) | std::uint64_t{next_[1]} << 7;
                next_ += 2;
                return number;
            }
        } else if (!at_end() && *next_ < 0x80) {
            return *next_++;
        }
        return long_leb128(false).bits;
    }
    std::int64_t sleb128()
    {
        if (!at_end() && *next_ < 0x80) [[likely]]
            return sign_extend(*next_++, 7);
        return static_cast<std::int64_t>(long_leb128(true).bits);
    }

    // The same, telling whether the number was whole: that the bits dropped were zero, or for a signed one, copies of
    // its sign.
    struct leb128_number {
        std::uint64_t bits;
        bool fits;
    };
    leb128_number uleb128_whole() { return long_leb128(false); }
    leb128_number sleb128_whole() { return long_leb128(true); }

    std::span<const byte> bytes(std::uint64_t count)
    {
        return advance(count) ? std::span<const byte>(next_ - count, next_) : std::span<const byte>();
    }

    // A text ended by a zero byte, left where it lies. The view omits the terminator, but `data()` always has one.
    std::string_view string();

    // A cursor over the next `count` bytes, which this one passes over.
    byte_cursor take(std::uint64_t count)
    {
        byte_cursor part(bytes(count), order_);
        part.failed_ = failed_;
        return part;
    }

private:
    bool advance(std::uint64_t count)
    {
        if (count > remaining()) [[unlikely]] {
            fail();
            return false;
        }
        next_ += count;
        return true;
    }

    leb128_number long_leb128(bool is_signed);
    leb128_number long_leb128_dropping(bool is_signed); // the same for a number that may have bits beyond the 63rd

    const byte* start_ = nullptr;
    const byte* next_ = nullptr;
    const byte* end_ = nullptr;
    byte_order order_ = byte_order::big;
    bool failed_ = false;
};

inline std::span<const byte> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const byte*>(text.data()), text.size()};
}

inline std::string_view text_of(std::span<const byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace kiv
