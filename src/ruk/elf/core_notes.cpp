// The notes of core files, system by system. Most become sections that show a part of the note.
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/notes.h"
#include "utility/format.h"

#include <algorithm>
#include <charconv>

namespace kiv {

namespace {

// Turns the notes of a core file into sections and into process facts kept in the file's ELF data.
// ruk_elfcore_grok_note makes one reader for the note it is given, picks a reading by how the
// owner's name begins, and the reader then chooses by note type. Register notes mostly become a
// section named after a thread, and the first thread to claim it also gets the plain name. Thread
// and process ids taken from one note name the sections of later ones, so the result depends on
// the order of the notes.
struct register_note {
    uint32_t type;
    const char* section_name;
};

constexpr register_note linux_register_notes[] = {
    {256, ".reg-ppc-vmx"},         {258, ".reg-ppc-vsx"},          {514, ".reg-xstate"},
    {768, ".reg-s390-high-gprs"},  {769, ".reg-s390-timer"},       {770, ".reg-s390-todcmp"},
    {771, ".reg-s390-todpreg"},    {772, ".reg-s390-ctrs"},        {773, ".reg-s390-prefix"},
    {774, ".reg-s390-last-break"}, {775, ".reg-s390-system-call"}, {1024, ".reg-arm-vfp"},
    {0x46e62b7f, ".reg-xfp"},
};
constexpr register_note netbsd_register_notes[] = {{33, ".reg"}, {35, ".reg2"}};
constexpr register_note openbsd_register_notes[] = {{20, ".reg"}, {21, ".reg2"}, {22, ".reg-xfp"}};

enum : uint32_t { netbsd_process_info = 1 };
enum : uint32_t { openbsd_process_info = 10, openbsd_auxv = 11, openbsd_window_cookie = 23 };
enum : uint32_t { qnx_info = 7, qnx_status = 8, qnx_general_registers = 9, qnx_float_registers = 10 };
enum : uint32_t { win32_process = 1, win32_thread = 2, win32_module = 3 };

// A stretch of the core file that is to be seen as a section.
struct extent {
    // A section made from this refers to the core file by position and size; its bytes are not
    // copied. The alignment is a power of two, so the default of 2 means four bytes.
    uint32_t size;
    ruk_position position;
    unsigned alignment_power = 2;
};

bool make_section(ruk_file* core, std::string_view name, const extent& where)
{
    ruk_section* section = ruk_make_section_anyway_with_flags(core, name, ruk_section::HAS_CONTENTS);
    if (section) {
        section->size = where.size;
        section->filepos = where.position;
        section->alignment_power = where.alignment_power;
    }
    return section != nullptr;
}

// The plain name shows the first thread that may claim it.
bool make_thread_section(ruk_file* core, std::string_view name, int thread, const extent& where, bool claims_name)
{
    // With the name ".reg" and thread 7 this makes ".reg/7" and, if there is no ".reg" yet, that
    // one too. Thread 8 then gets ".reg/8" and leaves ".reg" with thread 7.
    return make_section(core, string_printf("%s/%d", name, thread), where) &&
           (!claims_name || ruk_get_section_by_name(core, name) || make_section(core, name, where));
}

class note_reader {
public:
    note_reader(ruk_file* core, const ruk_elf_note& note)
        : core(core), elf(elf_data(core)),
          note(note), whole{static_cast<uint32_t>(note.desc_bytes.size()), note.desc_position}
    {}

    bool read_generic();
    bool read_netbsd();
    bool read_openbsd();
    bool read_qnx();
    bool read_spu();

private:
    // Beyond the descriptor everything reads as zero.
    byte_cursor at(size_t offset) const
    {
        byte_cursor in = elf_cursor(core, note.desc_bytes);
        in.seek(offset);
        return in;
    }

    bool pseudosection(std::string_view name) const
    {
        return ruk_elfcore_make_pseudosection(core, name, whole.size, whole.position);
    }

    bool read_registers(std::span<const register_note> known) const;
    void read_bsd_process_info(size_t pid_offset, size_t command_offset);
    bool read_win32();
    bool read_qnx_status();

    // The reader holds references to the note and to the file's ELF data, so it must not outlive
    // the call that made it.
    ruk_file* core;
    ruk_elf_file_data& elf;
    const ruk_elf_note& note;
    const extent whole;
};

bool note_reader::read_registers(std::span<const register_note> known) const
{
    const auto row = std::ranges::find(known, note.type, &register_note::type);
    // A type missing from the table counts as handled; false is left for a section that could not
    // be made.
    return row == known.end() || pseudosection(row->section_name);
}

// A layout that the back end does not know is passed over.
bool note_reader::read_generic()
{
    const ruk_elf_backend& backend = elf_backend(core);
    switch (note.type) {
    case NT_PRSTATUS:
        if (backend.parse_prstatus_note)
            backend.parse_prstatus_note(core, note);
        return true;
    case NT_PRPSINFO:
    case NT_PSINFO:
        if (backend.parse_psinfo_note)
            backend.parse_psinfo_note(core, note);
        return true;
    case NT_FPREGSET: return pseudosection(".reg2");
    case NT_AUXV: return make_section(core, ".auxv", whole);
    case NT_WIN32PSTATUS: return read_win32();
    // Type numbers mean different things to different owners, so the table is consulted only when
    // the note is from "LINUX".
    default: return !note.is_from("LINUX") || read_registers(linux_register_notes);
    }
}

bool note_reader::read_win32()
{
    constexpr uint32_t context_offset = 12;
    constexpr uint32_t context_size = 716;
    // The size test comes before the type is looked at, so a descriptor shorter than 12 + 716 =
    // 728 bytes is passed over whatever its type.
    if (whole.size < context_offset + context_size || !note.name_bytes.starts_with("win32"))
        return true;
    switch (at(0).u32()) {
    case win32_process:
        elf.core_process_id = at(8).s32();
        elf.core_signal_number = at(12).s32();
        return true;
    case win32_thread:
        return make_thread_section(core, ".reg", at(8).s32(), {context_size, whole.position + context_offset},
                                   at(8).u32() != 0);
    case win32_module: return make_section(core, string_printf(".module/%08lx", at(4).u32()), whole);
    default: return true;
    }
}

// Both callers' layouts have the signal at offset 8 and differ in the two offsets passed in. The
// command is cut at 31 bytes or at its first NUL.
void note_reader::read_bsd_process_info(size_t pid_offset, size_t command_offset)
{
    elf.core_signal_number = at(8).s32();
    elf.core_process_id = at(pid_offset).s32();
    elf.core_command_line = ruk_elfcore_strndup(note, command_offset, 31);
}

bool note_reader::read_netbsd()
{
    const std::string_view owner = note.name_bytes;
    if (const size_t mark = owner.find('@'); mark != owner.npos) {
        // An owner ending in "@3" gives thread 3. Where no number can be read from_chars leaves
        // the 0, which makes the section names fall back to the process id. An owner without the
        // mark leaves the id of an earlier note standing.
        elf.core_thread_id = 0;
        std::from_chars(owner.data() + mark + 1, owner.data() + owner.size(), elf.core_thread_id);
    }
    if (note.type != netbsd_process_info)
        return read_registers(netbsd_register_notes);
    // This has to come before the section is made, whose name uses the process id stored here when
    // no thread is known.
    read_bsd_process_info(80, 124);
    return pseudosection(".note.netbsdcore.procinfo");
}

bool note_reader::read_openbsd()
{
    switch (note.type) {
    case openbsd_process_info: read_bsd_process_info(32, 72); return true;
    case openbsd_auxv: return make_section(core, ".auxv", whole);
    case openbsd_window_cookie: return make_section(core, ".wcookie", whole);
    default: return read_registers(openbsd_register_notes);
    }
}

bool note_reader::read_qnx_status()
{
    constexpr uint32_t current_thread_flag = 0x80;
    elf.core_process_id = at(0).s32();
    elf.qnx_current_tid = at(4).s32();
    const int signal = at(14).s16();
    if (signal > 0)
        elf.core_signal_number = signal;
    // A positive signal or the flag makes this the core's current thread, which read_qnx compares
    // with when it gives out the plain register names.
    if (signal > 0 || (at(8).u32() & current_thread_flag))
        elf.core_thread_id = elf.qnx_current_tid;
    return make_thread_section(core, ".qnx_core_status", elf.qnx_current_tid, whole, true);
}

bool note_reader::read_qnx()
{
    // Register notes are taken to belong to the thread of the last status note, so that note has
    // to come before them.
    const bool is_current = elf.qnx_current_tid == elf.core_thread_id;
    switch (note.type) {
    case qnx_info: return pseudosection(".qnx_core_info");
    case qnx_status: return read_qnx_status();
    case qnx_general_registers: return make_thread_section(core, ".reg", elf.qnx_current_tid, whole, is_current);
    case qnx_float_registers: return make_thread_section(core, ".reg2", elf.qnx_current_tid, whole, is_current);
    default: return true;
    }
}

bool note_reader::read_spu()
{
    // The caller has matched "SPU/", so the name is not empty and the subtraction cannot wrap.
    const std::string_view name = note.name_bytes.substr(0, note.name_bytes.size() - 1);
    return make_section(core, name.substr(0, name.find('\0')), {whole.size, whole.position, 1});
}

} // namespace

bool ruk_elfcore_grok_note(ruk_file* core, const ruk_elf_note& note)
{
    note_reader reader(core, note);
    if (note.name_bytes.starts_with("NetBSD-CORE"))
        return reader.read_netbsd();
    if (note.name_bytes.starts_with("OpenBSD"))
        return reader.read_openbsd();
    if (note.name_bytes.starts_with("QNX"))
        return reader.read_qnx();
    if (note.name_bytes.starts_with("SPU/"))
        return reader.read_spu();
    return reader.read_generic();
}

bool ruk_elfcore_make_pseudosection(ruk_file* core, std::string_view name, uint32_t size, ruk_position position)
{
    const ruk_elf_file_data& elf = elf_data(core);
    // A thread id of 0 means that none is known. With process 1200 and no thread, ".reg2" becomes
    // ".reg2/1200".
    const int thread = elf.core_thread_id != 0 ? elf.core_thread_id : elf.core_process_id;
    return make_thread_section(core, name, thread, {size, position}, true);
}

std::string ruk_elfcore_strndup(const ruk_elf_note& note, size_t offset, size_t length)
{
    // substr throws for a start past the end, so the offset is clamped and a descriptor that is
    // too short gives an empty string.
    const std::string_view field = text_of(note.desc_bytes).substr(std::min(offset, note.desc_bytes.size()), length);
    return std::string(field.substr(0, field.find('\0')));
}

} // namespace kiv
