// Compiled with SSE2 enabled: 4 blocks per vector.
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"

namespace orv {

const BlockKernel kSse2Kernel = {EncryptGroups<U32x4>, DecryptGroups<U32x4>,
                                 CbcDecryptGroups<U32x4>};

#if ORV_INTERLEAVED_KERNELS
const BlockKernel kSse2TwinKernel = {EncryptGroups<Twin<U32x4>>, DecryptGroups<Twin<U32x4>>,
                                     CbcDecryptGroups<Twin<U32x4>>};
#endif

}  // namespace orv
