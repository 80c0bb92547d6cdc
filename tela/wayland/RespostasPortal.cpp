/*
 * Turns the desktop portal's GVariant replies into plain values, refusing a reply as a whole when
 * a type, range or count is wrong. The readers that report a reason share one pattern: check the
 * container's type, look up or unpack each entry, test it, release the references taken here, and
 * write to the caller's output only once the value has passed. For Start, the streams are checked
 * one by one first and placed together afterwards, since the total span can only be judged over
 * the complete list.
 */
#include "tela/wayland/RespostasPortal.h"

#include "tela/FluxosPortal.h"
#include "tela/MonitoresTela.h"

#include <algorithm>
#include <cstdint>

namespace vantor {

namespace {

constexpr const char* kInvalida = "o portal deu uma resposta inválida: ";

// The result is false in each case, so a reader can set the reason and leave in one return
// statement.
bool xlRecusar(std::string& erro, const std::string& porque) {
  erro = kInvalida + porque;
  return false;
}

// The value of `chave` in a vardict: null when absent; `tipoErrado` set when
// present with another type than `tipo`.
GVariant* xoValor(GVariant* dicionario, const char* chave, const GVariantType* tipo,
                  bool& tipoErrado) {
  tipoErrado = false;
  // Looked up without an expected type: GLib would answer null for a mismatch too, and absent
  // could not be told from wrong. A value returned is a new reference that the caller must
  // release.
  GVariant* v = g_variant_lookup_value(dicionario, chave, nullptr);
  if (v != nullptr && !g_variant_is_of_type(v, tipo)) {
    g_variant_unref(v);
    tipoErrado = true;
    return nullptr;
  }
  return v;
}

bool xlVardict(GVariant* v) { return v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_VARDICT); }

// Several streams of which any came without a position lie side by side in
// the portal's order (their own positions dropped), so that no two overlap
// on the picture of all monitors. False when the streams together span more
// than kLadoMaximoFluxo on a side.
bool xlDispor(std::vector<FluxoPortal>& fluxos, bool semPosicao, std::string& porque) {
  if (semPosicao && fluxos.size() > 1) {
    // Summed in 64 bits. Widths 1920 and 2560 give the streams x = 0 and x = 1920, and the sum
    // ends at 4480.
    int64_t x = 0;
    for (FluxoPortal& f : fluxos) {
      f.x = static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
      f.y = 0;
      x += f.largura;
    }
  }
  const RegiaoCaptura todas = xoRegiaoFluxos(fluxos);
  if (todas.largura > kLadoMaximoFluxo || todas.altura > kLadoMaximoFluxo) {
    porque = "imagens espalhadas demais (" + std::to_string(todas.largura) + "x" +
             std::to_string(todas.altura) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool xlLerRespostaPedido(GVariant* parametros, uint32_t& codigo, GVariant*& resultados) {
  resultados = nullptr;
  if (parametros == nullptr || !g_variant_is_of_type(parametros, G_VARIANT_TYPE("(ua{sv})")))
    return false;
  guint32 c = 0;
  g_variant_get(parametros, "(u@a{sv})", &c, &resultados);
  codigo = c;
  return true;
}

bool xlLerSessaoCriada(GVariant* resultados, std::string& sessao, std::string& erro) {
  if (!xlVardict(resultados)) return xlRecusar(erro, "CreateSession sem resultados");
  // No type is asked for here because two are accepted below, string and object path.
  GVariant* v = g_variant_lookup_value(resultados, "session_handle", nullptr);
  if (v == nullptr) {
    erro = "o portal não deu a sessão";
    return false;
  }
  const bool texto = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ||
                     g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH);
  const char* caminho = texto ? g_variant_get_string(v, nullptr) : nullptr;
  const bool valido = caminho != nullptr && g_variant_is_object_path(caminho);
  // Copied before the unref: `caminho` points into memory that belongs to `v`.
  if (valido) sessao = caminho;
  g_variant_unref(v);
  if (!valido) return xlRecusar(erro, "a sessão não é um caminho de objeto");
  return true;
}

bool xlLerInicio(GVariant* resultados, InicioPortal& inicio, std::string& erro) {
  if (!xlVardict(resultados)) return xlRecusar(erro, "Start sem resultados");
  // Filled apart and moved into `inicio` at the end, so a refusal halfway leaves the caller's
  // value as it was.
  InicioPortal lido;
  bool errado = false;
  if (GVariant* d = xoValor(resultados, "devices", G_VARIANT_TYPE_UINT32, errado)) {
    // Bits other than the two known ones are dropped: 7 & (1 | 2) gives 3.
    lido.dispositivos = g_variant_get_uint32(d) & (kDispositivoTeclado | kDispositivoPonteiro);
    g_variant_unref(d);
  }
  if (errado) return xlRecusar(erro, "\"devices\" não é um número");
  GVariant* fluxos = xoValor(resultados, "streams", G_VARIANT_TYPE("a(ua{sv})"), errado);
  if (errado) return xlRecusar(erro, "\"streams\" não é uma lista de imagens");
  if (fluxos == nullptr || g_variant_n_children(fluxos) == 0) {
    if (fluxos != nullptr) g_variant_unref(fluxos);
    erro = "o portal não deu nenhuma imagem da tela";
    return false;
  }
  const gsize n = g_variant_n_children(fluxos);
  std::string porque;
  bool semPosicao = false;
  if (n > kMaximoMonitores) porque = "imagens demais (" + std::to_string(n) + ")";
  // The first reason found stops the loop, yet the round that found it runs to its end so that
  // `props`, `pos` and `tam` are released.
  for (gsize i = 0; i < n && porque.empty(); ++i) {
    guint32 no = 0;
    GVariant* props = nullptr;
    g_variant_get_child(fluxos, i, "(u@a{sv})", &no, &props);
    FluxoPortal f;
    f.no = no;
    if (no == 0 || no == 0xFFFFFFFFu) porque = "nó do PipeWire inválido (" + std::to_string(no) + ")";
    bool posErrada = false, tamErrado = false;
    GVariant* pos = xoValor(props, "position", G_VARIANT_TYPE("(ii)"), posErrada);
    GVariant* tam = xoValor(props, "size", G_VARIANT_TYPE("(ii)"), tamErrado);
    if (pos != nullptr) g_variant_get(pos, "(ii)", &f.x, &f.y);
    // Also set for a position of the wrong type, but such a stream is refused below.
    if (pos == nullptr) semPosicao = true;
    for (const FluxoPortal& outro : lido.fluxos) {
      if (porque.empty() && outro.no == f.no)
        porque = "nó do PipeWire repetido (" + std::to_string(no) + ")";
    }
    if (tam != nullptr) g_variant_get(tam, "(ii)", &f.largura, &f.altura);
    // An earlier reason (bad or repeated node) stands: the empty branch keeps the later checks
    // from replacing it.
    if (!porque.empty()) {
    } else if (posErrada || tamErrado) {
      porque = "posição ou tamanho de uma imagem com o tipo errado";
    } else if (tam == nullptr) {
      porque = "imagem sem tamanho";
    } else if (f.largura < 1 || f.altura < 1 || f.largura > kLadoMaximoFluxo ||
               f.altura > kLadoMaximoFluxo) {
      porque = "tamanho de imagem fora dos limites (" + std::to_string(f.largura) + "x" +
               std::to_string(f.altura) + ")";
    } else if (f.x < -kPosicaoMaximaFluxo || f.x > kPosicaoMaximaFluxo ||
               f.y < -kPosicaoMaximaFluxo || f.y > kPosicaoMaximaFluxo) {
      porque = "posição de imagem fora dos limites (" + std::to_string(f.x) + "," +
               std::to_string(f.y) + ")";
    }
    if (pos != nullptr) g_variant_unref(pos);
    if (tam != nullptr) g_variant_unref(tam);
    g_variant_unref(props);
    lido.fluxos.push_back(f);
  }
  g_variant_unref(fluxos);
  if (!porque.empty()) return xlRecusar(erro, porque);
  if (!xlDispor(lido.fluxos, semPosicao, porque)) return xlRecusar(erro, porque);
  inicio = std::move(lido);
  return true;
}

bool xlLerIndiceDescritor(GVariant* resposta, int quantos, int& indice, std::string& erro) {
  if (resposta == nullptr || !g_variant_is_of_type(resposta, G_VARIANT_TYPE("(h)")))
    return xlRecusar(erro, "OpenPipeWireRemote sem descritor");
  gint32 i = -1;
  g_variant_get(resposta, "(h)", &i);
  // With no descriptors `quantos` is 0 and even index 0 is refused; with 2, only 0 and 1 pass.
  if (i < 0 || i >= quantos) return xlRecusar(erro, "OpenPipeWireRemote com descritor inexistente");
  indice = i;
  return true;
}

}  // namespace vantor
