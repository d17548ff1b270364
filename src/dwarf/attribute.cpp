// Interpreting an attribute's value.
#include "dwarf/attribute.h"

#include "dwarf/diagnostics.h"

namespace kiv {

// Both accessors return the stored number if the attribute is of the wanted kind, and otherwise
// complain, naming the form, and return the caller's fallback or offset zero.
longest attribute::constant_or(longest fallback) const
{
    if (is_constant())
        return static_cast<longest>(number_);
    complaint("Attribute value is not a constant (%s)", printable_form(form));
    return fallback;
}

dwarf_offset attribute::referenced_offset() const
{
    if (is_reference())
        return static_cast<dwarf_offset>(number_);
    complaint("unsupported die ref attribute form: '%s'", printable_form(form));
    return 0;
}

} // namespace kiv
