#pragma once

namespace g2 {

// The common root of the library's objects that raise events: the Sender of every
// event is one of them.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

}  // namespace g2
