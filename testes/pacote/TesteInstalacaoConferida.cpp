// The update's installer as root: real packages built with dpkg-deb, a
// scratch root whose dpkg database has this program's package installed, and
// an install that is dpkg's own into that root. Every refusal leaves the
// install untried and nothing in root's folder; the install checked and
// compared is told; a package system that installed something else is told.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fuse.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/ConferenciaPacoteInstalado.h"
#include "base/Cripto.h"
#include "base/ExecucaoProcesso.h"
#include "base/VersaoDebian.h"
#include "pacote/InstalacaoConferida.h"
#include "testes/comum/Espera.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

// A package's description: what dpkg-deb builds.
struct Descricao {
  std::string nome = "suporte-vantor";
  std::string versao = "1.2.2-1~deb12";
  std::string arquitetura = xaArquiteturaDebian();
  std::string programa = "programa 1.2.2\n";
  std::string extra;  // a path of one more file, e.g. "etc/cron.d/x"
};

class InstalacaoConferida : public PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    if (HasFatalFailure()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "o instalador roda como root: o teste também";
    casa = pasta / "casa";
    pacotes = casa / ".local/share/SuporteVantor/pacotes";
    fs::create_directories(pacotes);
    fs::create_directories(pasta / "trabalho");
    raiz = pasta / "raiz";
    for (const char* sub : {"var/lib/dpkg/info", "var/lib/dpkg/updates"}) {
      fs::create_directories(raiz / sub);
    }
    xGravar(raiz / "var/lib/dpkg/status", "");
    xGravar(raiz / "var/lib/dpkg/available", "");
    Descricao instalada;
    instalada.versao = "1.2.1-1~deb12";
    instalada.programa = "programa 1.2.1\n";
    instaladaDeb = xoPacote(instalada, pasta / "instalada.deb");
    std::string erro;
    ASSERT_TRUE(xlDpkgInstalar(instaladaDeb, erro)) << erro;

    ambiente.usuario = ::geteuid();
    ambiente.casa = casa;
    ambiente.pastaTrabalho = pasta / "trabalho";
    ambiente.pastaDpkg = raiz / "var/lib/dpkg";
    ambiente.raiz = raiz;
    ambiente.debian = "12";
    ambiente.arquitetura = xaArquiteturaDebian();
    ambiente.instalar = [this](const fs::path& copia, std::string& e, bool& /*ocupado*/) {
      instalados.push_back(copia);
      struct stat dados {};
      copiaDoRoot = ::stat(copia.c_str(), &dados) == 0 && dados.st_uid == 0 &&
                    (dados.st_mode & 022) == 0 &&
                    ::stat(copia.parent_path().c_str(), &dados) == 0 && dados.st_uid == 0 &&
                    (dados.st_mode & 022) == 0;
      return xlDpkgInstalar(instalarNoLugar.empty() ? copia : instalarNoLugar, e);
    };
    ambiente.desempacotar = [this](const fs::path& copia, std::string& e, bool& /*ocupado*/) {
      desempacotados.push_back(copia);
      if (!desempacotarFalha.empty()) {
        e = desempacotarFalha;
        return false;
      }
      return xlDpkg("--unpack", copia, e);
    };
  }

  fs::path xoPacote(const Descricao& d, const fs::path& deb) {
    const fs::path arvore = pasta / ("arvore-" + std::to_string(++numero));
    fs::create_directories(arvore / "DEBIAN");
    fs::create_directories(arvore / "usr/bin");
    xGravar(arvore / "usr/bin/SuporteVantor", d.programa);
    fs::permissions(arvore / "usr/bin/SuporteVantor",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    std::string md5sums = "00  usr/bin/SuporteVantor\n";
    if (!d.extra.empty()) {
      fs::create_directories((arvore / d.extra).parent_path());
      xGravar(arvore / d.extra, "* * * * * root true\n");
    }
    xGravar(arvore / "DEBIAN/control", "Package: " + d.nome + "\nVersion: " + d.versao +
                                           "\nArchitecture: " + d.arquitetura +
                                           "\nMaintainer: t <t@example.com>\n"
                                           "Description: teste\n");
    xGravar(arvore / "DEBIAN/md5sums", md5sums);
    const ResultadoProcesso r = xoExecutarProcesso(
        "/usr/bin/dpkg-deb", {"--root-owner-group", "-b", arvore.string(), deb.string()}, 60,
        nullptr, nullptr);
    EXPECT_EQ(r.codigo, 0) << r.saida;
    return deb;
  }
  // dpkg's `acao` on `deb` in the scratch root, under a file-size limit of
  // `limiteArquivo` bytes when not 0; false with dpkg's words.
  bool xlDpkg(const std::string& acao, const fs::path& deb, std::string& erro,
              std::uint64_t limiteArquivo = 0) {
    std::vector<std::string> argumentos = {"--root=" + raiz.string(),
                                           "--log=/dev/null",
                                           "--force-bad-path",
                                           "--force-architecture",
                                           acao,
                                           deb.string()};
    std::string programa = "/usr/bin/dpkg";
    if (limiteArquivo != 0) {
      const std::string limite = std::to_string(limiteArquivo);
      argumentos.insert(argumentos.begin(), {"--fsize=" + limite + ":" + limite, "--", programa});
      programa = "/usr/bin/prlimit";
    }
    const ResultadoProcesso r = xoExecutarProcesso(programa, argumentos, 60, nullptr, nullptr);
    erro = r.saida;
    return r.codigo == 0;
  }
  bool xlDpkgInstalar(const fs::path& deb, std::string& erro) { return xlDpkg("-i", deb, erro); }
  // The request for `deb`, with its own size and SHA-256.
  PedidoAtualizacao xoPedido(const fs::path& deb, const std::string& versao = "1.2.2-1~deb12") {
    PedidoAtualizacao pedido;
    pedido.tamanho = static_cast<std::int64_t>(fs::file_size(deb));
    pedido.sha256 = xaSha256Arquivo(deb);
    pedido.versao = versao;
    return pedido;
  }
  // Where the installer reads the package of `versao`.
  fs::path xoNoLugar(const std::string& versao = "1.2.2-1~deb12") {
    return pacotes / xaNomeArquivoPacote(versao, xaArquiteturaDebian());
  }
  // The package's `campo` as dpkg-query shows it ("${Version}"…).
  std::string xaConsultar(const std::string& campo) {
    return xoExecutarProcesso(
               "/usr/bin/dpkg-query",
               {"--admindir=" + ambiente.pastaDpkg.string(), "-W", "-f=" + campo, "suporte-vantor"},
               60, nullptr, nullptr)
        .saida;
  }
  std::string xaVersaoInstalada() { return xaConsultar("${Version}"); }
  // dpkg's three letters for the package ("ii ", "iHR"…).
  std::string xaEstado() { return xaConsultar("${db:Status-Abbrev}"); }
  bool xlTrabalhoVazio() { return fs::is_empty(pasta / "trabalho"); }
  // An update of `deb` as a file-size limit interrupts it: dpkg dies
  // (SIGXFSZ) writing the executable, which is larger than the limit.
  void xInterromper(const fs::path& deb) {
    std::string saida;
    ASSERT_FALSE(xlDpkg("-i", deb, saida, 1048576)) << saida;
  }

  fs::path casa;
  fs::path pacotes;
  fs::path raiz;
  AmbienteAtualizacao ambiente;
  std::vector<fs::path> instalados;
  std::vector<fs::path> desempacotados;
  std::string desempacotarFalha;  // dpkg's words when "dpkg --unpack" is to fail
  bool copiaDoRoot = false;
  fs::path instalarNoLugar;  // a package the "package system" installs instead
  fs::path instaladaDeb;     // the version installed before
  int numero = 0;
};

// A FUSE server that answers the kernel's first message (INIT) and then
// reads every request without ever answering it: a request it took holds
// whoever made it even against SIGKILL. Until the connection is aborted.
void xServirSemResponder(int fuse) {
  std::vector<char> pedido(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fuse, pedido.data(), pedido.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
    fuse_in_header cabecalho;
    std::memcpy(&cabecalho, pedido.data(), sizeof cabecalho);
    if (cabecalho.opcode != FUSE_INIT) continue;
    struct {
      fuse_out_header cabecalho;
      fuse_init_out init;
    } resposta{};
    resposta.cabecalho.len = sizeof resposta;
    resposta.cabecalho.unique = cabecalho.unique;
    resposta.init.major = FUSE_KERNEL_VERSION;
    resposta.init.minor = FUSE_KERNEL_MINOR_VERSION;
    resposta.init.max_write = 4096;
    if (::write(fuse, &resposta, sizeof resposta) != static_cast<ssize_t>(sizeof resposta)) return;
  }
}

// A package folder that stops answering (a FUSE file system whose server
// never answers, as a hung network share or a hostile FUSE file would) is
// given up once the bound is over, with the machine's update lock: nothing
// is installed, root's folder is gone. Also when the server took the
// request, so that the child that reads stays stuck after SIGKILL: the
// install still ends in time, and that child holds none of its
// descriptors (a lock the caller holds is free once the caller lets go).
TEST_F(InstalacaoConferida, PastaQueNaoRespondeEhDeixadaNoPrazo) {
  const fs::path deb = xoPacote(Descricao{}, pasta / "nova.deb");
  for (const bool servidorLe : {false, true}) {
    SCOPED_TRACE(servidorLe ? "o servidor lê e não responde" : "o servidor nunca lê");
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) GTEST_SKIP() << "sem /dev/fuse";
    const std::string opcoes =
        "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("teste", pacotes.c_str(), "fuse", MS_NOSUID | MS_NODEV, opcoes.c_str()) != 0) {
      ::close(fuse);
      GTEST_SKIP() << "não deu para montar um FUSE aqui: " << std::strerror(errno);
    }
    // A forced unmount aborts the connection: every wait on it gets an
    // error (a child still waiting holds a copy of the descriptor, so
    // closing it would not), and the server's read ends.
    struct Desmontar {
      int fuse;
      fs::path ponto;
      std::thread servidor;
      void xAgora() {
        ::umount2(ponto.c_str(), MNT_FORCE);
        if (servidor.joinable()) servidor.join();
        if (fuse >= 0) ::close(fuse);
        fuse = -1;
      }
      ~Desmontar() {
        xAgora();
        ::umount2(ponto.c_str(), MNT_DETACH);
      }
    } desmontar{fuse, pacotes, {}};
    if (servidorLe) desmontar.servidor = std::thread(xServirSemResponder, fuse);
    // The caller's lock, held while it installs.
    const fs::path arquivoTrava = pasta / "trava";
    int trava = ::open(arquivoTrava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(trava, 0);
    ASSERT_EQ(::flock(trava, LOCK_EX | LOCK_NB), 0);
    ambiente.msLeituraPacote = 1000;
    std::atomic<bool> terminou{false};
    SaidaAjudante saida = SaidaAjudante::instalado;
    std::string mensagem;
    std::thread instalador([&] {
      saida = xoInstalarConferido(xoPedido(deb), ambiente, mensagem);
      terminou = true;
    });
    const bool noPrazo = xlEsperar([&] { return terminou.load(); }, 30000);
    if (!noPrazo) desmontar.xAgora();
    instalador.join();
    ::close(trava);
    // Before the file system is aborted: a child stuck in it would hold it.
    trava = ::open(arquivoTrava.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::flock(trava, LOCK_EX | LOCK_NB), 0) << "o processo que lia ficou com a trava";
    ::close(trava);
    desmontar.xAgora();
    EXPECT_TRUE(noPrazo) << "a leitura do pacote não teve prazo";
    EXPECT_EQ(saida, SaidaAjudante::arquivoRecusado);
    EXPECT_EQ(mensagem, xoNoLugar().string() +
                            " foi recusado: não pôde ser lido em 1 s (a pasta ou o arquivo não "
                            "responde)");
    EXPECT_TRUE(instalados.empty());
    EXPECT_TRUE(xlTrabalhoVazio());
    EXPECT_EQ(xaVersaoInstalada(), "1.2.1-1~deb12");
  }
}

// The checked package, in the user's folder: installed from root's copy,
// compared, told; root's folder is gone.
TEST_F(InstalacaoConferida, ConferidoEhInstaladoDaCopiaDoRoot) {
  const fs::path deb = xoPacote(Descricao{}, xoNoLugar());
  std::string mensagem;
  EXPECT_EQ(xoInstalarConferido(xoPedido(deb), ambiente, mensagem), SaidaAjudante::instalado)
      << mensagem;
  EXPECT_EQ(mensagem, "versão 1.2.2-1~deb12 instalada e conferida");
  ASSERT_EQ(instalados.size(), 1u);
  EXPECT_TRUE(instalados[0].string().rfind((pasta / "trabalho").string() + "/", 0) == 0)
      << instalados[0];
  EXPECT_TRUE(copiaDoRoot);
  EXPECT_EQ(xaVersaoInstalada(), "1.2.2-1~deb12");
  EXPECT_TRUE(xlTrabalhoVazio());
}

// What the package system installed is not the copy checked (another
// program, one more file, a file of other permissions): told as a
// difference, with the file named.
TEST_F(InstalacaoConferida, InstaladoDiferenteEhDito) {
  const fs::path deb = xoPacote(Descricao{}, xoNoLugar());
  Descricao trocado;
  trocado.programa = "outro programa\n";
  Descricao comCron;
  comCron.extra = "etc/cron.d/suporte";
  struct Caso {
    const char* nome;
    Descricao instalado;
    std::string diferenca;
  };
  for (const Caso& caso : {
           Caso{"outro executável", trocado,
                "/usr/bin/SuporteVantor instalado não é o do pacote conferido"},
           Caso{"um arquivo a mais", comCron,
                "o sistema tem /etc como arquivo de suporte-vantor, e o pacote conferido não tem"},
       }) {
    SCOPED_TRACE(caso.nome);
    std::string erro;
    ASSERT_TRUE(xlDpkgInstalar(instaladaDeb, erro)) << erro;  // back to the version before
    const fs::path outro = xoPacote(caso.instalado, pasta / "outro.deb");
    instalarNoLugar = outro;
    std::string mensagem;
    EXPECT_EQ(xoInstalarConferido(xoPedido(deb), ambiente, mensagem), SaidaAjudante::diferente);
    EXPECT_EQ(mensagem,
              "o pacote que o sistema instalou não é o que foi conferido (" + caso.diferenca + ")");
    EXPECT_TRUE(xlTrabalhoVazio());
  }
}

// Every refusal: the install is never tried, nothing stays in root's folder,
// and the reason is one sentence.
TEST_F(InstalacaoConferida, RecusasNaoInstalamNada) {
  const fs::path bom = xoPacote(Descricao{}, pasta / "bom.deb");
  const fs::path fora = pasta / "fora" / "SuporteVantor" / "pacotes";
  fs::create_directories(fora);
  fs::copy_file(bom, fora / xoNoLugar().filename());
  Descricao outroNome;
  outroNome.nome = "outro-programa";
  Descricao velha;
  velha.versao = "1.2.0-1~deb12";
  Descricao igual;
  igual.versao = "1.2.1-1~deb12";
  Descricao outraArquitetura;
  outraArquitetura.arquitetura = xaArquiteturaDebian() == "arm64" ? "amd64" : "arm64";
  Descricao outroDebian;
  outroDebian.versao = "1.2.2-1~deb13";
  Descricao outraRevisao;
  outraRevisao.versao = "1.2.2-2~deb12";
  struct Caso {
    const char* nome;
    std::function<PedidoAtualizacao()> preparar;
    SaidaAjudante saida;
    std::string mensagem;  // with the path's text as "@"
  };
  const fs::path alvo = xoNoLugar();
  const auto copiar = [&](const fs::path& deb, const std::string& versao = "1.2.2-1~deb12") {
    fs::remove(xoNoLugar(versao));
    fs::copy_file(deb, xoNoLugar(versao));
    return xoPedido(deb, versao);
  };
  const std::vector<Caso> casos = {
      {"nenhum pacote dessa versão", [&] { return xoPedido(bom); }, SaidaAjudante::arquivoRecusado,
       "não há o pacote @"},
      {"link",
       [&] {
         fs::create_symlink(bom, alvo);
         return xoPedido(bom);
       },
       SaidaAjudante::arquivoRecusado, "@ foi recusado: é um link"},
      {"pasta que é link",
       [&] {
         fs::remove_all(casa / ".local/share/SuporteVantor");
         fs::create_symlink(fora.parent_path(), casa / ".local/share/SuporteVantor");
         return xoPedido(bom);
       },
       SaidaAjudante::arquivoRecusado,
       "@ foi recusado: SuporteVantor é um link ou não é uma pasta"},
      {"não é arquivo comum",
       [&] {
         fs::remove_all(casa / ".local/share/SuporteVantor");
         fs::create_directories(pacotes);
         EXPECT_EQ(::mkfifo(alvo.c_str(), 0600), 0);
         return xoPedido(bom);
       },
       SaidaAjudante::arquivoRecusado, "@ foi recusado: não é um arquivo comum"},
      {"SHA-256 errado",
       [&] {
         fs::remove(alvo);
         PedidoAtualizacao p = copiar(bom);
         p.sha256 = xaSha256Texto("outro");
         return p;
       },
       SaidaAjudante::naoConfere,
       "o pacote baixado não é o conferido (o SHA-256 dele não é " + xaSha256Texto("outro") + ")"},
      {"tamanho errado",
       [&] {
         PedidoAtualizacao p = copiar(bom);
         p.tamanho -= 1;
         return p;
       },
       SaidaAjudante::naoConfere,
       "o pacote baixado não é o conferido (tem " + std::to_string(fs::file_size(bom)) +
           " bytes, e o conferido tem " + std::to_string(fs::file_size(bom) - 1) + ")"},
      {"outro nome", [&] { return copiar(xoPacote(outroNome, pasta / "n.deb")); },
       SaidaAjudante::outroPacote,
       "o pacote baixado é outro-programa, não o do Suporte (suporte-vantor)"},
      {"outra arquitetura", [&] { return copiar(xoPacote(outraArquitetura, pasta / "a.deb")); },
       SaidaAjudante::outroPacote,
       "o pacote baixado é para a arquitetura " + outraArquitetura.arquitetura +
           ", e este computador é " + xaArquiteturaDebian()},
      {"outro Debian",
       [&] { return copiar(xoPacote(outroDebian, pasta / "d.deb"), "1.2.2-1~deb13"); },
       SaidaAjudante::outroPacote,
       "o pacote baixado (1.2.2-1~deb13) é do Debian 13, e este computador tem o Debian 12"},
      {"outra versão que a pedida", [&] { return copiar(xoPacote(outraRevisao, pasta / "r.deb")); },
       SaidaAjudante::outroPacote,
       "a versão do pacote baixado (1.2.2-2~deb12) não é a 1.2.2-1~deb12 pedida"},
      {"mais velha", [&] { return copiar(xoPacote(velha, pasta / "v.deb"), "1.2.0-1~deb12"); },
       SaidaAjudante::versaoNaoNova,
       "a versão 1.2.0-1~deb12 não é mais nova que a instalada (1.2.1-1~deb12)"},
      {"a mesma", [&] { return copiar(xoPacote(igual, pasta / "i.deb"), "1.2.1-1~deb12"); },
       SaidaAjudante::versaoNaoNova,
       "a versão 1.2.1-1~deb12 não é mais nova que a instalada (1.2.1-1~deb12)"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const PedidoAtualizacao pedido = caso.preparar();
    std::string esperado = caso.mensagem;
    if (const std::size_t arroba = esperado.find('@'); arroba != std::string::npos) {
      esperado.replace(arroba, 1, xoNoLugar(pedido.versao).string());
    }
    std::string mensagem;
    EXPECT_EQ(xoInstalarConferido(pedido, ambiente, mensagem), caso.saida) << mensagem;
    EXPECT_EQ(mensagem, esperado);
    EXPECT_TRUE(instalados.empty());
    EXPECT_TRUE(xlTrabalhoVazio());
    EXPECT_EQ(xaVersaoInstalada(), "1.2.1-1~deb12");
  }
  // A file of another user, in the user's folder.
  copiar(bom);
  ambiente.usuario = 12345;
  std::string mensagem;
  EXPECT_EQ(xoInstalarConferido(xoPedido(alvo), ambiente, mensagem),
            SaidaAjudante::arquivoRecusado);
  EXPECT_EQ(mensagem, alvo.string() + " foi recusado: não é do usuário que pediu a atualização");
  EXPECT_TRUE(instalados.empty());
}

// The package system another program holds for longer than the install
// waits: told as such, nothing else tried.
TEST_F(InstalacaoConferida, SistemaOcupadoEhDito) {
  const fs::path deb = xoPacote(Descricao{}, xoNoLugar());
  ambiente.instalar = [](const fs::path&, std::string& e, bool& ocupado) {
    e = "apt-get: E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1";
    ocupado = true;
    return false;
  };
  std::string mensagem;
  EXPECT_EQ(xoInstalarConferido(xoPedido(deb), ambiente, mensagem), SaidaAjudante::ocupado);
  EXPECT_EQ(mensagem, kTextoOcupado);
  EXPECT_EQ(xaVersaoInstalada(), "1.2.1-1~deb12");
  EXPECT_TRUE(xlTrabalhoVazio());
}

// An update interrupted halfway (dpkg killed by a file-size limit) leaves
// the package reinstreq, which would make every later apt operation fail.
// The next update unpacks its checked copy over it and installs it, also
// when it is the very version the interrupted one was getting; when that
// fails, the administrator is told the command that gives apt back.
TEST_F(InstalacaoConferida, AtualizacaoInterrompidaEhRefeita) {
  Descricao grande;
  grande.programa = std::string(3 * 1024 * 1024, 'x');
  const fs::path interrompida = xoPacote(grande, pasta / "interrompida.deb");
  for (const char* versao : {"1.2.2", "1.2.3"}) {
    SCOPED_TRACE(versao);
    std::string erro;
    ASSERT_TRUE(xlDpkgInstalar(instaladaDeb, erro)) << erro;  // back to the version before
    xInterromper(interrompida);
    ASSERT_EQ(xaEstado(), "iHR");
    Descricao nova;
    nova.versao = std::string(versao) + "-1~deb12";
    nova.programa = std::string("programa ") + versao + "\n";
    const fs::path deb = xoPacote(nova, xoNoLugar(nova.versao));
    desempacotados.clear();
    std::string mensagem;
    EXPECT_EQ(xoInstalarConferido(xoPedido(deb, nova.versao), ambiente, mensagem),
              SaidaAjudante::instalado)
        << mensagem;
    EXPECT_EQ(mensagem,
              "versão " + nova.versao +
                  " instalada e conferida (a atualização interrompida antes foi refeita)");
    EXPECT_EQ(desempacotados.size(), 1u);
    EXPECT_EQ(xaEstado(), "ii ");
    EXPECT_EQ(xaVersaoInstalada(), nova.versao);
    EXPECT_TRUE(xlTrabalhoVazio());
  }
  // An installed package is not unpacked first.
  Descricao seguinte;
  seguinte.versao = "1.2.4-1~deb12";
  const fs::path deb = xoPacote(seguinte, xoNoLugar(seguinte.versao));
  desempacotados.clear();
  std::string mensagem;
  EXPECT_EQ(xoInstalarConferido(xoPedido(deb, seguinte.versao), ambiente, mensagem),
            SaidaAjudante::instalado)
      << mensagem;
  EXPECT_TRUE(desempacotados.empty());
}

TEST_F(InstalacaoConferida, ConsertoQueFalhaDizOComando) {
  Descricao grande;
  grande.programa = std::string(3 * 1024 * 1024, 'x');
  xInterromper(xoPacote(grande, pasta / "interrompida.deb"));
  ASSERT_EQ(xaEstado(), "iHR");
  const fs::path deb = xoPacote(Descricao{}, xoNoLugar());
  desempacotarFalha = "dpkg: error processing archive pacote.deb (--unpack): sem espaço";
  std::string mensagem;
  EXPECT_EQ(xoInstalarConferido(xoPedido(deb), ambiente, mensagem), SaidaAjudante::falhou);
  EXPECT_EQ(mensagem,
            "o sistema de pacotes não instalou a versão 1.2.2-1~deb12 (dpkg: error processing "
            "archive pacote.deb (--unpack): sem espaço); o pacote suporte-vantor ficou pela metade "
            "e o sistema de pacotes não funciona até ser consertado: o administrador pode rodar "
            "sudo dpkg --remove --force-remove-reinstreq suporte-vantor");
  EXPECT_TRUE(instalados.empty());
  EXPECT_TRUE(xlTrabalhoVazio());
}

}  // namespace
}  // namespace vantor::testes
