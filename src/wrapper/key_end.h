// Where a key's bytes end, for the host's key wait (host/key_wait.h): the
// key decoder's own rule, so that PAUSE reads a key exactly as the menu
// would, and none of its bytes is left for the menu.
#pragma once

#include <cstdint>
#include <optional>

#include "host/key_wait.h"
#include "pc/types.h"
#include "terminal/key_decoder.h"

namespace korva::wrapper {

class DecodedKeyEnd final : public host::KeyEnd {
 public:
  void feed(std::uint8_t byte) override {
    const pc::Byte fed = byte;
    decoder_.feed({&fed, 1});
  }
  std::optional<int> ms_to_wait() const override {
    if (decoder_.has_key_bytes()) {
      return std::nullopt;
    }
    return decoder_.ms_until_settled();
  }
  void elapsed(int ms) override { decoder_.elapsed(ms); }

 private:
  terminal::KeyDecoder decoder_;
};

}  // namespace korva::wrapper
