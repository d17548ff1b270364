#include "cli/script_language.h"

#include "common/errors.h"

namespace kiv {
namespace {

const script_language_ops* python_ops = nullptr;

} // namespace

void set_python_language(const script_language_ops* ops)
{
    python_ops = ops;
}

const script_language_ops& python_language()
{
    KIV_ASSERT(python_ops != nullptr);
    return *python_ops;
}

} // namespace kiv
