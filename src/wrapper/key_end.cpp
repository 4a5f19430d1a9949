// The key end over the terminal's key decoder: fed the key's bytes one by
// one, it waits no longer once the decoder has a whole key.
#include "wrapper/key_end.h"

#include <cstdint>
#include <optional>

#include "pc/types.h"
#include "terminal/key_decoder.h"

namespace korva::wrapper {
namespace {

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

}  // namespace

std::unique_ptr<host::KeyEnd> decoded_key_end() {
  return std::make_unique<DecodedKeyEnd>();
}

}  // namespace korva::wrapper
