#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/Catalogo.h"
#include "base/RespostaAtivacao.h"

namespace vantor {

// Backup settings of a catalogue system without backup modalities, read from
// its own section of suporte.ini. Only the fields of the chosen tipo are set.
struct ConfigSistemaBackup {
  std::string id;
  std::string tipo;  // "mysql" or "pasta"
  std::filesystem::path caminhoMysqldump;
  std::string host;
  std::string porta;  // decimal text
  std::string usuario;
  std::string senha;  // clear (may be empty)
  std::string banco;
  std::filesystem::path pasta;
  std::string processo;  // bare executable name, as /proc/PID/exe ends
};

// The enrolment as one consistent copy, for threads other than the UI's.
struct DadosAtivacao {
  bool ativado = false;
  std::string token;
  std::int64_t clienteId = 0;
  std::string nomeCliente;
};

// The user's suporte.ini: the enrolment ("ativacao"), the preferences
// ("preferencias"), the values of the customer's-systems services
// ("contratante") and one section per catalogue system without backup
// modalities. Nothing of the file is cached but the enrolment fields and the
// warnings of the last load: every accessor rereads or rewrites the file under
// `trava`. A second instance on the same file has its own lock; the atomic
// replacement keeps it from ever seeing half a file.
class ConfiguracaoLocal {
 public:
  // `catalogo`: the maker's systems the file's sections are read against;
  // whoever holds this configuration reaches the catalogue through it.
  ConfiguracaoLocal(std::filesystem::path caminhoArquivo, Catalogo catalogo);
  ConfiguracaoLocal(const ConfiguracaoLocal&) = delete;
  ConfiguracaoLocal& operator=(const ConfiguracaoLocal&) = delete;

  const std::filesystem::path caminho;
  const Catalogo& xoCatalogo() const { return catalogo; }

 private:
  const Catalogo catalogo;
  mutable std::mutex trava;

 public:
  // Written only by xlCarregar and xlGravarAtivacao (the latter under
  // `trava`). The UI thread reads them directly; other threads take
  // xoDadosAtivacao().
  bool ativado = false;
  std::string token;  // 64 hexadecimal digits, clear
  std::int64_t clienteId = 0;
  std::string nomeCliente;
  std::string senhaZip;             // clear
  std::vector<std::string> avisos;  // one per line the last load ignored

  // (Re)loads the enrolment and the warnings. True when the file can be used,
  // enrolled or not (a missing file is an empty one). Takes no lock: call it
  // only while no other thread uses this instance.
  bool xlCarregar(std::string& erro);

  // Stores a validated enrolment answer, creating the folder and the file
  // (from the commented template) when missing, verifies it with a fresh
  // instance and only then updates the fields. A file that cannot be read, or
  // whose "ativacao" is broken, is first copied to suporte.ini.invalido; when
  // that copy cannot be made the store stops and leaves the file alone.
  bool xlGravarAtivacao(const RespostaAtivacao& resposta, std::string& erro);

  // Copy of ativado, token, clienteId and nomeCliente taken under `trava`.
  DadosAtivacao xoDadosAtivacao() const;

  // Preferences. The getters never fail (defaults: 100, -1, every system);
  // the setters never create the file ("suporte.ini ainda não existe").
  int xnTamanhoFonteChat();
  bool xlGravarTamanhoFonteChat(int tamanho, std::string& erro);
  // 1 on, 0 off, -1 never answered.
  int xnInicioComWindows();
  bool xlGravarInicioComWindows(bool ligado, std::string& erro);
  SistemasCliente xoSistemasClienteGravados();
  bool xlGravarSistemasCliente(const SistemasCliente& sistemas, std::string& erro);

  // Free values of the customer's-systems services; "" when absent. Storing
  // the value already there writes nothing.
  std::string xaValorContratante(const std::string& chave);
  bool xlGravarValorContratante(const std::string& chave, const std::string& valor,
                                std::string& erro);

  // Reads and checks the backup settings of a system without modalities. A
  // database password typed in clear is replaced in the file by its protected
  // form on this first read; `config.senha` is always the clear text. On false
  // `config` is not to be used.
  bool xlConfigSistema(const std::string& sistema, ConfigSistemaBackup& config, std::string& erro);

 private:
  std::string xaLerPreferencia(const std::string& secao, const std::string& chave);
  bool xlGravarPreferencia(const std::string& secao, const std::string& chave,
                           const std::string& valor, bool soSeMudou, std::string& erro);
};

// The commented template a new suporte.ini starts from (42 lines, LF ends).
const std::string& xaModeloSuporteIni();

}  // namespace vantor
