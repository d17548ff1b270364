// Reading target descriptions from XML. Each function answers null, after warnings, for a document that it refuses.
// The same text always gives the same description, so that the architecture built for it is found again.

#pragma once

#include "arch/xml.h"

namespace kiv {

struct target_desc;
struct target_vector;

// A file that cannot be read gives null, with a warning unless `unreadable_reported` says that it was given already;
// that is set when the file cannot be read, and cleared when it can.
const target_desc* tdesc_read_xml_file(std::string_view file_name, bool& unreadable_reported);

// Also null, without a word, if the target offers no document.
const target_desc* tdesc_read_xml_target(target_vector* target);

const target_desc* tdesc_parse_xml_document(std::string_view text, xml_fetch_another fetch);

} // namespace kiv
