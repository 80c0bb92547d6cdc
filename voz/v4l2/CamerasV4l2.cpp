/*
 * Finds the first usable V4L2 capture device and delivers its frames as 32-bit BGRA through
 * libv4l2, which can convert from the camera's native format. CamerasV4l2 tries the device nodes
 * in number order and hands the open descriptor to a CameraV4l2, which closes it at the end. The
 * calls there build on one another: xoTamanhos remembers the list that xlConfigurar's index points
 * into, and xlConfigurar sizes the buffers that xeLer fills. Configuring must therefore succeed
 * before the first read.
 */
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/Validacao.h"
#include "voz/Cameras.h"

namespace vantor {

namespace {

const char kEmUso[] = "a câmera não abriu (em uso por outro programa?)";
const char kNenhuma[] = "nenhuma câmera encontrada neste computador";

int xnIoctl(int fd, unsigned long pedido, void* arg) {
  int r;
  do {
    r = v4l2_ioctl(fd, pedido, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

// /dev/video0, /dev/video1, ... in number order.
std::vector<std::string> xoDispositivos() {
  std::vector<std::pair<long, std::string>> achados;
  std::error_code e;
  for (const auto& entrada : std::filesystem::directory_iterator("/dev", e)) {
    const std::string nome = entrada.path().filename().string();
    // Accepts one to three digits after the prefix, which also keeps std::stol below within range.
    // Sorting by that number puts video2 before video10, where text order would not.
    if (nome.rfind("video", 0) != 0 || nome.size() == 5 || nome.size() > 8) continue;
    if (!std::all_of(nome.begin() + 5, nome.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    achados.emplace_back(std::stol(nome.substr(5)), entrada.path().string());
  }
  std::sort(achados.begin(), achados.end());
  std::vector<std::string> caminhos;
  for (auto& a : achados) caminhos.push_back(a.second);
  return caminhos;
}

// A capture device (libv4l2 reads through streaming when the device has no
// read()); its name from the driver's card text.
bool xlCaptura(int fd, std::string& nome) {
  v4l2_capability capacidade{};
  if (xnIoctl(fd, VIDIOC_QUERYCAP, &capacidade) < 0) return false;
  // device_caps describes this node, capabilities the whole device: a camera may have a second
  // node that carries no images, and it must not pass as a capture device.
  const uint32_t caps = (capacidade.capabilities & V4L2_CAP_DEVICE_CAPS) ? capacidade.device_caps
                                                                         : capacidade.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & (V4L2_CAP_STREAMING | V4L2_CAP_READWRITE)))
    return false;
  // card is a fixed-size array, so strnlen keeps the read inside it even without a terminator.
  nome = xaTextoInformativoLimpo(
      std::string(reinterpret_cast<const char*>(capacidade.card),
                  strnlen(reinterpret_cast<const char*>(capacidade.card), sizeof capacidade.card)),
      120);
  return true;
}

class CameraV4l2 : public CameraAberta {
 public:
  explicit CameraV4l2(int fd) : fd_(fd) {}
  ~CameraV4l2() override { v4l2_close(fd_); }

  std::vector<TamanhoCamera> xoTamanhos() override {
    std::vector<TamanhoCamera> tamanhos;
    v4l2_frmsizeenum tamanho{};
    tamanho.pixel_format = V4L2_PIX_FMT_BGR24;
    // The driver ends the list by failing the call; the limit of 200 ends it for one that does
    // not. Repeated sizes are kept once, at their first position.
    for (tamanho.index = 0;
         tamanho.index < 200 && xnIoctl(fd_, VIDIOC_ENUM_FRAMESIZES, &tamanho) == 0;
         ++tamanho.index) {
      if (tamanho.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;  // a range: the current size is used
      const TamanhoCamera t{static_cast<int32_t>(tamanho.discrete.width),
                            static_cast<int32_t>(tamanho.discrete.height)};
      if (std::find(tamanhos.begin(), tamanhos.end(), t) == tamanhos.end()) tamanhos.push_back(t);
    }
    tamanhos_ = tamanhos;
    return tamanhos;
  }

  bool xlConfigurar(int32_t indice, int32_t& largura, int32_t& altura, int32_t& passo,
                    std::string& erro) override {
    v4l2_format formato{};
    formato.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xnIoctl(fd_, VIDIOC_G_FMT, &formato) < 0) {
      erro = errno == ENODEV ? kNenhuma : kEmUso;
      return false;
    }
    // An index outside the list, such as -1 or one given before xoTamanhos ran, leaves the size
    // the driver reported above.
    if (indice >= 0 && static_cast<std::size_t>(indice) < tamanhos_.size()) {
      formato.fmt.pix.width =
          static_cast<uint32_t>(tamanhos_[static_cast<std::size_t>(indice)].largura);
      formato.fmt.pix.height =
          static_cast<uint32_t>(tamanhos_[static_cast<std::size_t>(indice)].altura);
    }
    formato.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    formato.fmt.pix.field = V4L2_FIELD_ANY;
    formato.fmt.pix.bytesperline = 0;
    if (xnIoctl(fd_, VIDIOC_S_FMT, &formato) < 0) {
      erro = errno == EBUSY ? kEmUso : "a câmera não entrega imagem em RGB";
      return false;
    }
    if (formato.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) {
      erro = "a câmera não entrega imagem em RGB";
      return false;
    }
    // The driver may change the requested values, so the sizes come from what VIDIOC_S_FMT wrote
    // back.
    largura_ = formato.fmt.pix.width;
    altura_ = formato.fmt.pix.height;
    // Rows may carry padding: for 640 pixels this is at least 1920, and a reported 2048 is kept so
    // that xeLer steps over the extra 128 bytes.
    linha_ = std::max(formato.fmt.pix.bytesperline, largura_ * 3);
    if (largura_ < 1 || largura_ > 4096 || altura_ < 1 || altura_ > 4096) {
      erro = "tamanho de imagem da câmera inválido";
      return false;
    }
    bruto_.resize(static_cast<std::size_t>(linha_) * altura_);
    bgra_.resize(static_cast<std::size_t>(largura_) * altura_ * 4);
    largura = static_cast<int32_t>(largura_);
    altura = static_cast<int32_t>(altura_);
    passo = largura * 4;
    return true;
  }

  // Waits up to a second for a frame. nada means no whole frame this time, falha that waiting or
  // reading failed. dados points into bgra_, so its content lasts until the next read or
  // configuration.
  Leitura xeLer(const uint8_t*& dados, std::size_t& tamanho) override {
    pollfd espera{fd_, POLLIN, 0};
    const int r = poll(&espera, 1, 1000);
    if (r < 0) return errno == EINTR ? Leitura::nada : Leitura::falha;
    if (r == 0) return Leitura::nada;
    if (espera.revents & (POLLERR | POLLHUP | POLLNVAL)) return Leitura::falha;
    const ssize_t lidos = v4l2_read(fd_, bruto_.data(), bruto_.size());
    if (lidos < 0) return errno == EAGAIN || errno == EINTR ? Leitura::nada : Leitura::falha;
    if (static_cast<std::size_t>(lidos) < bruto_.size()) return Leitura::nada;  // a cut frame
    // The 24-bit rows, linha_ bytes apart, become tightly packed 32-bit ones. The colour order
    // stays and the fourth byte is made opaque.
    for (uint32_t i = 0; i < altura_; ++i) {
      const uint8_t* origem = bruto_.data() + static_cast<std::size_t>(i) * linha_;
      uint8_t* destino = bgra_.data() + static_cast<std::size_t>(i) * largura_ * 4;
      for (uint32_t j = 0; j < largura_; ++j, origem += 3, destino += 4) {
        destino[0] = origem[0];
        destino[1] = origem[1];
        destino[2] = origem[2];
        destino[3] = 255;
      }
    }
    dados = bgra_.data();
    tamanho = bgra_.size();
    return Leitura::quadro;
  }

 private:
  int fd_;
  std::vector<TamanhoCamera> tamanhos_;
  uint32_t largura_ = 0, altura_ = 0, linha_ = 0;
  std::vector<uint8_t> bruto_, bgra_;
};

class CamerasV4l2 : public Cameras {
 public:
  std::unique_ptr<CameraAberta> xoAbrirPrimeira(std::string& nome, std::string& erro) override {
    std::string motivo = kNenhuma;
    for (const std::string& caminho : xoDispositivos()) {
      const int fd = v4l2_open(caminho.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        // Busy is remembered while the search goes on, so that it is reported instead of no camera
        // if no later device can be used.
        if (errno == EBUSY) motivo = kEmUso;
        continue;
      }
      if (xlCaptura(fd, nome)) return std::make_unique<CameraV4l2>(fd);
      v4l2_close(fd);
    }
    erro = motivo;
    return nullptr;
  }

  // Opens the nodes as xoAbrirPrimeira does but closes each at once; a device that cannot be
  // opened does not count.
  bool xlTemCamera() override {
    for (const std::string& caminho : xoDispositivos()) {
      const int fd = v4l2_open(caminho.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      std::string nome;
      const bool captura = xlCaptura(fd, nome);
      v4l2_close(fd);
      if (captura) return true;
    }
    return false;
  }
};

}  // namespace

std::shared_ptr<Cameras> xoCamerasV4l2() { return std::make_shared<CamerasV4l2>(); }

}  // namespace vantor
