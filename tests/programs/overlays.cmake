set(link_flags --no-check-sections)
