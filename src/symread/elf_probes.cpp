// The probe hooks of the ELF reader: an object file's probes of every kind, found once and kept with it.
#include "common/errors.h"
#include "symread/probe.h"
#include "symtab/objfile.h"

namespace kiv {

namespace {

// An object file without probes keeps an empty vector, so that it is not searched again.
const data_key<objfile, probe_vector> probes_of_objfile;

const probe_vector& elf_get_probes(objfile* file)
{
    if (const probe_vector* known = probes_of_objfile.get(file))
        return *known;
    probe_vector found;
    for (const probe_ops* kind : registered_probe_ops())
        if (kind->get_probes)
            kind->get_probes(found, file);
    return probes_of_objfile.set(file, std::make_unique<probe_vector>(std::move(found)));
}

unsigned elf_probe_argument_count(objfile* file, probe* p)
{
    return p->pops->get_probe_argument_count(p, file);
}

value* elf_evaluate_probe_argument(objfile* file, probe* p, unsigned n)
{
    return p->pops->evaluate_probe_argument(p, file, n);
}

probe_argument_expression elf_probe_argument_expression(objfile* file, probe* p, unsigned n)
{
    return p->pops->argument_expression(p, file, n);
}

// Probes not read yet will be read where the file now is.
void elf_relocate_probes(objfile* file, std::span<const core_addr>, std::span<const core_addr> deltas)
{
    probe_vector* known = probes_of_objfile.get(file);
    if (!known)
        return;
    const std::size_t text = static_cast<std::size_t>(file->sect_index_text);
    const core_addr delta = text < deltas.size() ? deltas[text] : 0;
    for (const probe_ref& each : *known)
        each->pops->relocate(each.get(), delta);
}

} // namespace

const probe_reader_ops elf_probe_hooks = {
    .get_probes = elf_get_probes,
    .get_probe_argument_count = elf_probe_argument_count,
    .evaluate_probe_argument = elf_evaluate_probe_argument,
    .argument_expression = elf_probe_argument_expression,
    .relocate = elf_relocate_probes,
};

} // namespace kiv
