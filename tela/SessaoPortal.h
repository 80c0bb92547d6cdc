#pragma once

// One session of the desktop portal that shares the screen and takes input
// on Wayland: a remote-desktop session (keyboard and pointer) with the
// screen cast of the monitors the user picks, cursor embedded, in one
// consent dialog. The
// real one speaks D-Bus to org.freedesktop.portal.Desktop
// (tela/wayland/SessaoPortalGio.h); tests use a double.
//
// State: new → (xlIniciar) started or ended → (xFechar, the user stopping
// the share, the portal closing it) ended. An ended session never starts
// again: a new share needs a new session, and with it a new question to the
// user.
//
// Threads: xlIniciar and xFechar belong to the owner's thread. xInterromper,
// the queries and the input calls may come from any thread; input calls are
// serialised inside and go to the portal in the order they were made.
// Expected failures come back as false (or -1) with a reason; nothing throws.

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// One screen stream of a started session: its PipeWire node and where it
// lies on the desktop (compositor's logical pixels).
struct FluxoPortal {
  uint32_t no = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t largura = 0;
  int32_t altura = 0;
};

// evdev codes of the pointer buttons.
constexpr int kBotaoEvdevEsquerdo = 0x110;
constexpr int kBotaoEvdevDireito = 0x111;
constexpr int kBotaoEvdevMeio = 0x112;

class SessaoPortal {
 public:
  virtual ~SessaoPortal() = default;

  // Creates the session and asks the user (the dialog is attached to
  // `janelaPai`, "x11:<XID>" or "" for none). Blocks until the user answers,
  // the portal fails, xInterromper is called or `limiteMs` passes. False with
  // the reason in erro; the session has then ended (a refusal gives
  // kErroRecusado).
  virtual bool xlIniciar(const std::string& janelaPai, int limiteMs, std::string& erro) = 0;
  // The streams of the started session, one per monitor shared, in the
  // portal's order (empty before).
  virtual std::vector<FluxoPortal> xoFluxos() const = 0;
  // Whether the user granted any control (keyboard, pointer or both) along
  // with the screen; false: view only.
  virtual bool xlControlePermitido() const = 0;
  // Whether the session has ended (refused, stopped by the user, closed by
  // the portal, interrupted or closed here).
  virtual bool xlEncerrada() const = 0;
  // A new connection to the session's PipeWire remote: a file descriptor the
  // caller owns, or -1 with a reason.
  virtual int xnAbrirPipeWire(std::string& erro) = 0;

  // Input, only while started and only for a device the user granted (the
  // pointer calls for the pointer, xlTecla for the keyboard); false
  // otherwise or when the portal refuses the call. Positions are in the
  // stream's pixels.
  virtual bool xlMoverPonteiro(uint32_t fluxo, double x, double y) = 0;
  virtual bool xlBotao(int codigoEvdev, bool pressionado) = 0;
  // Wheel steps on the vertical axis, positive towards the user (down).
  virtual bool xlRoda(int passos) = 0;
  virtual bool xlTecla(uint32_t keysym, bool pressionada) = 0;
  // A key by its evdev code: what it types follows the desktop's layout and
  // the modifiers held.
  virtual bool xlCodigoTecla(uint32_t codigoEvdev, bool pressionada) = 0;

  // Any thread: a pending xlIniciar gives up at once; the session ends.
  virtual void xInterromper() = 0;
  // Ends the session (the portal's indicator goes away).
  virtual void xFechar() = 0;

  static constexpr const char* kErroRecusado = "o cliente não autorizou o compartilhamento da tela";
  static constexpr const char* kErroEncerrado = "o compartilhamento da tela foi encerrado";
};

}  // namespace vantor
