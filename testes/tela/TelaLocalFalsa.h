#pragma once

// A stand-in for the user's display, for tests of code that takes a
// TelaLocal: a fixed monitor list, captures that "see" a solid colour per
// frame number, and injectors that record the commands they get.

#include "tela/SessaoPortal.h"
#include "tela/TelaLocal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

struct RegistroTelaFalsa {
  std::mutex mutex;
  std::vector<ComandoEntrada> comandos;  // every command injected, in order
  int soltarTudo = 0;                    // xSoltarTudo calls and injectors destroyed
  int capturas = 0;                      // successful xlCapturar calls
  bool falharCaptura = false;            // the next captures fail
  // A capture that needs the customer's consent: view only, or the share
  // ended by the customer (refused at the start, or stopped from then on).
  bool semControle = false;
  bool recusarInicio = false;
  bool encerradaPeloUsuario = false;
  // Set: a start fails for this reason and ends the share, as a share the
  // customer granted that gives no picture.
  std::string falhaInicio;
  int inicios = 0;  // xlIniciar calls
  std::vector<std::int64_t> chamados;  // xDefinirChamado calls, in order
  // While set, xDefinirChamado holds its caller (the engine's queue) after
  // recording the call, with `chamadoSeguro` set; cleared and notified on
  // `soltarChamado` to let it go.
  bool segurarChamado = false;
  bool chamadoSeguro = false;
  std::condition_variable soltarChamado;
  // A capture that tells when the screen changed (as PipeWire's): the
  // picture's grey level is then 16 × `mudancas`, and the capture only
  // tells of a change the test made.
  bool porMudanca = false;
  int mudancas = 0;
  std::condition_variable mudou;  // notify after changing `mudancas`
  int esperas = 0;                // xlAguardarMudanca calls
  int leiturasInteiras = 0;       // xLerInteiraNaProxima calls
  // When set, each capture shows this BGRA picture (of the region's size)
  // instead of a grey level, and tells `retangulosDitos` as what changed
  // when `dizRetangulos` is set.
  std::vector<uint8_t> imagem;
  bool dizRetangulos = false;
  std::vector<RetanguloPixels> retangulosDitos;
};

class CapturaFalsa : public CapturaTela {
 public:
  explicit CapturaFalsa(std::shared_ptr<RegistroTelaFalsa> r) : registro(std::move(r)) {}
  bool xlIniciar(const RegiaoCaptura& nova, std::string& erro) override {
    xEncerrar();
    {
      std::lock_guard<std::mutex> trava(registro->mutex);
      ++registro->inicios;
      if (!registro->falhaInicio.empty()) {
        registro->encerradaPeloUsuario = true;
        erro = registro->falhaInicio;
        return false;
      }
      if (registro->recusarInicio) registro->encerradaPeloUsuario = true;
      if (registro->encerradaPeloUsuario) {
        erro = registro->recusarInicio ? SessaoPortal::kErroRecusado : SessaoPortal::kErroEncerrado;
        return false;
      }
    }
    int l, a;
    if (!xlTamanhoCaptura(nova, l, a, erro)) return false;
    regiao = nova;
    largura = l;
    altura = a;
    quadro.assign(static_cast<std::size_t>(l) * a * 4, 0);
    pixels = quadro.data();
    return true;
  }
  bool xlCapturar() override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    if (!pixels || registro->falharCaptura || registro->encerradaPeloUsuario) return false;
    // Grey level = number of the capture, so frames differ; or of the change.
    const int numero = registro->porMudanca ? registro->mudancas : registro->capturas;
    ++registro->capturas;
    vistas = registro->mudancas;
    dizRetangulos = registro->dizRetangulos;
    retangulosDitos = registro->retangulosDitos;
    if (registro->imagem.size() == quadro.size()) {
      quadro = registro->imagem;
      pixels = quadro.data();
      return true;
    }
    const uint8_t nivel = static_cast<uint8_t>(numero * 16);
    for (std::size_t i = 0; i < quadro.size(); i += 4)
      quadro[i] = quadro[i + 1] = quadro[i + 2] = nivel;
    return true;
  }
  bool xlEncerradaPeloUsuario() const override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    return registro->encerradaPeloUsuario;
  }
  bool xlAvisaMudancas() const override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    return registro->porMudanca;
  }
  bool xlAguardarMudanca(int limiteMs) override {
    std::unique_lock<std::mutex> trava(registro->mutex);
    ++registro->esperas;
    return registro->porMudanca &&
           registro->mudou.wait_for(trava, std::chrono::milliseconds(limiteMs),
                                    [&] { return registro->mudancas != vistas; });
  }
  bool xlControlePermitido() const override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    return !registro->semControle;
  }
  // Each capture repaints the whole picture, unless the test says what
  // changed.
  bool xlRetangulosMudados(std::vector<RetanguloPixels>& retangulos) const override {
    retangulos.clear();
    if (dizRetangulos) retangulos = retangulosDitos;
    return dizRetangulos;
  }
  void xLerInteiraNaProxima() override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    ++registro->leiturasInteiras;
  }
  void xEncerrar() override {
    quadro.clear();
    pixels = nullptr;
    largura = altura = 0;
    regiao = RegiaoCaptura{};
  }

 private:
  std::shared_ptr<RegistroTelaFalsa> registro;
  std::vector<uint8_t> quadro;
  int vistas = 0;  // the changes the picture shows
  bool dizRetangulos = false;  // as the last capture found the record
  std::vector<RetanguloPixels> retangulosDitos;
};

class InjetorFalso : public InjetorEntrada {
 public:
  explicit InjetorFalso(std::shared_ptr<RegistroTelaFalsa> r) : registro(std::move(r)) {}
  ~InjetorFalso() override { xSoltarTudo(); }
  int xnExecutar(const ComandoEntrada& comando, const MapaEntrada* mapa) override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    registro->comandos.push_back(comando);
    return static_cast<int>(xoMontarEntradas(
                                comando, [](uint16_t) { return false; }, mapa)
                                .size());
  }
  void xSoltarTudo() override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    ++registro->soltarTudo;
  }

 private:
  std::shared_ptr<RegistroTelaFalsa> registro;
};

class TelaLocalFalsa : public TelaLocal {
 public:
  explicit TelaLocalFalsa(std::vector<MonitorTela> m = {{0, 0, 1280, 800, true}})
      : monitores(xoOrdenarMonitores(std::move(m))),
        registro(std::make_shared<RegistroTelaFalsa>()) {}

  // The list; `aposInicio` once a capture has started, when given (a share
  // whose monitors are its stream's).
  std::vector<MonitorTela> xoMonitores() override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    return registro->inicios > 0 && !aposInicio.empty() ? aposInicio : monitores;
  }
  bool xlAreaVirtual(int& x, int& y, int& largura, int& altura) override {
    std::lock_guard<std::mutex> trava(registro->mutex);
    const RegiaoCaptura r = xoRegiaoMonitor(monitores, monitores.size() > 1 ? -1 : 0);
    x = r.x, y = r.y, largura = r.largura, altura = r.altura;
    return !monitores.empty();
  }
  std::unique_ptr<CapturaTela> xoNovaCaptura() override {
    auto c = std::make_unique<CapturaFalsa>(registro);
    if (envolverCaptura) return envolverCaptura(std::move(c));
    return c;
  }
  std::unique_ptr<InjetorEntrada> xoNovoInjetor(std::string&) override {
    return std::make_unique<InjetorFalso>(registro);
  }
  void xDefinirChamado(std::int64_t chamadoId) override {
    std::unique_lock<std::mutex> trava(registro->mutex);
    registro->chamados.push_back(chamadoId);
    if (!registro->segurarChamado) return;
    registro->chamadoSeguro = true;
    registro->soltarChamado.wait(trava, [this] { return !registro->segurarChamado; });
    registro->chamadoSeguro = false;
  }

  // Another list from now on: a monitor plugged in or out while the engine
  // runs.
  void xTrocarMonitores(std::vector<MonitorTela> m) {
    std::lock_guard<std::mutex> trava(registro->mutex);
    monitores = xoOrdenarMonitores(std::move(m));
  }

  std::vector<MonitorTela> monitores;
  std::vector<MonitorTela> aposInicio;  // set before the first capture starts
  // Set: what xoNovaCaptura gives instead, made of the capture it would give
  // (a wrapper around it, or another capture).
  std::function<std::unique_ptr<CapturaTela>(std::unique_ptr<CapturaTela>)> envolverCaptura;
  std::shared_ptr<RegistroTelaFalsa> registro;
};

}  // namespace vantor
