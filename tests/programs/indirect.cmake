set(link_flags -u __resolve_indirect_functions)
