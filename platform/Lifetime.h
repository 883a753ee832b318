// A liveness token. An object that owns one can hand out handles that outlive
// it: each handle keeps a weak view of the token and acts only while the
// owner is alive, so a handle left over after its owner died does nothing.
#pragma once

#include <memory>

namespace pf {

class Lifetime {
 public:
  Lifetime() = default;
  // A copy belongs to another object: it gets a token of its own.
  Lifetime(const Lifetime&) {}
  Lifetime& operator=(const Lifetime&) { return *this; }
  ~Lifetime() = default;

  // A weak view that expires when this token is destroyed.
  std::weak_ptr<const void> watch() const {
    if (!token_) token_ = std::make_shared<const char>(0);
    return token_;
  }

 private:
  // Made on first watch: most owners never hand out a handle.
  mutable std::shared_ptr<const char> token_;
};

}  // namespace pf
