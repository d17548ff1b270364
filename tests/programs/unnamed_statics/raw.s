# Data of the unnamed namespace in ns without debugging information: ns::(anonymous namespace)::extra, and a
# second copy of ns::(anonymous namespace)::third, local to this file.
	.data
	.globl	_ZN2ns12_GLOBAL__N_15extraE
	.p2align	2
	.type	_ZN2ns12_GLOBAL__N_15extraE,@object
	.size	_ZN2ns12_GLOBAL__N_15extraE, 4
_ZN2ns12_GLOBAL__N_15extraE:
	.long	7
	.p2align	2
	.type	_ZN2ns12_GLOBAL__N_15thirdE,@object
	.size	_ZN2ns12_GLOBAL__N_15thirdE, 4
_ZN2ns12_GLOBAL__N_15thirdE:
	.long	3
