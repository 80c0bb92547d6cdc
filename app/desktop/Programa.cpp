#include "app/desktop/Programa.h"

#include <unistd.h>

#include <future>
#include <string>

#include "app/desktop/IconeBandejaSistema.h"
#include "app/janelas/PaginaSistemas.h"
#include "app/janelas/VistaAtualizacaoJanela.h"
#include "app/janelas/VistaAvaliacoesJanela.h"
#include "app/janelas/VistaBackupJanela.h"
#include "app/janelas/VistaChatJanela.h"
#include "app/janelas/VistaSistemasJanela.h"
#include "app/janelas/VistaVozJanela.h"
#include "app/partes/ComplementoAtualizacao.h"
#include "app/partes/InstaladorAjudante.h"
#include "app/partes/ComplementoAvaliacoes.h"
#include "app/partes/ComplementoBackup.h"
#include "app/partes/ComplementoChat.h"
#include "app/partes/ComplementoElementosMidia.h"
#include "app/partes/ComplementoSistemas.h"
#include "app/partes/ComplementoVoz.h"
#include "app/sessao/ComplementosCompostos.h"
#include "base/Log.h"
#include "midia/linux/PrioridadeLinux.h"
#include "midia/linux/SequenciaGlib.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "tela/MotorWebrtc.h"
#include "tela/wayland/InibidorOcioDbus.h"
#include "tela/wayland/TelaLocalWayland.h"
#include "tela/x11/SuperficieDesenhoX11.h"
#include "tela/x11/TelaLocalX11.h"
#include "voz/Cameras.h"
#include "voz/MotorVozRtc.h"

namespace vantor {

namespace {

// The voice call's sound server, ring tone, cameras and engine, the engine on
// the window's clock.
DependenciasVoz xoDependenciasVoz(Relogio& relogio) {
  DependenciasVoz d;
  d.dispositivos = xoDispositivosAudioPulse();
  d.tocador = xoTocadorToquePulse();
  d.criarMotor = [dispositivos = d.dispositivos, &relogio](MotorVoz::Eventos eventos,
                                                           MotorVoz::Opcoes opcoes) {
    AmbienteMotorVoz ambiente(relogio);
    ambiente.fabrica = xoFabricaRtcGst(relogio);
    ambiente.dispositivos = dispositivos;
    ambiente.cameras = xoCamerasV4l2();
    return xoMotorVozRtc(std::move(ambiente), std::move(eventos), opcoes);
  };
  return d;
}

// The program's list: the parts plugged into the main window (`janela`), each
// with its view over the window (`vistas`).
std::unique_ptr<ComplementosJanela> xoComplementosPrograma(SessaoComplementos& sessao,
                                                           AnfitriaoComplementos& janela,
                                                           AnfitriaoVistas& vistas) {
  auto partes = std::make_unique<ComplementosCompostos>();
  // The "Sistemas" page, where backups, actions and updates show their
  // progress, and the boxes they open over the window.
  auto pagina = std::make_shared<PaginaSistemas>(sessao, vistas);
  // The voice panel, the first controls of the "Situação" box.
  auto vistaVoz = std::make_unique<VistaVozJanela>(sessao, vistas);
  const DialogosJanela dialogos = xoDialogosJanela(vistas.xoJanela());
  contratante::PlataformaContratante* plataforma = sessao.xoPlataforma();
  auto backup = std::make_unique<ComplementoBackup>(
      sessao, janela, std::make_unique<VistaBackupJanela>(sessao, pagina, dialogos),
      xoColetorBackupContratante(plataforma));
  ComplementoBackup* pedidos = backup.get();
  // One line per part, in the order the window's events should reach them.
  partes->xAdicionar(std::make_unique<ComplementoVoz>(
      sessao, janela, xoDependenciasVoz(sessao.xoRelogio()), std::move(vistaVoz)));
  partes->xAdicionar(std::move(backup));
  // A packaged install's new version goes through the package's own
  // installer, as root after the administrator's password.
  ViaPacote viaPacote;
  viaPacote.instalador = xoInstaladorAjudante();
  partes->xAdicionar(std::make_unique<ComplementoAtualizacao>(
      sessao, janela, std::make_unique<VistaAtualizacaoJanela>(sessao, vistas, pagina),
      [pedidos] { return pedidos->xlPedidoBackupAberto(); }, std::move(viaPacote)));
  partes->xAdicionar(std::make_unique<ComplementoSistemas>(
      sessao, janela, std::make_unique<VistaSistemasJanela>(vistas, pagina, dialogos),
      xoServicosSistemas(plataforma),
      [pedidos](const std::string& sistema, const std::string& modalidade) {
        pedidos->xIniciarBackup(0, sistema, modalidade);
      }));
  partes->xAdicionar(std::make_unique<ComplementoChat>(
      sessao, janela, std::make_unique<VistaChatJanela>(sessao, vistas)));
  partes->xAdicionar(std::make_unique<ComplementoAvaliacoes>(
      sessao, janela, std::make_unique<VistaAvaliacoesJanela>(vistas)));
  // The log file exists by now: what the check found goes into it, and from
  // here on the library's own warnings too.
  xoFabricaRtcGst(sessao.xoRelogio())->xIniciarLog();
  partes->xAdicionar(std::make_unique<ComplementoElementosMidia>(
      janela, xoConferenciaElementosMidia(sessao.xoRelogio())));
  return partes;
}

}  // namespace

std::shared_future<std::string> xoConferenciaElementosMidia(Relogio& relogio) {
  static const std::shared_future<std::string> conferencia = [&relogio] {
    std::string falta;
    xoFabricaRtcGst(relogio)->xlConferirElementos(falta);
    std::promise<std::string> resultado;
    resultado.set_value(falta);
    return resultado.get_future().share();
  }();
  return conferencia;
}

DependenciasJanela xoDependenciasPrograma(contratante::PlataformaContratante& plataforma) {
  DependenciasJanela d(plataforma.xoRelogio());
  d.plataforma = &plataforma;
  // The one GLib sequence of the desktop's D-Bus clients (the idle
  // inhibition, the screen cast portal).
  auto glib = std::make_shared<SequenciaGlib>();
  d.criarMotorTela = [&relogio = plataforma.xoRelogio(), glib](
                         MotorTela::Eventos eventos) -> std::unique_ptr<MotorTela> {
    AmbienteMotorTela ambiente;
    ambiente.relogio = relogio;
    ambiente.fabrica = xoFabricaRtcGst(relogio);
    std::string descricao;
    ambiente.tela = xoCriarTelaLocal(nullptr, glib, relogio, descricao);
    // While a share runs the screen neither locks nor blanks for inactivity.
    OpcoesInibidorOcio ocio;
    ocio.meios = xoMeiosInibicaoSessao();
    ambiente.inibidor = xoCriarInibidorOcio(std::move(ocio), glib, relogio);
    xLogInfo("tela remota: " + descricao);
    ambiente.prioridade = xoSistemaPrioridadeLinux();
    return std::make_unique<MotorWebrtc>(std::move(eventos), 15, 1500, std::move(ambiente));
  };
  d.criarSuperficieDesenho = [] { return xoCriarSuperficieDesenhoX11(); };
  d.criarComplementos = [](SessaoComplementos& sessao, AnfitriaoComplementos& janela,
                               AnfitriaoVistas& vistas) {
    return xoComplementosPrograma(sessao, janela, vistas);
  };
  d.criarIconeBandeja = xoCriarIconeBandeja;
  d.sairAgora = [] { _exit(0); };
  return d;
}

}  // namespace vantor
