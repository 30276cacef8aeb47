// The other Serpent libraries, run on the same work as ours. Each takes key
// and IV bytes in its own order, which is ours reversed; blocks are the same.
#ifndef ORV_BENCH_PEERS_H
#define ORV_BENCH_PEERS_H

#include <string>
#include <vector>

#include "bench/workload.h"

namespace orv::bench {

struct Peer {
  const char* name;
  JobMaker blocks;    // ECB and CBC over params.bytes
  JobMaker keySetup;  // one key schedule for params.key per call
  // What the library itself reports about the code it runs here (its
  // Serpent provider, or the processor features it found), or "unknown".
  std::string (*whichPath)();
};

Peer GcryptPeer();
Peer NettlePeer();
Peer BotanPeer();
Peer CryptoppPeer();

// In table order.
const std::vector<Peer>& Peers();

}  // namespace orv::bench

#endif  // ORV_BENCH_PEERS_H
