// One attribute of a DIE, with its value.
#pragma once

#include "common/basic_types.h"
#include "dwarf/sections.h"
#include "utility/obstack.h"
#include "utility/dwarf_constants.h"

namespace kiv {

struct signatured_type;

// A file can give any attribute any form, so asking for a kind of value that the attribute does not have is no
// mistake: the answer is zero, null or empty.
class attribute {
public:
    std::uint16_t name = 0;
    std::uint16_t form = 0;            // never DW_FORM_indirect, but what that named
    bool canonical_string : 1 = false; // the string has been replaced by the spelling that lookups use
    bool past_64_bits : 1 = false;     // a constant of which only the low 64 bits are known

    bool is_constant() const { return kind_ == kind::constant; }
    bool is_address() const { return kind_ == kind::address; }
    bool is_reference() const { return kind_ == kind::reference; }
    bool is_signature() const { return kind_ == kind::signature; }
    bool is_string() const { return kind_ == kind::string; }
    bool is_block() const { return kind_ == kind::block || kind_ == kind::long_block; }

    // Before version 4 an offset into another section has to be given as a constant.
    bool is_section_offset() const
    {
        return form == DW_FORM_sec_offset || form == DW_FORM_data4 || form == DW_FORM_data8;
    }

    ulongest number() const { return kind_ <= kind::reference ? number_ : 0; }
    core_addr address() const { return static_cast<core_addr>(number()); }
    const char* string() const { return is_string() ? string_ : nullptr; }
    std::span<const byte> block() const
    {
        if (kind_ == kind::long_block)
            return *long_block_;
        return kind_ == kind::block ? std::span(block_, block_size_) : std::span<const byte>();
    }
    signatured_type* type_unit() const { return is_signature() ? type_unit_ : nullptr; }

    // These two complain of another form.
    longest constant_or(longest fallback) const;
    dwarf_offset referenced_offset() const;

    void set_constant(ulongest number) { set(kind::constant, number); }
    void set_flag_or_offset(ulongest number) { set(kind::flag_or_offset, number); }
    void set_address(core_addr address) { set(kind::address, address); }
    void set_reference(ulongest section_offset) { set(kind::reference, section_offset); }

    void set_string(const char* text)
    {
        kind_ = kind::string;
        string_ = text;
    }

    // A block too long for the size that the attribute holds is described in POOL.
    void set_block(std::span<const byte> bytes, obstack& pool)
    {
        if (bytes.size() <= longest_short_block) {
            kind_ = kind::block;
            block_ = bytes.data();
            block_size_ = static_cast<std::uint32_t>(bytes.size());
        } else {
            kind_ = kind::long_block;
            long_block_ = pool.make<std::span<const byte>>(bytes);
        }
    }

    void set_type_unit(signatured_type* unit)
    {
        kind_ = kind::signature;
        type_unit_ = unit;
    }

private:
    enum class kind : std::uint8_t { constant, flag_or_offset, address, reference, signature, string, block, long_block };
    static constexpr std::uint32_t longest_short_block = (1u << 24) - 1;

    void set(kind numeric_kind, ulongest number)
    {
        kind_ = numeric_kind;
        number_ = number;
    }

    // A large unit has millions of attributes: these share a word with the flags above, so that one takes 16 bytes.
    kind kind_ : 3 = kind::constant;
    std::uint32_t block_size_ : 24 = 0;
    union { // what is pointed to stays in its section
        ulongest number_ = 0;
        const char* string_;
        const byte* block_;
        const std::span<const byte>* long_block_;
        signatured_type* type_unit_;
    };
};

static_assert(sizeof(attribute) == 16);

} // namespace kiv
