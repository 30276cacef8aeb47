// Compiled with AVX2 enabled: 8 blocks per vector, two groups interleaved.
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"

namespace orv {

const BlockKernel kAvx2Kernels[2] = {
    {EncryptGroups<Twin<U32x8>>, DecryptGroups<Twin<U32x8>>, CbcDecryptGroups<Twin<U32x8>>},
    {EncryptGroups<U32x8>, DecryptGroups<U32x8>, CbcDecryptGroups<U32x8>},
};

}  // namespace orv
