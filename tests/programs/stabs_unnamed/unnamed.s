# Stabs written by hand for two C++ units with data in unnamed namespaces, which only their mangled names show.
	.data
	.p2align 2
.Lsecret:
	.long	5
.Ldeep:
	.long	6
.Lhidden:
	.long	7
.Lelsewhere:
	.long	8

	.text
.Ltext_unnamed:
	.stabs	"unnamed.cc",100,0,0,.Ltext_unnamed
	.stabs	"int:t(0,1)=r(0,1);-2147483648;2147483647;",128,0,0,0
	.stabs	"_ZN12_GLOBAL__N_16secretE:S(0,1)",38,0,0,.Lsecret
	.stabs	"_ZN12_GLOBAL__N_112_GLOBAL__N_14deepE:S(0,1)",38,0,0,.Ldeep
	.stabs	"_ZN2ns12_GLOBAL__N_16hiddenE:S(0,1)",38,0,0,.Lhidden
	.stabs	"elsewhere.cc",100,0,0,.Ltext_unnamed
	.stabs	"int:t(0,1)=r(0,1);-2147483648;2147483647;",128,0,0,0
	.stabs	"_ZN2ns9elsewhereE:S(0,1)",38,0,0,.Lelsewhere
