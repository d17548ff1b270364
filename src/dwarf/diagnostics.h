// Wording that several parts of the reader share.
#pragma once

#include "cli/complaints.h"
#include "utility/dwarf_constants.h"

namespace kiv {

// Never null, so the result can go straight into a message; a tag without a known name gets the
// placeholder.
inline const char* printable_tag(std::uint32_t tag)
{
    const char* name = dwarf_tag_name(tag);
    return name ? name : "DW_TAG_<unknown>";
}

// Falls back in the same way, so a dump can print an attribute that it has no name for.
inline const char* printable_attribute(std::uint32_t attribute)
{
    const char* name = dwarf_attribute_name(attribute);
    return name ? name : "DW_AT_<unknown>";
}

inline const char* printable_form(std::uint32_t form)
{
    const char* name = dwarf_form_name(form);
    return name ? name : "DW_FORM_<unknown>";
}

inline void complain_of_complex_location()
{
    complaint("location expression too complex");
}

// The attribute comes first and its owner second; both are strings, so swapped arguments would
// still compile.
inline void complain_of_attribute_class(std::string_view attribute, std::string_view owner)
{
    complaint("invalid attribute class or form for '%s' in '%s'", attribute, owner);
}

} // namespace kiv
