#pragma once

namespace vantor {

// The screen benchmark's typed-character mode (`bancada_tela digitacao [N]`):
// N characters typed one a frame at 15 frames/s into a 1920 × 1080 page of
// text on an Xvfb of its own, each read, converted and encoded through the
// transmitter's partial path (the X11 capture reading only the damaged
// rectangles, those converted into the encoder's kept picture, their
// macroblocks alone encoded through libvpx's active map). Prints the
// processor time per frame of the capture, the conversion and the encoding,
// beside ffmpeg's per frame on the scrolling full-screen scene measured in
// the same run, and their ratio against the 0.1 target. `cpuUsed` is
// libvpx's speed setting, as the transmitter's encoder takes it. Returns the
// exit status.
int xnBancadaDigitacao(int caracteres, int cpuUsed);

}  // namespace vantor
