#include "midia/ElementosMidia.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantor {
namespace {

TEST(ElementosMidia, FaltandoAgrupadosPorPacote) {
  const std::set<std::string> ausentes = {"webrtcbin", "sctpdec", "nicesrc", "nicesink",
                                          "clocksync"};
  const auto existe = [&](const char* nome) { return ausentes.count(nome) == 0; };
  const std::vector<ElementoMidia> faltando = xoElementosFaltando(existe);
  ASSERT_EQ(faltando.size(), ausentes.size());
  EXPECT_EQ(xaTextoElementosFaltando(faltando),
            "faltam elementos do GStreamer: webrtcbin, sctpdec (pacote gstreamer1.0-plugins-bad); "
            "nicesrc, nicesink (pacote gstreamer1.0-nice); clocksync (pacote "
            "libgstreamer1.0-0)");
  EXPECT_EQ(xaTextoElementosFaltando({{"appsink", "gstreamer1.0-plugins-base"}}),
            "faltam elementos do GStreamer: appsink (pacote gstreamer1.0-plugins-base)");
  EXPECT_TRUE(xoElementosFaltando([](const char*) { return true; }).empty());
  EXPECT_EQ(xaTextoElementosFaltando({}), "");
  // Nothing found at all: every element, each package once.
  EXPECT_EQ(xoElementosFaltando([](const char*) { return false; }).size(),
            xoElementosMidia().size());
}

// One row per element, and each package's rows together (the text names a
// package once).
TEST(ElementosMidia, TabelaSemRepeticao) {
  std::set<std::string> elementos, pacotesVistos;
  std::string pacoteAnterior;
  for (const ElementoMidia& e : xoElementosMidia()) {
    EXPECT_TRUE(elementos.insert(e.elemento).second) << e.elemento;
    if (e.pacote != pacoteAnterior) {
      EXPECT_TRUE(pacotesVistos.insert(e.pacote).second) << e.pacote;
      pacoteAnterior = e.pacote;
    }
  }
}

namespace fs = std::filesystem;

const fs::path kFontes = SUPORTE_PASTA_FONTES;

std::string xaLer(const fs::path& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  std::ostringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

std::set<std::string> xoNomesDaTabela() {
  std::set<std::string> nomes;
  for (const ElementoMidia& e : xoElementosMidia()) nomes.insert(e.elemento);
  return nomes;
}

// Every element the program's sources create by name is in the table (the
// start checks the table; an element left out would fail only in a call).
// The elements webrtcbin creates inside itself are checked in a real call
// (testes/midia/rtc, EveryElementOfACallIsInTheCheckedTable).
TEST(ElementosMidia, TodoElementoCriadoNasFontesEstaNaTabela) {
  const std::string criado = "gst_element_factory_make(\"";
  const std::set<std::string> tabela = xoNomesDaTabela();
  std::set<std::string> achados;
  for (const char* pasta : {"recursos", "base", "servidor", "midia", "dialogos", "app", "tela",
                            "voz", "chat", "backup", "contratante"}) {
    for (const fs::directory_entry& entrada : fs::recursive_directory_iterator(kFontes / pasta)) {
      const std::string extensao = entrada.path().extension().string();
      if (!entrada.is_regular_file() || (extensao != ".cpp" && extensao != ".h")) continue;
      const std::string texto = xaLer(entrada.path());
      for (std::size_t i = texto.find(criado); i != std::string::npos;
           i = texto.find(criado, i + 1)) {
        const std::size_t inicio = i + criado.size();
        const std::string nome = texto.substr(inicio, texto.find('"', inicio) - inicio);
        achados.insert(nome);
        EXPECT_TRUE(tabela.count(nome)) << nome << " em " << entrada.path();
      }
      if (texto.find("gst_pipeline_new(") != std::string::npos) achados.insert("pipeline");
      if (texto.find("gst_bin_new(") != std::string::npos) achados.insert("bin");
    }
  }
  EXPECT_TRUE(achados.count("webrtcbin")) << "a busca nas fontes não achou nada?";
  for (const std::string& nome : achados) EXPECT_TRUE(tabela.count(nome)) << nome;
}

// The package's checks take the list from the table, through
// pacote/elementos-midia.sh, which gives exactly the table's rows.
TEST(ElementosMidia, EmpacotamentoUsaATabela) {
  const std::string comando = "sh '" + (kFontes / "pacote" / "elementos-midia.sh").string() + "'";
  FILE* saida = ::popen(comando.c_str(), "r");
  ASSERT_NE(saida, nullptr);
  std::string texto;
  char bloco[4096];
  for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, saida)) > 0;) texto.append(bloco, n);
  ASSERT_EQ(::pclose(saida), 0) << texto;
  std::string esperado;
  for (const ElementoMidia& e : xoElementosMidia()) {
    esperado += std::string(e.elemento) + ":" + e.pacote + "\n";
  }
  EXPECT_EQ(texto, esperado);

  const std::string empacotar = xaLer(kFontes / "scripts" / "empacotar.sh");
  EXPECT_NE(empacotar.find("pacote/elementos-midia.sh"), std::string::npos);
  // No list of its own beside it.
  EXPECT_EQ(empacotar.find("webrtcbin:"), std::string::npos);
}

}  // namespace
}  // namespace vantor
