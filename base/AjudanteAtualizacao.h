#pragma once

// The update's installer of a packaged install: a program of the package's
// own (pacote/InstalarAtualizacao.cpp), which the program starts through
// pkexec under a polkit action of the package's own, so that the
// administrator is asked once. As root it copies the downloaded package into
// a folder of root's, checks there what the program checked (size, SHA-256)
// and that it is this program's package for this computer (name,
// architecture, Debian release, a newer version), installs that copy and
// compares what dpkg then has with it. Its exit code says which of these
// held; the program starts the new version only after kInstalado.
//
// Its arguments are three short values in this order, nothing else:
//
//   --versao=<the package's Debian version> --sha256=<hex> --tamanho=<bytes>
//
// polkit's question shows them (pkexec's command line). The package's place
// is no argument: the installer reads <the user's home>/kPastaPacotesNaCasa/
// suporte-vantor_<versão>_<arquitetura>.deb, the user being the one pkexec
// names.

namespace vantor {

inline constexpr char kAjudanteAtualizacao[] = "/usr/libexec/suporte-vantor/instalar-atualizacao";
inline constexpr char kAcaoPolkitAtualizacao[] = "br.com.sistemasvantor.SuporteVantor.atualizar";
// The program's package folder under the home, where the installer reads
// the package ($XDG_DATA_HOME's default).
inline constexpr char kPastaPacotesNaCasa[] = ".local/share/SuporteVantor/pacotes";

// The installer's exit codes. pkexec's own are 126 (the question was
// dismissed) and 127 (not authorised, nobody could be asked, or pkexec
// refused the request itself); a signal that ends pkexec or the installer
// gives 128 + the signal.
enum class SaidaAjudante : int {
  instalado = 0,        // installed, and every installed file is the checked package's
  usoInvalido = 10,     // not run as root through pkexec, or its arguments are wrong
  arquivoRecusado = 11, // the package file: missing, a link, not a regular file, not the user's
  naoConfere = 12,      // the copy's size or SHA-256 is not the one given
  outroPacote = 13,     // not this program's package for this computer (name, architecture, release, version)
  versaoNaoNova = 14,   // not newer than the installed version
  falhou = 15,          // the copy could not be made, or the package system did not install it
  diferente = 16,       // installed, but what dpkg has is not the checked package
  ocupado = 17,         // another program held the package system (or another request of ours ran)
};

// Whether `codigo` is one of the installer's own exit codes (its last line
// then being its sentence), not pkexec's, a signal's or a stranger's.
constexpr bool xlCodigoDoInstalador(int codigo) {
  return codigo == static_cast<int>(SaidaAjudante::instalado) ||
         (codigo >= static_cast<int>(SaidaAjudante::usoInvalido) &&
          codigo <= static_cast<int>(SaidaAjudante::ocupado));
}

}  // namespace vantor
