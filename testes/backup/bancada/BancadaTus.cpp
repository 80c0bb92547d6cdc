// Throughput of the tus upload against "curl -T" to the same local tus
// endpoint: 200 MB through EnvioTus (creation and 5 MiB PATCHes), then the
// same file in one PATCH by curl. Run by hand, not a test (see the README).

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "backup/EnvioTus.h"
#include "base/Catalogo.h"
#include "base/Cripto.h"
#include "base/ExecucaoConsole.h"
#include "servidor/Http.h"
#include "testes/comum/ServidorTeste.h"

using namespace vantor;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr std::size_t kTamanho = 200u * 1000u * 1000u;

double xdSegundos(Relogio::time_point inicio) {
  return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

}  // namespace

int main() {
  xIniciarCurlGlobal();
  int resultado = 0;
  {
    testes::ServidorTeste servidor;
    if (!servidor.xlAtivo()) {
      std::fprintf(stderr, "servidor de teste: %s\n", servidor.xaErro().c_str());
      return 1;
    }
    const std::filesystem::path arquivo =
        std::filesystem::temp_directory_path() / "pirel-madrugada-20261213-101010.zip";
    {
      std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
      std::string bloco(1 << 20, '\0');
      std::uint32_t x = 12345;
      for (char& c : bloco) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
      }
      for (std::size_t feito = 0; feito < kTamanho; feito += bloco.size()) {
        saida.write(bloco.data(),
                    static_cast<std::streamsize>(std::min(bloco.size(), kTamanho - feito)));
      }
    }
    const MetadadosTus metadados{std::string(64, 'a'), "pirel", 1, xaSha256Arquivo(arquivo),
                                 arquivo.filename().string()};
    EnvioTus envio(servidor.xaUrl("/arquivos/"), servidor.xaUrl());

    std::string erro;
    Relogio::time_point inicio = Relogio::now();
    if (!envio.xlEnviar(arquivo, metadados, {}, nullptr, erro)) {
      std::fprintf(stderr, "EnvioTus: %s\n", erro.c_str());
      resultado = 1;
    }
    const double nosso = xdSegundos(inicio);

    std::string url;
    bool recusado = false;
    if (!envio.xlCriar(static_cast<std::int64_t>(kTamanho), xaMontarUploadMetadata(metadados), url,
                       recusado, erro)) {
      std::fprintf(stderr, "criação para o curl: %s\n", erro.c_str());
      resultado = 1;
    }
    inicio = Relogio::now();
    const ResultadoProcesso curl = xoExecutarProcesso(
        "/usr/bin/curl",
        {"-sS", "-o", "/dev/null", "-w", "%{http_code}", "-X", "PATCH", "-T", arquivo.string(),
         "-H", "Tus-Resumable: 1.0.0", "-H", "Upload-Offset: 0", "-H",
         "Content-Type: application/offset+octet-stream", "-H", "Expect:", url},
        600, nullptr, nullptr);
    const double deles = xdSegundos(inicio);
    if (curl.codigo != 0 || curl.saida != "204") {
      std::fprintf(stderr, "curl: código %d, %s\n", curl.codigo, curl.saida.c_str());
      resultado = 1;
    }
    std::filesystem::remove(arquivo);

    const double mb = kTamanho / 1e6;
    std::printf("EnvioTus: %.2f s (%.1f MB/s)\n", nosso, mb / nosso);
    std::printf("curl -T:  %.2f s (%.1f MB/s)\n", deles, mb / deles);
    std::printf("razão: %.2f (meta >= 0.90)\n", deles / nosso);
  }
  xEncerrarCurlGlobal();
  return resultado;
}
