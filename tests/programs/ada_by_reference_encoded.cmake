set(gnat_flags -fgnat-encodings=all)
