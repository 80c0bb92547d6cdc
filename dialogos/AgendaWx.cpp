#include "dialogos/AgendaWx.h"

#include <wx/timer.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

class AgendaWx final : public Agenda, private wxTimer {
 public:
  explicit AgendaWx(Relogio& relogio) : relogio(relogio) {}
  ~AgendaWx() override { Stop(); }

  Relogio& xoRelogio() override { return relogio; }

  Id xnDepois(int milissegundos, std::function<void()> acao) override {
    xExigirThreadUi("Agenda::xnDepois");
    return xnAgendar(std::max(0, milissegundos), 0, std::move(acao));
  }

  Id xnACada(int milissegundos, std::function<void()> acao) override {
    xExigirThreadUi("Agenda::xnACada");
    const int intervalo = std::max(1, milissegundos);
    return xnAgendar(intervalo, intervalo, std::move(acao));
  }

  void xCancelar(Id id) override {
    xExigirThreadUi("Agenda::xCancelar");
    if (entradas.erase(id) > 0) xArmar();
  }

 private:
  struct Entrada {
    std::int64_t quando;  // ms of relogio
    int intervalo;        // 0: once
    std::function<void()> acao;
  };

  Id xnAgendar(int atraso, int intervalo, std::function<void()> acao) {
    const Id id = ++ultimo;
    entradas.emplace(id, Entrada{relogio.xnAgoraMs() + atraso, intervalo, std::move(acao)});
    xArmar();
    return id;
  }

  // The entry due first (equal times: the one scheduled first), or end().
  std::map<Id, Entrada>::iterator xoProxima() {
    auto proxima = entradas.end();
    for (auto it = entradas.begin(); it != entradas.end(); ++it) {
      if (proxima == entradas.end() || it->second.quando < proxima->second.quando) proxima = it;
    }
    return proxima;
  }

  // Sets the toolkit's timer for the entry due first, or stops it.
  void xArmar() {
    const auto proxima = xoProxima();
    if (proxima == entradas.end()) {
      Stop();
      return;
    }
    const std::int64_t falta = proxima->second.quando - relogio.xnAgoraMs();
    const std::int64_t limite = std::numeric_limits<int>::max();
    StartOnce(static_cast<int>(std::clamp<std::int64_t>(falta, 1, limite)));
  }

  // Runs every entry due now, in order; one a callback cancels is skipped,
  // one it schedules runs in its turn. The timer is set again before each
  // callback: one that runs a nested event loop (a modal question) does not
  // stop the others, which come inside it (this runs again, nested; the
  // callback's own interval too, when due).
  void Notify() override {
    for (;;) {
      const auto proxima = xoProxima();
      const std::int64_t agora = relogio.xnAgoraMs();
      if (proxima == entradas.end() || proxima->second.quando > agora) break;
      std::function<void()> acao = proxima->second.acao;
      if (proxima->second.intervalo > 0) {
        // A late interval (a busy loop, a suspended machine) goes on from
        // now instead of running its missed turns in a burst.
        Entrada& entrada = proxima->second;
        entrada.quando = std::max(entrada.quando + entrada.intervalo, agora + 1);
      } else {
        entradas.erase(proxima);
      }
      xArmar();
      acao();
    }
    xArmar();
  }

  Relogio& relogio;
  Id ultimo = 0;
  // Ordered by id, so equal times run in the order they were scheduled.
  std::map<Id, Entrada> entradas;
};

}  // namespace

std::unique_ptr<Agenda> xoCriarAgendaWx(Relogio& relogio) {
  return std::make_unique<AgendaWx>(relogio);
}

}  // namespace vantor
