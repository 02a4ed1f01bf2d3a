// The "COM%d Port Setup" screen: the line settings of a serial output port.
#pragma once

namespace razadaruz {

// Runs the setup screen for COM port `port` (1 to 4) until the user leaves it. There is one
// set of line settings for every COM port: the number shows in the title only.
void setup_serial_port(int port);

}  // namespace razadaruz
