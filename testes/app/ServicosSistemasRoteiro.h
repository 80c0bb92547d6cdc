#pragma once

// The services of the maker's systems as the Sistemas part's tests script
// them, run on the part's workers: each call noted ("id sistema parametro",
// "listar id sistema", "excluir id n", "preparar acao componente",
// "executar acao componente"), results scripted by action id (ok with the
// id as the summary otherwise), and the action named by xSegurar ("preparar"
// for an update's preparation) held until xSoltar.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/partes/ComplementoSistemas.h"

namespace vantor::testes {

// The "conferirQuorvane" check's answer, kept for the attendant as
// "Servidor de aplicações".
inline ResultadoAcaoContratante xoConferenciaGuardada(const std::string& detalhe) {
  ResultadoAcaoContratante conferido = xoResultadoAcao(true, "quorvane respondendo", detalhe);
  conferido.guardar = true;
  conferido.tituloRelatorio = "Servidor de aplicações";
  return conferido;
}

class ServicosSistemasRoteiro {
 public:
  using Progresso = std::function<void(int, const std::string&)>;

  ServicosSistemas xoServicos() {
    ServicosSistemas s;
    s.executarAcao = [this](const std::string& id, const std::string& sistema,
                            const std::string& parametro, ConfiguracaoLocal&,
                            const std::atomic<bool>* cancelar) {
      std::unique_lock<std::mutex> l(trava);
      chamadas.push_back(id + " " + sistema + " " + parametro);
      aviso.wait(l, [&] { return segurar != id; });
      cancelada = cancelar != nullptr && cancelar->load();
      const auto falha = falhas.find(id);
      if (falha != falhas.end()) throw std::runtime_error(falha->second);
      const auto it = resultados.find(id);
      return it != resultados.end() ? it->second : xoResultadoAcao(true, id, "");
    };
    s.listarParaExcluir = [this](const std::string& id, const std::string& sistema,
                                 ConfiguracaoLocal&, const std::atomic<bool>*) {
      std::lock_guard<std::mutex> l(trava);
      chamadas.push_back("listar " + id + " " + sistema);
      return lista;
    };
    s.excluirSelecionados = [this](const std::string& id, const std::string&,
                                   const std::vector<std::string>& escolhidos, ConfiguracaoLocal&,
                                   const std::atomic<bool>*) {
      std::lock_guard<std::mutex> l(trava);
      chamadas.push_back("excluir " + id + " " + std::to_string(escolhidos.size()));
      excluidos = escolhidos;
      return xoResultadoAcao(true, "excluídos " + std::to_string(escolhidos.size()), "");
    };
    s.prepararVersao = [this](const std::string& acao, const std::string& componente,
                              ConfiguracaoLocal&, const ConfigFabrica&, const std::atomic<bool>*) {
      std::unique_lock<std::mutex> l(trava);
      chamadas.push_back("preparar " + acao + " " + componente);
      aviso.wait(l, [&] { return segurar != "preparar"; });
      return preparo;
    };
    s.executarVersao = [this](const std::string& acao, const std::string& componente,
                              const PreparoVersao&, ConfiguracaoLocal&, const ConfigFabrica&,
                              const Progresso& progresso, const std::atomic<bool>*) {
      {
        std::lock_guard<std::mutex> l(trava);
        chamadas.push_back("executar " + acao + " " + componente);
      }
      if (versao) return versao(progresso);
      for (const auto& [percentual, texto] : passos) progresso(percentual, texto);
      return xoResultadoAcao(true, "Pirel atualizado.", "");
    };
    return s;
  }

  void xSegurar(const std::string& id) {
    std::lock_guard<std::mutex> l(trava);
    segurar = id;
  }
  void xSoltar() {
    std::lock_guard<std::mutex> l(trava);
    segurar.clear();
    aviso.notify_all();
  }
  std::vector<std::string> xoChamadas() {
    std::lock_guard<std::mutex> l(trava);
    return chamadas;
  }
  void xLimpar() {
    std::lock_guard<std::mutex> l(trava);
    chamadas.clear();
  }
  // Whether the last action ran with its cancellation flag set.
  bool xlCancelada() {
    std::lock_guard<std::mutex> l(trava);
    return cancelada;
  }

  // Set while no worker runs.
  std::map<std::string, ResultadoAcaoContratante> resultados;
  std::map<std::string, std::string> falhas;  // id: the text of the exception it throws
  ListaParaExcluir lista;
  std::vector<std::string> excluidos;
  PreparoVersao preparo;
  // An update's run: these progress steps, then ok "Pirel atualizado."; or
  // `versao` instead, when set.
  std::vector<std::pair<int, std::string>> passos;
  std::function<ResultadoAcaoContratante(const Progresso&)> versao;

 private:
  std::mutex trava;
  std::condition_variable aviso;
  std::vector<std::string> chamadas;
  std::string segurar;
  bool cancelada = false;
};

}  // namespace vantor::testes
