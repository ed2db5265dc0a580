#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>
#include <g2synth/pooled.h>

namespace g2 {

// One parameter label: 7 bytes, the text up to the first zero byte.
class G2SYNTH_EXPORT TParamLabel final : public TPooled {
public:
  // Seven zero bytes.
  void Init() { FName.fill(0); }
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk) const;
  std::string ParamLabel() const;
  // Stores the first 7 characters and fills the rest with zero bytes.
  void SetParamLabel(const std::string& value);
  // Bytes of a label in the chunk: its characters, zero-padded.
  static constexpr int kRecordBytes = 7;

private:
  struct TFields;  // the record's fields, listed once (in the source)

  std::array<uint8_t, kRecordBytes> FName{};
};

// The labels of one parameter, in label-index order (one per button position).
class G2SYNTH_EXPORT TParamLabelParam final : public TPooled {
public:
  TParamLabelParam() = default;
  TParamLabelParam(uint8_t isString, uint8_t paramLen, uint8_t paramIndex)
      : FIsString(isString), FParamLen(paramLen), FParamIndex(paramIndex) {}
  // A deep copy.
  std::unique_ptr<TParamLabelParam> CopyCreate() const;
  void Init();
  // The header (IsString, ParamLen, ParamIndex), then the labels that ParamLen tells
  // (ParamLen - 1 bytes of them when above 1), appended to this entry's labels.
  void Read(TPatchChunk& aChunk);
  // The header (IsString, ParamLen, ParamIndex) and, for an entry with labels, the labels.
  // ParamLen stays as read while it tells as many labels as the entry holds; otherwise a
  // label entry (IsString 1) gets 1 + 7 per label.
  void Write(TPatchChunk& aChunk);
  int AddParamLabel(std::unique_ptr<TParamLabel> aValue);

  uint8_t IsString() const { return FIsString; }
  uint8_t ParamLen() const { return FParamLen; }
  uint8_t ParamIndex() const { return FParamIndex; }
  int Count() const { return static_cast<int>(FLabels.size()); }
  TParamLabel& Items(int index) const { return *CheckedItem(FLabels, index, "Parameter label"); }
  // Bytes of this entry in the chunk.
  int Length() const;

private:
  struct TFields;  // the header's fields, listed once (in the source)

  uint8_t FIsString = 0;
  uint8_t FParamLen = 0;
  uint8_t FParamIndex = 0;
  std::vector<std::unique_ptr<TParamLabel>> FLabels;
};

// The parameter labels of one module.
class G2SYNTH_EXPORT TParamLabelModule final : public TPooled {
public:
  explicit TParamLabelModule(uint8_t moduleIndex = 0) : FModuleIndex(moduleIndex) {}
  std::unique_ptr<TParamLabelModule> CopyCreate() const;
  void Init();
  // The first entry with labels for parameter p, or none.
  TParamLabelParam* FindParamLabelParam(uint8_t aParamIndex) const;
  // Bytes of all entries in the chunk.
  int GetModuleLabelsLength() const;
  // Sets label aLabelIndex of parameter aParamIndex; appends a label (whatever the
  // index) when the parameter has fewer.
  void AddParamLabel(uint8_t aParamIndex, uint8_t aLabelIndex, const std::string& aName);
  int GetParameterLabelCount(uint8_t aParamIndex) const;
  // Module index, module length, then entries until the module length is used.
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk);
  int AddParamLabelParam(std::unique_ptr<TParamLabelParam> aValue);

  uint8_t ModuleIndex() const { return FModuleIndex; }
  int Count() const { return static_cast<int>(FParams.size()); }
  TParamLabelParam& Items(int index) const { return *CheckedItem(FParams, index, "Parameter label parameter"); }

private:
  struct TFields;  // the header's fields, listed once (in the source)

  uint8_t FModuleIndex = 0;
  uint8_t FModuleLen = 0;
  std::vector<std::unique_ptr<TParamLabelParam>> FParams;
};

// The parameter labels of one location of a patch (parameter-label chunk 0x5B).
class G2SYNTH_EXPORT TParameterLabels {
public:
  // Empty; location and counters 0.
  void Init();
  // A copy holding the entries of the source's modules that isCopied accepts.
  void CopySelected(const TParameterLabels& source, const std::function<bool(uint8_t moduleIndex)>& isCopied);
  TParamLabelModule* FindParamLabelModule(uint8_t aModuleIndex) const;
  // Label aLabelIndex (label 0 when there are fewer) of the parameter, or empty text.
  std::string FindParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex) const;
  void AddParamLabel(uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aLabelIndex, const std::string& aName);
  // Gives the parameter the labels of aNames, split at ";".
  void AddParamLabels(uint8_t aModuleIndex, uint8_t aParamIndex, const std::string& aNames);
  int GetParameterLabelCount(uint8_t aModuleIndex, uint8_t aParamIndex) const;
  // Removes the first module entry with this index.
  void DeleteParamLabel(uint8_t aModuleIndex);
  // Appends the chunk's module entries to the list.
  void Read(TPatchChunk& aChunk);
  // Raises "Parameter labels of module N are too long." when a module's entries do not
  // fit the chunk's 8-bit module length.
  void Write(TPatchChunk& aChunk);
  int AddParamLabelModule(std::unique_ptr<TParamLabelModule> aValue);

  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  int Count() const { return static_cast<int>(FModules.size()); }
  TParamLabelModule& Items(int index) const { return *CheckedItem(FModules, index, "Parameter label module"); }

private:
  struct TFields;  // the header's fields, listed once (in the source)

  uint8_t FLocation = 0;
  uint8_t FModuleCount = 0;
  std::vector<std::unique_ptr<TParamLabelModule>> FModules;
};

}  // namespace g2
