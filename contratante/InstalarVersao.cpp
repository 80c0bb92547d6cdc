/*
 * Installs a new version of one component: downloads the package, unpacks it into a work folder,
 * and replaces the live files only after everything has been prepared, hashed, checked and backed
 * up. xlDescompactar fills the work folder from each zip under size limits, and xoAtualizarVersao
 * drives the whole sequence. Until the first swap a failure leaves the live files as they were;
 * from then on a failure goes through xaDesfazer, which needs the copy made just before. File
 * names travel as "component\file" and are turned into real paths by xoCaminhoRel.
 */
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Cripto.h"
#include "base/EtapasInadiaveis.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "contratante/AtualizacaoVantor.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

// Bytes read per zip_fread call, 1 MiB. One buffer of this size is reused for the entries of a
// zip.
constexpr std::size_t kBlocoDescompactar = 1048576;

// The execute bit of owner, group or others is enough. Folders usually carry those bits too, hence
// the test for a regular file. stat follows symbolic links, so a link is judged by its target, and
// a broken one gives false.
bool xlExecutavel(const fs::path& arquivo) {
  struct stat st {};
  return ::stat(arquivo.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool xlArquivoRegular(const fs::path& arquivo) {
  struct stat st {};
  return ::stat(arquivo.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files of the component that are always saved and checked when present.
std::vector<std::string> xoArquivosChave(const fs::path& pastaSistema,
                                         const std::string& componente) {
  // For components other than nodra, the executables found in the folder come first; nodra relies
  // on its fixed list alone. A folder that cannot be opened adds nothing. A fixed file with an
  // execute bit can appear twice, which the caller's set absorbs.
  std::vector<std::string> nomes;
  const fs::path pasta = pastaSistema / xoCaminho(componente);
  if (componente != "nodra") {
    std::error_code ec;
    for (fs::directory_iterator it(pasta, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string nome = xaTextoCaminho(it->path().filename());
      if (xlExecutavel(it->path()) && xlNomeArquivoVersaoValido(nome)) nomes.push_back(nome);
    }
  }
  const std::map<std::string, std::vector<std::string>> fixos = {
      {"pirel", {"pirel.cfg", "pirel.scp"}},
      {"ferlo", {"ferlo.cfg", "ferlo.tel"}},
      {"quiso", {"quiso.cfg", "quiso.scp"}},
      {"nodra", {"nodra.cfg", "nodra.scp", "Implantador"}}};
  const auto it = fixos.find(componente);
  if (it != fixos.end()) {
    for (const std::string& nome : it->second) {
      if (xlArquivoRegular(pasta / nome)) nomes.push_back(nome);
    }
  }
  std::vector<std::string> caminhos;
  // The separator is a backslash, as in "pirel\pirel.cfg", to match the names built for the
  // prepared files; the two lists are merged by plain text comparison.
  for (const std::string& nome : nomes) caminhos.push_back(componente + "\\" + nome);
  return caminhos;
}

// A prepared file is never writable by others, whatever mode the zip gives:
// 0755 when a Unix entry is executable, else 0644.
void xAplicarModoDaEntrada(zip_t* arquivo, zip_uint64_t indice, const fs::path& temporario) {
  // The Unix mode sits in the upper 16 bits of the attributes: for 0100755 the shift gives that
  // mode back and the mask leaves 0111, so the file gets 0755. With 0100644 the mask leaves 0, and
  // the file gets 0644, as it does when the attributes cannot be read or come from another system.
  zip_uint8_t sistema = 0;
  zip_uint32_t atributos = 0;
  const bool executavel =
      zip_file_get_external_attributes(arquivo, indice, 0, &sistema, &atributos) == 0 &&
      sistema == ZIP_OPSYS_UNIX && ((atributos >> 16) & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  ::chmod(temporario.c_str(), executavel ? 0755 : 0644);
}

}  // namespace

// totalDescompactado is added to and never reset here, so one limit can cover several zips. On
// failure the entries already unpacked stay in destino, and removing them is up to the caller.
bool xlDescompactar(const fs::path& zip, const fs::path& destino,
                    const LimitesDescompactacao& limites, std::uint64_t& totalDescompactado,
                    std::string& erro) {
  const std::string nomeZip = xaTextoCaminho(zip.filename());
  int codigo = 0;
  zip_t* arquivo = zip_open(zip.c_str(), ZIP_RDONLY, &codigo);
  if (arquivo == nullptr) {
    erro = "zip inválido: " + nomeZip;
    return false;
  }
  const zip_int64_t entradas = zip_get_num_entries(arquivo, 0);
  if (entradas <= 0) {
    zip_discard(arquivo);
    erro = entradas == 0 ? "zip vazio: " + nomeZip : "zip danificado: " + nomeZip;
    return false;
  }
  std::vector<char> bloco(kBlocoDescompactar);
  bool ok = true;
  for (zip_int64_t i = 0; i < entradas && ok; ++i) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(arquivo, static_cast<zip_uint64_t>(i), 0, &info) != 0 ||
        (info.valid & ZIP_STAT_NAME) == 0) {
      erro = "zip danificado: " + nomeZip;
      ok = false;
      break;
    }
    const std::string nome = info.name;
    // The name is tested before any path is built from it, and one refused name ends the whole zip
    // instead of being skipped.
    if (!xlNomeArquivoVersaoValido(nome)) {
      erro = "nome não aceito dentro do zip: " + nome;
      ok = false;
      break;
    }
    const fs::path alvo = destino / xoCaminho(nome);
    // No entry's name begins with a dot: an entry never lands on another's
    // temporary file.
    const fs::path temporario = destino / ("." + nome + ".zipnovo");
    zip_file_t* entrada = zip_fopen_index(arquivo, static_cast<zip_uint64_t>(i), 0);
    if (entrada == nullptr) {
      erro = "não consegui descompactar " + nome;
      ok = false;
      break;
    }
    std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
    std::uint64_t daEntrada = 0;
    // A temporary file that could not be opened counts as a failure at once, so the loop is not
    // entered and nothing is read.
    bool acimaDoLimite = false, falhou = !saida;
    while (!falhou) {
      const zip_int64_t lidos = zip_fread(entrada, bloco.data(), bloco.size());
      if (lidos < 0) {
        falhou = true;
        break;
      }
      if (lidos == 0) break;
      // Bytes are counted before the block is written, so the block that crosses a limit does not
      // reach the disk. With porEntrada at 1.5 MiB, a first full block is written and a second
      // one, bringing the count to 2 MiB, stops the entry. Reaching a limit exactly is allowed.
      daEntrada += static_cast<std::uint64_t>(lidos);
      totalDescompactado += static_cast<std::uint64_t>(lidos);
      // The declared sizes in a zip can lie: the bytes actually written count.
      if (daEntrada > limites.porEntrada || totalDescompactado > limites.total) {
        acimaDoLimite = true;
        break;
      }
      saida.write(bloco.data(), lidos);
      if (!saida) falhou = true;
    }
    // Closing flushes what is still buffered, so a full disk may show up only here. That is why
    // the stream is tested again below, after the close.
    saida.close();
    if (zip_fclose(entrada) != 0 && !acimaDoLimite) falhou = true;
    if (acimaDoLimite || falhou || !saida) {
      std::error_code ec;
      fs::remove(temporario, ec);
      erro = acimaDoLimite ? nome + " descompactado passa do tamanho permitido"
                           : "erro ao descompactar " + nome + " (arquivo danificado?)";
      ok = false;
      break;
    }
    std::error_code ec;
    // Several zips may unpack into the same folder and carry the same file. Equal hashes keep the
    // first copy and drop the new one; different hashes stop the update, since there is no rule
    // for choosing between them. A new file gets its mode before the rename, so it appears under
    // its final name complete and with the right permissions.
    if (fs::exists(alvo, ec)) {
      const bool igual = xaSha256Arquivo(alvo) == xaSha256Arquivo(temporario);
      fs::remove(temporario, ec);
      if (!igual) {
        erro = nome + " vem diferente nos zips de 32 e 64 bits";
        ok = false;
      }
    } else if (xAplicarModoDaEntrada(arquivo, static_cast<zip_uint64_t>(i), temporario),
               ::rename(temporario.c_str(), alvo.c_str()) != 0) {
      erro = "não consegui preparar " + nome;
      ok = false;
    }
  }
  // The zip was only read, so it is closed by discarding, which writes nothing back.
  zip_discard(arquivo);
  return ok;
}

// Progress follows fixed ranges: 2 to 60 for downloading, 60 for unpacking, 70 for the checks, 75
// to 88 for the copy, 88 up for the swaps and 100 at the end.
ResultadoAcaoContratante xoAtualizarVersao(
    PlataformaContratante& plataforma, const fs::path& pastaSistema, const std::string& componente,
    const PacoteVersao& pacote, const BaixarArquivoPacote& baixar,
    const std::function<std::string()>& estadoServidor, const ProgressoVersao& progresso,
    const std::atomic<bool>* cancelar, const LimitesDescompactacao& limites) {
  auto xRelatar = [&](int pct, const std::string& texto) {
    if (progresso) progresso(pct, texto);
  };
  const std::string nome = xaNomeComponente(componente);
  const std::string semMudanca = ". Nada foi alterado no " + nome + ".";
  const fs::path pastaComponente = pastaSistema / xoCaminho(componente);
  std::error_code ec;
  if (!xlComponenteValido(componente) || !fs::is_directory(pastaComponente, ec)) {
    return xoResultadoAcao(
        false, "Não encontrei a pasta do " + nome + " (" + xaTextoCaminho(pastaComponente) + ").",
        "");
  }
  xLogInfo("versão: atualizando " + componente + " para " + pacote.versao + " em " +
           xaTextoCaminho(pastaSistema));
  std::uint64_t total = 0;
  for (const ArquivoPacote& a : pacote.arquivos) total += a.tamanho;
  const fs::path trabalho = xoPastaVersoes(pastaSistema) / ("_preparando_" + componente);
  // Clears what an interrupted run may have left. The destination folders are listed later and
  // whatever is in them gets installed, so an old file here would end up in the new version.
  xlApagarPasta(trabalho);
  if (!xlCriarPastaVersao(trabalho / "_baixados")) {
    return xoResultadoAcao(false,
                           "Atualização não feita: não consegui criar " + xaTextoCaminho(trabalho) +
                               " (permissão de gravação na pasta do sistema?).",
                           "");
  }
  // Removes the work folder on every return from here on, success included. It is declared before
  // the GuardaEtapaInadiavel, so it is destroyed after it, and the cleaning happens once the guard
  // is gone.
  struct Limpeza {
    fs::path pasta;
    ~Limpeza() { xlApagarPasta(pasta); }
  } limpeza{trabalho};

  // feitos adds up declared sizes for the progress, while descompactados adds up real unpacked
  // bytes over all zips of the package, which makes limites.total a limit for the whole update.
  std::uint64_t feitos = 0, descompactados = 0;
  std::set<std::string> destinos;
  for (const ArquivoPacote& arquivo : pacote.arquivos) {
    const fs::path pastaDestino = trabalho / xoCaminho(arquivo.destino);
    if (!xlCriarPastaVersao(pastaDestino)) {
      return xoResultadoAcao(
          false, "Atualização não feita: não consegui criar a pasta temporária" + semMudanca, "");
    }
    // A set, so a folder that receives two zips is listed only once below.
    destinos.insert(arquivo.destino);
    // Zips are kept in "_baixados", apart from the destination folder, so that the zip itself is
    // not taken for a file to install. A plain file goes straight to its destination.
    const fs::path alvo = arquivo.zip ? trabalho / "_baixados" / (arquivo.id + ".zip")
                                      : pastaDestino / xoCaminho(arquivo.nome);
    std::string erro;
    const std::uint64_t antes = feitos;
    auto bytes = [&](std::uint64_t recebidos) {
      const std::uint64_t agora = antes + recebidos;
      char texto[96];
      std::snprintf(texto, sizeof texto, "Baixando a versão nova (%.1f de %.1f MB)",
                    static_cast<double>(agora) / 1048576.0, static_cast<double>(total) / 1048576.0);
      // With 100 MB in total and 50 received, this gives 2 + 58 * 50 / 100 = 31.
      xRelatar(static_cast<int>(2 + (58 * agora) / total), texto);
    };
    if (!baixar(arquivo, alvo, bytes, cancelar, erro)) {
      return xoResultadoAcao(false, "Atualização não feita: " + erro + semMudanca, "");
    }
    feitos += arquivo.tamanho;
    if (arquivo.zip) {
      xRelatar(60, "Descompactando " + arquivo.nome);
      if (!xlDescompactar(alvo, pastaDestino, limites, descompactados, erro)) {
        return xoResultadoAcao(false, "Atualização não feita: " + erro + semMudanca, "");
      }
    }
  }

  std::vector<std::string> preparados;
  std::map<std::string, std::string> hashes;
  for (const std::string& destino : destinos) {
    std::vector<std::string> nomes;
    for (fs::directory_iterator it(trabalho / xoCaminho(destino), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
      nomes.push_back(xaTextoCaminho(it->path().filename()));
    }
    ec.clear();
    for (const std::string& arquivo : nomes) {
      const std::string relativo = destino + "\\" + arquivo;
      std::string hash;
      std::uint64_t tamanho = 0;
      if (!xlNomeArquivoVersaoValido(arquivo) ||
          !xlHash(xoCaminhoRel(trabalho, relativo), hash, tamanho)) {
        return xoResultadoAcao(
            false, "Atualização não feita: arquivo preparado inválido (" + relativo + ").", "");
      }
      preparados.push_back(relativo);
      // The hash taken now is handed to xlTrocar at the swap, tying the installed file to the one
      // that was prepared.
      hashes[relativo] = hash;
    }
  }
  if (preparados.empty()) {
    return xoResultadoAcao(false, "Atualização não feita: a versão nova veio vazia" + semMudanca,
                           "");
  }

  // Names are compared exactly: on this file system "A.cfg" and "a.cfg" are two files.
  std::set<std::string> aGuardar;
  for (const std::string& chave : xoArquivosChave(pastaSistema, componente)) aGuardar.insert(chave);
  std::vector<std::string> existentes, novos;
  fs::path ilegivel;
  if (!xlSepararPorEstado(plataforma, pastaSistema, preparados, existentes, novos, ilegivel)) {
    return xoResultadoAcao(
        false, "Atualização não feita: não consegui ler " + xaTextoCaminho(ilegivel) + semMudanca,
        "");
  }
  // The copy covers the key files and also the live files about to be replaced. If the key file is
  // "pirel\a" and the package brings "pirel\a" and "pirel\b", with only the first installed, then
  // guardar has "pirel\a", novos has "pirel\b", and conferir lists "pirel\a" twice and "pirel\b"
  // once.
  aGuardar.insert(existentes.begin(), existentes.end());
  std::vector<std::string> guardar(aGuardar.begin(), aGuardar.end());
  std::vector<std::string> conferir = guardar;
  conferir.insert(conferir.end(), preparados.begin(), preparados.end());
  std::string erro;
  if (!xlPodeMexer(plataforma, pastaSistema, componente, conferir, estadoServidor, progresso, 70,
                   erro)) {
    return xoResultadoAcao(false, "Atualização não feita. " + erro, "");
  }
  // Last point where a cancel is honoured. The copy and the swaps below do not look at cancelar.
  if (cancelar != nullptr && cancelar->load()) {
    return xoResultadoAcao(false, "Atualização cancelada" + semMudanca, "");
  }
  std::string nomeCopia;
  Manifesto copia;
  // Must finish before the first swap: nomeCopia and copia are what xaDesfazer works from. novos
  // is passed as well, since those files have no earlier content to save.
  if (!xlGuardarCopia(pastaSistema, componente, "antes_atualizacao", pacote.versao, guardar, novos,
                      xaDiaLocal(plataforma.xnAgoraParedeSegundos()), nomeCopia, copia, progresso,
                      75, 88, erro)) {
    return xoResultadoAcao(false, "Atualização não feita: " + erro + semMudanca, "");
  }
  // From the first replaced file on, the process must not end before the
  // last one is in or the undo is over.
  const GuardaEtapaInadiavel etapa("atualização do " + nome + " (troca de arquivos)",
                                   plataforma.xoEtapasInadiaveis());
  std::vector<std::string> trocados;
  const std::size_t n = preparados.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& relativo = preparados[i];
    // With 22 files, index 10 gives 88 + 110 / 22 = 93. The division rounds down and i stays below
    // n, so this step reaches at most 98.
    xRelatar(static_cast<int>(88 + (11 * i) / n), "Instalando " + relativo);
    const fs::path vivo = xoCaminhoRel(pastaSistema, relativo);
    // If the folder cannot be created the swap is not tried, so erro keeps the first cause.
    bool ok = xlCriarPastaVersao(vivo.parent_path());
    if (!ok) erro = "não consegui criar " + xaTextoCaminho(vivo.parent_path());
    ok = ok && xlTrocar(xoCaminhoRel(trabalho, relativo), vivo, hashes[relativo], erro);
    // Added before the result is tested, so the file that failed is part of the undo as well. A
    // failure at index 2 hands three names to xaDesfazer.
    trocados.push_back(relativo);
    if (!ok) {
      xLogErro("versão: " + erro + "; desfazendo");
      return xoResultadoAcao(
          false,
          "Atualização interrompida: " + erro + "." +
              xaDesfazer(pastaSistema, xoPastaVersoes(pastaSistema) / nomeCopia, copia, trocados),
          "");
    }
  }
  xRelatar(100, nome + " atualizado");
  const std::string resumo = nome + " atualizado para " + pacote.versao + ": " + std::to_string(n) +
                             " arquivos instalados. A versão anterior está em VersoesAntigas/" +
                             nomeCopia + ".";
  xLogInfo("versão: " + resumo);
  return xoResultadoAcao(true, resumo, "");
}

}  // namespace vantor::contratante
