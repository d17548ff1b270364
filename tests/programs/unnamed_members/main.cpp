// Members of unnamed namespaces within a named one, each unnamed namespace in a unit of its own.

namespace ns {
int visible();
int call_hidden();
int other();
} // namespace ns
int outside();

int main()
{
    return ns::visible() + ns::call_hidden() + ns::other() + outside();
}
