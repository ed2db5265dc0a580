#pragma once

#include "g2_file_data_stream.h"

namespace g2 {

class TG2File;

// The performance: its settings, four slots with their patches and the global knobs.
class TG2FilePerformance : public TG2FileDataStream {
public:
  TG2File* G2 = nullptr;  // the component that owns this performance; not owned
};

}  // namespace g2
