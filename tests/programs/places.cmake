set(link_flags --build-id=sha1)
