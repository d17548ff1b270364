// Pointers to members inside other declarators: behind const pointers, pointers and references, in arrays, and as
// what functions return.
struct Foo {
    int value;
    int twice(char c) { return 2 * (c + value); }
};

using method = int (Foo::*)(char);

Foo foo = {3};
method first_method = &Foo::twice;
int Foo::*first_member = &Foo::value;

// The const applies to the pointer to member that this points at, not to this variable itself.
int (Foo::*const *constant_method_pointer)(char) = &first_method;
int (Foo::**method_pointer_pointer)(char) = &first_method;
int Foo::*const *constant_member_pointer = &first_member;
int Foo::**member_pointer_pointer = &first_member;
int (Foo::*methods[2])(char) = {&Foo::twice, nullptr};
int Foo::*members[3] = {&Foo::value, nullptr, &Foo::value};
// Binds to first_method itself, so a later change of first_method would show through it.
int (Foo::*const &method_reference)(char) = first_method;
int Foo::*const volatile qualified_member = &Foo::value;
int (Foo::*(*method_pointer_array_pointer)[2])(char) = &methods;

// Index 0 gives a null pointer, which must not be dereferenced; main passes 1.
int (Foo::*const *method_behind_constant(int index))(char)
{
    return index ? constant_method_pointer : nullptr;
}

int Foo::**member_behind_pointer(int index)
{
    return index ? member_pointer_pointer : nullptr;
}

int (Foo::*const &method_by_reference())(char)
{
    return method_reference;
}

int (Foo::*(*method_array_of(int))[2])(char)
{
    return method_pointer_array_pointer;
}

// For a const argument T is deduced as const, so the result points to const.
template <typename T> T* address_of(T& object)
{
    return &object;
}

int main()
{
    int (Foo::*const constant_method)(char) = &Foo::twice;
    if (address_of(constant_method) != address_of(constant_method))
        return 1;
    // With foo.value 3, twice(1) is 2 * (1 + 3) = 8, and the member adds 3, making 11.
    int sum = (foo.**method_behind_constant(1))(1) + foo.**member_behind_pointer(1);
    // Adds twice(2) = 10 and twice(3) = 12, making 33. Element 0 is the one to call, as element 1
    // of methods is null.
    sum += (foo.*method_by_reference())(2) + (foo.*(*method_array_of(0))[0])(3);
    // Adds 3, twice(0) = 6 and 3 again, so the exit status is 45.
    return sum + foo.*qualified_member + (foo.**address_of(constant_method))(0) + foo.*members[2];
}
