/*
 * Reads and writes suporte.ini, which holds the activation, the preferences and the backup
 * settings of single systems. The activation lives in the object's fields, while preferences and
 * backup settings are read from the file again on each call. A change loads the whole file, alters
 * it and saves it atomically under the mutex trava, so that calls on the same object do not lose
 * each other's changes. That mutex is not recursive: the small getters and setters leave the
 * locking to the two general preference methods, and a method that holds it must not call them.
 */
#include "base/Configuracao.h"

#include <system_error>
#include <utility>

#include "base/ArquivoIni.h"
#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Protecao.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor {

namespace fs = std::filesystem;

namespace {

const char* const kAtivacao = "ativacao";
const char* const kPreferencias = "preferencias";
const char* const kContratante = "contratante";

// A copy kept aside may be larger than a valid suporte.ini (that may be what
// is wrong with it), but not without bound.
constexpr unsigned long long kLimiteCopia = 64ull * 1024 * 1024;

// The starting text of a new file. It is parsed like other ini text before use, so an edit must
// keep it valid. The sample keys are commented out with ";", so a fresh file has section headers
// but no values.
const std::string kModelo =
    "; Configuração LOCAL do app de suporte\n"
    "; Local: $XDG_CONFIG_HOME/<identificador>/suporte.ini (padrão ~/.config; o app cria na "
    "ativação; gravação sempre atômica).\n"
    ";\n"
    "; [ativacao] é preenchida pelo app (token e senhaZip cifrados com a chave própria deste "
    "usuário:\n"
    "; o arquivo copiado para outro usuário/computador NÃO funciona — é preciso ativar de novo).\n"
    ";\n"
    "; Backup dos sistemas do contratante (contratantes/<c>/sistemas.ini):\n"
    ";  - sistema COM modalidades (backups= no sistemas.ini, ex.: Vantor madrugada/agora/img): o "
    "código do\n"
    ";    contratante acha os arquivos sozinho e guarda o que precisar em [contratante]. Nada a "
    "preencher.\n"
    ";  - sistema SEM modalidades: uma seção [<id do sistema>] diz como gerar o backup (abaixo). "
    "Sem\n"
    ";    \"tipo\", o botão \"Enviar\" responde \"backup não configurado\".\n"
    "\n"
    "[ativacao]\n"
    ";token=dpapi:...           (gravado pelo app)\n"
    ";clienteId=123             (gravado pelo app)\n"
    ";nomeCliente=Imobiliária X (gravado pelo app)\n"
    ";senhaZip=dpapi:...        (gravado pelo app)\n"
    "\n"
    "[contratante]\n"
    "; gravado pelo app (ex.: Vantor: pastaSistema=/mnt/sistema, origemPastaSistema=..., "
    "ultimoIpQuorvane=...)\n"
    "\n"
    "; Exemplo de sistema sem modalidades (o id é o do sistemas.ini):\n"
    ";[sistema]\n"
    "; tipo=mysql  → exporta com mysqldump (consistente com --single-transaction)\n"
    "; tipo=pasta  → compacta a pasta inteira com o sistema FECHADO\n"
    ";tipo=\n"
    ";\n"
    "; --- tipo=mysql ---\n"
    "; caminho completo do mysqldump (ou mariadb-dump)\n"
    ";caminhoMysqldump=/usr/bin/mysqldump\n"
    ";host=127.0.0.1\n"
    ";porta=3306\n"
    ";usuario=backup\n"
    "; Digite a senha em texto; na primeira leitura o app troca por senha=dpapi:... (protegida)\n"
    ";senha=\n"
    ";banco=sistema\n"
    ";\n"
    "; --- tipo=pasta ---\n"
    "; pasta com os dados (caminho completo; não pode ser a raiz de um disco)\n"
    ";pasta=/srv/sistema/dados\n"
    "; executável que precisa estar FECHADO (só o nome); se estiver aberto o backup é abortado\n"
    ";processo=sistema\n";

// True just when the path does not exist. If the status cannot be read, for lack of permission
// say, the answer is false, and callers try to load the file instead of taking it as new.
bool xlArquivoAusente(const fs::path& caminho) {
  std::error_code ec;
  return fs::status(caminho, ec).type() == fs::file_type::not_found;
}

// Keeps the bytes of a file that is about to be rewritten beside it, as
// name + ".invalido", owner-only (it may hold a database password in clear).
bool xlCopiarParaInvalido(const fs::path& caminho, std::string& erro) {
  std::string bytes;
  if (!xlLerArquivo(caminho, bytes, kLimiteCopia)) {
    erro = "não foi possível ler o arquivo";
    return false;
  }
  fs::path destino = caminho;
  destino += ".invalido";
  return xlGravarArquivoAtomico(destino, bytes, true, erro);
}

// The one-line failure of a store that could not keep a copy of what it was
// about to change.
std::string xaCopiaFalhou(const std::string& situacao, const std::string& motivo) {
  return situacao + " e a cópia para suporte.ini.invalido falhou (" + motivo +
         "); o arquivo não foi alterado";
}

// A folder as text ending in exactly one "/", for prefix tests.
std::string xaPastaComBarra(const fs::path& pasta) {
  std::string texto = xaTextoCaminho(pasta);
  while (texto.size() > 1 && texto.back() == '/') texto.pop_back();
  // The final "/" keeps "/srv/dados2" from counting as inside "/srv/dados": "/srv/dados2/" does
  // not start with "/srv/dados/". The loop above stops at one character, so the root stays "/".
  if (texto.empty() || texto.back() != '/') texto += '/';
  return texto;
}

// A path lies within a folder (or is it): compared byte for byte.
bool xlDentroDe(const fs::path& caminho, const fs::path& pasta) {
  return xlComecaCom(xaPastaComBarra(caminho), xaPastaComBarra(pasta));
}

fs::path xoCanonicoFraco(const fs::path& caminho) {
  std::error_code ec;
  // Resolves links and ".." for the part of the path that exists and normalises the rest as text.
  // On failure the result is empty, and the purely textual form is used.
  fs::path canonico = fs::weakly_canonical(caminho, ec);
  return canonico.empty() ? caminho.lexically_normal() : canonico;
}

// A running program is known by the last part of its executable's path, with
// no extension here; the name keeps the rules of the Windows stem.
bool xlNomeExecutavelValido(const std::string& nome) { return xlNomeProcessoValido(nome + ".exe"); }

// The maximum also bounds the conversion that follows: 3 digits reach 999 at most for std::stoi,
// and 10 digits fit std::int64_t.
bool xlSoDigitos(const std::string& texto, std::size_t maximo) {
  return xlTodos(texto, 1, maximo, xlDigito);
}

}  // namespace

const std::string& xaModeloSuporteIni() { return kModelo; }

ConfiguracaoLocal::ConfiguracaoLocal(fs::path caminhoArquivo, Catalogo catalogoSistemas)
    : caminho(std::move(caminhoArquivo)), catalogo(std::move(catalogoSistemas)) {}

// Clears the fields first, so a failed load leaves the object not activated. It does not take
// trava, so it must finish before other threads use the same object.
bool ConfiguracaoLocal::xlCarregar(std::string& erro) {
  ativado = false;
  token.clear();
  clienteId = 0;
  nomeCliente.clear();
  senhaZip.clear();
  avisos.clear();

  ArquivoIni ini(catalogo);
  std::string motivo;
  if (!ini.xlCarregarArquivo(caminho, motivo, true)) {
    erro = "suporte.ini inválido: " + motivo;
    return false;
  }
  // An error in [ativacao] stops the load, because what is read from it could be incomplete;
  // errors in other sections become warnings below.
  const std::string erroAtivacao = ini.xaErroDaSecao(kAtivacao);
  if (!erroAtivacao.empty()) {
    erro = "suporte.ini, seção [ativacao], " + erroAtivacao;
    return false;
  }

  std::vector<std::string> novosAvisos;
  for (const ErroIni& e : ini.erros) {
    // An error here costs this system its backup, as xlConfigSistema refuses the whole section.
    if (catalogo.xlSistemaValido(e.secao)) {
      novosAvisos.push_back("seção [" + e.secao + "], " + e.mensagem + " — o backup do " +
                            catalogo.xaNomeSistema(e.secao) + " fica indisponível até corrigir");
    } else if (e.secao.empty() || e.secao == "?") {
      novosAvisos.push_back("fora das seções conhecidas, " + e.mensagem + " (linha ignorada)");
    } else {
      novosAvisos.push_back("seção [" + e.secao + "], " + e.mensagem + " (linha ignorada)");
    }
  }
  avisos = std::move(novosAvisos);

  // A file without a token is valid but not activated: the result is true with ativado false, so
  // callers must look at both.
  if (!ini.xlExiste(kAtivacao, "token")) return true;

  std::string tokenClaro;
  if (!xlDesprotegerSegredo(ini.xaValor(kAtivacao, "token"), tokenClaro) ||
      !xlHex64Valido(tokenClaro)) {
    erro = "token do suporte.ini não pôde ser lido (arquivo copiado de outro usuário/computador?)";
    return false;
  }
  std::string senhaClara;
  if (!xlDesprotegerSegredo(ini.xaValor(kAtivacao, "senhaZip"), senhaClara) ||
      !xlSenhaZipValida(senhaClara)) {
    erro = "senhaZip do suporte.ini não pôde ser lida";
    return false;
  }
  const std::string textoId = ini.xaValor(kAtivacao, "clienteId");
  if (!xlSoDigitos(textoId, 10)) {
    erro = "clienteId do suporte.ini inválido";
    return false;
  }
  std::int64_t id = 0;
  // "123" goes 1, 12, 123. At most ten digits were let through, so id cannot overflow.
  for (char c : textoId) id = id * 10 + (c - '0');
  std::string nome = ini.xaValor(kAtivacao, "nomeCliente");
  if (!xlIdNumericoValido(id) || !xlTextoExibivelValido(nome, 120)) {
    erro = "clienteId/nomeCliente do suporte.ini inválidos";
    return false;
  }

  // Reached once the values have passed their checks; assigning them together means a failure
  // above cannot leave a token without its customer or password.
  token = std::move(tokenClaro);
  clienteId = id;
  nomeCliente = std::move(nome);
  senhaZip = std::move(senhaClara);
  ativado = true;
  return true;
}

// Works in three stages: get a usable ini, put the protected secrets and customer data in it and
// save, then read the file back. The fields change only after the read-back succeeds, so a failure
// keeps the earlier activation in memory, although the file may already have been rewritten.
bool ConfiguracaoLocal::xlGravarAtivacao(const RespostaAtivacao& resposta, std::string& erro) {
  std::lock_guard<std::mutex> bloqueio(trava);

  if (caminho.has_parent_path()) xlCriarPastasComPais(caminho.parent_path());

  ArquivoIni ini(catalogo);
  std::string motivo;
  // Four starting points: no file takes the template; an unreadable file is copied aside and
  // started anew; an error in [ativacao] is copied aside and discarded; otherwise the loaded ini
  // is used as it is. In both copying cases a failed copy ends the call with the file untouched.
  if (xlArquivoAusente(caminho)) {
    if (!ini.xlCarregarTexto(kModelo, motivo, false)) {
      xLogAviso("modelo do suporte.ini inválido: " + motivo);
      ini = ArquivoIni(catalogo);
    }
  } else if (!ini.xlCarregarArquivo(caminho, motivo, true)) {
    // Not readable (or its status could not be read): rewritten without the
    // template, but only once its bytes are safe beside it.
    std::string erroCopia;
    if (!xlCopiarParaInvalido(caminho, erroCopia)) {
      erro = xaCopiaFalhou("suporte.ini ilegível (" + motivo + ")", erroCopia);
      return false;
    }
    xLogAviso("suporte.ini ilegível (" + motivo + "); cópia salva em suporte.ini.invalido");
    ini = ArquivoIni(catalogo);
  } else if (!ini.xaErroDaSecao(kAtivacao).empty()) {
    std::string erroCopia;
    if (!xlCopiarParaInvalido(caminho, erroCopia)) {
      erro = xaCopiaFalhou("suporte.ini com erro em [ativacao]", erroCopia);
      return false;
    }
    xLogAviso("suporte.ini com erro em [ativacao]; cópia salva em suporte.ini.invalido");
    ini.xDescartarErrosDaSecao(kAtivacao);
  }

  // An empty result is the sign of failure. Testing both before the ini is changed keeps an
  // activation that could not be opened from being saved.
  const std::string tokenProtegido = xaProtegerSegredo(resposta.token);
  const std::string senhaProtegida = xaProtegerSegredo(resposta.senhaZip);
  if (tokenProtegido.empty() || senhaProtegida.empty()) {
    erro = "falha ao proteger os segredos (chave do usuário)";
    return false;
  }
  if (!ini.xlDefinir(kAtivacao, "token", tokenProtegido) ||
      !ini.xlDefinir(kAtivacao, "clienteId", std::to_string(resposta.clienteId)) ||
      !ini.xlDefinir(kAtivacao, "nomeCliente", resposta.nomeCliente) ||
      !ini.xlDefinir(kAtivacao, "senhaZip", senhaProtegida)) {
    erro = "valor inválido para o suporte.ini";
    return false;
  }
  // Each system without modalities gets its section with an empty "tipo", so
  // the user finds where to configure its backup.
  for (const SistemaContratante& sistema : catalogo.xoSistemas()) {
    // A tipo already there is left as it is. With the compiled catalogue nothing is added, since
    // both of its systems have modalities.
    if (sistema.modalidades.empty() && !ini.xlExiste(sistema.id, "tipo")) {
      ini.xlDefinir(sistema.id, "tipo", "");
    }
  }
  if (!ini.xlSalvarAtomico(caminho, true, erro)) return false;

  // A second object does the reading, so this one's fields stay as they were if the check fails.
  // Loading also opens the protected secrets, which shows that what was just written can be used
  // again.
  ConfiguracaoLocal conferencia(caminho, catalogo);
  std::string erroConferencia;
  const bool carregou = conferencia.xlCarregar(erroConferencia);
  if (!carregou || !conferencia.ativado || conferencia.token != resposta.token) {
    erro = "suporte.ini gravado não confere: " + (carregou ? std::string() : erroConferencia);
    return false;
  }
  token = std::move(conferencia.token);
  clienteId = conferencia.clienteId;
  nomeCliente = std::move(conferencia.nomeCliente);
  senhaZip = std::move(conferencia.senhaZip);
  ativado = true;
  return true;
}

DadosAtivacao ConfiguracaoLocal::xoDadosAtivacao() const {
  std::lock_guard<std::mutex> bloqueio(trava);
  // Copied under the lock, so the four values belong to the same activation.
  return DadosAtivacao{ativado, token, clienteId, nomeCliente};
}

std::string ConfiguracaoLocal::xaLerPreferencia(const std::string& secao,
                                                const std::string& chave) {
  std::lock_guard<std::mutex> bloqueio(trava);
  ArquivoIni ini(catalogo);
  std::string erro;
  // A file that cannot be loaded gives an empty text, not an error, so callers need a default of
  // their own.
  if (!ini.xlCarregarArquivo(caminho, erro, true)) return "";
  return ini.xaValor(secao, chave);
}

bool ConfiguracaoLocal::xlGravarPreferencia(const std::string& secao, const std::string& chave,
                                            const std::string& valor, bool soSeMudou,
                                            std::string& erro) {
  std::lock_guard<std::mutex> bloqueio(trava);
  // A preference does not create the file: that is left to the activation, which starts from the
  // template.
  if (xlArquivoAusente(caminho)) {
    erro = "suporte.ini ainda não existe";
    return false;
  }
  ArquivoIni ini(catalogo);
  if (!ini.xlCarregarArquivo(caminho, erro, true)) return false;
  // With soSeMudou an equal value skips the rewrite. xlExiste is needed because setting an absent
  // key to "" is still a change and has to be written.
  if (soSeMudou && ini.xlExiste(secao, chave) && ini.xaValor(secao, chave) == valor) return true;
  if (!ini.xlDefinir(secao, chave, valor)) {
    erro = "valor inválido para o suporte.ini";
    return false;
  }
  return ini.xlSalvarAtomico(caminho, true, erro);
}

int ConfiguracaoLocal::xnTamanhoFonteChat() {
  const std::string valor = xaLerPreferencia(kPreferencias, "tamanhoFonteChat");
  // An empty value, one that is not a number and one of more than three digits give 100. Others go
  // through the same function as when writing, so a value edited by hand is treated alike.
  if (!xlSoDigitos(valor, 3)) return 100;
  return xnTamanhoFonteChatValido(std::stoi(valor));
}

bool ConfiguracaoLocal::xlGravarTamanhoFonteChat(int tamanho, std::string& erro) {
  return xlGravarPreferencia(kPreferencias, "tamanhoFonteChat",
                             std::to_string(xnTamanhoFonteChatValido(tamanho)), false, erro);
}

int ConfiguracaoLocal::xnInicioComWindows() {
  const std::string valor = xaLerPreferencia(kPreferencias, "inicioComWindows");
  if (valor == "1") return 1;
  if (valor == "0") return 0;
  // -1 stands for no usable choice recorded, which keeps it apart from a recorded "0".
  return -1;
}

bool ConfiguracaoLocal::xlGravarInicioComWindows(bool ligado, std::string& erro) {
  return xlGravarPreferencia(kPreferencias, "inicioComWindows", ligado ? "1" : "0", false, erro);
}

SistemasCliente ConfiguracaoLocal::xoSistemasClienteGravados() {
  const std::string valor = xaLerPreferencia(kPreferencias, "sistemasCliente");
  SistemasCliente sistemas;
  if (!xlLerSistemasCliente(valor, sistemas)) {
    xLogAviso("suporte.ini: [preferencias] sistemasCliente inválido; mostrando todos os sistemas");
    return SistemasCliente{};
  }
  return sistemas;
}

bool ConfiguracaoLocal::xlGravarSistemasCliente(const SistemasCliente& sistemas,
                                                std::string& erro) {
  return xlGravarPreferencia(kPreferencias, "sistemasCliente", xaTextoSistemasCliente(sistemas),
                             false, erro);
}

std::string ConfiguracaoLocal::xaValorContratante(const std::string& chave) {
  return xaLerPreferencia(kContratante, chave);
}

bool ConfiguracaoLocal::xlGravarValorContratante(const std::string& chave, const std::string& valor,
                                                 std::string& erro) {
  // The true skips the write when the stored value is already the same, unlike in the preference
  // setters above.
  return xlGravarPreferencia(kContratante, chave, valor, true, erro);
}

// Reads one system's backup settings and checks them. config is reset and then filled as the
// checks go, so after a false it may hold part of the section and must not be used. It can also
// rewrite the file, when the database password is found in clear.
bool ConfiguracaoLocal::xlConfigSistema(const std::string& sistema, ConfigSistemaBackup& config,
                                        std::string& erro) {
  std::lock_guard<std::mutex> bloqueio(trava);
  config = ConfigSistemaBackup{};
  if (!catalogo.xlSistemaValido(sistema)) {
    erro = "sistema inválido";
    return false;
  }
  ArquivoIni ini(catalogo);
  std::string motivo;
  if (!ini.xlCarregarArquivo(caminho, motivo, true)) {
    erro = "suporte.ini inválido: " + motivo;
    return false;
  }
  const std::string erroSecao = ini.xaErroDaSecao(sistema);
  if (!erroSecao.empty()) {
    erro = "backup do " + catalogo.xaNomeSistema(sistema) + " indisponível: suporte.ini, seção [" +
           sistema + "], " + erroSecao;
    return false;
  }
  config.id = sistema;
  config.tipo = ini.xaValor(sistema, "tipo");
  if (config.tipo.empty()) {
    erro = "backup do " + sistema + " não configurado no suporte.ini (seção [" + sistema + "])";
    return false;
  }

  if (config.tipo == "mysql") {
    config.caminhoMysqldump = xoCaminho(ini.xaValor(sistema, "caminhoMysqldump"));
    config.host = ini.xaValor(sistema, "host");
    config.porta = ini.xaValor(sistema, "porta");
    config.usuario = ini.xaValor(sistema, "usuario");
    config.banco = ini.xaValor(sistema, "banco");
    const std::string senhaGravada = ini.xaValor(sistema, "senha");

    std::error_code ec;
    const std::string programa = xaMinusculas(xaTextoCaminho(config.caminhoMysqldump.filename()));
    // A relative path would depend on the current folder. The name is tested as written, so a link
    // called mysqldump passes if it leads to a regular file, while "mysqldump.old" is refused.
    if (!config.caminhoMysqldump.is_absolute() ||
        !fs::is_regular_file(config.caminhoMysqldump, ec) ||
        (programa != "mysqldump" && programa != "mariadb-dump")) {
      erro = "caminhoMysqldump deve ser o caminho completo de um mysqldump/mariadb-dump existente";
      return false;
    }
    // Comes before the password is handled, so a section refused here does not cause the file to
    // be rewritten.
    if (!xlHostBancoValido(config.host) || !xlPortaValida(config.porta) ||
        !xlUsuarioBancoValido(config.usuario) || !xlNomeBancoValido(config.banco)) {
      erro = "host, porta, usuario ou banco inválidos na seção [" + sistema + "]";
      return false;
    }

    // "texto:" is no marker of a clear password: like any value with a
    // prefix it must open as a protected one, and so it is refused.
    if (xlComecaCom(senhaGravada, xaPrefixoProtecao()) || xlComecaCom(senhaGravada, "texto:")) {
      if (!xlDesprotegerSegredo(senhaGravada, config.senha)) {
        // A protected value that does not open must not be tried as the password itself.
        config.senha.clear();
        erro = "senha do banco não pôde ser decifrada (refaça: senha=<texto> no suporte.ini)";
        return false;
      }
    } else {
      // A clear password is usable at once. If protecting it in the file fails, that is logged and
      // the backup can still go on; the next call finds it in clear and tries again.
      config.senha = senhaGravada;
      if (!senhaGravada.empty()) {
        const std::string protegida = xaProtegerSegredo(senhaGravada);
        std::string erroSalvar;
        if (!protegida.empty() && ini.xlDefinir(sistema, "senha", protegida) &&
            ini.xlSalvarAtomico(caminho, true, erroSalvar)) {
          xLogInfo("senha do banco do " + sistema + " protegida no suporte.ini");
        } else {
          xLogAviso("não foi possível proteger a senha do banco do " + sistema + ": " + erroSalvar);
        }
      }
    }
    if (!xlSenhaBancoValida(config.senha)) {
      erro = "senha do banco com caracteres não permitidos";
      return false;
    }
    return true;
  }

  if (config.tipo == "pasta") {
    config.pasta = xoCaminho(ini.xaValor(sistema, "pasta"));
    config.processo = ini.xaValor(sistema, "processo");
    std::error_code ec;
    if (!config.pasta.is_absolute() || !fs::is_directory(config.pasta, ec)) {
      erro = "pasta da seção [" + sistema + "] deve ser um caminho completo de pasta existente";
      return false;
    }
    // The canonical form catches a root written in a roundabout way: "/srv/.." becomes "/". The
    // overlap test below needs it too, as a link could hide that one folder lies in the other.
    const fs::path pasta = xoCanonicoFraco(config.pasta);
    if (pasta == pasta.root_path()) {
      erro = "pasta da seção [" + sistema + "] não pode ser a raiz de um disco";
      return false;
    }
    std::string erroTemporaria;
    const fs::path temporariaApp = xoPastaTemporariaApp(erroTemporaria);
    if (temporariaApp.empty()) {
      erro = "pasta da seção [" + sistema + "] não pôde ser conferida: " + erroTemporaria;
      return false;
    }
    const fs::path temporaria = xoCanonicoFraco(temporariaApp);
    // Tested both ways: with "/tmp/app" as the temporary folder, "/tmp" contains it and
    // "/tmp/app/x" lies in it. Either overlap would mix the app's temporary files with the data to
    // be backed up.
    if (xlDentroDe(temporaria, pasta) || xlDentroDe(pasta, temporaria)) {
      erro = "pasta da seção [" + sistema + "] não pode conter a pasta temporária do app";
      return false;
    }
    if (!xlNomeExecutavelValido(config.processo)) {
      erro = "processo da seção [" + sistema + "] deve ser só o nome do executável (ex.: pirel)";
      return false;
    }
    return true;
  }

  // An empty tipo was already answered above as not configured, so this is reached by a value
  // other than the two known ones.
  erro = "tipo da seção [" + sistema + "] deve ser mysql ou pasta";
  return false;
}

}  // namespace vantor
