/*
 * Prints C code that rebuilds a description by calling the same functions that can build one in
 * code. The output goes from local variables to the architecture, ABI and compatible list, and
 * then to the features in their order. Within a feature, types come before registers and keep
 * their order, because the printed code finds a type by name and so needs it to exist already.
 */
#include "arch/description_source.h"

#include "arch/description.h"
#include "arch/osabi.h"
#include "common/errors.h"
#include "ruk/architecture.h"
#include "ui/output.h"
#include "utility/file_name.h"

#include <algorithm>

namespace kiv {

namespace {

// Declarations come first in the printed function, so the features are scanned once here before
// any of them is printed.
void print_local_variables(const target_desc& description)
{
    bool has_types = false;
    bool has_unions = false;
    for (const tdesc_feature& feature : description.features)
        for (const tdesc_type& type : feature.types) {
            has_types = true;
            has_unions |= type.kind == TDESC_TYPE_UNION && !type.fields.empty();
        }

    unfiltered_printf("  struct target_desc *result = allocate_target_description ();\n");
    unfiltered_printf("  struct tdesc_feature *feature;\n");
    if (has_types)
        unfiltered_printf("  struct tdesc_type *field_type;\n");
    if (has_unions)
        unfiltered_printf("  struct tdesc_type *type;\n");
    unfiltered_printf("\n");
}

void print_properties(const target_desc& description)
{
    // What the description leaves unset prints nothing, and the result keeps its defaults of null
    // and kiv_osabi::none.
    if (description.arch)
        unfiltered_printf("  set_tdesc_architecture (result, ruk_scan_arch (\"%s\"));\n\n",
                          description.arch->printable_name);
    if (description.osabi != kiv_osabi::none)
        unfiltered_printf("  set_tdesc_osabi (result, osabi_from_tdesc_string (\"%s\"));\n\n",
                          kivarch_osabi_name(description.osabi));
    for (const ruk_arch_info* arch : description.compatible)
        unfiltered_printf("  tdesc_add_compatible (result, ruk_scan_arch (\"%s\"));\n", arch->printable_name);
    if (!description.compatible.empty())
        unfiltered_printf("\n");
}

// The printed code keeps the type in field_type, so the line that uses it must follow before
// another lookup replaces it.
void print_type_lookup(const tdesc_type* type)
{
    unfiltered_printf("  field_type = tdesc_named_type (feature, \"%s\");\n", type->name);
}

void print_type(const tdesc_type& type)
{
    switch (type.kind) {
    case TDESC_TYPE_UNION:
        unfiltered_printf("  type = tdesc_create_union (feature, \"%s\");\n", type.name);
        // Each field needs a type here. Unions read from XML comply: they have no size, and
        // add_bit_field refuses a composite without one.
        for (const tdesc_type_field& field : type.fields) {
            print_type_lookup(field.type);
            unfiltered_printf("  tdesc_add_field (type, \"%s\", field_type);\n", field.name);
        }
        break;
    case TDESC_TYPE_FLAGS:
        unfiltered_printf("  field_type = tdesc_create_flags (feature, \"%s\", %d);\n", type.name, type.size);
        for (const tdesc_type_flag& flag : type.flags)
            unfiltered_printf("  tdesc_add_flag (field_type, %d, \"%s\");\n", flag.start, flag.name);
        break;
    case TDESC_TYPE_VECTOR:
        print_type_lookup(type.element_type);
        unfiltered_printf("  tdesc_create_vector (feature, \"%s\", field_type, %d);\n", type.name, type.count);
        break;
    // A struct ends the printing with an error, after the lines before it have already gone out.
    default: throw_formatted_error("C output is not supported type \"%s\".", type.name);
    }
    unfiltered_printf("\n");
}

void print_feature(const tdesc_feature& feature)
{
    unfiltered_printf("  feature = tdesc_create_feature (result, \"%s\");\n", feature.name);
    for (const tdesc_type& type : feature.types)
        print_type(type);
    // The group is either a quoted string or a bare NULL: "float" prints with its quotes, and a
    // register without a group prints NULL, which the C compiler reads as a null pointer.
    for (const tdesc_reg& reg : feature.registers)
        unfiltered_printf("  tdesc_create_reg (feature, \"%s\", %ld, %d, %s, %d, \"%s\");\n", reg.name,
                          reg.target_number, reg.save_restore, reg.group ? '"' + *reg.group + '"' : "NULL", reg.bitsize,
                          reg.type_name);
    unfiltered_printf("\n");
}

} // namespace

void print_description_as_source(const target_desc& description, std::string_view file_name)
{
    std::string_view base_name = file_base_name(file_name);
    // The name is cut at its first dot, and dashes are replaced since C identifiers cannot hold
    // them: "features/arm-core.xml" gives arm_core, and so tdesc_arm_core and
    // initialize_tdesc_arm_core. A name without a dot is used whole.
    std::string function(base_name.substr(0, base_name.find('.')));
    std::ranges::replace(function, '-', '_');

    unfiltered_printf("/* THIS FILE IS GENERATED.  Original: %s */\n\n", base_name);
    unfiltered_printf("#include \"defs.h\"\n#include \"osabi.h\"\n#include \"target-descriptions.h\"\n\n");
    unfiltered_printf("struct target_desc *tdesc_%s;\n", function);
    unfiltered_printf("static void\ninitialize_tdesc_%s (void)\n{\n", function);
    print_local_variables(description);
    print_properties(description);
    for (const tdesc_feature& feature : description.features)
        print_feature(feature);
    unfiltered_printf("  tdesc_%s = result;\n}\n", function);
}

} // namespace kiv
