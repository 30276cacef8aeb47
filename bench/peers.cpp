/*
 * Builds the list of peer libraries once, in fixed order.
 */
#include "bench/peers.h"

namespace orv::bench {

const std::vector<Peer>& Peers() {
  static const std::vector<Peer> peers = {GcryptPeer(), NettlePeer(), BotanPeer(), CryptoppPeer()};
  return peers;
}

}  // namespace orv::bench
