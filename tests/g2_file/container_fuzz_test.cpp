// Thousands of damaged files through every loader: each ends in the library's own
// error or in a model that saves and loads again. Meant for the sanitizer build, which
// catches any read outside the data; the seed is fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>

#include "chunk_test_util.h"
#include "crc_g2.h"
#include "golden_files.h"
#include "sample_files.h"

namespace g2 {
namespace {

enum class TLoader { File, Midi, Program, Bank };

struct TSeedFile {
  const char* Name;
  TLoader Loader;
  Bytes Content;
};

// The sample patch and performance in every container, each with its loader; and the
// files assembled from the layouts, whose kept fields are not zero and whose
// performance has a global knob on a patch setting.
std::vector<TSeedFile> SeedFiles() {
  auto g2 = SampleG2();
  auto patch = MakeSamplePatch(*g2, 3);
  auto performance = MakeSamplePerformance(*g2, 2);
  const auto save = [](const std::function<void(TStream&)>& write) {
    TMemoryStream stream;
    write(stream);
    return stream.Bytes();
  };
  return {
      {"patch file", TLoader::File, save([&](TStream& s) { patch->SaveToFile(s); })},
      {"performance file", TLoader::File, save([&](TStream& s) { performance->SaveToFile(s); })},
      {"patch dump", TLoader::Midi, save([&](TStream& s) { patch->SaveMidiToStream(s); })},
      {"performance dump", TLoader::Midi, save([&](TStream& s) { performance->SaveMidiToStream(s); })},
      {"program file", TLoader::Program, save([&](TStream& s) { patch->SaveAsFXP(s, "Sample"); })},
      {"bank file", TLoader::Bank, save([&](TStream& s) { performance->SaveAsFXB(s); })},
      {"assembled patch file", TLoader::File, golden::FileOf(PATCH_DATA, golden::PatchChunks(true))},
      {"assembled performance file", TLoader::File, golden::FileOf(PERF_DATA, golden::PerformanceChunks())},
      {"assembled dump", TLoader::Midi,
       golden::DumpOf(0x20, Bytes{0} + golden::FileData(PATCH_DATA, golden::PatchChunks(true)), "Seed", 1)},
      {"assembled program file", TLoader::Program,
       golden::ProgramOf(golden::FileOf(PATCH_DATA, golden::PatchChunks(true)), "Seed")},
      {"assembled bank file", TLoader::Bank, golden::BankOf(golden::FileOf(PERF_DATA, golden::PerformanceChunks()))},
  };
}

// Loads bytes (copied into a buffer of their exact size) with the loader.
std::unique_ptr<TG2FileDataStream> Load(TLoader loader, const Bytes& bytes) {
  TMemoryStream stream{Bytes(bytes)};
  switch (loader) {
    case TLoader::File: return TG2FileDataStream::LoadFileData(stream);
    case TLoader::Midi: return TG2FileDataStream::LoadMidiData(stream);
    case TLoader::Program: {
      auto patch = Construct<TG2FilePatch>();
      patch->LoadFromFXP(stream);
      return patch;
    }
    case TLoader::Bank: {
      auto performance = Construct<TG2FilePerformance>();
      performance->LoadFromFXB(stream);
      return performance;
    }
  }
  return nullptr;
}

Bytes FileOf(TG2FileDataStream& data) {
  TMemoryStream stream;
  data.SaveToFile(stream);
  return stream.Bytes();
}

// One random change: bits flipped, a cut, bytes inserted, a length field made huge, or
// a change that the checksums do not catch, so that more damaged data reaches the
// patch and performance readers whole: in a file bits flipped and the CRC made right
// again, in a dump a data septet changed and its block's checksum made right again.
class TMutator {
public:
  explicit TMutator(uint32_t seed) : FRandom(seed) {}

  Bytes operator()(Bytes bytes, TLoader loader) {
    switch (Pick(loader == TLoader::File || loader == TLoader::Midi ? 5 : 4)) {
      case 0:
        FlipBits(bytes);
        break;
      case 1:
        bytes.resize(Pick(bytes.size()));
        break;
      case 2:
        for (int n = 1 + Pick(8); n > 0; --n)
          bytes.insert(bytes.begin() + static_cast<long>(Pick(bytes.size() + 1)), static_cast<uint8_t>(Pick(256)));
        break;
      case 3: {
        const size_t at = Pick(bytes.size() - 1);
        bytes[at] = bytes[at + 1] = 0xFF;
        break;
      }
      default:
        if (loader == TLoader::Midi) {
          ChangeSeptet(bytes);
        } else {
          FlipBits(bytes);
          RenewCrc(bytes);
        }
    }
    return bytes;
  }

private:
  template <class T>
  T Pick(T count) {
    return std::uniform_int_distribution<T>(0, count - 1)(FRandom);
  }
  int Pick(int count) { return Pick<int>(count); }
  size_t Pick(size_t count) { return Pick<size_t>(count); }

  void FlipBits(Bytes& bytes) {
    for (int n = 1 + Pick(3); n > 0; --n) bytes[Pick(bytes.size())] ^= static_cast<uint8_t>(1 << Pick(8));
  }

  // The CRC of a file over everything after the header's zero byte but the CRC itself.
  static void RenewCrc(Bytes& file) {
    const size_t start = static_cast<size_t>(std::find(file.begin(), file.end(), 0) - file.begin()) + 1;
    if (start + 2 > file.size()) return;
    const uint16_t crc = CrcG2(0, file.data() + start, file.size() - start - 2);
    file[file.size() - 2] = static_cast<uint8_t>(crc >> 8);
    file[file.size() - 1] = static_cast<uint8_t>(crc);
  }

  void ChangeSeptet(Bytes& dump) {
    constexpr size_t kDataStart = 31;  // the data of a block follows its 31-byte head
    std::vector<size_t> starts;
    for (size_t i = 0; i < dump.size(); ++i)
      if (dump[i] == 0xF0) starts.push_back(i);
    const size_t block = starts[Pick(starts.size())];
    const size_t end = static_cast<size_t>(std::find(dump.begin() + static_cast<long>(block), dump.end(), 0xF7) -
                                           dump.begin());  // the checksum is before it
    dump[block + kDataStart + Pick(end - 1 - block - kDataStart)] = static_cast<uint8_t>(Pick(128));
    int sum = 0;
    for (size_t i = block; i < end - 1; ++i) sum += dump[i];
    dump[end - 1] = static_cast<uint8_t>(sum & 0x7F);
  }

  std::mt19937 FRandom;
};

TEST(ContainerFuzz, DamagedFilesEndInTheLibrarysErrorOrInAModelThatSavesAgain) {
  constexpr int kMutationsPerFile = 500;
  TMutator mutate(20240611);
  for (const TSeedFile& seed : SeedFiles()) {
    int loaded = 0, refused = 0;
    for (int i = 0; i < kMutationsPerFile; ++i) {
      const Bytes damaged = mutate(seed.Content, seed.Loader);
      try {
        std::unique_ptr<TG2FileDataStream> data = Load(seed.Loader, damaged);
        // What was accepted is a model: it saves, and what it saves loads to the same bytes.
        const Bytes saved = FileOf(*data);
        TMemoryStream again(saved);
        EXPECT_EQ(FileOf(*TG2FileDataStream::LoadFileData(again)), saved) << seed.Name << ", mutation " << i;
        ++loaded;
      } catch (const EG2Error&) {
        ++refused;
      } catch (const std::exception& e) {
        ADD_FAILURE() << seed.Name << ", mutation " << i << ": " << e.what();
      }
    }
    EXPECT_GT(refused, 0) << seed.Name;
    std::cout << seed.Name << ": " << loaded << " loaded, " << refused << " refused\n";
  }
}

}  // namespace
}  // namespace g2
