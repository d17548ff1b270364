SECTIONS
{
    . = 0x10000000;
    .text : { *(.text*) }
    .rodata : { *(.rodata*) *(.eh_frame*) }
    .init_array : { *(.init_array*) }
    .data : { *(.data*) *(.sdata*) *(.got*) }
    .bss : { *(.sbss*) *(.bss*) }
    .ovly0 0x20000000 : AT(0x30000000) { *(.ovly0) }
    .ovly1 0x20000000 : AT(0x30001000) { *(.ovly1) }
}
