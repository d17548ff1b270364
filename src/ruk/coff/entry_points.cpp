// The small entry points of the COFF family that serve a library user: link-once checks, copies of a symbol's
// entries, giving a symbol a storage class, and header sizes.
#include "ruk/coff/coff.h"

#include "ruk/link/already_linked.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"

namespace kiv {

namespace {

constexpr std::string_view linkonce_prefix = ".gnu.linkonce.";

// The key under which a link-once section is kept: its comdat name, or its name without the link-once prefix and
// the kind letter behind it.
std::string_view link_once_key(const ruk_section* section, const std::string* comdat)
{
    if (comdat)
        return *comdat;
    const std::string_view name = section->name;
    if (!name.starts_with(linkonce_prefix))
        return name;
    const size_t dot = name.find('.', linkonce_prefix.size());
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

} // namespace

const std::string* coff_section_comdat(const ruk_file* file, const ruk_section* section)
{
    if (!file || file->flavour() != ruk_flavour::coff)
        return nullptr;
    const auto* data = dynamic_cast<const coff_section_data*>(section->used_by_format.get());
    return data && data->comdat ? &*data->comdat : nullptr;
}

bool coff_link_once_check(ruk_file* file, ruk_section* section, ruk_link_info& link)
{
    if (!section->has(ruk_section::LINK_ONCE) || section->has(ruk_section::GROUP))
        return false;
    const std::string* comdat = coff_section_comdat(file, section);
    const std::string_view key = link_once_key(section, comdat);
    ruk_section_already_linked_entry* entry = ruk_section_already_linked_table_lookup(key);
    if (!entry)
        return false;
    for (ruk_section_already_linked* earlier = entry->list; earlier; earlier = earlier->next) {
        const std::string* earlier_comdat = coff_section_comdat(earlier->section->owner, earlier->section);
        const bool same =
            (comdat != nullptr) == (earlier_comdat != nullptr) &&
            (comdat ? *comdat == *earlier_comdat : std::string_view(section->name) == earlier->section->name);
        if (same || (earlier->section->owner && (earlier->section->owner->flags & FILE_PLUGIN))) {
            ruk_handle_already_linked(section, earlier, link);
            return false;
        }
    }
    if (!ruk_section_already_linked_table_insert(entry, section))
        link.link_callbacks->report_error(string_printf("already_linked_table: %s\n", ruk_error_message()), true);
    return false;
}

namespace {

const coff_entry* loaded_entry(const ruk_symbol* symbol)
{
    const coff_symbol* coff = coff_symbol_view(symbol);
    return coff ? coff->native : nullptr;
}

} // namespace

bool coff_get_entry_info(ruk_file*, const ruk_symbol* symbol, coff_internal_symbol& out)
{
    const coff_entry* entry = loaded_entry(symbol);
    if (!entry)
        return ruk_fail(ruk_error_type::invalid_operation);
    out = entry->symbol;
    return true;
}

bool coff_get_aux_info(ruk_file*, const ruk_symbol* symbol, uint32_t index, coff_internal_aux& out)
{
    const coff_entry* entry = loaded_entry(symbol);
    if (!entry || index >= entry->symbol.aux_count)
        return ruk_fail(ruk_error_type::invalid_operation);
    out = entry[1 + index].aux;
    return true;
}

bool coff_set_symbol_class(ruk_file* file, ruk_symbol* symbol, uint8_t storage_class)
{
    coff_symbol* coff = coff_symbol_view(symbol);
    if (!coff)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (coff->native) {
        coff->native->symbol.storage_class = storage_class;
        return true;
    }
    coff_entry* entry = file->memory.make<coff_entry>();
    coff_internal_symbol& native = entry->symbol;
    native.storage_class = storage_class;
    ruk_section* section = symbol->section;
    if (section == ruk_undefined_section() || (section && section->has(ruk_section::IS_COMMON)) ||
        section == ruk_common_section()) {
        native.section_number = 0;
        native.value = symbol->value;
    } else if (section) {
        const ruk_section* out = section->output_section ? section->output_section : section;
        native.section_number = static_cast<int16_t>(out->target_index);
        native.value = symbol->value + section->output_offset + out->vma;
        if (symbol->owner && coff_data(symbol->owner))
            native.flags = static_cast<uint16_t>(symbol->owner->flags);
    }
    entry->owner = coff;
    coff->native = entry;
    return true;
}

bool coff_is_local_label(ruk_file*, std::string_view name)
{
    return name.starts_with(".L");
}

uint32_t coff_headers_size(ruk_file* file, const ruk_link_info* link)
{
    const ruk_coff_backend& backend = coff_backend(file);
    const bool relocatable = link && link->relocatable_output;
    return backend.file_header_size + (relocatable ? 0 : backend.opt_header_size) +
           file->section_count() * backend.section_header_size;
}

void coff_quiet_error_handler(std::string_view) {}

} // namespace kiv
