// Compiled with SSE2 enabled: 4 blocks per vector, two groups interleaved.
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"

namespace orv {

const BlockKernel kSse2Kernels[2] = {
    {EncryptGroups<Twin<U32x4>>, DecryptGroups<Twin<U32x4>>, CbcDecryptGroups<Twin<U32x4>>},
    {EncryptGroups<U32x4>, DecryptGroups<U32x4>, CbcDecryptGroups<U32x4>},
};

}  // namespace orv
