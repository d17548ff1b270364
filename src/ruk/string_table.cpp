// The string table of the format writers.
#include "ruk/string_table.h"

#include "ruk/file.h"
#include "ruk/target.h"

namespace kiv {

constexpr uint32_t length_prefix_size = 2;

uint32_t ruk_string_table::add(std::string_view string, bool share)
{
    if (!share)
        return place({shared.memory.copy_string(string), string.size()});
    entry* found = shared.lookup(string, ruk_hash_mode::create_copy);
    if (!found->placed) {
        found->offset = place(found->string);
        found->placed = true;
    }
    return found->offset;
}

uint32_t ruk_string_table::place(std::string_view string)
{
    const uint32_t offset = total_size + (style == layout::xcoff ? length_prefix_size : 0);
    total_size = offset + static_cast<uint32_t>(string.size()) + 1;
    in_order.push_back(string);
    return offset;
}

bool ruk_string_table::emit(ruk_file* file) const
{
    return ruk_write_all(file, contents(file->target->data_order()));
}

std::vector<byte> ruk_string_table::contents(byte_order order) const
{
    std::vector<byte> bytes;
    bytes.reserve(total_size);
    for (std::string_view string : in_order) {
        if (style == layout::xcoff) {
            byte length[length_prefix_size];
            store_u16(length, order, static_cast<uint16_t>(string.size() + 1));
            bytes.insert(bytes.end(), length, length + length_prefix_size);
        }
        bytes.insert(bytes.end(), string.begin(), string.end());
        bytes.push_back(0);
    }
    return bytes;
}

} // namespace kiv
