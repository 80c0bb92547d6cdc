#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// The program's version, as it goes out in the User-Agent and the login.
inline constexpr const char* kVersaoApp = "1.2.1";

// Values compiled into the executable; nobody at the customer can change them.
struct ConfigFabrica {
  std::string urlServidor;  // "https://host[:porta]", no path, no trailing "/"
  std::string nomeMarca;
  std::string corPrimaria;       // "#RRGGBB"
  std::string corTextoPrimaria;  // "#RRGGBB"
  std::string corFundo;          // "#RRGGBB"
  const unsigned char* logoPng = nullptr;
  std::uint32_t tamanhoLogoPng = 0;
  // How long after the first login the program asks the server whether a newer
  // version is published (then every 6 h).
  std::int64_t primeiraConsultaVersaoMs = 20000;
  // Where dpkg lists the files of each installed package (a packaged
  // install is told by it; see InstalacaoPrograma.h).
  std::string pastaInfoDpkg = "/var/lib/dpkg/info";
  // The account's home, under which a packaged install keeps the downloaded
  // package where the package's installer reads it; empty: the one the
  // system's user database gives (xoPastaPessoalDaConta). Only the tests'
  // copy of the program names a folder of the tests here.
  std::string casaConta;
};

ConfigFabrica xoConfigFabrica();

// Clears `erros` and adds one text per failed check (URL, brand name, colours,
// in that order); true when none failed. The logo is not looked at.
bool xlValidarFabrica(const ConfigFabrica& config, std::vector<std::string>& erros);

// "SuporteVantor": names the folders, the autostart entry, the service, the
// pipe, the User-Agent and the application given to the toolkit.
const std::string& xaIdentificadorApp();
std::wstring xaIdentificadorAppW();

std::string xaUrlApi(const ConfigFabrica& config, const std::string& caminho);
std::string xaUrlWebSocket(const ConfigFabrica& config);
std::string xaUrlTus(const ConfigFabrica& config);

}  // namespace vantor
