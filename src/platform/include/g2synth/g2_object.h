#pragma once

#include <memory>
#include <utility>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The common root of the library's objects that raise events: the Sender of every
// event is one of them.
class G2SYNTH_EXPORT TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // Called once by Construct, right after the constructor: the place for the steps of
  // construction that call virtual functions (factories of owned objects, Init), which a
  // constructor cannot dispatch to a derived class.
  virtual void AfterConstruction() {}
};

// Creates an object and completes its construction with AfterConstruction. Objects of
// the model are made this way, so that each layer's factories and Init take effect. A
// class that must not exist half made keeps its constructors protected and befriends
// Construct (which therefore calls the constructor itself, not through make_unique).
template <class T, class... Args>
std::unique_ptr<T> Construct(Args&&... args) {
  std::unique_ptr<T> object(new T(std::forward<Args>(args)...));
  object->AfterConstruction();
  return object;
}

}  // namespace g2
