#include "g2_mess.h"

namespace g2 {

TG2Mess::TG2Mess() = default;

TG2Mess::~TG2Mess() = default;

}  // namespace g2
