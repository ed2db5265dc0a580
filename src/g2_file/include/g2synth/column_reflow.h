#pragma once

// The column reflow of a move: modules are stacked in the columns of a location, each
// taking HeightUnits rows from its row down; when modules go to new places, the stack of
// every column they go to is kept free of overlaps by pushing modules down. The G2 is
// told every such push as a move of its own; an editor shows the places before it asks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <g2synth/g2synth_export.h>

namespace g2 {

class TModuleList;

// A module of the location for a reflow: where it is, or, when Moved, where it goes.
struct G2SYNTH_EXPORT TReflowModule {
  int ModuleIndex = 0;
  int Col = 0;
  int Row = 0;
  int HeightUnits = 0;
  bool Moved = false;
};

// A module of a reflowed column and the row it takes.
struct G2SYNTH_EXPORT TReflowRow {
  size_t Position = 0;  // of the module in the list given to ReflowColumns
  int Row = 0;
};

// Every module of the columns that moved modules go to, with the row it takes, column by
// column from the left and top to bottom in each column. In a column the modules stay
// in the order of their rows (at one row: the moved modules above those that stay, the
// moved ones in list order, those that stay the later in the list first); from the top
// down each module starts no higher than the row below the one above it. The top module
// of a column keeps its row. Columns no moved module goes to are left out; nothing for no
// moved module.
G2SYNTH_EXPORT std::vector<TReflowRow> ReflowColumns(const std::vector<TReflowModule>& modules);

// A module's place on the grid after a move.
struct G2SYNTH_EXPORT TModulePlace {
  uint8_t ModuleIndex = 0;
  int Col = 0;
  int Row = 0;
};

// The places that change when module moduleIndex of `modules` goes to (col, row): the
// moved module's place (also when it does not change), then each module pushed down, as
// the library's move of it will tell the G2. Nothing when no module has that index.
G2SYNTH_EXPORT std::vector<TModulePlace> ReflowMove(const TModuleList& modules, uint8_t moduleIndex, int col, int row);

}  // namespace g2
