# Debug information as a Java compiler to native code would write it for
#     class Thing { int x = 3; }
#     static int[] numbers = {7, 7, 7, 1, 2};
#     static Thing thing = new Thing();
#     static Thing[] things = {null, thing, thing, null};
#     static Object anything = new pkg.Point(3, -4);
#     static Object points = new pkg.Point[] {null, anything, anything};
#     static Object name = "h\u00e9llo\u03a9";
# with the objects laid out as its run-time lays them out: a header that points at the class's virtual table, whose
# first word is the class's record; after an array's header its length and its elements. Of the classes, the debug
# information describes only Object, Thing and the arrays of those two; the rest are known by their records alone:
#     package pkg;
#     class Point { private static int count = 12; int x, y; Point next; Point(int x, int y) {...} Point() {...}
#                   int get() {...} void move(int dx) {...} int get(int scale) {...} }
	.text
	.globl	main
	.p2align	2
	.type	main,@function
main:
.Lfunc_begin0:
	li 3, 0
	blr
.Lfunc_end0:
	.size	main, .Lfunc_end0-.Lfunc_begin0

# A UTF-8 constant of the run-time: a hash, the length and the bytes.
	.macro	utf8 label, text
	.p2align	1
\label:
	.short	0
	.short	.L\label\()_end - .L\label\()_start
.L\label\()_start:
	.ascii	"\text"
.L\label\()_end:
	.byte	0
	.endm

# A class record: name, superclass, virtual table, method count (a primitive class's signature letter), field count,
# methods (an array class's element class), fields, and the size of an instance.
	.macro	class label, name, super, vtable, methods_count, fields_count, methods, fields, size
	.p2align	2
\label:
	.long	\name, \super, \vtable
	.short	\methods_count, \fields_count
	.long	\methods, \fields, \size
	.endm

	.section	.rodata
	utf8	n_object, "java/lang/Object"
	utf8	n_thing, "Thing"
	utf8	n_int, "int"
	utf8	n_char, "char"
	utf8	n_ints, "[I"
	utf8	n_chars, "[C"
	utf8	n_things, "[LThing;"
	utf8	n_point, "pkg/Point"
	utf8	n_points, "[Lpkg/Point;"
	utf8	n_string, "java/lang/String"
	utf8	n_x, "x"
	utf8	n_y, "y"
	utf8	n_next, "next"
	utf8	n_count, "count"
	utf8	n_data, "data"
	utf8	n_boffset, "boffset"
	utf8	n_init, "<init>"
	utf8	n_get, "get"
	utf8	n_move, "move"
	utf8	n_loop, "Loop"

	class	c_object, n_object, 0, vt_object, 0, 0, 0, 0, 4
	class	c_thing, n_thing, c_object, vt_thing, 0, 1, 0, f_thing, 8
	class	c_int, n_int, 0, -1, 'I', 0, 0, 0, 4
	class	c_char, n_char, 0, -1, 'C', 0, 0, 0, 2
	class	c_ints, n_ints, c_object, vt_ints, 0, 0, c_int, 0, 0
	class	c_chars, n_chars, c_object, vt_chars, 0, 0, c_char, 0, 0
	class	c_things, n_things, c_object, vt_things, 0, 0, c_thing, 0, 0
	class	c_point, n_point, c_object, vt_point, 5, 4, m_point, f_point, 16
	class	c_points, n_points, c_object, vt_points, 0, 0, c_point, 0, 0
	class	c_string, n_string, c_object, vt_string, 0, 3, 0, f_string, 16
# A damaged record: the class is its own superclass.
	class	c_loop, n_loop, c_loop, vt_loop, 0, 0, 0, 0, 4

# Field records: name, class, access flags, and the offset of an instance field or the address of a static one.
	.macro	field name, class, flags, offset
	.long	\name, \class
	.short	\flags, 0
	.long	\offset
	.endm
	.p2align	2
f_thing:
	field	n_x, c_int, 0, 4
f_point:
	field	n_count, c_int, 0x000a, point_count
	field	n_x, c_int, 0, 4
	field	n_y, c_int, 0x0004, 8
	field	n_next, c_point, 0, 12
f_string:
	field	n_data, c_object, 0x0002, 4
	field	n_boffset, c_int, 0x0002, 8
	field	n_count, c_int, 0x0002, 12

# Method records: name and signature.
m_point:
	.long	n_init, 0
	.long	n_get, 0
	.long	n_init, 0
	.long	n_move, 0
	.long	n_get, 0

	.data
	.p2align	2
vt_object:	.long	c_object
vt_thing:	.long	c_thing
vt_ints:	.long	c_ints
vt_chars:	.long	c_chars
vt_things:	.long	c_things
vt_point:	.long	c_point
vt_points:	.long	c_points
vt_string:	.long	c_string
vt_loop:	.long	c_loop

point_count:
	.long	12
numbers_object:
	.long	vt_ints, 5, 7, 7, 7, 1, 2
thing_object:
	.long	vt_thing, 3
things_object:
	.long	vt_things, 4, 0, thing_object, thing_object, 0
point_object:
	.long	vt_point, 3, -4, 0
points_object:
	.long	vt_points, 3, 0, point_object, point_object
name_chars:
	.long	vt_chars, 6
	.short	0x68, 0xe9, 0x6c, 0x6c, 0x6f, 0x3a9
	.p2align	2
name_object:
	.long	vt_string, name_chars, 8, 6
empty_object:
	.long	vt_ints, 0
loop_object:
	.long	vt_loop

	.globl	numbers, thing, things, anything, points, name, empty, looped
numbers:	.long	numbers_object
thing:		.long	thing_object
things:		.long	things_object
anything:	.long	point_object
points:		.long	points_object
name:		.long	name_object
empty:		.long	empty_object
looped:		.long	loop_object

	.section	.debug_abbrev,"",@progbits
	.byte	1, 0x11, 1            # compile unit, with children
	.byte	0x25, 0x08            # producer, string
	.byte	0x13, 0x05            # language, data2
	.byte	0x03, 0x08            # name, string
	.byte	0x11, 0x01            # low_pc, addr
	.byte	0x12, 0x06            # high_pc, data4
	.byte	0, 0
	.byte	2, 0x34, 0            # variable
	.byte	0x03, 0x08
	.byte	0x49, 0x13            # type, ref4
	.byte	0x3f, 0x19            # external
	.byte	0x02, 0x18            # location, exprloc
	.byte	0, 0
	.byte	3, 0x24, 0            # base type
	.byte	0x03, 0x08
	.byte	0x3e, 0x0b            # encoding
	.byte	0x0b, 0x0b            # byte_size
	.byte	0, 0
	.byte	7, 0x13, 1            # structure type, with children
	.byte	0x03, 0x08
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	8, 0x0d, 0            # member
	.byte	0x03, 0x08
	.byte	0x49, 0x13
	.byte	0x38, 0x0b            # data_member_location
	.byte	0, 0
	.byte	9, 0x0f, 0            # pointer type
	.byte	0x49, 0x13
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	10, 0x1c, 0           # inheritance
	.byte	0x49, 0x13
	.byte	0x38, 0x0b
	.byte	0, 0
	.byte	11, 0x17, 1           # union type, with children
	.byte	0x03, 0x08
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	12, 0x2e, 0           # subprogram
	.byte	0x03, 0x08
	.byte	0x11, 0x01
	.byte	0x12, 0x06
	.byte	0x3f, 0x19
	.byte	0, 0
	.byte	0

	.section	.debug_info,"",@progbits
.Lcu_begin0:
	.long	.Ldebug_info_end0-.Ldebug_info_start0
.Ldebug_info_start0:
	.short	4                     # DWARF version
	.long	.debug_abbrev
	.byte	4                     # address size
	.byte	1                     # the unit
	.asciz	"hand-written"
	.short	0x0b                  # Java
	.asciz	"Classes.java"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0

	.macro	member name, type, offset
	.byte	8
	.asciz	"\name"
	.long	\type-.Lcu_begin0
	.byte	\offset
	.endm
	.macro	pointer label, type
\label:
	.byte	9
	.long	\type-.Lcu_begin0
	.byte	4
	.endm

.Lt_int:
	.byte	3
	.asciz	"int"
	.byte	5, 4                  # signed, 4 bytes
.Lt_short:
	.byte	3
	.asciz	"short"
	.byte	5, 2
.Lt_ushort:
	.byte	3
	.asciz	"unsigned short"
	.byte	7, 2
.Lt_utf8:
	.byte	7
	.asciz	"_Jv_Utf8Const"
	.byte	4
	member	hash, .Lt_ushort, 0
	member	length, .Lt_ushort, 2
	.byte	0
	pointer	.Lt_putf8, .Lt_utf8
.Lt_vtable:
	.byte	7
	.asciz	"_Jv_VTable"
	.byte	4
	member	class, .Lt_pclass, 0
	.byte	0
	pointer	.Lt_pvtable, .Lt_vtable
.Lt_object:
	.byte	7
	.asciz	"java.lang.Object"
	.byte	4
	member	vtable, .Lt_pvtable, 0
	.byte	0
.Lt_class:
	.byte	7
	.asciz	"java.lang.Class"
	.byte	28
	member	name, .Lt_putf8, 0
	member	superclass, .Lt_pclass, 4
	member	vtable, .Lt_pvtable, 8
	member	method_count, .Lt_short, 12
	member	field_count, .Lt_short, 14
	member	methods, .Lt_pmethod, 16
	member	fields, .Lt_pfield, 20
	member	size_in_bytes, .Lt_int, 24
	.byte	0
	pointer	.Lt_pclass, .Lt_class
.Lt_info:
	.byte	11
	.asciz	"_Jv_FieldInfo"
	.byte	4
	member	boffset, .Lt_int, 0
	member	addr, .Lt_int, 0
	.byte	0
.Lt_field:
	.byte	7
	.asciz	"_Jv_Field"
	.byte	16
	member	name, .Lt_putf8, 0
	member	type, .Lt_pclass, 4
	member	accflags, .Lt_ushort, 8
	member	info, .Lt_info, 12
	.byte	0
	pointer	.Lt_pfield, .Lt_field
.Lt_method:
	.byte	7
	.asciz	"_Jv_Method"
	.byte	8
	member	name, .Lt_putf8, 0
	member	signature, .Lt_putf8, 4
	.byte	0
	pointer	.Lt_pmethod, .Lt_method
	pointer	.Lt_pobject, .Lt_object
.Lt_thing:
	.byte	7
	.asciz	"Thing"
	.byte	8
	.byte	10
	.long	.Lt_object-.Lcu_begin0
	.byte	0
	member	x, .Lt_int, 4
	.byte	0
	pointer	.Lt_pthing, .Lt_thing
.Lt_ints:
	.byte	7
	.asciz	"int[]"
	.byte	8
	.byte	10
	.long	.Lt_object-.Lcu_begin0
	.byte	0
	member	length, .Lt_int, 4
	.byte	0
	pointer	.Lt_pints, .Lt_ints
.Lt_things:
	.byte	7
	.asciz	"Thing[]"
	.byte	8
	.byte	10
	.long	.Lt_object-.Lcu_begin0
	.byte	0
	member	length, .Lt_int, 4
	.byte	0
	pointer	.Lt_pthings, .Lt_things

	.macro	variable label, type
	.byte	2
	.asciz	"\label"
	.long	\type-.Lcu_begin0
	.byte	5, 3                  # DW_OP_addr
	.long	\label
	.endm
	variable numbers, .Lt_pints
	variable thing, .Lt_pthing
	variable things, .Lt_pthings
	variable anything, .Lt_pobject
	variable points, .Lt_pobject
	variable name, .Lt_pobject
	variable empty, .Lt_pints
	variable looped, .Lt_pobject

	.byte	12
	.asciz	"main"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0
	.byte	0                     # the end of the unit's children
.Ldebug_info_end0:
