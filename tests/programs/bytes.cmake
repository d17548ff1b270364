set(link_flags --section-start=.bytes=0x1000 --section-start=.words=0x2000 --section-start=.text=0x1000000)
