#pragma once

#include <CLI/CLI.hpp>

// Each subcommand of g2ctl lives in its own file and adds itself to the application
// with one function. A subcommand reports failure by throwing CLI::RuntimeError with
// its exit code; main turns that into the program's exit status.

// Adds --virtual (use the virtual G2) to a subcommand that talks to a G2.
void AddVirtualFlag(CLI::App& command, bool& value);

// `g2ctl connect`: connects to the first G2 and disconnects again, printing the log.
void AddConnectCommand(CLI::App& app);
// `g2ctl serve`: shares the first G2 over TCP until SIGINT or SIGTERM.
void AddServeCommand(CLI::App& app);
// `g2ctl info FILE...`: what patch, performance, dump and preset files hold.
void AddInfoCommand(CLI::App& app);
// `g2ctl convert IN OUT`: a patch or performance from one container into another.
void AddConvertCommand(CLI::App& app);
// `g2ctl check FILE...`: loads each file and verifies its checksums.
void AddCheckCommand(CLI::App& app);
// `g2ctl render FILE`: a patch drawn as an SVG picture.
void AddRenderCommand(CLI::App& app);
// `g2ctl defs --write DIR`: the built-in module facts as definition files.
void AddDefsCommand(CLI::App& app);
// `g2ctl backup DIR`: writes the performance and the four patches of the G2 into DIR.
void AddBackupCommand(CLI::App& app);
// `g2ctl upload FILE`: sends a patch to a slot of the G2, or a performance.
void AddUploadCommand(CLI::App& app);
// `g2ctl devices`: lists the G2s on the USB bus.
void AddDevicesCommand(CLI::App& app);
// `g2ctl selftest`: checks the connected G2 and prints a report.
void AddSelftestCommand(CLI::App& app);
// `g2ctl banks`: the G2's bank list.
void AddBanksCommand(CLI::App& app);
// `g2ctl retrieve BANK:PLACE`: a stored entry into a slot or as the performance.
void AddRetrieveCommand(CLI::App& app);
// `g2ctl store BANK:PLACE`: a slot's patch or the performance into a bank place.
void AddStoreCommand(CLI::App& app);
// `g2ctl restore DIR`: a bank backup into the G2's banks.
void AddRestoreCommand(CLI::App& app);
