/*
 * Announces a value, or a part of one, by building a line of text and handing it to
 * print_annotation. The public functions supply the wording and any number, and all go through
 * mark_value, which adds the closing mark from the type and prints nothing unless structure
 * annotations are on.
 */
#include "value/value_annotations.h"

#include "ui/annotate.h"
#include "utility/format.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {
namespace {

// Whether it is a pointer to something other than void.
bool type_can_dereference(type* candidate)
{
    const type* resolved = check_typedef(candidate);
    return resolved->code() == TYPE_CODE_PTR && resolved->target_type()->code() != TYPE_CODE_VOID;
}

template <class... Args>
void mark_value(type* value_type, format_text<Args...> format, const Args&... args)
{
    // Formats in two steps, the caller's text first and then the mark: number 3 with a pointer to
    // int gives "value-history-begin 3 *".
    if (is_annotated(annotation_kind::structure))
        print_annotation(annotation_kind::structure, string_printf("%s %c", string_printf(format, args...),
                                                                   type_can_dereference(value_type) ? '*' : '-'));
}

} // namespace

void annotate_field_begin(type* field_type)
{
    mark_value(field_type, "field-begin");
}

void annotate_value_history_begin(int number, type* value_type)
{
    mark_value(value_type, "value-history-begin %d", number);
}

void annotate_value_begin(type* value_type)
{
    mark_value(value_type, "value-begin");
}

void annotate_arg_value(type* argument_type)
{
    mark_value(argument_type, "arg-value");
}

void annotate_array_section_begin(int index, type* element_type)
{
    mark_value(element_type, "array-section-begin %d", index);
}

} // namespace kiv
