// Throughput of the tus upload against curl to the same local tus endpoint,
// 200 MB each time:
//   EnvioTus         our client: creation and 5 MiB PATCHes on one connection
//   curl -T          the whole file in one PATCH (the reference of the target)
//   curl 5 MiB       curl sending the same 5 MiB PATCHes on one connection
//                    ("--next"): what the chunking itself costs against this
//                    server, whoever the client is
// Several rounds; the order of the three rotates from round to round (the
// first upload of a round meets the page cache and the server in another
// state than the last), and the server's stored files are removed after each
// round. Prints every round, the medians, and the processor time of each
// client and of the server per upload (steadier than the clock on a busy
// machine). Run by hand, not a test (see the README).
//
//   bancada_tus [rodadas]     (5 by default)

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backup/EnvioTus.h"
#include "base/Catalogo.h"
#include "base/Cripto.h"
#include "base/ExecucaoProcesso.h"
#include "servidor/Http.h"
#include "testes/comum/ServidorTeste.h"

using namespace vantor;
using Cronometro = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTamanho = 200u * 1000u * 1000u;

// One upload: wall-clock seconds (< 0 on failure) and processor seconds of
// the client and of the server.
struct Medida {
  double segundos = -1;
  double cpuCliente = 0;
  double cpuServidor = 0;
};

double xdCpu(int quem) {
  rusage uso{};
  ::getrusage(quem, &uso);
  const auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(uso.ru_utime) + s(uso.ru_stime);
}

// User and system time of a running process (/proc/<pid>/stat).
double xdCpuProcesso(pid_t pid) {
  std::ifstream entrada("/proc/" + std::to_string(pid) + "/stat");
  std::string texto;
  std::getline(entrada, texto);
  const std::size_t fim = texto.rfind(')');  // the name may hold blanks
  if (fim == std::string::npos) return 0;
  std::istringstream campos(texto.substr(fim + 2));
  std::string campo;
  double tiques = 0;
  for (int i = 3; i <= 15 && campos >> campo; ++i) {
    if (i == 14 || i == 15) tiques += std::stod(campo);
  }
  return tiques / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double xdSegundos(Cronometro::time_point inicio) {
  return std::chrono::duration<double>(Cronometro::now() - inicio).count();
}

double xdMediana(std::vector<double> valores) {
  std::sort(valores.begin(), valores.end());
  const std::size_t n = valores.size();
  return n % 2 == 1 ? valores[n / 2] : (valores[n / 2 - 1] + valores[n / 2]) / 2;
}

// Writes [inicio, fim) of the benchmark's pseudo-random content to `arquivo`
// and flushes it to the disk, so no upload pays for its write-back.
bool xlGravar(const fs::path& arquivo, std::size_t inicio, std::size_t fim) {
  {
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    std::string bloco(1 << 20, '\0');
    std::uint32_t x = 12345;
    for (char& c : bloco) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    for (std::size_t feito = inicio; feito < fim;) {
      const std::size_t dentro = feito % bloco.size();
      const std::size_t n = std::min(bloco.size() - dentro, fim - feito);
      saida.write(bloco.data() + dentro, static_cast<std::streamsize>(n));
      feito += n;
    }
    if (!saida) return false;
  }
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

class Bancada {
 public:
  Bancada(testes::ServidorTeste& servidor, fs::path arquivo, std::vector<fs::path> partes)
      : servidor_(servidor),
        arquivo_(std::move(arquivo)),
        partes_(std::move(partes)),
        metadados_{std::string(64, 'a'), "pirel", 1, xaSha256Arquivo(arquivo_),
                   arquivo_.filename().string()},
        envio_(servidor.xaUrl("/arquivos/"), servidor.xaUrl(), xoCatalogoCompilado(), {},
               xoRelogioSistema()) {}

  // The three uploads; the client's processor time is this process's for
  // EnvioTus and the reaped curl's for the others.
  Medida xoMedir(int qual) {
    const double servidor = xdCpuProcesso(servidor_.xnPid());
    const int quem = qual == 0 ? RUSAGE_SELF : RUSAGE_CHILDREN;
    const double cliente = xdCpu(quem);
    Medida m;
    m.segundos = qual == 0 ? xdNosso() : qual == 1 ? xdCurlInteiro() : xdCurlPartes();
    m.cpuCliente = xdCpu(quem) - cliente;
    m.cpuServidor = xdCpuProcesso(servidor_.xnPid()) - servidor;
    return m;
  }

  // Removes the uploads stored on the server (disk and page cache).
  bool xlDescartar() { return servidor_.xoComando({{"cmd", "tus_descartar"}})["ok"] == true; }

 private:
  // Seconds of one upload through EnvioTus, creation included; < 0 on failure.
  double xdNosso() {
    std::string erro;
    const Cronometro::time_point inicio = Cronometro::now();
    if (!envio_.xlEnviar(arquivo_, metadados_, {}, nullptr, erro)) {
      std::fprintf(stderr, "EnvioTus: %s\n", erro.c_str());
      return -1;
    }
    return xdSegundos(inicio);
  }

  // Seconds of the file in one PATCH by curl (the creation is made before
  // and not counted); < 0 on failure.
  double xdCurlInteiro() {
    const std::string url = xaCriar();
    if (url.empty()) return -1;
    std::vector<std::string> argumentos{"-sS", "-o", "/dev/null", "-w", "%{http_code}"};
    xAcrescentarPatch(argumentos, arquivo_, 0, url);
    return xdCurl(argumentos, "204");
  }

  // Seconds of the file in 5 MiB PATCHes by one curl on one connection.
  double xdCurlPartes() {
    const std::string url = xaCriar();
    if (url.empty()) return -1;
    std::vector<std::string> argumentos;
    std::string esperado;
    std::int64_t offset = 0;
    for (const fs::path& parte : partes_) {
      if (!argumentos.empty()) argumentos.push_back("--next");
      argumentos.insert(argumentos.end(), {"-sS", "-o", "/dev/null", "-w", "%{http_code}\n"});
      xAcrescentarPatch(argumentos, parte, offset, url);
      offset += static_cast<std::int64_t>(fs::file_size(parte));
      esperado += "204\n";
    }
    return xdCurl(argumentos, esperado);
  }

  std::string xaCriar() {
    std::string url;
    std::string erro;
    bool recusado = false;
    if (!envio_.xlCriar(static_cast<std::int64_t>(kTamanho),
                        xaMontarUploadMetadata(metadados_, envio_.catalogo), url, recusado, erro)) {
      std::fprintf(stderr, "criação para o curl: %s\n", erro.c_str());
      return "";
    }
    return url;
  }

  static void xAcrescentarPatch(std::vector<std::string>& argumentos, const fs::path& arquivo,
                                std::int64_t offset, const std::string& url) {
    argumentos.insert(argumentos.end(),
                      {"-X", "PATCH", "-T", arquivo.string(), "-H", "Tus-Resumable: 1.0.0", "-H",
                       "Upload-Offset: " + std::to_string(offset), "-H",
                       "Content-Type: application/offset+octet-stream", "-H", "Expect:", url});
  }

  static double xdCurl(const std::vector<std::string>& argumentos, const std::string& esperado) {
    const Cronometro::time_point inicio = Cronometro::now();
    const ResultadoProcesso curl =
        xoExecutarProcesso("/usr/bin/curl", argumentos, 600, nullptr, nullptr);
    const double segundos = xdSegundos(inicio);
    if (curl.codigo != 0 || curl.saida != esperado) {
      std::fprintf(stderr, "curl: código %d, %s\n", curl.codigo, curl.saida.c_str());
      return -1;
    }
    return segundos;
  }

  testes::ServidorTeste& servidor_;
  fs::path arquivo_;
  std::vector<fs::path> partes_;
  MetadadosTus metadados_;
  EnvioTus envio_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  xIniciarCurlGlobal();
  int resultado = 0;
  {
    testes::ServidorTeste servidor;
    if (!servidor.xlAtivo()) {
      std::fprintf(stderr, "servidor de teste: %s\n", servidor.xaErro().c_str());
      return 1;
    }
    const fs::path pasta = fs::temp_directory_path() / ("bancada-tus-" + std::to_string(getpid()));
    fs::create_directories(pasta);
    const fs::path arquivo = pasta / "pirel-madrugada-20261213-101010.zip";
    std::vector<fs::path> partes;
    bool gravou = xlGravar(arquivo, 0, kTamanho);
    for (std::size_t inicio = 0; gravou && inicio < kTamanho;
         inicio += static_cast<std::size_t>(kTamanhoParteTus)) {
      partes.push_back(pasta / ("parte-" + std::to_string(partes.size())));
      gravou = xlGravar(partes.back(), inicio,
                        std::min(kTamanho, inicio + static_cast<std::size_t>(kTamanhoParteTus)));
    }
    if (!gravou) {
      std::fprintf(stderr, "não foi possível gravar os arquivos em %s\n", pasta.c_str());
      fs::remove_all(pasta);
      return 1;
    }
    Bancada bancada(servidor, arquivo, partes);

    const double mb = kTamanho / 1e6;
    const std::array<const char*, 3> nomes{"EnvioTus", "curl -T", "curl 5 MiB"};
    std::array<std::vector<Medida>, 3> medidas;
    std::vector<double> razoes;
    for (int rodada = 0; rodada < rodadas && resultado == 0; ++rodada) {
      std::array<Medida, 3> m{};
      std::string linha = "rodada " + std::to_string(rodada + 1) + ":";
      for (int i = 0; i < 3 && resultado == 0; ++i) {
        const int qual = (rodada + i) % 3;
        m[qual] = bancada.xoMedir(qual);
        if (m[qual].segundos < 0) resultado = 1;
        char trecho[96];
        std::snprintf(trecho, sizeof trecho, "  %s %.1f MB/s", nomes[qual], mb / m[qual].segundos);
        linha += trecho;
      }
      if (!bancada.xlDescartar()) {
        std::fprintf(stderr, "o servidor não descartou os uploads\n");
        resultado = 1;
      }
      if (resultado != 0) break;
      const double razao = m[1].segundos / m[0].segundos;
      std::printf("%s  razão %.2f\n", linha.c_str(), razao);
      std::fflush(stdout);
      for (int i = 0; i < 3; ++i) medidas[i].push_back(m[i]);
      razoes.push_back(razao);
    }
    fs::remove_all(pasta);

    if (resultado == 0) {
      const auto mediana = [&](int i, double Medida::*campo) {
        std::vector<double> v;
        for (const Medida& m : medidas[i]) v.push_back(m.*campo);
        return xdMediana(v);
      };
      std::printf("medianas       MB/s   CPU cliente   CPU servidor (s por upload)\n");
      for (int i = 0; i < 3; ++i) {
        std::printf("%-11s %7.1f %10.2f %12.2f\n", nomes[i], mb / mediana(i, &Medida::segundos),
                    mediana(i, &Medida::cpuCliente), mediana(i, &Medida::cpuServidor));
      }
      const auto [menor, maior] = std::minmax_element(razoes.begin(), razoes.end());
      std::printf("razão EnvioTus / curl -T: %.2f mediana, %.2f a %.2f (meta >= 0.90)\n",
                  xdMediana(razoes), *menor, *maior);
      std::printf("razão EnvioTus / curl 5 MiB: %.2f (medianas)\n",
                  mediana(2, &Medida::segundos) / mediana(0, &Medida::segundos));
    }
  }
  xEncerrarCurlGlobal();
  return resultado;
}
