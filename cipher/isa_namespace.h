// The name of the instruction set a source is compiled for, as the inline
// namespace of every template the kernels share (the rounds, the circuits,
// the vector words). The build sets ORV_ISA for each kernel source
// (orv_isa_source, cmake/OrvIsaSources.cmake); every other source gets
// `baseline`. So an instantiation made in an AVX-512
// source is orv::avx512::..., whatever the compiler inlines, and the linker
// can never hand it to a caller compiled for less.
#ifndef ORV_CIPHER_ISA_NAMESPACE_H
#define ORV_CIPHER_ISA_NAMESPACE_H

#ifndef ORV_ISA
#define ORV_ISA baseline
#endif

#ifndef ORV_FORCE_INLINE
#define ORV_FORCE_INLINE inline __attribute__((always_inline))
#endif

#endif  // ORV_CIPHER_ISA_NAMESPACE_H
