// apps/nfce/portas_seriais.hpp
// The serial ports of this machine as the serial-port dialog offers them: the device nodes
// /dev/ttyS<n>, /dev/ttyUSB<n> and /dev/ttyACM<n>, found by name only (no device is opened, so
// listing never disturbs a printer nor waits on one), in that order and by number.
//   PortasSeriaisDoSistema()            // {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"}
//   PortasSeriaisDoSistema(pastaDeTeste)  // the same names below another folder
// Nothing raises: an unreadable folder lists nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelt::nfce {

std::vector<std::string> PortasSeriaisDoSistema(
    const std::filesystem::path& pasta = "/dev");

}  // namespace zelt::nfce
