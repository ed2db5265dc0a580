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

// The command that uploads the patch or performance of the file at aPath (any
// container; "-": standard input): a patch to slot aSlot (0-3), a performance as the performance; its name is
// the file's (a performance's own name, else the file name), cut to 16 characters.
// aIsPerformance tells which it was. Raises std::exception with the reason when the
// file cannot be loaded.
std::unique_ptr<g2::TG2SendMessage> UploadMessage(g2::TG2USB& aG2, const std::string& aPath, uint8_t aSlot,
                                                  bool& aIsPerformance);
