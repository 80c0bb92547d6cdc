// Writes a zip of about 200 MB of mixed data (text and random bytes) with
// xlCompactar and with "zip -6" on the same files, and prints both times and
// their ratio. Run it from a build without sanitizers:
//   bancada_zip [pasta de trabalho]
#include "backup/Compactacao.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// The steady clock does not move with the system time, so the difference is elapsed time, waits
// for the disk and for child processes included.
double xdSegundos(std::chrono::steady_clock::time_point inicio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

std::string xaNome(const char* prefixo, int i, const char* extensao) {
  std::string nome = prefixo;
  nome += std::to_string(i);
  nome += extensao;
  return nome;
}

void xGerarDados(const fs::path& pasta) {
  // The seed is fixed and the standard defines this generator's sequence, so each run draws the
  // same data. The loops share one generator: an extra draw in one changes all the data after it.
  std::mt19937_64 gerador(42);
  static const char* kPalavras[] = {"cliente",    "nota",   "fiscal",    "produto", "estoque",
                                    "valor",      "total",  "pedido",    "2024",    "R$",
                                    "quantidade", "código", "descrição", "12,50"};
  // 100 MB of text in 20 files, 100 MB of random bytes in 10 files, and 400
  // small text files.
  for (int i = 0; i < 20; ++i) {
    std::string texto;
    // The size is checked before a word is added, so a file passes 5,000,000 bytes by less than
    // one word and its separator.
    while (texto.size() < 5'000'000) {
      texto += kPalavras[gerador() % 14];
      texto += gerador() % 9 == 0 ? '\n' : ';';
    }
    std::ofstream(pasta / xaNome("texto", i, ".txt"), std::ios::binary) << texto;
  }
  std::string aleatorio(10'000'000, '\0');
  for (int i = 0; i < 10; ++i) {
    // 10,000,000 is a multiple of 8, so 1,250,000 draws fill the whole buffer. Another size would
    // leave up to 7 bytes at the end unfilled.
    for (std::size_t k = 0; k + 8 <= aleatorio.size(); k += 8) {
      const std::uint64_t v = gerador();
      std::memcpy(&aleatorio[k], &v, 8);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // folder is listed.
    std::ofstream(pasta / xaNome("dados", i, ".bin"), std::ios::binary) << aleatorio;
  }
  fs::create_directories(pasta / "pequenos");
  for (int i = 0; i < 400; ++i) {
    std::string texto;
    for (int k = 0; k < 300; ++k) texto.append(kPalavras[gerador() % 14]).push_back(' ');
    std::ofstream(pasta / "pequenos" / xaNome("p", i, ".txt"), std::ios::binary) << texto;
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string modelo = base / "bancada-zip-XXXXXX";
  // mkdtemp replaces the six X in place, so modelo holds the real name afterwards.
  if (!mkdtemp(modelo.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path raiz = modelo;
  const fs::path dados = raiz / "dados";
  fs::create_directories(dados);
  xGerarDados(dados);

  std::vector<vantor::ItemZip> itens;
  std::string erro;
  if (!vantor::xlListarArquivosPasta(dados, itens, erro)) {
    std::fprintf(stderr, "listagem: %s\n", erro.c_str());
    return 1;
  }
  std::uint64_t total = 0;
  for (const auto& i : itens) total += i.tamanho;

  // The listing is already done, so this time covers xlCompactar alone; the one for zip also takes
  // in starting the shell and walking the folder.
  auto inicio = std::chrono::steady_clock::now();
  const bool ok = vantor::xlCompactar(itens, raiz / "nosso.zip", {}, nullptr, erro);
  const double nosso = xdSegundos(inicio);
  if (!ok) {
    std::fprintf(stderr, "xlCompactar: %s\n", erro.c_str());
    return 1;
  }

  inicio = std::chrono::steady_clock::now();
  // The cd makes the names in the archive relative, and the archive goes outside dados so that zip
  // does not meet its own output.
  const std::string comando =
      "cd '" + dados.string() + "' && zip -6 -q -r '" + (raiz / "zip6.zip").string() + "' .";
  const int status = std::system(comando.c_str());
  const double deles = xdSegundos(inicio);
  if (status != 0) {
    // std::system gives the raw wait status: an exit code of 12 prints as 3072.
    std::fprintf(stderr, "zip -6 falhou (%d)\n", status);
    return 1;
  }

  std::printf("%zu arquivos, %.1f MB\n", itens.size(), static_cast<double>(total) / 1e6);
  std::printf("xlCompactar: %.2f s, %.1f MB\n", nosso,
              static_cast<double>(fs::file_size(raiz / "nosso.zip")) / 1e6);
  std::printf("zip -6:      %.2f s, %.1f MB\n", deles,
              static_cast<double>(fs::file_size(raiz / "zip6.zip")) / 1e6);
  // With 10 s for zip and 4 s for xlCompactar this prints 2.50.
  std::printf("razão (zip -6 / xlCompactar): %.2f (acima de 1: mais rápido que zip -6)\n",
              deles / nosso);
  fs::remove_all(raiz);
  return 0;
}
