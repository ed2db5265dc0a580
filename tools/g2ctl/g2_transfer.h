#pragma once

// What g2ctl moves between files and a connected G2: the backup of what the G2 holds
// and the upload of a patch or performance file. The only place where the G2's
// connection meets the file containers. User-interface thread of the transport.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2_usb.h>

// aName (a single-byte name of the model) as a file name: UTF-8, with the characters
// that a file name cannot hold or that mean something to a shell ("/", "\", control
// characters, ":*?\"<>|") and a leading dot replaced by "_"; "_" for an empty name.
std::string SafeFileName(const std::string& aName);

// Writes what aG2 holds into the folder aFolder (made when missing), each file
// atomically: the performance as "<performance name>.prf2" and each slot's patch as
// "<slot letter> <patch name>.pch2", names made safe. aOnWritten gets the path of each
// file written, aOnError the path and the reason of each that was not. True when all
// five were written.
bool WriteBackup(g2::TG2USB& aG2, const std::string& aFolder, const std::function<void(const std::string&)>& aOnWritten,
                 const std::function<void(const std::string&, const std::string&)>& aOnError);

// The files of an earlier backup directly in aFolder, sorted: its regular files (or
// links to them) named "*.prf2" or "<slot letter A-D> *.pch2". None when aFolder does
// not exist.
std::vector<std::string> EarlierBackupFiles(const std::string& aFolder);

// --- The names the G2 gives patches and performances (at most 16 printable ASCII
// characters), the same for every subcommand:
// - a name the user gives (--name) is mapped (g2::G2NameFromText) and refused when
//   longer than 16 characters;
// - a name taken from a file name (after its slot letter "A " or place number "003 ")
//   or from a backup's index is mapped and, when longer than 16, cut with a warning
//   that names both forms.

// The user's aText as a G2 name into aName; false, aError saying why, when it is longer
// than 16 characters once mapped.
bool NameFromUser(const std::string& aText, std::string& aName, std::string& aError);
// A name from a file name or an index (UTF-8 aText, a file name without its folder and
// extension when aFileName: its leading "A " to "D " or three digits and a blank go),
// mapped and cut to 16; aWarning (else empty) when it was cut.
std::string NameFromFile(const std::string& aText, bool aFileName, std::string& aWarning);

// What g2ctl uploads: the message, whether it is a performance and the name it carries.
struct TUpload {
  std::unique_ptr<g2::TG2SendMessage> Message;
  bool IsPerformance = false;
  std::string Name;     // the G2 name the patch or performance gets
  std::string Warning;  // said to the user when the name had to be cut; else empty
};

// The upload of the patch or performance of the file at aPath (any container; "-":
// standard input): a patch
// to slot aSlot (0-3), a performance as the performance. Its name: aName when not
// empty (a G2 name already), else the data's (a performance's own name, a program
// file's program name) or the file name's (NameFromFile). Raises std::exception with
// the reason when the file cannot be loaded.
TUpload MakeUpload(g2::TG2USB& aG2, const std::string& aPath, uint8_t aSlot, const std::string& aName = "");
