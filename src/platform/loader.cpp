// The program loader. It trusts nothing in the file.
#include "platform/loader.h"

#include "utility/byte_cursor.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

namespace kiv::platform {

namespace {

using std::uint32_t;
using std::uint64_t;

// Turns a 32-bit big-endian PowerPC executable into mapped, filled and patched segments. The
// headers are read first, then a new place is chosen if usable relocations remain, then the
// segments are mapped and copied in, and last the relocations are applied to the copies in memory.
// This order matters, because patching needs both the final displacement and mapped segments.
// Reads of the file pass through one bounds check, which also fetches the blocks that are not
// there yet. A failed check throws, and the unwinding destroys the unfinished program, which
// unmaps whatever it had listed.
constexpr std::string_view elf32_big_endian = "\177ELF\1\2";
constexpr uint32_t executable_file = 2;
constexpr uint32_t powerpc_machine = 20;
constexpr uint32_t loadable_segment = 1;
constexpr uint32_t segment_executable = 1, segment_writable = 2;
constexpr uint32_t relocation_section = 4, symbol_table_section = 2;
constexpr uint32_t section_allocated = 2;
constexpr uint32_t undefined_section = 0, absolute_section = 0xfff1;
constexpr uint32_t file_header_size = 52, segment_header_size = 32, section_header_size = 40;
constexpr uint32_t symbol_size = 16, relocation_size = 12;

constexpr uint32_t moved_programs_start = 0x60000000;
// Programs are moved by multiples of this, so an address keeps its low 16 bits and segments that
// shared a page still share one.
constexpr uint32_t moving_granule = 0x10000;
constexpr uint64_t largest_program = 1 << 30;
constexpr std::size_t longest_section_name = 1024;

struct unloadable {};

void require(bool condition)
{
    if (!condition)
        throw unloadable{};
}

// The bytes of the file. Those of a file that is read as they are needed come in runs of whole blocks, into a buffer
// that the file's size reserves and only what has been read occupies.
class image_bytes {
public:
    explicit image_bytes(std::span<const byte> whole) : size_(whole.size()), bytes_(whole.data()) {}

    // The buffer starts uninitialised, and a block of it means nothing until block_read_ marks it.
    // The count of blocks rounds up, so 65537 bytes make two.
    image_bytes(uint64_t size, image_reader read)
        : size_(size), buffer_(std::make_unique_for_overwrite<byte[]>(size)), bytes_(buffer_.get()), read_(read),
          block_read_((size + block_size - 1) / block_size)
    {}

    // Checking the offset first keeps the subtraction from wrapping. Ten bytes at 65530 need
    // blocks 0 and 1. Spans handed out earlier survive later reads, because the buffer is
    // allocated once and does not move.
    std::span<const byte> at(uint64_t offset, uint64_t size)
    {
        require(offset <= size_ && size <= size_ - offset);
        if (read_ && size != 0)
            read_blocks(offset / block_size, (offset + size - 1) / block_size + 1);
        return {bytes_ + offset, size};
    }

private:
    static constexpr uint64_t block_size = 64 << 10;

    void read_blocks(uint64_t first, uint64_t end)
    {
        for (uint64_t block = first; block < end; ++block) {
            if (block_read_[block])
                continue;
            // Neighbouring unread blocks are joined into one call of the reader; a block that is
            // already there ends the run.
            uint64_t run_end = block + 1;
            while (run_end < end && !block_read_[run_end])
                ++run_end;
            // The last block of a file may be short, so the run stops at the file's size.
            const uint64_t start = block * block_size, stop = std::min(run_end * block_size, size_);
            require((*read_)(start, {buffer_.get() + start, stop - start}));
            std::fill(block_read_.begin() + block, block_read_.begin() + run_end, true);
            // The loop's own increment then lands on run_end.
            block = run_end - 1;
        }
    }

    uint64_t size_;
    // Must stay declared before bytes_, whose initialiser takes this buffer's address: members are
    // initialised in the order of their declaration.
    std::unique_ptr<byte[]> buffer_;
    const byte* bytes_;
    std::optional<image_reader> read_;
    std::vector<bool> block_read_;
};

struct segment {
    address_range range;
    // A view into the image, no longer than the range. What it does not cover reads as zero, since
    // fresh pages start zeroed.
    std::span<const byte> contents;
    page_rights rights;
};

struct section_header {
    uint32_t name, type, flags, address, offset, size, link, info;
};

// Where a relocation's value goes: the bits `mask` of `size` bytes take the value after rounding and shifting it.
struct relocation_form {
    unsigned type;
    unsigned size;
    uint32_t mask;
    bool relative = false;
    unsigned shift = 0;
    uint32_t rounding = 0;
};

// The HA forms round because the low half used with them is sign-extended. For 0x60018000 the low
// half counts as -0x8000, so the high half must be 0x6002: (0x60018000 + 0x8000) >> 16.
constexpr relocation_form relocation_forms[] = {
    {1, 4, 0xffffffff},                 // ADDR32
    {2, 4, 0x03fffffc},                 // ADDR24
    {3, 2, 0xffff},                     // ADDR16
    {4, 2, 0xffff},                     // ADDR16_LO
    {5, 2, 0xffff, false, 16},          // ADDR16_HI
    {6, 2, 0xffff, false, 16, 0x8000},  // ADDR16_HA
    {7, 4, 0xfffc},                     // ADDR14
    {10, 4, 0x03fffffc, true},          // REL24
    {11, 4, 0xfffc, true},              // REL14
    {18, 4, 0x03fffffc, true},          // PLTREL24
    {23, 4, 0x03fffffc, true},          // LOCAL24PC
    {24, 4, 0xffffffff},                // UADDR32
    {25, 2, 0xffff},                    // UADDR16
    {26, 4, 0xffffffff, true},          // REL32
    {250, 2, 0xffff, true},             // REL16_LO
    {251, 2, 0xffff, true, 16},         // REL16_HI
    {252, 2, 0xffff, true, 16, 0x8000}, // REL16_HA
};

// NONE, and those that are relative to a small-data base, which moves with the program.
constexpr unsigned unaffected_relocations[] = {0, 32, 109};

class loader {
public:
    loader(memory& space, image_bytes& image) : space_(space), image_(image), program_(std::make_unique<SegList>(space))
    {}

    std::unique_ptr<SegList> load()
    {
        read_headers();
        if (std::ranges::any_of(sections_, [&](const auto& section) { return relocates_memory(section); }))
            choose_displacement();
        place_segments();
        for (const section_header& section : sections_) {
            if (relocates_memory(section))
                apply_relocations(section);
            // The address is recorded as linked; the displacement is kept once, beside the list.
            if (section.flags & section_allocated)
                program_->elf.sections.push_back({name_of(section), section.address});
        }
        program_->entry_point += displacement();
        return std::move(program_);
    }

private:
    uint32_t displacement() const { return program_->elf.displacement; }

    std::span<const byte> bytes_at(uint64_t offset, uint64_t size) const { return image_.at(offset, size); }

    byte_cursor record_at(uint64_t offset, uint64_t size) const { return {bytes_at(offset, size), byte_order::big}; }

    // Section indexes come from the file, so they are checked here before they are used.
    const section_header& section_numbered(uint32_t index) const
    {
        require(index < sections_.size());
        return sections_[index];
    }

    void read_headers()
    {
        require(std::ranges::equal(bytes_at(0, elf32_big_endian.size()), elf32_big_endian));
        byte_cursor in = record_at(0, file_header_size);
        in.skip(16);
        require(in.u16() == executable_file);
        require(in.u16() == powerpc_machine);
        in.skip(4);
        program_->entry_point = in.u32();
        const uint64_t segment_table = in.u32();
        const uint64_t section_table = in.u32();
        in.skip(6);
        const uint64_t segment_stride = in.u16();
        const unsigned segment_count = in.u16();
        const uint64_t section_stride = in.u16();
        const unsigned section_count = in.u16();
        names_section_ = in.u16();

        // Entries are stepped by the file's own stride but read at the fixed size of the format.
        // The sums are 64-bit, so a large table offset cannot wrap round and reaches the bounds
        // check as it is.
        for (unsigned i = 0; i < segment_count; ++i)
            read_segment(record_at(segment_table + i * segment_stride, segment_header_size));
        // choose_displacement depends on this: with no segment, its low bound would stay above its
        // high one.
        require(!segments_.empty());
        for (unsigned i = 0; i < section_count; ++i) {
            in = record_at(section_table + i * section_stride, section_header_size);
            // A braced list is evaluated from left to right, so these reads follow the order of
            // the fields in the file.
            sections_.push_back({in.u32(), in.u32(), in.u32(), in.u32(), in.u32(), in.u32(), in.u32(), in.u32()});
        }
    }

    void read_segment(byte_cursor in)
    {
        const uint32_t type = in.u32(), offset = in.u32(), address = in.u32();
        in.skip(4);
        const uint32_t file_size = in.u32(), memory_size = in.u32(), flags = in.u32();
        if (type != loadable_segment || memory_size == 0)
            return;

        total_size_ += memory_size;
        require(file_size <= memory_size && total_size_ <= largest_program);
        // A segment without file bytes may carry any offset, even one past the end of the file, so
        // it asks for nothing at 0 instead.
        segments_.push_back({.range = {address, memory_size},
                             .contents = bytes_at(file_size ? offset : 0, file_size),
                             .rights = may_read | (flags & segment_writable ? may_write : 0u) |
                                       (flags & segment_executable ? may_execute : 0u)});
    }

    std::string name_of(const section_header& section) const
    {
        // A name ends at its first zero byte, at the end of the names section or after 1024 bytes,
        // whichever comes first. An offset equal to the section's size passes and gives an empty
        // name.
        const section_header& names = section_numbered(names_section_);
        require(section.name <= names.size);
        auto text = bytes_at(names.offset, names.size).subspan(section.name);
        text = text.first(std::min(text.size(), longest_section_name));
        return {text.begin(), std::ranges::find(text, 0)};
    }

    // Those that the linker kept, which refer to the symbol table. The run-time's own, such as those that ask the
    // resolvers of indirect functions, are its business.
    bool relocates_memory(const section_header& section) const
    {
        // In a relocation section `info` is the section to be changed and `link` the symbol table.
        // The type is tested first because other sections may use these fields otherwise, and an
        // odd index there must not refuse the file.
        return section.type == relocation_section && (section_numbered(section.info).flags & section_allocated) &&
               section_numbered(section.link).type == symbol_table_section;
    }

    void choose_displacement()
    {
        uint64_t low = ~0u, high = 0;
        for (const segment& each : segments_) {
            low = std::min<uint64_t>(low, each.range.start - each.range.start % moving_granule);
            high = std::max(high, each.range.end());
        }
        require(high - low <= largest_program);
        const auto place = space_.find_free(moved_programs_start, static_cast<uint32_t>(high - low));
        require(place.has_value());
        // Unsigned arithmetic wraps, so a move downwards works too: from 0x70000000 to 0x60000000
        // the displacement is 0xf0000000, and adding it to 0x70001234 gives 0x60001234.
        program_->elf.displacement = *place - static_cast<uint32_t>(low);
    }

    // Segments may share a page, so room is looked for before any of them is mapped.
    void place_segments()
    {
        for (segment& each : segments_) {
            each.range.start += displacement();
            require(space_.is_free(each.range));
        }
        for (const segment& each : segments_) {
            // Listed before it is mapped, so that a later failure still unmaps it. A range that
            // fails the test above is not listed, which keeps the destructor away from memory that
            // belongs to something else.
            program_->ranges.push_back(each.range);
            space_.map(each.range, each.rights);
            // This write asks only that the page is mapped, so a read-only segment can have its
            // final rights before it is filled.
            space_.write(each.range.start, each.contents);
        }
    }

    void apply_relocations(const section_header& section)
    {
        const section_header& symbols = section_numbered(section.link);
        byte_cursor in = record_at(section.offset, section.size);
        for (uint32_t left = section.size / relocation_size; left > 0; --left) {
            // The low byte of `info` is the type and the upper 24 bits are the symbol's number.
            // The place is a linked address and moves with the program.
            const uint32_t place = in.u32() + displacement(), info = in.u32(), addend = in.u32();
            const unsigned type = info & 0xff;
            if (std::ranges::count(unaffected_relocations, type))
                continue;
            // An unknown type refuses the whole program, since passing over it could leave an
            // address that points to the old place.
            const auto* form = std::ranges::find(relocation_forms, type, &relocation_form::type);
            require(form != std::end(relocation_forms) && (info >> 8) < symbols.size / symbol_size);

            byte_cursor symbol = record_at(symbols.offset + uint64_t{info >> 8} * symbol_size, symbol_size);
            symbol.skip(4);
            const uint32_t value = symbol.u32() + addend;
            symbol.skip(6);
            // The symbol's section tells whether the target moves. An absolute reference to a
            // symbol in a section needs the displacement added; a relative reference to an
            // absolute symbol must be computed again, because only its place moved.
            const uint32_t home = symbol.u16();

            // The linker's work stands wherever the two ends of a reference keep their distance.
            if (!form->relative && home != undefined_section && home != absolute_section)
                patch(place, *form, value + displacement());
            else if (form->relative && home == absolute_section)
                patch(place, *form, value - place);
        }
    }

    void patch(uint32_t place, const relocation_form& form, uint32_t value)
    {
        // The field must lie wholly within one segment, so a relocation cannot change memory
        // outside the program. The 64-bit sum keeps a place near the top of the address space from
        // wrapping.
        require(std::ranges::any_of(program_->ranges, [&](address_range range) {
            return place >= range.start && uint64_t{place} + form.size <= range.end();
        }));
        std::array<byte, 4> word{};
        // A two-byte field takes the last two bytes of the word, which are its low half in
        // big-endian order, so the same mask arithmetic serves both sizes. Bits outside the mask,
        // such as an opcode, are kept.
        const auto field = std::span(word).last(form.size);
        space_.read(place, field);
        const uint32_t kept = load_u32(word.data(), byte_order::big) & ~form.mask;
        store_u32(word.data(), byte_order::big, kept | ((value + form.rounding) >> form.shift & form.mask));
        space_.write(place, field);
    }

    memory& space_;
    image_bytes& image_;
    std::unique_ptr<SegList> program_;
    std::vector<segment> segments_;
    std::vector<section_header> sections_;
    uint32_t names_section_ = 0;
    uint64_t total_size_ = 0;
};

std::unique_ptr<SegList> load_from(memory& space, image_bytes& image)
{
    try {
        return loader(space, image).load();
    } catch (const unloadable&) {
        // The loader is already destroyed here, and with it the SegList that it still owned, so
        // its segments are unmapped before null is answered.
        return nullptr;
    }
}

} // namespace

SegList::~SegList()
{
    // Segments that shared a page unmap it twice, which does no harm: the second time resets an
    // empty page.
    for (const address_range range : ranges)
        space.unmap(range);
}

std::unique_ptr<SegList> load_executable(memory& space, std::span<const byte> image)
{
    image_bytes bytes(image);
    return load_from(space, bytes);
}

std::unique_ptr<SegList> load_executable(memory& space, std::uint64_t size, image_reader read)
{
    image_bytes bytes(size, read);
    return load_from(space, bytes);
}

} // namespace kiv::platform
