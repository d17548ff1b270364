// What the tests of the object-file library share.
#pragma once

#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/target.h"
#include "support/tools.h"
#include "utility/byte_cursor.h"
#include "utility/format.h"

namespace kiv {

class ruk_test : public scratch_test {
protected:
    void SetUp() override
    {
        scratch_test::SetUp();
        messages.clear();
        ruk_set_error_handler([](std::string_view message) { (messages += message) += '|'; });
    }

    // Null unless it is recognised.
    static ruk_file_ptr open(std::string_view name, std::string_view target = "", ruk_format kind = ruk_format::object)
    {
        ruk_file_ptr file = ruk_openr(name, target);
        return file && ruk_check_format(file.get(), kind) ? std::move(file) : nullptr;
    }

    static ruk_file_ptr open_text(std::string_view contents, std::string_view target = "")
    {
        write_file("input", contents);
        return open("input", target);
    }

    // Makes "made.elf". HEADER adds to, and BODY follows, a PowerPC file header in the notation of yaml2obj.
    static void make_elf(std::string_view body, std::string_view header = "Type: ET_REL, Data: ELFDATA2MSB")
    {
        write_file("made.yaml",
                   string_printf("--- !ELF\nFileHeader: {Class: ELFCLASS32, Machine: EM_PPC, %s}\n%s\n", header, body));
        ASSERT_EQ(std::system("yaml2obj made.yaml -o made.elf"), 0);
    }

    // "made.elf" read through VECTOR, as a program that asks for a vector of its own reads it; null unless it is
    // recognised.
    static ruk_file_ptr open_made_as(const ruk_target& vector, std::string_view name)
    {
        const std::string bytes = read_file("made.elf");
        ruk_file_ptr file = ruk_open_memory(name, &vector, {bytes.begin(), bytes.end()});
        return file && ruk_check_format(file.get(), ruk_format::object) ? std::move(file) : nullptr;
    }

    static ruk_section* section(const ruk_file_ptr& file, std::string_view name)
    {
        return ruk_get_section_by_name(file.get(), name);
    }

    static std::string contents(const ruk_file_ptr& file, std::string_view name)
    {
        const auto bytes = ruk_get_full_section_contents(file.get(), section(file, name));
        return bytes ? std::string(text_of(*bytes)) : ruk_error_message();
    }

    // "NAME@ADDRESS+SIZE" for each.
    static std::string layout(const ruk_file_ptr& file)
    {
        if (!file)
            return ruk_error_message();
        std::string text;
        for (const ruk_section* each : file->sections)
            string_appendf(text, "%s%s@%x+%x", text.empty() ? "" : " ", each->name, each->vma, each->size);
        return text;
    }

    static std::string hex(std::span<const byte> bytes)
    {
        std::string text;
        for (byte each : bytes)
            string_appendf(text, "%02x", each);
        return text;
    }

    static inline std::string messages;
};

} // namespace kiv
