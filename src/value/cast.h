// The casts of C and C++, and the run-time types of class objects.
#pragma once

namespace kiv {

struct type;
struct value;

value* value_cast(type* to, value* v);
value* value_reinterpret_cast(type* to, value* v);
value* value_dynamic_cast(type* to, value* v);

// An up- or down-cast between related classes; null when they are unrelated or the same.
value* value_cast_structs(type* to, value* object);

// With `subclass_check` even a null pointer is adjusted from one class to the other.
value* value_cast_pointers(type* to, value* pointer, bool subclass_check);

// What the run-time type information says about an object; nothing when `type` is null.
struct runtime_type_info {
    struct type* type = nullptr;
    bool full = false;           // the value already holds the complete object
    int top = 0;                 // the object's offset within the complete object
    bool uses_enclosing = false; // `top` is about the value's enclosing object

    explicit operator bool() const { return type != nullptr; }
};

// The value, with the complete object as its enclosing object. The C++ ABI is asked unless `known` has a type.
value* value_full_object(value* object, runtime_type_info known = {});

// The run-time type of what a pointer or reference denotes, as a pointer or reference type.
runtime_type_info value_rtti_indirect_type(value* pointer);

// The type to show for a value under "set print object".
struct shown_type {
    struct type* type;
    bool is_runtime_type;
};
shown_type value_runtime_type(value* v, bool resolve_simple_types);

} // namespace kiv
