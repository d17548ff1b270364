// How S-records are written.
#pragma once

namespace kiv {

extern unsigned ruk_srec_record_length; // data bytes in a record
extern bool ruk_srec_force_s3;          // four bytes of address even where fewer would do

} // namespace kiv
