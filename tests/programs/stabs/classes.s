# Stabs written by hand for two C++ units that have data and no code. The first includes "widget.h"; the second
# excludes it, and so takes its types from the first.
	.data
	.globl	the_shape
	.p2align 2
the_shape:
	.long	0, 4
	.globl	the_widget
the_widget:
	.long	7, 9
	.globl	the_counter
the_counter:
	.long	3

	.text
.Ltext_classes:
	.stabs	"shapes.cc",100,0,0,.Ltext_classes
	.stabs	"widget.h",130,0,0,0
	.stabs	"int:t(1,2)=r(1,2);-2147483648;2147483647;",128,0,0,0
	.stabs	"widget:Tt(1,1)=s8width:(1,2),0,32;height:(1,2),32,32;;",128,0,0,0
	.stabs	"",162,0,0,0
	.stabs	"int:t(0,1)=r(0,1);-2147483648;2147483647;",128,0,0,0
	.stabs	"shape:Tt(0,2)=s8_vptr.shape:(0,3)=*(0,4)=*(0,5)=f(0,1),0,32;side:(0,1),32,32;area::(0,6)=#(0,2),(0,1),(0,7)=*(0,2),(0,8)=(0,8);:_ZN5shape4areaEv;2A*0;(0,2);;~%(0,2);",128,0,0,0
	.stabs	"the_shape:G(0,2)",32,0,0,0
	.stabs	"counter:Tt(0,9)=s4count:(0,1),0,32;bump::(0,10)=f(0,1):bump__7counteri;2A?(0,10):bump__7counterii;2A?;reset::(0,10):reset__7counter;0A?;tick::(0,10):i;2A?;;",128,0,0,0
	.stabs	"the_counter:G(0,9)",32,0,0,0
	.stabs	"widgets.cc",100,0,0,.Ltext_classes
	.stabs	"widget.h",194,0,0,0
	.stabs	"the_widget:G(1,1)",32,0,0,0
