namespace ns {
namespace {
int hidden = 70;
} // namespace

int other() { return hidden; }
} // namespace ns
