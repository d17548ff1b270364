set(link_flags --section-start=.jit_area=0x30000000)
