/*
 * Sends the loadable sections of an object file down a serial line as S-records. The download
 * writes a header record, then data records section by section, then a termination record that
 * carries the start address. The record builder reports how many bytes it took, and the download
 * loop advances by that amount. Acknowledgement and resending apply to the data records; the
 * header and the termination record go out once.
 */
#include "remote/srec.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/number_format.h"
#include "common/options.h"
#include "remote/serial.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/section.h"
#include "symtab/download.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "ui/ui_file.h"

#include <chrono>

namespace kiv {
namespace {

// Picks the narrowest permitted width that holds the address, or 0 if there is none. With all
// three bits set, 0x12345 needs 3 bytes; with 0x1 alone it gives 0, which make_srec treats as an
// internal error.
int address_width(core_addr address, int flags)
{
    if ((flags & 0x1) && address <= 0xffff)
        return 2;
    if ((flags & 0x2) && address <= 0xffffff)
        return 3;
    if (flags & 0x4)
        return 4;
    return 0;
}

void send_traced(serial& line, std::string_view text, std::string_view after = "<--")
{
    if (remote_debug)
        print_exchange_trace("sent -->", text, after);
    serial_write(line, text);
}

// A hook result other than 0 cancels the download by throwing, which leaves the transfer without a
// termination record.
void ask_to_go_on(std::string_view section, std::uint64_t offset)
{
    if (ui_load_progress_hook && ui_load_progress_hook(section, offset) != 0)
        throw_formatted_error("Canceled the download");
}

} // namespace

std::string make_srec(srec_kind kind, core_addr address, std::string_view data, int max_length, int srec_flags,
                      std::size_t& taken)
{
    // The termination record has its own three permission bits above the others: 63 >> 3 is 7,
    // which again allows all widths.
    const int width = address_width(address, kind == srec_kind::termination ? srec_flags >> 3 : srec_flags);
    if (width == 0)
        KIV_INTERNAL_ERROR("make_srec:  Bad address (%s), or bad flags (0x%x).", hex_string_32(address), srec_flags);
    static constexpr char data_types[] = "123", termination_types[] = "987";
    // The width is 2, 3 or 4 here, so the index runs from 0 to 2. A width of 3 gives S2 for data
    // and S8 for termination.
    const char type = kind == srec_kind::header ? '0'
                      : kind == srec_kind::data ? data_types[width - 2]
                                                : termination_types[width - 2];
    taken = 0;
    if (kind == srec_kind::data) {
        // The fixed part is the S, the type, two count digits, the address digits and two checksum
        // digits; each data byte takes two more. With 80 characters and a width of 4, (80 - 14) /
        // 2 leaves room for 33 bytes. The carriage return is not counted.
        const int room = (max_length - (1 + 1 + 2 + 2 * width + 2)) / 2;
        taken = std::min(data.size(), static_cast<std::size_t>(std::max(room, 0)));
    }
    // The count covers the address, the data and the checksum byte, but not itself.
    const auto count = static_cast<unsigned>(width + taken + 1);
    std::string record = string_printf("S%c%02X%0*X", type, count, 2 * width, address);
    unsigned sum = count + (address & 0xff) + ((address >> 8) & 0xff) + ((address >> 16) & 0xff) + (address >> 24);
    for (std::size_t i = 0; i < taken; i++) {
        const auto b = static_cast<unsigned char>(data[i]);
        string_appendf(record, "%02X", static_cast<unsigned>(b));
        sum += b;
    }
    // The checksum is the complement of the low byte of the sum. For bytes 01 02 at 0x1000 the
    // count is 5, the sum is 05 + 10 + 00 + 01 + 02 = 18 in hex, and the record reads
    // S10510000102E7.
    string_appendf(record, "%02X\r", ~sum & 0xff);
    return record;
}

void srec_download(serial& line, std::string_view file_name, core_addr load_offset, int max_length, int srec_flags,
                   bool hash, bool (*acknowledged)())
{
    check_may_open_as_file(std::string(file_name));
    const ruk_file_ptr file = ruk_openr(file_name, {});
    if (!file)
        throw_formatted_error("Unable to open file %s", file_name);
    if (!ruk_check_format(file.get(), ruk_format::object))
        throw_formatted_error("File is not an object file");

    const auto start = std::chrono::steady_clock::now();
    std::size_t taken = 0;
    send_traced(line, make_srec(srec_kind::header, 0, {}, max_length, srec_flags, taken));

    std::uint64_t total = 0;
    for (ruk_section* section : file->sections) {
        if (!section->has(ruk_section::LOAD))
            continue;
        const core_addr address = static_cast<core_addr>(section->vma) + load_offset;
        filtered_printf("%s\t: %s .. %s  ", section->name, format_target_address(target_kivarch, address),
                        format_target_address(target_kivarch, address + section->size));
        std_out_stream->flush();
        total += section->size;
        const std::optional<std::span<const byte>> contents = ruk_get_full_section_contents(file.get(), section);
        // Missing contents are an error only for a section with a size; an empty one goes on and
        // sends no data records.
        if (!contents && section->size > 0)
            throw_formatted_error("Unable to read section %s of %s", section->name, file_name);
        const std::string_view bytes = contents ? std::string_view(reinterpret_cast<const char*>(contents->data()),
                                                                   contents->size())
                                                : std::string_view();
        // The step uses the value that make_srec stored in taken during this same round.
        for (std::size_t offset = 0; offset < bytes.size(); offset += taken) {
            const std::string record = make_srec(srec_kind::data, address + static_cast<core_addr>(offset),
                                                 bytes.substr(offset), max_length, srec_flags, taken);
            // Without an acknowledgement function the record goes out once. With one, the same
            // text is repeated until it answers true, with no limit on tries, hence the check_quit
            // in each round.
            do {
                check_quit();
                send_traced(line, record);
                ask_to_go_on(section->name, offset);
            } while (acknowledged && !acknowledged());
            if (hash) {
                filtered_putchar('#');
                std_out_stream->flush();
            }
        }
        // Reports the whole size, so the hook also sees the end of the section; inside the loop it
        // got the offset where each record began.
        ask_to_go_on(section->name, bytes.size());
        filtered_putchar('\n');
    }
    if (hash)
        filtered_putchar('\n');
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    send_traced(line, make_srec(srec_kind::termination, static_cast<core_addr>(file->start_address), {}, max_length,
                                srec_flags, taken));
    send_traced(line, "\r\r", "<---");
    serial_discard_input(line);
    report_transfer_performance(total, elapsed);
}

} // namespace kiv
