// libFuzzer target for the validation of server messages: any byte string
// must be refused with a reason, or accepted into a record whose every field
// keeps the rules of its type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Validacao.h"
#include "servidor/ValidacaoMensagens.h"

namespace {

void xExigir(bool condicao) {
  if (!condicao) std::abort();
}

// 0 (not carried) or a wire id.
void xConferirId(std::int64_t id) { xExigir(id == 0 || (id >= 1 && id <= 4294967295)); }

void xConferir(const vantor::MensagemServidor& m) {
  using namespace vantor;
  for (std::int64_t id : {m.clienteId, m.chamadoId, m.pedidoId, m.lote, m.gravacaoId})
    xConferirId(id);
  xExigir(m.atendentes.size() <= 200 && m.mensagensChat.size() <= 200 && m.iceServers.size() <= 8);
  xExigir(m.itens.size() <= 10 && m.sistemas.size() <= 20);
  for (const AtendenteInfo& a : m.atendentes) {
    xExigir(a.id >= 1 && xlTextoExibivelValido(a.nome, 120));
  }
  for (const MensagemChat& c : m.mensagensChat) {
    xExigir(c.id >= 1 && c.chamadoId == m.chamadoId);
    xExigir(xlTextoChatValido(c.texto) || (c.texto.empty() && c.temAnexo));
    xExigir(!(c.doSistema && (c.temAnexo || !c.nomeAutor.empty())));
  }
  for (const ServidorIce& s : m.iceServers) {
    xExigir(!s.urls.empty() && s.urls.size() <= 8 && s.username.empty() == s.credential.empty());
  }
  if (!m.nomeCliente.empty()) xExigir(xlTextoExibivelValido(m.nomeCliente, 120));
  if (!m.atendenteNome.empty()) xExigir(xlTextoExibivelValido(m.atendenteNome, 120));
  if (m.tipo == TipoMensagem::entradaTela) xExigir(m.mensagem.size() <= 256);
  if (m.tipo == TipoMensagem::erro) xExigir(xlTextoExibivelValido(m.mensagem, 255));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
  static const vantor::Catalogo catalogo = vantor::xoCatalogoCompilado();
  const vantor::ResultadoValidacao r = vantor::xoValidarMensagemServidor(texto, catalogo);
  xExigir(r.valida == r.erro.empty());
  xExigir(r.tipoRecebido.size() <= 40);
  if (r.valida) {
    xConferir(r.mensagem);
    const vantor::ResultadoValidacao copia = r;  // the main window copies every accepted message
    xExigir(copia == r);
  }
  return 0;
}
