#include "testes/voz/bancada/CadeiaGstVoz.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

extern char** environ;

namespace vantor::bancada {

namespace {

// A UDP port on loopback free right now (the kernel's pick), or 0.
int xnPortaLivre() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  int porta = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0)
    porta = ntohs(endereco.sin_port);
  close(s);
  return porta;
}

}  // namespace

CadeiaGstVoz::CadeiaGstVoz(const std::string& microfone, const std::string& altoFalante) {
  const int porta = xnPortaLivre();
  if (porta == 0) {
    erro = "nenhuma porta UDP livre no loopback";
    return;
  }
  const std::string formato = "audio/x-raw,format=S16LE,rate=48000,channels=1";
  // pulsesrc's defaults ask the server for 10 ms fragments, as our capture
  // does. The sending half does not wait for the pipeline's clock
  // (sync=false): in one pipeline it would wait for the receiving half's
  // latency too, which in a call runs on the other machine. Nor does its
  // sink preroll (async=false): in one live pipeline with the receiving
  // half, udpsink then held the first packet and the sending half stalled
  // (GStreamer 1.22).
  descricao = "pulsesrc device=" + microfone + " ! " + formato +
              " ! webrtcdsp probe=sonda ! audioconvert ! audioresample ! opusenc bitrate=32000 "
              "inband-fec=true packet-loss-percentage=10 audio-type=voice frame-size=20 ! "
              "rtpopuspay ! udpsink host=127.0.0.1 port=" +
              std::to_string(porta) +
              " sync=false async=false udpsrc address=127.0.0.1 port=" + std::to_string(porta) +
              " ! application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload=96 ! "
              "rtpjitterbuffer latency=60 ! rtpopusdepay ! opusdec ! audioconvert ! audioresample "
              "! " +
              formato + " ! webrtcechoprobe name=sonda ! pulsesink device=" + altoFalante +
              " buffer-time=40000 latency-time=5000";
  // One argument per word, as a shell splits the line (gst-launch-1.0
  // escapes the spaces inside an argument).
  std::vector<std::string> argumentos = {"gst-launch-1.0", "-q"};
  std::istringstream palavras(descricao);
  for (std::string p; palavras >> p;) argumentos.push_back(p);
  std::vector<char*> argv;
  for (auto& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string modelo = (std::filesystem::temp_directory_path() / "cadeia-gst-voz.XXXXXX").string();
  const int arquivo = mkstemp(modelo.data());
  if (arquivo < 0) {
    erro = "mkstemp: " + std::string(std::strerror(errno));
    return;
  }
  close(arquivo);
  registro = modelo;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, registro.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  const int r = posix_spawnp(&pid, "gst-launch-1.0", &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) {
    pid = -1;
    erro = "gst-launch-1.0 não iniciou: " + std::string(std::strerror(r));
  }
}

CadeiaGstVoz::~CadeiaGstVoz() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (!registro.empty()) std::filesystem::remove(registro);
}

bool CadeiaGstVoz::xlAtiva() {
  if (pid <= 0) return false;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return true;
  pid = -1;
  std::ifstream log(registro);
  const std::string escrito((std::istreambuf_iterator<char>(log)),
                            std::istreambuf_iterator<char>());
  erro = "gst-launch-1.0 terminou (status " + std::to_string(status) + "): " + escrito;
  return false;
}

}  // namespace vantor::bancada
