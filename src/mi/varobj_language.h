// What a variable object's children are, and how its value reads, in each language.
#pragma once

#include "common/errors.h"
#include "lang/language_number.h"
#include "mi/varobj.h"

namespace kiv {

struct varobj_child {
    std::string name;
    struct type* type = nullptr;   // as declared
    struct value* value = nullptr; // null if it cannot be read

    // The child's expression is the first of these, its parent's expression, and the second. Nothing if it has none.
    std::optional<std::pair<std::string, std::string>> path;
};

// As they stand, these are the rules of C.
class varobj_language_ops {
public:
    virtual ~varobj_language_ops() = default;

    // Which of the rows of rules these are, as front ends number them: 1 C, 2 C++, 3 Java, 4 Ada.
    virtual int row() const { return 1; }
    virtual const char* language_name() const { return "C"; }
    virtual std::string name_of_variable(const varobj& object) const { return object.name; }
    virtual longest number_of_children(const varobj& object) const;
    virtual varobj_child describe_child(const varobj& parent, longest index) const;

    // Whether its text can change. An aggregate's cannot: it is the children that change.
    virtual bool value_is_changeable_p(const varobj& object) const;

    // What the front end is shown as its value: for an aggregate, a summary of its children. Empty if it has no
    // value.
    virtual std::string value_of_variable(varobj& object, varobj_format format) const;

    // Stores a new value in the object's, converted as the language converts an assigned value.
    virtual value* assign(value* target, value* source) const;

    // Whether a value of an unchanged type has other children than before, as a variant record may.
    virtual bool value_has_mutated(const varobj&, value*) const { return false; }
};

const varobj_language_ops& varobj_language_for(language_number language);
const varobj_language_ops& ada_varobj_language_ops();

// The type of the value, or else of the object, without typedefs and reference. Null for an access group.
type* get_value_type(const varobj& object);

// The nearest object, from this one upwards, that an expression can name.
varobj& path_expr_parent(varobj& object);

// What cannot be read simply has no value.
template <class Read>
value* value_or_none(Read read)
{
    try {
        return read();
    } catch (const error_exception&) {
        return nullptr;
    }
}

} // namespace kiv
