// Only declares the class, which its definition in another unit completes.
struct Result;

Result* declared = nullptr;

int add_number(int base);
int add_letter(int base);

int main()
{
    return add_number(1) + add_letter(2) + (declared != nullptr);
}
