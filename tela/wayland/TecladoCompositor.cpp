/*
 * Reads the keyboard layout of a Wayland compositor as a short-lived client and turns it into a
 * MapaTeclado. The listeners only store what arrives in one Leitura, a local of
 * xoCriarMapaTecladoCompositor. Three round trips fill it in a fixed order, since each needs the
 * answer to the one before: the registry yields the seat, the seat its capabilities, the keyboard
 * its keymap and group. Whatever the outcome, the protocol objects and the connection are released
 * before the result is returned.
 */
#include "tela/wayland/TecladoCompositor.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tela/wayland/MapaTecladoXkb.h"

namespace vantor {

namespace {

// A keymap larger than this is not one (a full one is ~60 KB).
constexpr uint32_t kMaiorKeymap = 4u << 20;

struct Leitura {
  wl_seat* assento = nullptr;
  uint32_t capacidades = 0;
  // Tells a seat that answered with no devices (0) from one that did not answer.
  bool capacidadesLidas = false;
  std::string keymap;
  bool keymapLido = false;
  std::string erroKeymap;
  uint32_t grupo = 0;
};

void xAoGlobal(void* dados, wl_registry* registro, uint32_t nome, const char* interface,
               uint32_t) {
  auto* l = static_cast<Leitura*>(dados);
  // The first seat is the desktop's keyboard (a compositor names one).
  if (l->assento == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    // Version 1 already has the capabilities and the keyboard. The seat's name and the key repeat
    // events belong to later versions, so their handlers only complete the tables.
    l->assento = static_cast<wl_seat*>(wl_registry_bind(registro, nome, &wl_seat_interface, 1));
  }
}
void xAoGlobalRemovido(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kOuvinteRegistro{xAoGlobal, xAoGlobalRemovido};

void xAoCapacidades(void* dados, wl_seat*, uint32_t capacidades) {
  auto* l = static_cast<Leitura*>(dados);
  l->capacidades = capacidades;
  l->capacidadesLidas = true;
}
void xAoNomeAssento(void*, wl_seat*, const char*) {}
const wl_seat_listener kOuvinteAssento{xAoCapacidades, xAoNomeAssento};

void xAoKeymap(void* dados, wl_keyboard*, uint32_t formato, int32_t fd, uint32_t tamanho) {
  auto* l = static_cast<Leitura*>(dados);
  // Set even when the keymap is refused below, so the caller can tell an unusable answer,
  // explained in erroKeymap, from none.
  l->keymapLido = true;
  if (formato != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    l->erroKeymap = "o compositor não dá o mapa do teclado no formato XKB";
  } else if (tamanho == 0 || tamanho > kMaiorKeymap) {
    l->erroKeymap = "o mapa do teclado do compositor tem tamanho inválido (" +
                    std::to_string(tamanho) + " bytes)";
  } else {
    void* p = mmap(nullptr, tamanho, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      l->erroKeymap = std::string("o mapa do teclado do compositor não pôde ser lido: ") +
                      std::strerror(errno);
    } else {
      const char* texto = static_cast<const char*>(p);
      // The text ends in a NUL within its size.
      l->keymap.assign(texto, strnlen(texto, tamanho));
      munmap(p, tamanho);
    }
  }
  // The descriptor belongs to the receiver, so it is closed on every path, the refused formats
  // included.
  if (fd >= 0) close(fd);
}
// libwayland ends the process when an event finds a null handler, so events of no interest here
// still need an empty one.
void xAoEntrar(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void xAoSair(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void xAoTecla(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void xAoModificadores(void* dados, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
                      uint32_t grupo) {
  // The group stays 0, the first layout, unless this event arrives before the keymap's round trip
  // ends.
  static_cast<Leitura*>(dados)->grupo = grupo;
}
void xAoRepeticao(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kOuvinteTeclado{xAoKeymap,        xAoEntrar,   xAoSair, xAoTecla,
                                           xAoModificadores, xAoRepeticao};

void xAoFeito(void* dados, wl_callback*, uint32_t) { *static_cast<bool*>(dados) = true; }
const wl_callback_listener kOuvinteFeito{xAoFeito};

// Everything asked so far answered (a round trip), or false when the
// compositor went away or stayed silent for `limiteMs`.
bool xlIdaEVolta(wl_display* d, int limiteMs) {
  bool feito = false;
  wl_callback* c = wl_display_sync(d);
  wl_callback_add_listener(c, &kOuvinteFeito, &feito);
  bool ok = true;
  while (!feito) {
    // Nonzero means events are already queued. They are dispatched first and `feito` is tested
    // again, since the awaited answer may be among them and polling would then wait for nothing.
    if (wl_display_prepare_read(d) != 0) {
      if (wl_display_dispatch_pending(d) < 0) {
        ok = false;
        break;
      }
      continue;
    }
    // EAGAIN is only a full socket buffer, and what remains goes out on a later turn. From a
    // successful prepare until the read, each way out must cancel the read intent.
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(d);
      ok = false;
      break;
    }
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    // The limit applies to each silence, not to the whole round trip: whatever arrives starts the
    // wait anew.
    if (poll(&p, 1, limiteMs) <= 0) {
      wl_display_cancel_read(d);
      ok = false;
      break;
    }
    if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) {
      ok = false;
      break;
    }
  }
  // The callback holds the address of the local `feito`, so it must not outlive this function,
  // even after a timeout.
  wl_callback_destroy(c);
  return ok && feito;
}

}  // namespace

std::unique_ptr<MapaTeclado> xoCriarMapaTecladoCompositor(const std::string& display,
                                                         std::string& erro, int limiteMs) {
  wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (d == nullptr) {
    erro = "o display Wayland " + (display.empty() ? std::string("($WAYLAND_DISPLAY)") : display) +
           " não abriu";
    return nullptr;
  }
  Leitura l;
  wl_registry* registro = wl_display_get_registry(d);
  wl_registry_add_listener(registro, &kOuvinteRegistro, &l);
  wl_keyboard* teclado = nullptr;
  std::unique_ptr<MapaTeclado> mapa;
  if (!xlIdaEVolta(d, limiteMs)) {
    erro = "o compositor não respondeu";
  } else if (l.assento == nullptr) {
    erro = "o compositor não tem assento (wl_seat)";
  } else {
    wl_seat_add_listener(l.assento, &kOuvinteAssento, &l);
    if (!xlIdaEVolta(d, limiteMs) || !l.capacidadesLidas) {
      erro = "o compositor não disse o que o assento tem";
    } else if ((l.capacidades & WL_SEAT_CAPABILITY_KEYBOARD) == 0) {
      erro = "o assento do compositor não tem teclado";
    } else {
      teclado = wl_seat_get_keyboard(l.assento);
      wl_keyboard_add_listener(teclado, &kOuvinteTeclado, &l);
      if (!xlIdaEVolta(d, limiteMs) || !l.keymapLido) {
        erro = "o compositor não deu o mapa do teclado";
      } else if (!l.erroKeymap.empty()) {
        erro = l.erroKeymap;
      } else {
        mapa = xoMapaTecladoDoKeymap(l.keymap, l.grupo, erro);
      }
    }
  }
  // Proxies must go before the connection that they belong to.
  if (teclado != nullptr) wl_keyboard_destroy(teclado);
  if (l.assento != nullptr) wl_seat_destroy(l.assento);
  wl_registry_destroy(registro);
  wl_display_disconnect(d);
  return mapa;
}

}  // namespace vantor
