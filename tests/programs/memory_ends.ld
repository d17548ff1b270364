PHDRS
{
    low PT_LOAD;
    text PT_LOAD;
    data PT_LOAD;
    top PT_LOAD;
}
SECTIONS
{
    .low 0x1000 : { *(.low) } :low
    .text 0x10000000 : { *(.text*) } :text
    .rodata : { *(.rodata*) *(.eh_frame*) } :text
    .init_array : { *(.init_array*) } :data
    .data : { *(.data*) *(.sdata*) *(.got*) } :data
    .bss : { *(.sbss*) *(.bss*) } :data
    .filler 0xffffff00 : { *(.filler) } :top
    .top 0xfffffff0 : { *(.top) } :top
}
