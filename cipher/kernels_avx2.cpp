// Compiled with AVX2 enabled: 8 blocks per vector.
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"

namespace orv {

const BlockKernel kAvx2Kernel = {EncryptGroups<U32x8>, DecryptGroups<U32x8>,
                                 CbcDecryptGroups<U32x8>};

#if ORV_INTERLEAVED_KERNELS
const BlockKernel kAvx2TwinKernel = {EncryptGroups<Twin<U32x8>>, DecryptGroups<Twin<U32x8>>,
                                     CbcDecryptGroups<Twin<U32x8>>};
#endif

}  // namespace orv
