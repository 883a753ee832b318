#include <gtest/gtest.h>

#include <string>

#include "platform/Sha256.h"

namespace {

// FIPS 180-4's examples and the lengths where the padding changes shape
// (55 bytes fits the length in the last block, 56 needs a block more).
TEST(Sha256, KnownDigestsAcrossTheBlockEdges) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases)
    for (bool instructions : {true, false}) {
      SCOPED_TRACE(std::to_string(c.text.size()) +
                   (instructions ? " bytes, SHA instructions where present" : " bytes, portable"));
      pf::Sha256::useInstructions(instructions);
      pf::Sha256 whole;
      whole.update(c.text);
      EXPECT_EQ(whole.hex(), c.digest);
      // In uneven pieces, as the module is read: the same digest.
      pf::Sha256 pieces;
      for (size_t at = 0, step = 1; at < c.text.size(); at += step, step = step * 3 % 97 + 1)
        pieces.update(std::string_view(c.text).substr(at, step));
      EXPECT_EQ(pieces.hex(), c.digest);
    }
  pf::Sha256::useInstructions(true);
}

}  // namespace
