PHDRS
{
    text PT_LOAD;
    data PT_LOAD;
    top PT_LOAD;
}
SECTIONS
{
    .text 0x10000000 : { *(.text*) } :text
    .rodata : { *(.rodata*) *(.eh_frame*) } :text
    .init_array : { *(.init_array*) } :data
    .data : { *(.data*) *(.sdata*) *(.got*) } :data
    .bss : { *(.sbss*) *(.bss*) } :data
    .top 0xfffffffc : { *(.top) } :top
}
