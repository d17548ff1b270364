// Small steps of the ELF linker that hash-table walks, sorts and the relocation of self-describing symbols hand out:
// the orders of symbols, virtual-table usage, GOT offsets, the bucket count of the hash sections and the expressions
// that name complex relocations.
#include "ruk/elf/backend.h"
#include "ruk/file.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/records.h"
#include "ruk/reloc.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kiv {

namespace {

// Bounds the text of an expression, and with it a name inside one.
constexpr size_t most_complex_text = 4096;
// Bounds the recursion, so that a long chain of nested operators fails with an error before it can
// exhaust the stack.
constexpr unsigned deepest_expression = 512;

// Compares instead of subtracting, because the difference of two unsigned values can wrap: 0
// against 0xffffffff gives -1, as it should.
int sign_of(uint32_t a, uint32_t b)
{
    return a < b ? -1 : a > b;
}

// The parser of the prefix expressions that name complex relocations.
class complex_expression {
public:
    // The context is held by reference and has to outlive the parser.
    explicit complex_expression(const ruk_elf_complex_context& context) : context(context) {}

    // Reads one expression from the front of text and removes what it read, which is how an
    // operator finds its second operand. When it fails, text may already be partly consumed.
    bool evaluate(ruk_vma& result, std::string_view& text, unsigned depth);

private:
    bool operand(ruk_vma& result, std::string_view& text, unsigned depth);
    bool named(ruk_vma& result, std::string_view& text, bool section_first);

    const ruk_elf_complex_context& context;
};

bool invalid()
{
    return ruk_fail(ruk_error_type::invalid_operation);
}

// Handles "s3:foo": the digits give 3, the colon is skipped and "foo" is looked up, leaving text
// just behind it. The letter states a preference and not a requirement, for the other kind of name
// is tried as well.
bool complex_expression::named(ruk_vma& result, std::string_view& text, bool section_first)
{
    // A decimal length, one separator, and a name of exactly that length.
    size_t at = 1;
    size_t length = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        length = length * 10 + size_t(text[at] - '0');
        // Checked after each digit, so the length cannot overflow however many digits follow.
        if (length >= most_complex_text)
            return invalid();
        ++at;
    }
    // Subtraction keeps the last test free of overflow; the first test guarantees that at + 1 does
    // not exceed the size.
    if (at >= text.size() || length + 1 > most_complex_text || text.size() - at - 1 < length)
        return invalid();
    const std::string_view name = text.substr(at + 1, length);
    text.remove_prefix(at + 1 + length);
    const auto by_section = [&] { return context.section && context.section(name, result); };
    const auto by_symbol = [&] { return context.symbol && context.symbol(name, result); };
    // Short-circuit evaluation makes the second lookup a fallback, and a lookup that the context
    // does not provide counts as not found.
    if (section_first ? by_section() || by_symbol() : by_symbol() || by_section())
        return true;
    ruk_error_handler("undefined %s reference in complex symbol: %s", section_first ? "section" : "symbol",
                      std::string(name));
    return false;
}

bool complex_expression::operand(ruk_vma& result, std::string_view& text, unsigned depth)
{
    return evaluate(result, text, depth + 1);
}

bool complex_expression::evaluate(ruk_vma& result, std::string_view& text, unsigned depth)
{
    if (text.empty() || text.size() > most_complex_text || depth > deepest_expression)
        return invalid();
    switch (text[0]) {
    case '#': {
        size_t at = 1;
        ruk_vma value = 0;
        // Reads hexadecimal digits as far as they go: "#1f" gives 1 * 16 + 15 = 31. A '#' without
        // digits yields 0, and surplus digits push the leading ones out of the value.
        while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]))) {
            const char digit = text[at++];
            value = value * 16 + static_cast<ruk_vma>(std::isdigit(static_cast<unsigned char>(digit))
                                                          ? digit - '0'
                                                          : std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10);
        }
        result = value;
        text.remove_prefix(at);
        return true;
    }
    case '.':
        result = context.dot;
        text.remove_prefix(1);
        return true;
    case 'S':
    case 's': return named(result, text, text[0] == 'S');
    default: break;
    }

    // Two-character operators are tried first, so that "<=" is not taken for "<" followed by an
    // operand. "0-" is negation, spelt so that it differs from binary "-".
    static constexpr std::string_view two[] = {"0-", "<<", ">>", "==", "!=", "<=", ">=", "&&", "||"};
    static constexpr std::string_view one = "~!*/%^|&+-<>";
    std::string_view op;
    for (std::string_view each : two)
        if (text.starts_with(each))
            op = each;
    if (op.empty() && one.find(text[0]) != one.npos)
        op = text.substr(0, 1);
    if (op.empty()) {
        ruk_error_handler("unknown operator '%c' in complex symbol", text[0]);
        return invalid();
    }
    text.remove_prefix(op.size());
    // The colon after an operator is optional. In "+:#1:#2" it is dropped, "#1" is read up to the
    // next colon, that one is dropped too, and "#2" completes the sum of 3.
    if (text.starts_with(':'))
        text.remove_prefix(1);

    ruk_vma a = 0;
    if (!operand(a, text, depth))
        return false;
    // Unary operators finish here, before a separator is asked for. Negation is written as
    // complement plus one, so it stays in unsigned arithmetic.
    if (op == "0-" || op == "~" || op == "!") {
        result = op == "0-" ? ~a + 1 : op == "~" ? ~a : ruk_vma{a == 0};
        return true;
    }
    if (text.empty())
        return invalid();
    text.remove_prefix(1); // the separator, whatever it is
    ruk_vma b = 0;
    if (!operand(b, text, depth))
        return false;

    const bool is_signed = context.is_signed;
    const auto sa = static_cast<int32_t>(a);
    const auto sb = static_cast<int32_t>(b);
    if (op == "<<") {
        // A shift by the full width or more is undefined in C++, so such counts are answered
        // directly: zero here, and for a signed right shift the sign spread over the whole value.
        result = b >= 32 ? 0 : a << b;
    } else if (op == ">>") {
        if (is_signed)
            result = static_cast<ruk_vma>(b >= 32 ? (sa < 0 ? -1 : 0) : sa >> b);
        else
            result = b >= 32 ? 0 : a >> b;
    } else if (op == "==" || op == "!=" || op == "&&" || op == "||") {
        // Both operands have been parsed by now, even for "&&" and "||". Skipping the second would
        // leave its text behind for the enclosing expression.
        const bool truth = op == "==" ? a == b : op == "!=" ? a != b : op == "&&" ? a && b : a || b;
        result = truth;
    } else if (op == "<=" || op == ">=" || op == "<" || op == ">") {
        // Signedness matters here: 0xffffffff is less than 1 when signed and greater when
        // unsigned.
        const int order = is_signed ? (sa < sb ? -1 : sa > sb) : sign_of(a, b);
        result = op == "<=" ? order <= 0 : op == ">=" ? order >= 0 : op == "<" ? order < 0 : order > 0;
    } else if (op == "/" || op == "%") {
        // Division by zero is refused; so is the one signed quotient that does not fit.
        if (b == 0 || (is_signed && sa == INT32_MIN && sb == -1))
            return invalid();
        const ruk_vma quotient = is_signed ? static_cast<ruk_vma>(sa / sb) : a / b;
        // The remainder follows from the quotient, which truncates toward zero. For signed -7 and
        // 2 the quotient is -3 and the remainder -7 + 6 = -1.
        result = op == "/" ? quotient : a - b * quotient;
    } else {
        // Addition, subtraction, multiplication and the bitwise operators give the same bits for
        // signed and unsigned operands, so is_signed is not consulted.
        switch (op[0]) {
        case '*': result = a * b; break;
        case '+': result = a + b; break;
        case '-': result = a - b; break;
        case '^': result = a ^ b; break;
        case '|': result = a | b; break;
        case '&': result = a & b; break;
        default: return invalid();
        }
    }
    return true;
}

} // namespace

// On success text is left at the first character after the expression; the caller decides whether
// leftovers are acceptable.
bool ruk_elf_eval_symbol(ruk_vma& result, std::string_view& text, const ruk_elf_complex_context& context)
{
    return complex_expression(context).evaluate(result, text, 0);
}

namespace {

// The field that a complex relocation fills, as its addend describes it.
struct complex_field {
    unsigned start;       // its first bit
    unsigned length;      // in bits
    unsigned word_size;   // of the word that holds it, in bytes
    unsigned chunk_size;  // the word is read and written in pieces of this many bytes
    bool lsb0;            // bits are numbered from the least significant one
    bool is_signed;
    bool truncate;        // no overflow check
    unsigned shift;

    // Null for a description that no word of this library's addresses can hold.
    static std::optional<complex_field> of(int32_t addend)
    {
        // Takes count bits beginning at bit from, working on the unsigned form so that a negative
        // addend brings in no sign bits.
        const auto bits = [&](unsigned from, unsigned count) { return (uint32_t(addend) >> from) & ((1u << count) - 1); };
        complex_field field{.start = bits(0, 6), .length = bits(6, 6), .word_size = bits(18, 4),
                            .chunk_size = bits(22, 4), .lsb0 = bits(27, 1) != 0, .is_signed = bits(28, 1) != 0,
                            .truncate = bits(29, 1) != 0, .shift = 0};
        const unsigned word_bits = 8 * field.word_size;
        if (field.chunk_size != 1 && field.chunk_size != 2 && field.chunk_size != 4)
            return std::nullopt;
        // The word must fit in a ruk_vma and divide evenly into chunks, and a field of zero bits
        // is refused. The mask and the piecewise loops below rely on this.
        if (field.word_size == 0 || field.word_size > sizeof(ruk_vma) || field.word_size % field.chunk_size != 0 ||
            field.length == 0 || field.length > word_bits)
            return std::nullopt;
        // With lsb0, start names the field's highest bit, so at least length bits must lie at or
        // below it. Otherwise start counts from the top of the word and the field runs downward
        // from there.
        if (field.lsb0 ? field.start + 1 < field.length || field.start >= word_bits
                       : field.start + field.length > word_bits)
            return std::nullopt;
        // The distance of the field's lowest bit from bit 0. With lsb0, start 7 and length 8 give
        // 0; without it, start 0 and length 8 in a 4-byte word give 32 - 8 = 24.
        field.shift = field.lsb0 ? field.start + 1 - field.length : word_bits - (field.start + field.length);
        return field;
    }
};

// The word is taken piece by piece, each piece shifted in on the right.
ruk_vma get_value(const complex_field& field, const byte* at, byte_order order)
{
    ruk_vma word = 0;
    // The byte order applies inside a chunk, while the chunks themselves run from most to least
    // significant. Bytes 12 34 56 78 in little-endian chunks of two are read as 0x3412 and 0x7856,
    // making 0x34127856.
    for (unsigned done = 0; done < field.word_size; done += field.chunk_size, at += field.chunk_size) {
        switch (field.chunk_size) {
        case 1: word = (word << 8) | *at; break;
        case 2: word = (word << 16) | load_u16(at, order); break;
        default: word = load_u32(at, order); break; // the whole word
        }
    }
    return word;
}

// The last piece is written first, from the low bits of the word.
void put_value(const complex_field& field, byte* at, byte_order order, ruk_vma word)
{
    // Mirrors get_value: it must use the same chunk order, or the bits outside the field would be
    // moved about when the word is written back.
    for (unsigned left = field.word_size; left > 0; left -= field.chunk_size) {
        byte* piece = at + left - field.chunk_size;
        switch (field.chunk_size) {
        case 1: *piece = static_cast<byte>(word); word >>= 8; break;
        case 2: store_u16(piece, order, static_cast<uint16_t>(word)); word >>= 16; break;
        default: store_u32(piece, order, word); word = 0; break;
        }
    }
}

} // namespace

// Reads the word, replaces the field's bits and writes it back. A bad description or an offset
// outside the section returns before the contents are touched; an overflow is reported in the
// status, but the truncated value is still stored.
ruk_reloc_status ruk_elf_perform_complex_relocation(ruk_file* input, ruk_section*, std::span<byte> contents,
                                                    const ruk_elf_rela& relocation, ruk_vma value)
{
    const std::optional<complex_field> field = complex_field::of(relocation.r_addend);
    if (!field)
        return ruk_reloc_status::dangerous;
    // The offset is compared first, so that the subtraction cannot wrap and let an offset past the
    // end through.
    if (relocation.r_offset > contents.size() || contents.size() - relocation.r_offset < field->word_size)
        return ruk_reloc_status::out_of_range;
    ruk_reloc_status status = ruk_reloc_status::ok;
    if (!field->truncate)
        status = ruk_check_overflow(field->is_signed ? ruk_overflow_kind::is_signed : ruk_overflow_kind::is_unsigned,
                                    field->length, 0, 8 * field->word_size, value);
    // Built in two steps because shifting 1 by the full width would be undefined for a field as
    // wide as the word. Length 8 gives 0x7f, 0xfe, then 0xff, which is moved up by the shift.
    const ruk_vma mask = ((((ruk_vma{1} << (field->length - 1)) - 1) << 1) | 1) << field->shift;
    byte* at = contents.data() + relocation.r_offset;
    const byte_order order = input->target->data_order();
    const ruk_vma word = get_value(*field, at, order);
    put_value(*field, at, order, (word & ~mask) | ((value << field->shift) & mask));
    return status;
}

// Resolves a section name to its address, or the name with ".end" added to the address just past
// it: ".text.end" gives the vma of ".text" plus its size. When nothing matches, value is left
// alone.
bool ruk_elf_resolve_section(std::string_view name, const ruk_file* output, ruk_vma& value)
{
    for (const ruk_section* section : output->sections) {
        if (name == section->name) {
            value = section->vma;
            return true;
        }
    }
    // A second pass, so that a section really called ".text.end" wins over the end of ".text"
    // wherever it stands in the list.
    for (const ruk_section* section : output->sections) {
        const std::string_view own = section->name;
        if (name.size() == own.size() + 4 && name.starts_with(own) && name.ends_with(".end")) {
            value = section->vma + section->size;
            return true;
        }
    }
    return false;
}

int ruk_elf_compare_defined_symbols(const ruk_elf_link_hash_entry& a, const ruk_elf_link_hash_entry& b)
{
    // Unsigned comparisons make one consistent order, which the sort and the search of weak aliases rely on.
    if (int order = sign_of(a.value, b.value))
        return order;
    // A symbol without a section sorts as if its section had id 0.
    const uint32_t a_id = a.section ? static_cast<uint32_t>(a.section->id) : 0;
    const uint32_t b_id = b.section ? static_cast<uint32_t>(b.section->id) : 0;
    if (int order = sign_of(a_id, b_id))
        return order;
    return sign_of(a.size, b.size);
}

// A virtual-table slot used through a parent class may be reached in a derived one, so the
// parent's used slots are merged into the child's. The result tells
// ruk_elf_gc_smash_unused_vtentry_relocs which relocations to keep.
bool ruk_elf_gc_propagate_vtable_entries_used(ruk_elf_link_hash_table& table, ruk_elf_link_hash_entry& entry)
{
    // Parents come first; a list rather than recursion bounds how deep a chain of tables may go.
    std::vector<ruk_elf_link_hash_entry*> chain;
    // Climbs until an entry has no table data, no parent to merge from, or has already been
    // merged.
    for (ruk_elf_link_hash_entry* each = &entry;
         each && each->vtable && each->vtable->parent && !each->vtable->has_no_parent && !each->vtable->propagated();
         each = each->vtable->parent) {
        if (std::find(chain.begin(), chain.end(), each) != chain.end())
            break; // a table that inherits from itself
        chain.push_back(each);
    }
    // The chain was gathered from child to ancestor, so walking it backwards brings a parent up to
    // date before its child reads it.
    for (auto child = chain.rbegin(); child != chain.rend(); ++child) {
        ruk_elf_vtable_info& info = *(*child)->vtable;
        const ruk_elf_vtable_info* parent = info.parent->vtable;
        if (info.used.empty()) {
            // A table without a bitmap of its own uses its parent's, which a parent without data does not have.
            if (parent && !parent->used.empty()) {
                info.used = parent->used;
                info.size = parent->size;
            }
            continue;
        }
        if (parent && !parent->used.empty()) {
            // The child may have recorded fewer slots than its parent; with 3 against 5 a new
            // bitmap of 5 is made and the child's 3 are copied to its front. Without it the merge
            // below would run past the end.
            if (parent->used.size() > info.used.size()) {
                const std::span<uint32_t> grown = table.memory.make_array<uint32_t>(parent->used.size());
                std::copy(info.used.begin(), info.used.end(), grown.begin());
                info.used = grown;
                info.size = std::max(info.size, parent->size);
            }
            // Slot 0 is not a table entry but a mark that the merge is done, so merging starts at
            // 1 and the mark is set afterwards.
            for (size_t slot = 1; slot < parent->used.size(); ++slot)
                info.used[slot] |= parent->used[slot];
        }
        info.used[0] = 1;
    }
    return true;
}

// Turns a reference count into an offset in the same field. Unused symbols get -1 and take no
// space; the others advance next_offset by the target's entry size, or by 4 without a hook.
void ruk_elf_gc_allocate_got_offsets(ruk_link_info& link, ruk_elf_link_hash_entry& entry, int32_t& next_offset)
{
    if (entry.got <= 0) {
        entry.got = -1;
        return;
    }
    entry.got = next_offset;
    auto* size_of = elf_link_hooks(link.output_file).got_entry_size;
    next_offset += size_of ? static_cast<int32_t>(size_of(link.output_file, link, &entry, nullptr, 0)) : 4;
}

// Blanks the relocations of virtual-table slots that nothing uses, so the functions they name are
// not kept alive by the table. Symbols without inheritance information are left alone, because
// nothing is known about their use.
bool ruk_elf_gc_smash_unused_vtentry_relocs(ruk_link_info& link, ruk_elf_link_hash_entry& entry)
{
    if (!entry.vtable || (!entry.vtable->parent && !entry.vtable->has_no_parent))
        return true;
    RUK_ASSERT(entry.is_defined());
    if (!entry.is_defined() || !entry.section || !entry.section->owner)
        return true;
    const auto relocations = ruk_elf_link_read_relocs(link, entry.section);
    if (!relocations)
        return false;
    const ruk_elf_vtable_info& info = *entry.vtable;
    constexpr uint32_t slot_size = 4;
    for (ruk_elf_rela& relocation : *relocations) {
        // Relocations of the whole section are visited, so those outside this table are passed
        // over. The subtraction form avoids overflow in value + size.
        if (relocation.r_offset < entry.value || relocation.r_offset - entry.value >= entry.size)
            continue;
        const uint32_t into = relocation.r_offset - entry.value;
        // One is added because bitmap slot 0 holds the merge mark: an offset 8 bytes into the
        // table is its third entry and slot 3.
        const size_t slot = into / slot_size + 1;
        // A slot beyond what was recorded counts as unused, just as if the table had no bitmap.
        const bool used = !info.used.empty() && into < info.size && slot < info.used.size() && info.used[slot];
        if (!used)
            relocation = {};
    }
    return true;
}

// Lays out the GOT: local entries file by file, then the global symbols. Counts become offsets in
// place, so it must run once, after counting is complete; a second run would read offsets as
// counts.
bool ruk_elf_gc_finalize_got_offsets(ruk_file* output, ruk_link_info& link)
{
    RUK_ASSERT(output == link.output_file);
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return false;
    const ruk_elf_backend& backend = elf_backend(output);
    // The header takes up the start of this section unless the target keeps a separate ".got.plt".
    int32_t offset = backend.flags.want_got_plt ? 0 : static_cast<int32_t>(backend.got_header_size);
    auto* size_of = elf_link_hooks(output).got_entry_size;
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        if (input->flavour() != ruk_flavour::elf)
            continue;
        std::vector<int32_t>& counts = table->of(input).local_got;
        for (size_t index = 0; index < counts.size(); ++index) {
            // With a 12-byte header and 4-byte entries, local counts 2, 0 and 1 become 12, -1 and
            // 16, and the next entry goes to 20. How often an entry is used does not change its
            // size.
            if (counts[index] > 0) {
                counts[index] = offset;
                offset += size_of ? static_cast<int32_t>(size_of(output, link, nullptr, input, static_cast<uint32_t>(index)))
                                  : 4;
            } else {
                counts[index] = -1;
            }
        }
    }
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& entry) {
        ruk_elf_gc_allocate_got_offsets(link, static_cast<ruk_elf_link_hash_entry&>(entry), offset);
        return true;
    });
    return true;
}

// Picks the number of buckets for ".hash" or, with bloom, for ".gnu.hash". The result is at least
// 1, and at least 2 with bloom.
uint32_t ruk_elf_choose_bucket_count(const ruk_link_info& link, std::span<const uint32_t> hashes, bool bloom,
                                     uint32_t dynsym_count)
{
    static constexpr uint32_t sizes[] = {1,   3,   17,   37,   67,   97,   131,  197,
                                         263, 521, 1031, 2053, 4099, 8209, 16411, 32771};
    const uint64_t count = hashes.size();
    // Without optimization the largest listed size not above the symbol count is taken: 100
    // symbols get 97 buckets, 16 get 3, and counts above 32771 stay at 32771.
    if (!link.optimize_hash) {
        uint32_t best = 1;
        for (uint32_t each : sizes)
            if (each <= count)
                best = each;
        return bloom ? std::max(best, 2u) : best;
    }
    // Even a table without hashed symbols needs its buckets: none would read as a failure.
    const uint64_t minimum = std::max<uint64_t>(count / 4, bloom ? 2 : 1);
    const uint64_t maximum = std::max<uint64_t>(2 * count, minimum + 1);
    // The fallback in case no candidate is tried; for bloom it steps off a multiple of 32.
    uint64_t best = maximum + (bloom && maximum % 32 == 0);
    uint64_t best_cost = UINT64_MAX;
    constexpr uint64_t entry_size = 4;
    // Candidates stay below maximum, so one array of this size serves them all, and clearing its
    // front part is enough for each round.
    std::vector<uint32_t> counts(maximum);
    int without_improvement = 0;
    // Each trial visits every hash, so the search gives up after 100 candidates in a row without a
    // better cost.
    for (uint64_t candidate = minimum; candidate < maximum && without_improvement < 100; ++candidate) {
        // With a multiple of 32 the bucket would already fix the low five bits of a code, the same
        // bits that choose a position in the Bloom word.
        if (bloom && candidate % 32 == 0)
            continue;
        std::fill(counts.begin(), counts.begin() + candidate, 0);
        for (uint32_t hash : hashes)
            ++counts[hash % candidate];
        uint64_t cost = (2 + uint64_t(dynsym_count)) * entry_size;
        // Squares penalize long chains: four symbols in two buckets add 8 when split evenly and 16
        // when they share one.
        for (uint64_t bucket = 0; bucket < candidate; ++bucket)
            cost += uint64_t(counts[bucket]) * counts[bucket];
        // Charges for size in steps of 1024 buckets: the factor is 1 up to 1023 and 2 from 1024
        // on, which multiplies the cost by 4. A larger table must shorten its chains considerably
        // to win.
        const uint64_t factor = candidate / (4096 / entry_size) + 1;
        cost *= factor * factor;
        // Strictly less, so among equal costs the smaller bucket count, which was tried first, is
        // kept.
        if (cost < best_cost) {
            best_cost = cost;
            best = candidate;
            without_improvement = 0;
        } else {
            ++without_improvement;
        }
    }
    return static_cast<uint32_t>(best);
}

} // namespace kiv
