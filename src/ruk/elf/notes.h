// ELF notes: the build id and probes of an object; the registers and process facts of a core file.
#pragma once

#include "ruk/types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The views last only while the notes are being walked.
struct ruk_elf_note {
    uint32_t type;
    std::string_view name_bytes; // as stored, terminator and all
    std::span<const byte> desc_bytes;
    ruk_position desc_position;

    bool is_from(std::string_view owner) const
    {
        return name_bytes.size() == owner.size() + 1 && name_bytes.starts_with(owner) && name_bytes.back() == '\0';
    }
};

// POSITION is that of NOTES in the file.
bool ruk_elf_parse_notes(ruk_file* file, std::span<const byte> notes, ruk_position position);
bool ruk_elfcore_grok_note(ruk_file* core, const ruk_elf_note& note);

// Makes "NAME/THREAD" for the current thread, and NAME itself if this is the first thread to have one.
bool ruk_elfcore_make_pseudosection(ruk_file* core, std::string_view name, uint32_t size, ruk_position position);
// The text in a field of at most LENGTH bytes of the descriptor.
std::string ruk_elfcore_strndup(const ruk_elf_note& note, size_t offset, size_t length);

// What goes into the notes of a core file that is being written.
struct ruk_elf_process_facts {
    std::string_view program_name = {};
    std::string_view command_line = {};
    int process_id = 0;
    int signal_number = 0;
    std::span<const byte> registers = {};
};

void ruk_elf_append_note(const ruk_file* file, std::vector<byte>& notes, std::string_view owner, uint32_t type,
                         std::span<const byte> descriptor);

// The notes of a core file that is being written, appended to NOTES in the file's byte order. A note without an
// OWNER has a name of size 0. A writer that fails leaves NOTES as it was.
void ruk_elfcore_write_note(const ruk_file* file, std::vector<byte>& notes, const char* owner, uint32_t type,
                            std::span<const byte> descriptor);
// These two take the processor's layout from the back end.
bool ruk_elfcore_write_process_info(const ruk_file* file, std::vector<byte>& notes, std::string_view program_name,
                                    std::string_view command_line);
bool ruk_elfcore_write_process_status(const ruk_file* file, std::vector<byte>& notes, int process_id, int signal_number,
                                      std::span<const byte> registers);
// By the name of the section that the reader makes of the note, such as ".reg2"; false for a name that is not one.
bool ruk_elfcore_write_register_set_note(const ruk_file* file, std::vector<byte>& notes, std::string_view section,
                                         std::span<const byte> registers);
void ruk_elfcore_write_fpregs(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_xfp_regs(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_xstate_regs(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_ppc_vmx_regs(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_ppc_vsx_regs(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_s390_timer(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_s390_todcmp(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_s390_todpreg(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_s390_ctrs(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_s390_prefix(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_s390_last_break(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);
void ruk_elfcore_write_s390_system_call(const ruk_file* file, std::vector<byte>& notes,
                                        std::span<const byte> registers);
void ruk_elfcore_write_arm_vfp_regs(const ruk_file* file, std::vector<byte>& notes, std::span<const byte> registers);

} // namespace kiv
