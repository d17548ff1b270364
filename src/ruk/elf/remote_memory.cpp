// Rebuilding an ELF file from its image in a process's memory.
#include "ruk/elf/file_data.h"
#include "ruk/elf/recognize.h"
#include "ruk/report.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;
using segment_list = std::vector<ruk_elf_program_header>;

// The headers come from a process that may have gone astray.
constexpr uint64_t max_image_size = 1 << 30;

uint64_t round_down(uint64_t number, const ruk_elf_program_header& segment)
{
    return number - number % std::max<uint32_t>(segment.p_align, 1);
}

uint64_t file_end(const ruk_elf_program_header& segment)
{
    return uint64_t{segment.p_offset} + segment.p_filesz;
}

uint64_t mapped_end(const ruk_elf_program_header& segment)
{
    return round_down(file_end(segment) + std::max<uint32_t>(segment.p_align, 1) - 1, segment);
}

class image_reader {
public:
    image_reader(const ruk_file* model, ruk_vma header_address, function_ref<int(ruk_vma, std::span<byte>)> read)
        : model(model), header_address(header_address), read_memory(read)
    {}

    bool read_headers();
    ruk_vma load_base() const;
    std::optional<std::vector<byte>> read_image();

private:
    bool read(ruk_vma address, std::span<byte> bytes)
    {
        errno = read_memory(address, bytes);
        return errno == 0 || ruk_fail(ruk_error_type::system_call);
    }

    uint64_t section_headers_end() const { return header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize; }
    uint64_t image_size() const;

    const ruk_file* model;
    ruk_vma header_address;
    function_ref<int(ruk_vma, std::span<byte>)> read_memory;
    ruk_elf_header header;
    segment_list loads;
};

bool image_reader::read_headers()
{
    std::vector<byte> bytes(sizes::ehdr_size);
    if (!read(header_address, bytes))
        return false;
    byte_cursor in = elf_cursor(model, bytes);
    header = ruk_elf_swap_in<ruk_elf_header>(in);
    if (!ruk_elf_ident_suits(header, model->target) || header.e_ident[EI_VERSION] != EV_CURRENT ||
        header.e_phentsize != sizes::phdr_size || header.e_phnum == 0)
        return ruk_fail(ruk_error_type::wrong_format);

    bytes.resize(header.e_phnum * sizes::phdr_size);
    if (!read(header_address + header.e_phoff, bytes))
        return false;
    for (in = elf_cursor(model, bytes); !in.at_end();)
        if (const auto segment = ruk_elf_swap_in<ruk_elf_program_header>(in); segment.p_type == PT_LOAD)
            loads.push_back(segment);
    return !loads.empty() || ruk_fail(ruk_error_type::wrong_format);
}

ruk_vma image_reader::load_base() const
{
    for (const ruk_elf_program_header& segment : loads)
        if (round_down(segment.p_offset, segment) == 0)
            return header_address - static_cast<ruk_vma>(round_down(segment.p_vaddr, segment));
    return header_address;
}

// The section headers are not loaded, but may happen to lie in the tail of the last page.
uint64_t image_reader::image_size() const
{
    const uint64_t mapped = mapped_end(std::ranges::max(loads, {}, mapped_end));
    const uint64_t size = std::max<uint64_t>(file_end(loads.back()), sizes::ehdr_size);
    return section_headers_end() <= mapped ? std::max(size, section_headers_end()) : size;
}

std::optional<std::vector<byte>> image_reader::read_image()
{
    if (image_size() > max_image_size)
        return ruk_fail_none(ruk_error_type::no_memory);
    std::vector<byte> image(image_size());
    for (const ruk_elf_program_header& segment : loads) {
        const uint64_t start = round_down(segment.p_offset, segment);
        const uint64_t end = std::min<uint64_t>(mapped_end(segment), image.size());
        const auto address = static_cast<ruk_vma>(round_down(load_base() + segment.p_vaddr, segment));
        if (start < end && !read(address, std::span(image).subspan(start, end - start)))
            return std::nullopt;
    }
    if (image.size() < section_headers_end())
        header.e_shoff = header.e_shnum = header.e_shstrndx = 0;
    std::vector<byte> header_bytes;
    ruk_elf_swap_out(header_bytes, elf_cursor(model, {}).order(), header);
    std::ranges::copy(header_bytes, image.begin());
    return image;
}

} // namespace

ruk_elf_remote_image ruk_elf_file_from_remote_memory(const ruk_file* model, ruk_vma header_address,
                                                     function_ref<int(ruk_vma, std::span<byte>)> read)
{
    image_reader reader(model, header_address, read);
    std::optional<std::vector<byte>> image = reader.read_headers() ? reader.read_image() : std::nullopt;
    if (!image)
        return {};
    ruk_file_ptr file = ruk_open_memory("<in-memory>", model->target, std::move(*image));
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    file->mtime = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    file->mtime_set = true;
    return {std::move(file), reader.load_base()};
}

} // namespace kiv
