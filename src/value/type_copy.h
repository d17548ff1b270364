// Deep copies of types, for values that outlive the object file which their types came from.
#pragma once

#include <unordered_map>
#include <vector>

namespace kiv {

class obstack;
struct cplus_struct;
struct objfile;
struct type;

// Copies each type once, so that what was shared or circular stays so.
class type_copier {
public:
    explicit type_copier(objfile* doomed) : doomed_(doomed) {}

    // Whether the type dies with the object file.
    bool is_doomed(const type* t) const;

    // An architecture-owned copy of a doomed type; any other type is returned as it is.
    type* copy_type_recursive(type* source);

private:
    type* copy_of(type* source);
    void detach(type* copy);
    cplus_struct copy_class_part(const cplus_struct& source, obstack& pool);

    objfile* doomed_;
    std::unordered_map<const type*, type*> copies_;
    std::vector<type*> unfinished_; // copies that still refer to an object file's storage
};

// Frees one value, and the convenience variables' values, from the object file.
struct value;
void value_preserve_types(value* v, type_copier& copier);
void preserve_internalvars(type_copier& copier);

} // namespace kiv
