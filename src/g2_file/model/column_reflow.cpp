/*
 * Makes room in a grid of modules by pushing modules down within their column. ReflowMove
 * describes a move as a list of records, ReflowColumns works out the rows of the columns that
 * receive a moved module, and ReflowMove then returns the places to change. Rows are never moved
 * up, so gaps stay.
 */
#include <g2synth/column_reflow.h>

#include <algorithm>
#include <climits>

#include <g2synth/g2_file_module.h>
#include <g2synth/module_list.h>

namespace g2 {

namespace {

// One module of a column; Position is its index in the input list, which survives the sorting by
// Row.
struct TColumnRecord {
  size_t Position;
  int Row;
  int Height;
};

// Inserts aRecord before the first record whose Row is not less than its own.
void InsertByRow(std::vector<TColumnRecord>& aList, const TColumnRecord& aRecord) {
  const auto at = std::find_if(aList.begin(), aList.end(), [&](const TColumnRecord& r) { return r.Row >= aRecord.Row; });
  aList.insert(at, aRecord);
}

}  // namespace

std::vector<TReflowRow> ReflowColumns(const std::vector<TReflowModule>& modules) {
  std::vector<TReflowRow> result;
  int colMin = INT_MAX, colMax = INT_MIN;
  for (const TReflowModule& m : modules) {
    if (!m.Moved) continue;
    colMin = std::min(colMin, m.Col);
    colMax = std::max(colMax, m.Col);
  }
  // With no moved module colMin stays above colMax and the result is empty.
  for (int c = colMin; c <= colMax; ++c) {
    std::vector<TColumnRecord> dest, srce;
    for (size_t i = 0; i < modules.size(); ++i)
      if (modules[i].Moved && modules[i].Col == c) InsertByRow(srce, {i, modules[i].Row, modules[i].HeightUnits});
    if (srce.empty()) continue;
    for (size_t i = 0; i < modules.size(); ++i)
      if (!modules[i].Moved && modules[i].Col == c) InsertByRow(dest, {i, modules[i].Row, modules[i].HeightUnits});
    // At equal rows a moved module goes in front of an unmoved one, so the unmoved one gives way.
    for (const TColumnRecord& r : srce) InsertByRow(dest, r);
    int next = dest.front().Row + dest.front().Height;
    for (size_t i = 1; i < dest.size(); ++i) {
      // Example: a moved module at row 2 with height 2 and another at row 2 with height 3. next is
      // 4, so the other goes to row 4 and next becomes 7.
      dest[i].Row = std::max(dest[i].Row, next);
      next = dest[i].Row + dest[i].Height;
    }
    for (const TColumnRecord& r : dest) result.push_back({r.Position, r.Row});
  }
  return result;
}

std::vector<TModulePlace> ReflowMove(const TModuleList& modules, uint8_t moduleIndex, int col, int row) {
  std::vector<TReflowModule> records;
  size_t movedAt = SIZE_MAX;
  for (int i = 0; i < modules.Count(); ++i) {
    const TG2FileModule& m = *modules.Items(i);
    const bool moved = movedAt == SIZE_MAX && m.ModuleIndex() == moduleIndex;
    if (moved) movedAt = records.size();
    records.push_back({m.ModuleIndex(), moved ? col : m.Col(), moved ? row : m.Row(), m.HeightUnits(), moved});
  }
  if (movedAt == SIZE_MAX) return {};
  std::vector<TModulePlace> places;
  places.push_back({moduleIndex, col, row});
  for (const TReflowRow& r : ReflowColumns(records)) {
    const TReflowModule& m = records[r.Position];
    // The moved module stays first in the result, with its final row; others are added just when
    // their row changed.
    if (r.Position == movedAt) places.front().Row = r.Row;
    else if (r.Row != m.Row) places.push_back({static_cast<uint8_t>(m.ModuleIndex), m.Col, r.Row});
  }
  return places;
}

}  // namespace g2
